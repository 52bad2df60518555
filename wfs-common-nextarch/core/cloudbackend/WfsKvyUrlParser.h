#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/WcomFastUrl.h"

// The object-store view of one full object URL ("kvy://bucket[.endpoint]/key"), built for
// one operation and then discarded. Bad input never throws: the last failed check is kept
// in `status` (code 23000). User info is credentials: no log line or status text built
// here ever shows it.
class WfsKvyUrlParser : public WcomFastUrl {
public:
    explicit WfsKvyUrlParser(const std::string& text);

    bool isOk() const { return status->ok(); }

    // "/" and absent give an empty text; one leading '/' is dropped; anything else is copied.
    static std::shared_ptr<std::string> pathToKvyPath(const std::shared_ptr<std::string>& path);
    // pathToKvyPath split at "/" (pieces trimmed, inner empty pieces kept).
    static std::vector<std::shared_ptr<std::string>> getComponents(const std::shared_ptr<std::string>& path);

    std::shared_ptr<std::string> rawPath;
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> objectKey;
    std::shared_ptr<std::string> accessKeyId;
    std::shared_ptr<std::string> accessKeySecret;
    std::shared_ptr<std::string> securityToken;
    std::shared_ptr<std::string> endpoint;
    std::shared_ptr<std::string> userEndpoint;
    std::shared_ptr<WfsStatus> status;
};
