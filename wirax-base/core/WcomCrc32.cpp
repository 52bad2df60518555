#include "wirax-base/core/WcomCrc32.h"

#include <boost/crc.hpp>

#include <atomic>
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
alignas(16) constexpr uint64_t kCrc32WideMuPoly[2] = {0xB4E5B025F7011641ULL, 0x00000001DB710641ULL};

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

// Each level's update: folding from kMinLength bytes, the word tables below.
uint32_t crc32UpdateTables(uint32_t reg, const uint8_t* data, size_t length) {
    return crc32SliceUpdate(crc32SliceTables(), reg, data, length);
}

// The update at a folding level, through that level's fold.
template <uint32_t (*kFold)(const WcomCrcFold::Keys&, uint32_t, const uint8_t*, size_t, const uint64_t*,
                            const uint32_t*)>
uint32_t crc32UpdateFolding(uint32_t reg, const uint8_t* data, size_t length) {
    if (length >= WcomCrcFold::kMinLength) {
        return kFold(kCrc32WideKeys, reg, data, length, kCrc32WideMuPoly, crc32SliceTables().t[0]);
    }
    return crc32UpdateTables(reg, data, length);
}

// The update for the processor's level, chosen on the first call (also one made during
// static initialisation); every later call goes straight to it.
uint32_t crc32UpdateFirst(uint32_t reg, const uint8_t* data, size_t length);

constinit std::atomic<WcomCrc32::Update> gCrc32Update{crc32UpdateFirst};

uint32_t crc32UpdateFirst(uint32_t reg, const uint8_t* data, size_t length) {
    const WcomCrc32::Update update = WcomCrc32::updateAt(WcomCrcFold::level());
    gCrc32Update.store(update, std::memory_order_relaxed);
    return update(reg, data, length);
}

}  // namespace

WcomCrc32::Update WcomCrc32::updateAt(WcomCrcFold::Level level) {
    switch (level) {
        case WcomCrcFold::Level::kNone:
            return crc32UpdateTables;
        case WcomCrcFold::Level::kSse:
            return WcomCrcFold::hasAvx() ? crc32UpdateFolding<WcomCrcFold::updateWide32SseVex>
                                         : crc32UpdateFolding<WcomCrcFold::updateWide32Sse>;
        case WcomCrcFold::Level::kAvx2:
            return crc32UpdateFolding<WcomCrcFold::updateWide32Avx2>;
        case WcomCrcFold::Level::kAvx512:
            return crc32UpdateFolding<WcomCrcFold::updateWide32Avx512>;
    }
    return crc32UpdateTables;
}

uint32_t WcomCrc32::updateRegister(uint32_t reg, const uint8_t* data, size_t length) {
    return gCrc32Update.load(std::memory_order_relaxed)(reg, data, length);
}

void WcomCrc32::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    crc_ = updateRegister(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}
