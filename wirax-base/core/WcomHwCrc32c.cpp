#include "wirax-base/core/WcomHwCrc32c.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "wirax-base/core/WcomCrcFold.h"
#include "wirax-base/core/WcomSwCrc32c.h"

namespace {

#define WCOM_CRC32C_TARGET __attribute__((target("sse4.2")))

constexpr WcomCrcFold::Keys kCrc32cFoldKeys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);

#define WCOM_CRC32C_CLMUL_TARGET __attribute__((target("sse2,sse4.1,sse4.2,pclmul")))

constexpr uint32_t kCrc32cReflectedPoly = 0x82F63B78u;

// Reflected register times x: bit 31 holds x^0, bit 0 x^31.
constexpr uint32_t crc32cTimesX(uint32_t r) { return (r >> 1) ^ ((r & 1u) ? kCrc32cReflectedPoly : 0u); }

// a * b mod P, bit by bit (reflected: the term 0x80000000 is 1).
constexpr uint32_t crc32cMultiplySlow(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (uint32_t term = 0x80000000u; term != 0; term >>= 1) {
        if (b & term) {
            r ^= a;
        }
        a = crc32cTimesX(a);
    }
    return r;
}

WCOM_CRC32C_CLMUL_TARGET inline uint32_t crc32cShiftByKey(uint32_t reg, uint32_t key) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(reg)), _mm_cvtsi32_si128(static_cast<int>(key)), 0x00);
    return static_cast<uint32_t>(_mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
}

inline uint64_t loadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

WCOM_CRC32C_TARGET inline uint32_t crc32cWords(uint32_t reg, const uint8_t* p, size_t words) {
    uint64_t r = reg;
    for (size_t i = 0; i < words; ++i) {
        r = _mm_crc32_u64(r, loadWord(p + 8 * i));
    }
    return static_cast<uint32_t>(r);
}

