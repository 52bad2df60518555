#pragma once

#include <cstdint>

#include "wirax-base/core/WcomChecksum.h"
#include "wirax-base/core/WcomCrcFold.h"

// CRC-32/ISO-HDLC (the zlib and gzip CRC-32): reflected polynomial 0xEDB88320, initial
// register and final XOR all ones.
class WcomCrc32 : public WcomChecksum {
public:
    WcomCrc32();

    uint32_t getValue() override { return ~crc_; }
    void reset() override { crc_ = 0xFFFFFFFFu; }
    // A null data pointer is ignored as well.
    void update(const void* data, int length) override;

    // Register update over any number of bytes (register = complement of the CRC), by the
    // update of the processor's carry-less multiply level (updateAt), chosen once.
    static uint32_t updateRegister(uint32_t reg, const uint8_t* data, size_t length);
    // The register update for a processor of the given level (kNone: the word tables; kSse:
    // in the three-operand encoding where the processor has AVX), the same value at every
    // level. Only for a level the processor has.
    using Update = uint32_t (*)(uint32_t reg, const uint8_t* data, size_t length);
    static Update updateAt(WcomCrcFold::Level level);
    // The byte-step table: entry i is the register after byte i from a zero register.
    static const uint32_t* table();

private:
    uint32_t crc_;
};
