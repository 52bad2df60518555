#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/http/WdoHttpRequest.h"

class WdcObjectHttpRequest;

// Pieces the four object signers share: the lower-cased form of
// a header name, the credentials' id and secret as texts, and the "Signed Str" log line
// with the security token masked. Stateless; any thread.
class WdcSignerUtil {
public:
    static std::string lower(const std::string& name);
    // Empty texts when the request has no credentials.
    static std::string accessKeyId(const WdcObjectHttpRequest& request);
    static std::string accessKeySecret(const WdcObjectHttpRequest& request);
    // The string to sign as a log line may show it: the security token masked.
    static std::string loggable(const WdcObjectHttpRequest& request, const std::string& stringToSign);
    // The value without leading and trailing white space; the same pointer when there is
    // none, otherwise a new string set as the request's header, so that the request sends
    // what was signed without writing a string that other requests may share.
    static std::shared_ptr<std::string> trimHeader(WdoHttpRequest& request, const std::string& name,
                                                   const std::shared_ptr<std::string>& value);
};