// The instruction-only update: head up to 8-byte alignment, aligned words, tail.
WCOM_CRC32C_TARGET inline uint32_t crc32cPlainUpdate(uint32_t reg, const uint8_t* p, size_t length) {
    size_t head = (8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7;
    if (head > length) {
        head = length;
    }
    reg = WcomHwCrc32c::updateInt64(reg, p, head);
    p += head;
    length -= head;
    if (length == 0) {
        return reg;
    }
    reg = crc32cWords(reg, p, length / 8);
    p += length & ~size_t{7};
    return WcomHwCrc32c::updateInt64(reg, p, length & 7);
}

// Without carry-less multiply, four instruction streams are joined through tables: moving
// a register forward over a fixed number of zero words is linear in its bits, so four
// tables of 256 entries, one per register byte, give it for that distance. Rounds of a few
// fixed sizes keep the tables few; each round's streams run `words` words each.
constexpr size_t kTableRoundWords[] = {128, 16, 4};

// t[i][b]: the register with byte b at byte i, moved forward over the table's distance.
struct Crc32cMoveTable {
    uint32_t t[4][256];
};

constexpr Crc32cMoveTable makeCrc32cMoveTable(size_t words) {
    uint32_t factor = 0x80000000u;  // x^(64 * words)
    for (size_t i = 0; i < 64 * words; ++i) {
        factor = crc32cTimesX(factor);
    }
    Crc32cMoveTable table{};
    for (int i = 0; i < 4; ++i) {
        for (uint32_t b = 0; b < 256; ++b) {
            table.t[i][b] = crc32cMultiplySlow(b << (8 * i), factor);
        }
    }
    return table;
}

WCOM_CRC32C_TARGET inline uint32_t crc32cMove(const Crc32cMoveTable& m, uint32_t reg) {
    return m.t[0][reg & 0xFF] ^ m.t[1][(reg >> 8) & 0xFF] ^ m.t[2][(reg >> 16) & 0xFF] ^ m.t[3][reg >> 24];
}

// For each round size: the moves over one and over two streams.
struct Crc32cRoundMoves {
    Crc32cMoveTable one;
    Crc32cMoveTable two;
};

constexpr Crc32cRoundMoves kCrc32cRoundMoves[] = {
    {makeCrc32cMoveTable(kTableRoundWords[0]), makeCrc32cMoveTable(2 * kTableRoundWords[0])},
    {makeCrc32cMoveTable(kTableRoundWords[1]), makeCrc32cMoveTable(2 * kTableRoundWords[1])},
    {makeCrc32cMoveTable(kTableRoundWords[2]), makeCrc32cMoveTable(2 * kTableRoundWords[2])}};

// One round of four streams over kWords words each, the first continuing reg.
template <size_t kWords>
WCOM_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cTableRound(const Crc32cRoundMoves& moves,
                                                                                   uint32_t reg, const uint8_t* p) {
    uint64_t a = reg;
    uint64_t b = 0;
    uint64_t c = 0;
    uint64_t d = 0;
    for (size_t w = 0; w < kWords; ++w) {
        a = _mm_crc32_u64(a, loadWord(p + 8 * w));
        b = _mm_crc32_u64(b, loadWord(p + 8 * (kWords + w)));
        c = _mm_crc32_u64(c, loadWord(p + 8 * (2 * kWords + w)));
        d = _mm_crc32_u64(d, loadWord(p + 8 * (3 * kWords + w)));
    }
    // a over three streams, b over two, c over one.
    const uint32_t ab = crc32cMove(moves.one, static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b);
    return crc32cMove(moves.two, ab) ^ crc32cMove(moves.one, static_cast<uint32_t>(c)) ^ static_cast<uint32_t>(d);
}

// The update at the level without carry-less multiply.
WCOM_CRC32C_TARGET uint32_t crc32cUpdateNoClmul(uint32_t reg, const uint8_t* p, size_t length) {
    while (length >= 32 * kTableRoundWords[0]) {
        reg = crc32cTableRound<kTableRoundWords[0]>(kCrc32cRoundMoves[0], reg, p);
        p += 32 * kTableRoundWords[0];
        length -= 32 * kTableRoundWords[0];
    }
    while (length >= 32 * kTableRoundWords[1]) {
        reg = crc32cTableRound<kTableRoundWords[1]>(kCrc32cRoundMoves[1], reg, p);
        p += 32 * kTableRoundWords[1];
        length -= 32 * kTableRoundWords[1];
    }
    while (length >= 32 * kTableRoundWords[2]) {
        reg = crc32cTableRound<kTableRoundWords[2]>(kCrc32cRoundMoves[2], reg, p);
        p += 32 * kTableRoundWords[2];
        length -= 32 * kTableRoundWords[2];
    }
    return crc32cPlainUpdate(reg, p, length);
}

// The 512-bit level; short runs take the instruction alone.
WCOM_CRC32C_TARGET uint32_t crc32cUpdateAvx512(uint32_t reg, const uint8_t* p, size_t length) {
    if (length >= WcomCrcFold::kMin32cLength) {
        return WcomCrcFold::update32cAvx512(kCrc32cFoldKeys, reg, p, length);
    }
    return crc32cPlainUpdate(reg, p, length);
}

// The update for the processor's level, chosen on the first call (also one made during
// static initialisation); every later call goes straight to it.
uint32_t crc32cUpdateFirst(uint32_t reg, const uint8_t* p, size_t length);

constinit std::atomic<WcomHwCrc32c::Update> gCrc32cUpdate{crc32cUpdateFirst};

uint32_t crc32cUpdateFirst(uint32_t reg, const uint8_t* p, size_t length) {
    const WcomHwCrc32c::Update update = WcomHwCrc32c::updateAt(WcomCrcFold::level());
    gCrc32cUpdate.store(update, std::memory_order_relaxed);
    return update(reg, p, length);
}

}  // namespace

bool WcomHwCrc32c::available() {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid_max(0, nullptr) == 0) {
        return false;
    }
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    return (ecx & (1u << 20)) != 0;
}

WCOM_CRC32C_TARGET uint32_t WcomHwCrc32c::updateInt64(uint32_t reg, const uint8_t* p, size_t length) {
    uint16_t h;
    uint32_t w;
    switch (length) {
        case 1:
            return _mm_crc32_u8(reg, p[0]);
        case 2:
            std::memcpy(&h, p, 2);
            return _mm_crc32_u16(reg, h);
        case 3:
            std::memcpy(&h, p + 1, 2);
            return _mm_crc32_u16(_mm_crc32_u8(reg, p[0]), h);
        case 4:
            std::memcpy(&w, p, 4);
            return _mm_crc32_u32(reg, w);
        case 5:
            std::memcpy(&w, p, 4);
            return _mm_crc32_u8(_mm_crc32_u32(reg, w), p[4]);
        case 6:
            std::memcpy(&h, p, 2);
            std::memcpy(&w, p + 2, 4);
            return _mm_crc32_u32(_mm_crc32_u16(reg, h), w);
        case 7:
            std::memcpy(&h, p + 1, 2);
            std::memcpy(&w, p + 3, 4);
            return _mm_crc32_u32(_mm_crc32_u16(_mm_crc32_u8(reg, p[0]), h), w);
        default:
            return reg;
    }
}

