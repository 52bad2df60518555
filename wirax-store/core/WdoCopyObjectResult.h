#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What a CopyObject answers of the new object. A string the answer lacks stays absent.
class WdoCopyObjectResult {
public:
    virtual ~WdoCopyObjectResult() = default;

    int64_t size = 0;
    int64_t lastModified = 0;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<std::string> checksumCrc32;
    std::shared_ptr<std::string> checksumCrc64;
};
