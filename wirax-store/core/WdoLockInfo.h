#pragma once

#include <cstdint>

// A byte-range lock to set or test; the service receives every field unchanged.
class WdoLockInfo {
public:
    virtual ~WdoLockInfo() = default;

    int64_t offset = 0;
    int64_t length = 0;
    int64_t pid = 0;     // process id of the holder
    uint64_t owner = 0;  // owner id of the holder
    int16_t type = 0;
};
