// CRC-8 of the plain-buffer format: polynomial 0x07, initial value 0, no reflection, no
// final XOR, one table lookup per byte. The table is a constant, so any thread may use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavlon::lorvane {

namespace plain_buffer_detail {

// Each entry is its index shifted through eight steps of the polynomial.
constexpr std::array<uint8_t, 256> MakeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80) != 0 ? ((c << 1) ^ 0x07) & 0xFF : (c << 1) & 0xFF;
        }
        table[i] = static_cast<uint8_t>(c);
    }
    return table;
}

}  // namespace plain_buffer_detail

class PlainBufferCrc8 {
public:
    PlainBufferCrc8() = delete;

    static uint8_t CrcInt8(uint8_t crc, uint8_t byte) { return mCrc8Table[(crc ^ byte) & 0xFF]; }
    // Over the bytes of the value from the least significant up.
    static uint8_t CrcInt32(uint8_t crc, int32_t value);
    static uint8_t CrcInt64(uint8_t crc, int64_t value);
    static uint8_t CrcString(uint8_t crc, const std::string& bytes);
    static uint8_t CrcBytes(uint8_t crc, const char* data, size_t size);

private:
    static constexpr std::array<uint8_t, 256> mCrc8Table = plain_buffer_detail::MakeCrc8Table();
};

}  // namespace tavlon::lorvane
