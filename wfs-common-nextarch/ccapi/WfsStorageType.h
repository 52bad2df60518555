#pragma once

#include <cstdint>

// Kinds of storage a block replica can live on, by number: 0 RAM_DISK, 1 SSD, 2 DISK,
// 3 ARCHIVE.
enum class WfsStorageTypeEnum : int32_t { RAM_DISK = 0, SSD = 1, DISK = 2, ARCHIVE = 3 };

class WfsStorageType {
public:
    // DISK, the type of a location that names none.
    static int32_t getDefaultType() { return static_cast<int32_t>(WfsStorageTypeEnum::DISK); }
};
