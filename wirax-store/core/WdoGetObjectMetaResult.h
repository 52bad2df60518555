#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the metadata request tells of one object. A new record has zero numbers and absent
// strings.
class WdoGetObjectMetaResult {
public:
    virtual ~WdoGetObjectMetaResult() = default;

    int64_t size = 0;
    int64_t lastModified = 0;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<std::string> storageClass;
    std::shared_ptr<std::string> checksumCrc64;
};
