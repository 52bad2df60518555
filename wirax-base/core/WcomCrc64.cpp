/*
 * Computes a running CRC-64 over byte runs and joins the CRCs of adjacent pieces. Callers pass and
 * receive finished values, while the loops work on the complement, the register, so every update
 * inverts on the way in and again on the way out. The three-argument CalcCrc goes through an
 * atomic function pointer whose first target picks an update for the processor and then replaces
 * itself. The folding updates hand short runs to the slicing-by-16 tables. Tables and folding keys
 * are compile-time constants, so updates need no set-up call.
 */
#include "wirax-base/core/WcomCrc64.h"

#include <cpu_features/cpuinfo_x86.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

using Crc64Tables = std::array<std::array<uint64_t, 256>, 16>;

// Entry i of the first table is i after eight reflected shift steps. For i = 128, seven plain
// shifts leave 1 and the eighth gives kReflectedPoly itself.
constexpr Crc64Tables makeCrc64Tables() {
    Crc64Tables t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) ? (r >> 1) ^ crc64::detail::kReflectedPoly : r >> 1;
        }
        t[0][i] = r;
    }
    // Each table appends one zero byte to the entries of the table before it, so k has to rise.
    for (size_t k = 1; k < 16; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return t;
}

constexpr Crc64Tables kCrc64Tables = makeCrc64Tables();
static_assert(kCrc64Tables[0][1] == 0xB32E4CBE03A75F6FULL);

// The keys are derived from the non-reflected polynomial and the tables from the reflected one.
// Both constants must describe the same polynomial, or results would change where folding takes
// over from the tables.
constexpr WcomCrcFold::Keys kCrc64FoldKeys = WcomCrcFold::makeKeys(crc64::detail::kNormalPoly, 64);
// The published folding constants of this polynomial.
static_assert(kCrc64FoldKeys.d1024[0] == 0x8757D71D4FCC1000ULL && kCrc64FoldKeys.d1024[1] == 0xD7D86B2AF73DE740ULL);
static_assert(kCrc64FoldKeys.d128[0] == 0xE05DD497CA393AE4ULL && kCrc64FoldKeys.d128[1] == 0xDABE95AFC7875F40ULL);
// Barrett reduction: mu is the bit reflection of x^128 / P over 65 bits, and the reflected
// polynomial without its top bit.
alignas(16) constexpr uint64_t kCrc64MuPoly[2] = {0x9C3E466C172963D5ULL, 0x92D8AF2BAF0E1E85ULL};
static_assert(kCrc64FoldKeys.d896[0] == 0x9E735CB59B4724DAULL && kCrc64FoldKeys.d896[1] == 0x947874DE595052CBULL);

// The copy permits any alignment. The slicing code expects the first byte in memory in the low
// bits, which is little-endian order.
inline uint64_t crc64LoadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

inline uint64_t crc64ByteStep(uint64_t reg, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        reg = (reg >> 8) ^ crc64::detail::TABLES[0][(reg ^ p[i]) & 0xFF];
    }
    return reg;
}

bool detectFastCrc64() {
    const cpu_features::X86Features f = cpu_features::GetX86Info().features;
    return f.pclmulqdq && f.sse2 && f.sse4_1;
}

// GF(2) 64x64 matrix times vector: XOR of the rows picked by the vector's set bits.
uint64_t crc64MatrixTimes(const uint64_t* mat, uint64_t vec) {
    uint64_t sum = 0;
    // Bit 63 picks mat[63], so a matrix needs 64 rows; a zero vector gives 0.
    for (int row = 0; vec != 0; vec >>= 1, ++row) {
        if (vec & 1) {
            sum ^= mat[row];
        }
    }
    return sum;
}

// Applying the operator to each of its own rows doubles the number of zero bits it stands for. The
// two arrays must be distinct, because mat is still read while square is written.
void crc64MatrixSquare(uint64_t* square, const uint64_t* mat) {
    for (int n = 0; n < 64; ++n) {
        square[n] = crc64MatrixTimes(mat, mat[n]);
    }
}

}  // namespace