WcomHwCrc32c::Update WcomHwCrc32c::updateAt(WcomCrcFold::Level level) {
    switch (level) {
        case WcomCrcFold::Level::kNone:
            return crc32cUpdateNoClmul;
        case WcomCrcFold::Level::kSse:
            // AVX2 marks the processors whose multiplier issues at least every other cycle,
            // fast enough for the folded back to pay beside the instruction; before them it
            // issued every eighth cycle or slower, and the streams alone are faster.
            return WcomCrcFold::hasAvx2() ? WcomCrcFold::update32cSse : WcomCrcFold::update32cStreams;
        case WcomCrcFold::Level::kAvx2:
            return WcomCrcFold::update32cAvx2;
        case WcomCrcFold::Level::kAvx512:
            return crc32cUpdateAvx512;
    }
    return crc32cUpdateNoClmul;
}

uint32_t WcomHwCrc32c::updateRegister(uint32_t reg, const uint8_t* p, size_t length) {
    return gCrc32cUpdate.load(std::memory_order_relaxed)(reg, p, length);
}

void WcomHwCrc32c::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    // The update through the pointer here, not through updateRegister: one call fewer on
    // every buffer a checksum object is fed.
    crc_ = gCrc32cUpdate.load(std::memory_order_relaxed)(crc_, static_cast<const uint8_t*>(data),
                                                         static_cast<size_t>(length));
}

bool WcomHwCrc32c::multiplyAvailable() { return available() && WcomCrcFold::level() != WcomCrcFold::Level::kNone; }

uint32_t WcomHwCrc32c::prepareFactor(uint32_t factor) {
    // x^-1 = 0x05EC76F1: times x it gives 1.
    uint32_t key = factor;
    for (int i = 0; i < 33; ++i) {
        key = crc32cMultiplySlow(key, 0x05EC76F1u);
    }
    return key;
}

WCOM_CRC32C_CLMUL_TARGET uint32_t WcomHwCrc32c::multiplyPrepared(uint32_t a, uint32_t key) {
    return crc32cShiftByKey(a, key);
}

namespace {

// The CRC-32C values of the three whole chunks at p (chunkSize a multiple of 8) as three
// independent instruction streams, each register from the all-ones start. `ahead`, when
// not null, is fetched along: three streams far apart defeat the hardware prefetcher on
// data from memory, so a later group is fetched a line per stream per eight words.
WCOM_CRC32C_TARGET inline void crc32cThreeChunks(const uint8_t* p, size_t chunkSize, const uint8_t* ahead,
                                                 uint32_t out[3]) {
    const size_t words = chunkSize / 8;
    const uint8_t* pa = p;
    const uint8_t* pb = pa + chunkSize;
    const uint8_t* pc = pb + chunkSize;
    uint64_t a = 0xFFFFFFFFu;
    uint64_t b = 0xFFFFFFFFu;
    uint64_t c = 0xFFFFFFFFu;
    size_t w = 0;
    for (; w + 8 <= words; w += 8) {
        if (ahead != nullptr) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 8 * w), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead + chunkSize + 8 * w), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(ahead + 2 * chunkSize + 8 * w), _MM_HINT_T0);
        }
        for (size_t k = 0; k < 8; ++k) {
            a = _mm_crc32_u64(a, loadWord(pa + 8 * (w + k)));
            b = _mm_crc32_u64(b, loadWord(pb + 8 * (w + k)));
            c = _mm_crc32_u64(c, loadWord(pc + 8 * (w + k)));
        }
    }
    for (; w < words; ++w) {
        a = _mm_crc32_u64(a, loadWord(pa + 8 * w));
        b = _mm_crc32_u64(b, loadWord(pb + 8 * w));
        c = _mm_crc32_u64(c, loadWord(pc + 8 * w));
    }
    out[0] = ~static_cast<uint32_t>(a);
    out[1] = ~static_cast<uint32_t>(b);
    out[2] = ~static_cast<uint32_t>(c);
}

// Groups of three chunks fetch the group this many chunks ahead.
constexpr size_t kPrefetchChunks = 24;

const uint8_t* crc32cAheadOf(const uint8_t* p, size_t remaining, size_t chunkSize) {
    return remaining >= (kPrefetchChunks + 3) * chunkSize ? p + kPrefetchChunks * chunkSize : nullptr;
}

