#pragma once

#include "wirax-store/core/WdoFileChecksum.h"

// One CRC over the whole file, composed from the block CRCs.
class WdoCompositeCrcFileChecksum : public WdoFileChecksum {
public:
    static constexpr int32_t kCrcTypeCrc32C = 1;

    WdoCompositeCrcFileChecksum(int64_t length, uint32_t crc, int32_t crcType, int32_t bytesPerCrc)
        : WdoFileChecksum(length), crc(crc), crcType(crcType), bytesPerCrc(bytesPerCrc) {}

    int32_t getMode() const override { return 0; }
    // "COMPOSITE-CRC32C:0x<8 hex digits>"
    std::shared_ptr<std::string> toString() const override;
    std::shared_ptr<std::string> getAlgorithmName() const override;
    std::shared_ptr<std::string> getBytes() const override;

    uint32_t crc = 0;
    int32_t crcType = 0;  // 1 CRC-32C, anything else CRC-32
    int32_t bytesPerCrc = 0;
};
