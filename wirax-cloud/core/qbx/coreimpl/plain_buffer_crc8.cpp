/*
 * Folds integers and byte runs into a running CRC-8. A call takes the crc so far and returns the
 * next, so the order of calls shapes the result.
 */
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_crc8.h"

namespace tavlon::lorvane {

// The value 1 is fed as 01 00 00 00; from crc 0 it runs 0x07, 0x15, 0x6B, 0x16.
uint8_t PlainBufferCrc8::CrcInt32(uint8_t crc, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        crc = CrcInt8(crc, static_cast<uint8_t>(bits >> shift));
    }
    return crc;
}

uint8_t PlainBufferCrc8::CrcInt64(uint8_t crc, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
        crc = CrcInt8(crc, static_cast<uint8_t>(bits >> shift));
    }
    return crc;
}

// A size of 0 returns crc unchanged.
uint8_t PlainBufferCrc8::CrcBytes(uint8_t crc, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        crc = mCrc8Table[(crc ^ static_cast<uint8_t>(data[i])) & 0xFF];
    }
    return crc;
}

uint8_t PlainBufferCrc8::CrcString(uint8_t crc, const std::string& bytes) {
    return CrcBytes(crc, bytes.data(), bytes.size());
}

}  // namespace tavlon::lorvane