// Whole chunks of this size go through the carry-less kernels that fold each chunk on its
// own: at 256 bits or wider they outrun three instruction streams, which cannot pass the
// instruction's 8 bytes per cycle.
bool foldsChunks(size_t chunkSize) {
    return WcomCrcFold::foldsChunks(WcomCrcFold::level()) && chunkSize % WcomCrcFold::kChunkGranule == 0;
}

uint32_t readBigEndian32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return __builtin_bswap32(v);
}

}  // namespace

WCOM_CRC32C_CLMUL_TARGET void WcomHwCrc32c::chunkValues(const uint8_t* data, size_t length, size_t chunkSize,
                                                        uint32_t* values) {
    if (chunkSize == 0) {
        return;
    }
    if (!available()) {
        for (size_t off = 0, i = 0; off < length; off += chunkSize, ++i) {
            const size_t n = std::min(chunkSize, length - off);
            values[i] = ~WcomSwCrc32c::updateRegister(0xFFFFFFFFu, data + off, n);
        }
        return;
    }
    size_t i = 0;
    size_t off = 0;
    if (foldsChunks(chunkSize)) {
        i = length / chunkSize;
        off = i * chunkSize;
        WcomCrcFold::chunkValues32c(WcomCrcFold::level(), kCrc32cFoldKeys, data, chunkSize, i, values);
    } else if (chunkSize % 8 == 0) {
        for (; length - off >= 3 * chunkSize; i += 3, off += 3 * chunkSize) {
            crc32cThreeChunks(data + off, chunkSize, crc32cAheadOf(data + off, length - off, chunkSize), values + i);
        }
    }
    for (; off < length; off += chunkSize, ++i) {
        const size_t n = std::min(chunkSize, length - off);
        values[i] = ~updateRegister(0xFFFFFFFFu, data + off, n);
    }
}

WCOM_CRC32C_CLMUL_TARGET size_t WcomHwCrc32c::firstMismatch(const uint8_t* data, size_t length, size_t chunkSize,
                                                            const uint8_t* sums) {
    if (chunkSize == 0) {
        return 0;
    }
    const bool hw = available();
    size_t i = 0;
    size_t off = 0;
    if (hw && foldsChunks(chunkSize)) {
        // A batch of values at a time, compared before the next batch is read, so a
        // corruption stops the pass near its chunk.
        constexpr size_t kBatch = 64;
        uint32_t batch[kBatch];
        const size_t whole = length / chunkSize;
        while (i < whole) {
            const size_t n = std::min(kBatch, whole - i);
            WcomCrcFold::chunkValues32c(WcomCrcFold::level(), kCrc32cFoldKeys, data + off, chunkSize, n, batch);
            uint32_t diff = 0;
            for (size_t k = 0; k < n; ++k) {
                diff |= batch[k] ^ readBigEndian32(sums + 4 * (i + k));
            }
            if (diff != 0) {
                for (size_t k = 0;; ++k) {
                    if (batch[k] != readBigEndian32(sums + 4 * (i + k))) {
                        return i + k;
                    }
                }
            }
            i += n;
            off += n * chunkSize;
        }
    } else if (hw && chunkSize % 8 == 0) {
        // Each group is compared as soon as it is computed: no array of values, and a
        // corruption stops the pass at its group.
        uint32_t group[3];
        for (; length - off >= 3 * chunkSize; i += 3, off += 3 * chunkSize) {
            crc32cThreeChunks(data + off, chunkSize, crc32cAheadOf(data + off, length - off, chunkSize), group);
            const uint32_t diff = (group[0] ^ readBigEndian32(sums + 4 * i)) |
                                  (group[1] ^ readBigEndian32(sums + 4 * i + 4)) |
                                  (group[2] ^ readBigEndian32(sums + 4 * i + 8));
            if (diff != 0) {
                for (size_t k = 0; k < 3; ++k) {
                    if (group[k] != readBigEndian32(sums + 4 * (i + k))) {
                        return i + k;
                    }
                }
            }
        }
    }
    for (; off < length; off += chunkSize, ++i) {
        const size_t n = std::min(chunkSize, length - off);
        const uint32_t value = hw ? ~updateRegister(0xFFFFFFFFu, data + off, n)
                                  : ~WcomSwCrc32c::updateRegister(0xFFFFFFFFu, data + off, n);
        if (value != readBigEndian32(sums + 4 * i)) {
            return i;
        }
    }
    return i;
}
