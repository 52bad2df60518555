#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoOperationOptions;

// read and asyncRead of the object-store adapter: length bytes at offset. The caller's
// text behind `buffer` is replaced by a new one of exactly length bytes, which receives the
// data; the caller leaves it alone until the read has finished.
struct WfsBeReadRequest {
    std::shared_ptr<std::string> path;  // full object URL
    uint64_t offset = 0;
    uint64_t length = 0;
    std::shared_ptr<WdoOperationOptions> options;
    std::shared_ptr<std::string>* buffer = nullptr;  // out
};
