#pragma once

#include <cstdint>

// One range of a vectored read: where it starts, how many bytes, and the caller's memory
// that receives them.
class WdoPreadRange {
public:
    int64_t offset = 0;
    int64_t length = 0;
    char* buffer = nullptr;
};
