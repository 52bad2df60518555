/*
 * Computes CRC-32C in software, with lookup tables built at compile time. updateRegister works on
 * the raw register, without the inversions at start and end; the object holds that register in
 * crc_ between updates, so data may be fed in pieces of any size with the same result.
 */
#include "wirax-base/core/WcomSwCrc32c.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> makeCrc32cByteTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) ? (r >> 1) ^ 0x82F63B78u : r >> 1;
        }
        t[i] = r;
    }
    return t;
}

// t[k][i]: the register after byte i followed by k zero bytes, so that eight bytes take one
// lookup each and no step waits on the one before within the word.
using Crc32cSliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc32cSliceTables makeCrc32cSliceTables() {
    Crc32cSliceTables t{};
    t[0] = makeCrc32cByteTable();
    for (size_t k = 1; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return t;
}

constinit const Crc32cSliceTables kCrc32cSliceTables = makeCrc32cSliceTables();

}  // namespace

constinit const std::array<uint32_t, 256> crc_tableil8_o32 = makeCrc32cByteTable();
static_assert(makeCrc32cByteTable()[1] == 0xF26B8303u);

uint32_t WcomSwCrc32c::updateRegister(uint32_t reg, const uint8_t* data, size_t length) {
    const auto& t = kCrc32cSliceTables;
    for (; length >= 8; data += 8, length -= 8) {
        uint32_t lo;
        uint32_t hi;
        // memcpy allows unaligned data. The low byte of lo is data[0] on a little-endian
        // processor, which the indexes below rely on: data[0] has seven bytes after it in the
        // word, hence t[7], and data[7] has none, hence t[0].
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= reg;
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
              t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // Takes the last 0 to 7 bytes one at a time.
    for (; length > 0; --length) {
        reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xFF];
    }
    return reg;
}

void WcomSwCrc32c::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    crc_ = updateRegister(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}
