#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// GetBucketInfo (Kvy only): BucketInfo/Bucket as text (the creation date in milliseconds,
// -1 when the answer has none). A body that does not parse fails the status.
class WdcKvyGetBucketInfoResponse : public WdcObjectHttpResponse {
public:
    void parseXml(std::string& body);

    int64_t getCreateTime() const { return createTime; }
    StringPtr getVersioning() const { return versioning; }
    StringPtr getMarshvault() const { return marshvault; }
    StringPtr getExEndpoint() const { return exEndpoint; }
    StringPtr getInEndpoint() const { return inEndpoint; }
    StringPtr getLocation() const { return location; }
    StringPtr getStorageClass() const { return storageClass; }
    StringPtr getSSEAlgorithm() const { return sseAlgorithm; }

private:
    int64_t createTime = -1;
    StringPtr versioning = std::make_shared<std::string>();
    StringPtr marshvault = std::make_shared<std::string>();
    StringPtr exEndpoint = std::make_shared<std::string>();
    StringPtr inEndpoint = std::make_shared<std::string>();
    StringPtr location = std::make_shared<std::string>();
    StringPtr storageClass = std::make_shared<std::string>();
    StringPtr sseAlgorithm = std::make_shared<std::string>();
};
