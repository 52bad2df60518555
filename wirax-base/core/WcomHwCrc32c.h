#pragma once

#include <cstddef>
#include <cstdint>

#include "wirax-base/core/WcomChecksum.h"

// CRC-32C through the processor's SSE4.2 CRC-32C instruction (no table). Create it only
// when available() is true.
class WcomHwCrc32c : public WcomChecksum {
public:
    WcomHwCrc32c() = default;

    uint32_t getValue() override { return ~crc_; }
    void reset() override { crc_ = 0xFFFFFFFFu; }
    void update(const void* data, int length) override;

    // True when the processor reports SSE4.2 (CPUID leaf 1, ECX bit 20).
    static bool available();
    // Folds 1 to 7 bytes in with the 8-, 16- and 32-bit instruction forms; other counts
    // change nothing.
    static uint32_t updateInt64(uint32_t reg, const uint8_t* data, size_t length);
    // Register update over any number of bytes.
    static uint32_t updateRegister(uint32_t reg, const uint8_t* data, size_t length);

private:
    uint32_t crc_ = 0xFFFFFFFFu;
};
