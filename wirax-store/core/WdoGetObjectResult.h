#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// What a GetObject read. dataView addresses the caller's buffer when the body landed there
// (data stays empty then), otherwise the string in data. A new record has zero numbers and
// empty strings and views.
class WdoGetObjectResult {
public:
    virtual ~WdoGetObjectResult() = default;

    int64_t size = 0;
    std::shared_ptr<std::string> data;
    std::span<char> dataView;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<std::string> checksumCrc64;
    std::shared_ptr<std::string> contentRange;
};
