#pragma once

#include <memory>
#include <string>

class WdcObjectHttpRequest;

// The version-1 header signature of the Kvy dialect: "KVY <id>:<Base64 HMAC-SHA1>" over the
// verb, Content-MD5, Content-Type and Date, the "x-kvy-" headers (exact lower-case prefix,
// values as sent) and the resource "/bucket/key" with its sub-resources. Stateless.
class WdcTavlonSignerV1 {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using RequestPtr = std::shared_ptr<WdcObjectHttpRequest>;

    // "name:value\n" for every header whose exact name begins with "x-kvy-", by name.
    static StringPtr getCanonicalHeaderStr(const RequestPtr& request);
    // Signs: sets Authorization and records the string to sign.
    static void setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources);
};
