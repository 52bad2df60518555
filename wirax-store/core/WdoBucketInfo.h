#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The properties of one bucket as the store reports them; the texts are kept as sent.
class WdoBucketInfo {
public:
    virtual ~WdoBucketInfo() = default;

    int64_t createTime = 0;  // milliseconds since the epoch; 0 when the answer has none
    std::shared_ptr<std::string> versioning;
    std::shared_ptr<std::string> marshvault;
    std::shared_ptr<std::string> extranetEndpoint;
    std::shared_ptr<std::string> intranetEndpoint;
    std::shared_ptr<std::string> location;
    std::shared_ptr<std::string> storageClass;
    std::shared_ptr<std::string> sseAlgorithm;
};
