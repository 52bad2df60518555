#pragma once

#include "wirax-store/core/WdoFileChecksum.h"

// MD5 of the per-block MD5s of the chunk CRCs. Its byte form is the wire form in hex:
// 4-byte bytes-per-CRC, 8-byte CRCs-per-block (both big-endian) and the 16 digest bytes.
class WdoMD5MD5CRC32FileChecksum : public WdoFileChecksum {
public:
    static constexpr int32_t kCrcTypeCrc32C = 1;

    WdoMD5MD5CRC32FileChecksum(int64_t length, std::shared_ptr<std::string> md5, int32_t crcType, int32_t bytesPerCrc,
                               int64_t crcPerBlock)
        : WdoFileChecksum(length),
          md5(std::move(md5)),
          crcType(crcType),
          bytesPerCrc(bytesPerCrc),
          crcPerBlock(crcPerBlock) {}

    int32_t getMode() const override { return 1; }
    // "<algorithm>:<32 hex digits of the digest>"
    std::shared_ptr<std::string> toString() const override;
    // "MD5-of-<crcPerBlock>MD5-of-<bytesPerCrc>CRC32C" (or CRC32)
    std::shared_ptr<std::string> getAlgorithmName() const override;
    std::shared_ptr<std::string> getBytes() const override;

    std::shared_ptr<std::string> md5;  // the 16-byte digest
    int32_t crcType = 0;               // 1 CRC-32C, anything else CRC-32
    int32_t bytesPerCrc = 0;
    int64_t crcPerBlock = 0;
};
