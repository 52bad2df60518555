#include "wirax-base/core/WcomCrc32.h"

#include <boost/crc.hpp>

#include <cstring>

#include "wirax-base/core/WcomCrcFold.h"

namespace {

// Eight tables for the word step; table 0 is the byte-step table.
struct Crc32SliceTables {
    uint32_t t[8][256];
};

// Built once, on first use, from the boost CRC library's reflected table.
const Crc32SliceTables& crc32SliceTables() {
    static const Crc32SliceTables tables = [] {
        Crc32SliceTables s{};
        for (uint32_t i = 0; i < 256; ++i) {
            boost::crc_optimal<32, 0x04C11DB7, 0, 0, true, true> one;
            one.process_byte(static_cast<unsigned char>(i));
            s.t[0][i] = one.checksum();
        }
        for (int k = 1; k < 8; ++k) {
            for (int i = 0; i < 256; ++i) {
                s.t[k][i] = (s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFF];
            }
        }
        return s;
    }();
    return tables;
}

// Folding and reduction modulo G = P * x^32, a 64-bit polynomial: the 64-bit register of a
// run modulo G is x^32 times its CRC-32 register modulo P, so the low 32 bits of the
// reflected 64-bit register are the CRC-32 register. The lane is reduced in registers
// (Barrett: mu is the reflection of x^128 / G over 65 bits, then G reflected over 65 bits)
// instead of being stored and stepped through the tables.
constexpr WcomCrcFold::Keys kCrc32WideKeys = WcomCrcFold::makeKeys(0x04C11DB700000000ULL, 64);
constexpr uint64_t kCrc32WideMu = 0xB4E5B025F7011641ULL;
constexpr uint64_t kCrc32WidePoly = 0x00000001DB710641ULL;
alignas(16) constexpr uint64_t kCrc32WideMuPoly[2] = {kCrc32WideMu, kCrc32WidePoly};

uint32_t crc32SliceUpdate(const Crc32SliceTables& s, uint32_t reg, const uint8_t* p, size_t length) {
    for (; length >= 8; p += 8, length -= 8) {
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= reg;
        reg = s.t[7][lo & 0xFF] ^ s.t[6][(lo >> 8) & 0xFF] ^ s.t[5][(lo >> 16) & 0xFF] ^ s.t[4][lo >> 24] ^
              s.t[3][hi & 0xFF] ^ s.t[2][(hi >> 8) & 0xFF] ^ s.t[1][(hi >> 16) & 0xFF] ^ s.t[0][hi >> 24];
    }
    for (; length > 0; --length) {
        reg = (reg >> 8) ^ s.t[0][(reg ^ *p++) & 0xFF];
    }
    return reg;
}

}  // namespace

WcomCrc32::WcomCrc32() : crc_(0xFFFFFFFFu) { crc32SliceTables(); }

const uint32_t* WcomCrc32::table() { return crc32SliceTables().t[0]; }

namespace {

// Read once at start-up, so short runs skip the level's call; a caller during static
// initialisation sees kNone (zero) and takes the table path, which is exact too.
const WcomCrcFold::Level gCrc32FoldLevel = WcomCrcFold::level();

// Every case but the 512-bit fold, apart so that the common case needs no stack frame.
__attribute__((noinline)) uint32_t crc32UpdateOther(uint32_t reg, const uint8_t* data, size_t length) {
    const WcomCrcFold::Level level = gCrc32FoldLevel;
    if (length >= WcomCrcFold::kMinLength && level != WcomCrcFold::Level::kNone) {
        // Carry-less folding gives the same register much faster on long runs.
        size_t folded = 0;
        reg = WcomCrcFold::foldWide32(level, kCrc32WideKeys, reg, data, length, kCrc32WideMu, kCrc32WidePoly, &folded);
        if (folded == length) {
            return reg;
        }
        data += folded;
        length -= folded;
    }
    return crc32SliceUpdate(crc32SliceTables(), reg, data, length);
}

}  // namespace

uint32_t WcomCrc32::updateRegister(uint32_t reg, const uint8_t* data, size_t length) {
    if (gCrc32FoldLevel == WcomCrcFold::Level::kAvx512 && length >= WcomCrcFold::kMinLength) {
        // The common case in one call: the 512-bit fold, and the table for its few last bytes.
        return WcomCrcFold::updateWide32Avx512(kCrc32WideKeys, reg, data, length, kCrc32WideMuPoly,
                                               crc32SliceTables().t[0]);
    }
    return crc32UpdateOther(reg, data, length);
}

void WcomCrc32::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    crc_ = updateRegister(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}
