#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wirax-base/core/WcomChecksum.h"

// CRC-32C (Castagnoli, reflected 0x82F63B78) through tables, eight bytes a step: the form
// for processors without the CRC-32C instruction.
class WcomSwCrc32c : public WcomChecksum {
public:
    WcomSwCrc32c() = default;

    uint32_t getValue() override { return ~crc_; }
    void reset() override { crc_ = 0xFFFFFFFFu; }
    void update(const void* data, int length) override;

    static uint32_t updateRegister(uint32_t reg, const uint8_t* data, size_t length);

private:
    uint32_t crc_ = 0xFFFFFFFFu;
};

// The reflected CRC-32C byte table (entry 1 is 0xF26B8303).
extern const std::array<uint32_t, 256> crc_tableil8_o32;
