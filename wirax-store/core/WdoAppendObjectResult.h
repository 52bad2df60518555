#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What an AppendObject left: the answer's length, where the next append goes, and the
// object's entity tag and CRC-64 after it.
class WdoAppendObjectResult {
public:
    virtual ~WdoAppendObjectResult() = default;

    int64_t size = 0;
    int64_t nextPosition = 0;
    std::shared_ptr<std::string> etag;
    std::shared_ptr<std::string> checksumCrc64;
};
