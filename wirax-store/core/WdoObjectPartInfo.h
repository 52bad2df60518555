#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One part of a multipart upload: its number, size in bytes and ETag.
class WdoObjectPartInfo {
public:
    int32_t partNumber = 0;
    int64_t size = 0;
    std::shared_ptr<std::string> etag;
};