// This is set by a run-time call, so another file's static initialiser may still read false.
// CalcCrc does not depend on it.
bool crc64::FAST_CRC64_SUPPORT = detectFastCrc64();

namespace {
constexpr std::array<std::array<uint64_t, 256>, 8> makeCrc64WordTables() {
    std::array<std::array<uint64_t, 256>, 8> t{};
    for (size_t k = 0; k < 8; ++k) {
        t[k] = kCrc64Tables[k];
    }
    return t;
}
}  // namespace

// Constant-initialised, so even code running during static initialisation sees it filled.
constinit const std::array<std::array<uint64_t, 256>, 8> crc64_table = makeCrc64WordTables();

constinit const std::array<std::array<uint64_t, 256>, 16> crc64::detail::TABLES = kCrc64Tables;

uint64_t crc64::detail::update_table(uint64_t reg, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Bytes up to the next 16-byte boundary: an address ending in 5 gives 11, an aligned one 0.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15;
    // A run that ends by the boundary is finished in byte steps, which also covers length 0 and
    // keeps the subtraction below from wrapping.
    if (head >= length) {
        return crc64ByteStep(reg, p, length);
    }
    reg = crc64ByteStep(reg, p, head);
    p += head;
    length -= head;
    const auto& t = crc64::detail::TABLES;
    for (; length >= 16; p += 16, length -= 16) {
        const uint64_t a = crc64LoadWord(p) ^ reg;
        const uint64_t b = crc64LoadWord(p + 8);
        // The table number is the count of bytes that follow within the block: the first byte uses
        // t[15], the last t[0]. The register overlaps only the first eight bytes, so it is XORed
        // into a alone.
        reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF] ^
              t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
              t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^
              t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
    }
    return crc64ByteStep(reg, p, length);
}

namespace {

// Each level's update of the CRC value: folding from kMinLength bytes, the tables below.
uint64_t crc64CalcTables(uint64_t crc, const void* data, uint64_t length) {
    return length == 0 ? crc : ~crc64::detail::update_table(~crc, data, length);
}

// The update at a folding level, through that level's fold.
template <uint64_t (*kFold)(const WcomCrcFold::Keys&, uint64_t, const uint8_t*, size_t, const uint64_t*,
                            const uint64_t*)>
uint64_t crc64CalcFolding(uint64_t crc, const void* data, uint64_t length) {
    // The folds load a whole 16-byte lane at once, so shorter runs must not reach them.
    if (length >= WcomCrcFold::kMinLength) {
        // The 128-bit level also reads the seven tables after TABLES[0] through this pointer, so
        // they must stay contiguous and in order.
        return kFold(kCrc64FoldKeys, crc, static_cast<const uint8_t*>(data), length, kCrc64MuPoly,
                     crc64::detail::TABLES[0].data());
    }
    return crc64CalcTables(crc, data, length);
}

// The update for the processor's level, chosen on the first call (also one made during
// static initialisation); every later call goes straight to it.
uint64_t crc64CalcFirst(uint64_t crc, const void* data, uint64_t length);

constinit std::atomic<WcomCrc64::Calc> gCrc64Calc{crc64CalcFirst};

uint64_t crc64CalcFirst(uint64_t crc, const void* data, uint64_t length) {
    const WcomCrc64::Calc calc = WcomCrc64::calcAt(WcomCrcFold::level());
    // Threads racing through the first call store the same pointer, and it publishes no other
    // data, so relaxed order is enough.
    gCrc64Calc.store(calc, std::memory_order_relaxed);
    return calc(crc, data, length);
}

}  // namespace

// The functions from calcAt take finished values, so the register is complemented before and
// after.
uint64_t crc64::detail::update_simd(uint64_t reg, const void* data, size_t length, WcomCrcFold::Level level) {
    return ~WcomCrc64::calcAt(level)(~reg, data, length);
}

