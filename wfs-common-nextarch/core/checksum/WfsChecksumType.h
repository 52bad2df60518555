#pragma once

#include <cstdint>

// Checksum types of block data; the value indexes the tables below.
enum WfsChecksumTypeEnum : int32_t {
    WfsChecksumType_NULL = 0,
    WfsChecksumType_CRC32 = 1,
    WfsChecksumType_CRC32C = 2,
    WfsChecksumType_DEFAULT = 3,
    WfsChecksumType_MIXED = 4,
};

inline constexpr int32_t kWfsChecksumTypeCount = 5;
// Bytes of one chunk checksum, by type.
inline constexpr int32_t ChecksumTypeSizes[kWfsChecksumTypeCount] = {0, 4, 4, 0, 0};
// The id byte written into checksum headers, by type.
inline constexpr int32_t ChecksumTypeIds[kWfsChecksumTypeCount] = {0, 1, 2, 3, 4};
// Type names used in messages.
inline constexpr const char* EnumNamesWfsChecksumType[kWfsChecksumTypeCount] = {"NULL", "CRC32", "CRC32C", "DEFAULT",
                                                                                "MIXED"};
