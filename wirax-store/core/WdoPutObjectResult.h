#pragma once

#include <memory>
#include <string>

// What a PutObject wrote; the strings are shared with the answer.
class WdoPutObjectResult {
public:
    virtual ~WdoPutObjectResult() = default;

    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<std::string> checksumCrc64;
};