WcomCrc64::Calc WcomCrc64::calcAt(WcomCrcFold::Level level) {
    switch (level) {
        case WcomCrcFold::Level::kNone:
            return crc64CalcTables;
        case WcomCrcFold::Level::kSse:
            return WcomCrcFold::hasAvx() ? crc64CalcFolding<WcomCrcFold::updateComplemented64SseVex>
                                         : crc64CalcFolding<WcomCrcFold::updateComplemented64Sse>;
        case WcomCrcFold::Level::kAvx2:
            return crc64CalcFolding<WcomCrcFold::updateComplemented64Avx2>;
        case WcomCrcFold::Level::kAvx512:
            return crc64CalcFolding<WcomCrcFold::updateComplemented64Avx512>;
    }
    return crc64CalcTables;
}

uint64_t WcomCrc64::CalcCrc(uint64_t crc, const void* data, uint64_t length) {
    return gCrc64Calc.load(std::memory_order_relaxed)(crc, data, length);
}

uint64_t WcomCrc64::CalcCrc(uint64_t crc, const void* data, uint64_t length, bool /*flag*/) {
    // A byte-swapped register would only matter on a big-endian host; on this one both
    // flag values give the CRC-64 itself.
    if (length == 0) {
        return crc;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t reg = ~crc;
    // Testing length first lets a run end before it reaches an 8-byte boundary.
    while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        reg = (reg >> 8) ^ crc64_table[0][(reg ^ *p++) & 0xFF];
        --length;
    }
    for (; length >= 8; p += 8, length -= 8) {
        const uint64_t a = crc64LoadWord(p) ^ reg;
        reg = crc64_table[7][a & 0xFF] ^ crc64_table[6][(a >> 8) & 0xFF] ^ crc64_table[5][(a >> 16) & 0xFF] ^
              crc64_table[4][(a >> 24) & 0xFF] ^ crc64_table[3][(a >> 32) & 0xFF] ^ crc64_table[2][(a >> 40) & 0xFF] ^
              crc64_table[1][(a >> 48) & 0xFF] ^ crc64_table[0][a >> 56];
    }
    for (; length > 0; --length) {
        reg = (reg >> 8) ^ crc64_table[0][(reg ^ *p++) & 0xFF];
    }
    return ~reg;
}

uint64_t WcomCrc64::CombineCrc(uint64_t crc1, uint64_t crc2, uint64_t length2) {
    return crc64_combine(crc1, crc2, length2);
}

// Moves crc1 over length2 zero bytes, then XORs in crc2. Finished values can be used directly
// because the all-ones start and final XOR cancel out. The work grows with the bit count of
// length2, not with its value.
uint64_t crc64_combine(uint64_t crc1, uint64_t crc2, uint64_t length2) {
    if (length2 == 0) {
        return crc1;
    }
    uint64_t even[64];
    uint64_t odd[64];
    // Operator for one zero bit.
    odd[0] = crc64::detail::kReflectedPoly;
    // Under one zero bit, bit n moves down to bit n - 1, while bit 0 drops out and becomes the
    // polynomial.
    uint64_t row = 1;
    for (int n = 1; n < 64; ++n) {
        odd[n] = row;
        row <<= 1;
    }
    crc64MatrixSquare(even, odd);  // two zero bits
    crc64MatrixSquare(odd, even);  // four zero bits
    // Each squaring doubles the distance, and the set bits of length2 select which to apply. For
    // length2 = 5, the one-byte operator is applied, the two-byte one skipped and the four-byte
    // one applied.
    do {
        crc64MatrixSquare(even, odd);  // first pass: one zero byte
        if (length2 & 1) {
            crc1 = crc64MatrixTimes(even, crc1);
        }
        length2 >>= 1;
        if (length2 == 0) {
            break;
        }
        crc64MatrixSquare(odd, even);
        if (length2 & 1) {
            crc1 = crc64MatrixTimes(odd, crc1);
        }
        length2 >>= 1;
    } while (length2 != 0);
    return crc1 ^ crc2;
}
