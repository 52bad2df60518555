#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomChecksum.h"
#include "wirax-base/core/WcomCrc32.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomCrcFold.h"
#include "wirax-base/core/WcomHwCrc32c.h"
#include "wirax-base/core/WcomSwCrc32c.h"

namespace {

constexpr char kCheckDigits[] = "123456789";

// Bit-at-a-time reflected CRC steps, independent of every table and kernel under test.
uint32_t refStep32(uint32_t reg, uint8_t byte, uint32_t poly) {
    reg ^= byte;
    for (int i = 0; i < 8; ++i) {
        reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
    }
    return reg;
}

uint64_t refStep64(uint64_t reg, uint8_t byte) {
    reg ^= byte;
    for (int i = 0; i < 8; ++i) {
        reg = (reg & 1) ? (reg >> 1) ^ 0xC96C5795D7870F42ULL : reg >> 1;
    }
    return reg;
}

constexpr uint32_t kPolyCrc32 = 0xEDB88320u;
constexpr uint32_t kPolyCrc32c = 0x82F63B78u;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(gen());
    }
    return v;
}

std::vector<WcomCrcFold::Level> supportedFoldLevels() {
    std::vector<WcomCrcFold::Level> levels;
    if (WcomCrcFold::level() != WcomCrcFold::Level::kNone) {
        levels.push_back(WcomCrcFold::Level::kSse);
    }
    if (WcomCrcFold::level() == WcomCrcFold::Level::kAvx2 || WcomCrcFold::level() == WcomCrcFold::Level::kAvx512) {
        levels.push_back(WcomCrcFold::Level::kAvx2);
    }
    if (WcomCrcFold::level() == WcomCrcFold::Level::kAvx512) {
        levels.push_back(WcomCrcFold::Level::kAvx512);
    }
    return levels;
}

// The fold levels and kNone: every update the entries can choose on some processor that this
// one can run.
std::vector<WcomCrcFold::Level> supportedLevels() {
    std::vector<WcomCrcFold::Level> levels = {WcomCrcFold::Level::kNone};
    const auto fold = supportedFoldLevels();
    levels.insert(levels.end(), fold.begin(), fold.end());
    return levels;
}

std::string levelName(WcomCrcFold::Level level) { return "level " + std::to_string(static_cast<int>(level)); }

uint32_t checksumOf(WcomChecksum& sum, const void* data, int length) {
    sum.reset();
    sum.update(data, length);
    return sum.getValue();
}

TEST(WcomChecksumTest, CheckValuesOfEveryModelAndPath) {
    auto crc32 = WcomChecksum::newCrc32();
    EXPECT_EQ(checksumOf(*crc32, kCheckDigits, 9), 0xCBF43926u);
    auto crc32c = WcomChecksum::newCrc32c();
    EXPECT_EQ(checksumOf(*crc32c, kCheckDigits, 9), 0xE3069283u);
    WcomSwCrc32c sw;
    EXPECT_EQ(checksumOf(sw, kCheckDigits, 9), 0xE3069283u);
    if (WcomHwCrc32c::available()) {
        WcomHwCrc32c hw;
        EXPECT_EQ(checksumOf(hw, kCheckDigits, 9), 0xE3069283u);
    }

    EXPECT_EQ(WcomCrc64::CalcCrc(0, kCheckDigits, 9), 0x995DC9BBDF1939FAULL);
    EXPECT_EQ(WcomCrc64::CalcCrc(0, kCheckDigits, 9, true), 0x995DC9BBDF1939FAULL);
    EXPECT_EQ(WcomCrc64::CalcCrc(0, kCheckDigits, 9, false), 0x995DC9BBDF1939FAULL);
    EXPECT_EQ(~crc64::detail::update_table(~0ULL, kCheckDigits, 9), 0x995DC9BBDF1939FAULL);

    // Long enough to go through the folding kernels: 0x31..0x39 repeated.
    std::vector<uint8_t> digits;
    for (int i = 0; i < 1000; ++i) {
        digits.insert(digits.end(), kCheckDigits, kCheckDigits + 9);
    }
    uint64_t ref = ~0ULL;
    for (uint8_t b : digits) {
        ref = refStep64(ref, b);
    }
    for (auto level : supportedFoldLevels()) {
        EXPECT_EQ(crc64::detail::update_simd(~0ULL, digits.data(), digits.size(), level), ref);
    }
}

TEST(WcomChecksumTest, TablesHoldThePublishedEntries) {
    EXPECT_EQ(WcomCrc32::table()[1], 0x77073096u);
    EXPECT_EQ(crc_tableil8_o32[1], 0xF26B8303u);
    EXPECT_EQ(crc64::detail::TABLES[0][1], 0xB32E4CBE03A75F6FULL);
    for (size_t k = 0; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(crc64_table[k][i], crc64::detail::TABLES[k][i]);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WCOM_CHECKSUM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WCOM_CHECKSUM_TEST_SANITIZED 1
#endif
#endif

// The start addresses modulo 64 that the walk below takes. Under the address and thread
// checkers every step costs some thirty times more; there the walk takes the alignments on
// and just off each boundary the kernels' loads care for (8, 16, 32 and 64 bytes), where a
// read past a buffer would show, still with every path, every level and every length.
std::vector<size_t> walkedAlignments() {
#ifdef WCOM_CHECKSUM_TEST_SANITIZED
    return {0, 1, 7, 8, 15, 16, 31, 32, 33, 63};
#else
    std::vector<size_t> all(64);
    for (size_t align = 0; align < all.size(); ++align) all[align] = align;
    return all;
#endif
}

// Every path against the bit-wise reference on every length 0..4096 at every start
// address modulo 64 (the reference runs once per alignment, prefix by prefix).
TEST(WcomChecksumTest, EveryPathAgreesOnEveryLengthAndAlignment) {
    constexpr size_t kMaxLength = 4096;
    const auto data = randomBytes(kMaxLength + 64 + 64, 7);
    const auto* base = data.data() + (64 - reinterpret_cast<uintptr_t>(data.data()) % 64);
    const bool hw = WcomHwCrc32c::available();
    const auto levels = supportedFoldLevels();
    const auto allLevels = supportedLevels();
    for (const size_t align : walkedAlignments()) {
        const uint8_t* p = base + align;
        uint32_t ref32 = 0xFFFFFFFFu;
        uint32_t ref32c = 0xFFFFFFFFu;
        uint64_t ref64 = ~0ULL;
        for (size_t len = 0;; ++len) {
            SCOPED_TRACE(::testing::Message() << "align " << align << " length " << len);
            ASSERT_EQ(WcomCrc32::updateRegister(0xFFFFFFFFu, p, len), ref32);
            ASSERT_EQ(WcomSwCrc32c::updateRegister(0xFFFFFFFFu, p, len), ref32c);
            if (hw) {
                ASSERT_EQ(WcomHwCrc32c::updateRegister(0xFFFFFFFFu, p, len), ref32c);
            }
            ASSERT_EQ(crc64::detail::update_table(~0ULL, p, len), ref64);
            for (auto level : levels) {
                ASSERT_EQ(crc64::detail::update_simd(~0ULL, p, len, level), ref64);
            }
            for (auto level : allLevels) {
                SCOPED_TRACE(levelName(level));
                ASSERT_EQ(WcomCrc32::updateAt(level)(0xFFFFFFFFu, p, len), ref32);
                if (hw) {
                    ASSERT_EQ(WcomHwCrc32c::updateAt(level)(0xFFFFFFFFu, p, len), ref32c);
                }
                ASSERT_EQ(WcomCrc64::calcAt(level)(0, p, len), ~ref64);
            }
            ASSERT_EQ(WcomCrc64::CalcCrc(0, p, len), ~ref64);
            ASSERT_EQ(WcomCrc64::CalcCrc(0, p, len, true), ~ref64);
            if (len == kMaxLength) {
                break;
            }
            ref32 = refStep32(ref32, p[len], kPolyCrc32);
            ref32c = refStep32(ref32c, p[len], kPolyCrc32c);
            ref64 = refStep64(ref64, p[len]);
        }
    }
}

// The folding kernels at each level the processor has, for all three polynomials: the
// folded lane, finished bit-wise from a zero register, gives the reference register.
TEST(WcomChecksumTest, FoldKernelsMatchTheReferenceAtEveryLevel) {
    const auto data = randomBytes(2048 + 64, 11);
    const WcomCrcFold::Keys keys32 = WcomCrcFold::makeKeys(0x04C11DB7, 32);
    const WcomCrcFold::Keys keys32c = WcomCrcFold::makeKeys(0x1EDC6F41, 32);
    const WcomCrcFold::Keys keys64 = WcomCrcFold::makeKeys(0x42F0E1EBA9EA3693ULL, 64);
    // CRC-32 folded modulo P * x^32, as its register update does.
    const WcomCrcFold::Keys keys32wide = WcomCrcFold::makeKeys(0x04C11DB700000000ULL, 64);
    for (auto level : supportedFoldLevels()) {
        for (size_t align = 0; align < 64; align += 7) {
            const uint8_t* p = data.data() + align;
            uint32_t ref32 = 0x12345678u;
            uint32_t ref32c = 0x9ABCDEF0u;
            uint64_t ref64 = 0x0123456789ABCDEFULL;
            for (size_t len = 0; len <= 2048; ++len) {
                if (len >= 16) {
                    SCOPED_TRACE(::testing::Message()
                                 << "level " << static_cast<int>(level) << " align " << align << " length " << len);
                    uint8_t lane[16];
                    size_t done = WcomCrcFold::fold(level, keys32, 0x12345678u, p, len, lane);
                    ASSERT_EQ(done, len & ~size_t{15});
                    uint32_t r = 0;
                    for (uint8_t b : lane) r = refStep32(r, b, kPolyCrc32);
                    for (size_t i = done; i < len; ++i) r = refStep32(r, p[i], kPolyCrc32);
                    ASSERT_EQ(r, ref32);

                    done = WcomCrcFold::fold(level, keys32c, 0x9ABCDEF0u, p, len, lane);
                    r = 0;
                    for (uint8_t b : lane) r = refStep32(r, b, kPolyCrc32c);
                    for (size_t i = done; i < len; ++i) r = refStep32(r, p[i], kPolyCrc32c);
                    ASSERT_EQ(r, ref32c);

                    done = WcomCrcFold::fold(level, keys64, 0x0123456789ABCDEFULL, p, len, lane);
                    uint64_t r64 = 0;
                    for (uint8_t b : lane) r64 = refStep64(r64, b);
                    for (size_t i = done; i < len; ++i) r64 = refStep64(r64, p[i]);
                    ASSERT_EQ(r64, ref64);

                    // The in-register finishes.
                    r64 = WcomCrcFold::fold64(level, keys64, 0x0123456789ABCDEFULL, p, len, 0x9C3E466C172963D5ULL,
                                              0x92D8AF2BAF0E1E85ULL, &done);
                    for (size_t i = done; i < len; ++i) r64 = refStep64(r64, p[i]);
                    ASSERT_EQ(r64, ref64);
                    r = WcomCrcFold::foldWide32(level, keys32wide, 0x12345678u, p, len, 0xB4E5B025F7011641ULL,
                                                0x00000001DB710641ULL, &done);
                    ASSERT_EQ(done, len & ~size_t{15});
                    for (size_t i = done; i < len; ++i) r = refStep32(r, p[i], kPolyCrc32);
                    ASSERT_EQ(r, ref32);
                    if (WcomHwCrc32c::available()) {
                        r = WcomCrcFold::fold32c(level, keys32c, 0x9ABCDEF0u, p, len, &done);
                        for (size_t i = done; i < len; ++i) r = refStep32(r, p[i], kPolyCrc32c);
                        ASSERT_EQ(r, ref32c);
                    }
                }
                if (len < 2048) {
                    ref32 = refStep32(ref32, p[len], kPolyCrc32);
                    ref32c = refStep32(ref32c, p[len], kPolyCrc32c);
                    ref64 = refStep64(ref64, p[len]);
                }
            }
        }
    }
}

// The whole-update kernels of CRC-64 and CRC-32 at each level the processor has, and the
// 128-bit level in both encodings (the entries reach only one of them on a processor),
// against the bit-wise reference on every length from 16 to 1100 at three start addresses.
TEST(WcomChecksumTest, WholeUpdateKernelsMatchTheReference) {
    const auto data = randomBytes(1100 + 64, 13);
    const WcomCrcFold::Keys keys64 = WcomCrcFold::makeKeys(0x42F0E1EBA9EA3693ULL, 64);
    const WcomCrcFold::Keys keys32wide = WcomCrcFold::makeKeys(0x04C11DB700000000ULL, 64);
    alignas(16) const uint64_t muPoly64[2] = {0x9C3E466C172963D5ULL, 0x92D8AF2BAF0E1E85ULL};
    alignas(16) const uint64_t muPoly32[2] = {0xB4E5B025F7011641ULL, 0x00000001DB710641ULL};
    using Update64 =
        uint64_t (*)(const WcomCrcFold::Keys&, uint64_t, const uint8_t*, size_t, const uint64_t*, const uint64_t*);
    using Update32 =
        uint32_t (*)(const WcomCrcFold::Keys&, uint32_t, const uint8_t*, size_t, const uint64_t*, const uint32_t*);
    struct Kernel {
        const char* name;
        WcomCrcFold::Level level;
        bool needsAvx;
        Update64 crc64;
        Update32 crc32;
    };
    const Kernel kernels[] = {{"128-bit", WcomCrcFold::Level::kSse, false, WcomCrcFold::updateComplemented64Sse,
                               WcomCrcFold::updateWide32Sse},
                              {"128-bit VEX", WcomCrcFold::Level::kSse, true, WcomCrcFold::updateComplemented64SseVex,
                               WcomCrcFold::updateWide32SseVex},
                              {"256-bit", WcomCrcFold::Level::kAvx2, false, WcomCrcFold::updateComplemented64Avx2,
                               WcomCrcFold::updateWide32Avx2},
                              {"512-bit", WcomCrcFold::Level::kAvx512, false, WcomCrcFold::updateComplemented64Avx512,
                               WcomCrcFold::updateWide32Avx512}};
    const auto levels = supportedFoldLevels();
    for (const auto& kernel : kernels) {
        if (std::find(levels.begin(), levels.end(), kernel.level) == levels.end() ||
            (kernel.needsAvx && !WcomCrcFold::hasAvx())) {
            continue;  // the processor cannot run it
        }
        for (size_t align : {0u, 5u, 13u}) {
            const uint8_t* p = data.data() + align;
            uint32_t ref32 = 0xFFFFFFFFu;
            uint64_t ref64 = ~0ULL;
            for (size_t len = 0; len <= 1100; ++len) {
                if (len >= 16) {
                    SCOPED_TRACE(::testing::Message() << kernel.name << " align " << align << " length " << len);
                    ASSERT_EQ(kernel.crc64(keys64, 0, p, len, muPoly64, crc64::detail::TABLES[0].data()), ~ref64);
                    ASSERT_EQ(kernel.crc32(keys32wide, 0xFFFFFFFFu, p, len, muPoly32, WcomCrc32::table()), ref32);
                }
                if (len < 1100) {
                    ref32 = refStep32(ref32, p[len], kPolyCrc32);
                    ref64 = refStep64(ref64, p[len]);
                }
            }
        }
    }
}

// Long runs at the 128-bit level go in rounds of steps that fold and run a table stream side
// by side, the last round in one of two layouts chosen by the length: every length around the
// first round length (every residue of words and of steps, so both layouts and every count of
// blocks folded beside no stream step), lengths on both sides of a whole round, of two rounds
// and of the split of the last two, and random ones, each with the leftovers the single-block
// fold and the byte steps take, at an aligned and two odd starts, in both encodings and
// through every level's entry.
TEST(WcomChecksumTest, TableRoundsJoinAtEveryRoundBoundary) {
    constexpr size_t kStep = WcomCrcFold::kTableRoundBytes;
    constexpr size_t kRound = kStep * WcomCrcFold::kMaxTableRoundSteps;
    constexpr size_t kFirst = WcomCrcFold::kMinTableRoundLength;
    std::vector<size_t> lengths;
    for (size_t len = kFirst - 200; len < kFirst + 1200; ++len) {
        lengths.push_back(len);
    }
    for (size_t base : {size_t{4096}, kRound - kStep, kRound, 2 * kRound, 3 * kRound - 5 * kStep}) {
        for (size_t delta : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 127u, 128u, 129u, 135u, 136u, 137u}) {
            lengths.push_back(base + delta);
            lengths.push_back(base - delta);
        }
    }
    std::mt19937_64 rng(23);
    std::uniform_int_distribution<size_t> anyLength(kFirst, 3 * kRound);
    for (int i = 0; i < 16; ++i) {
        lengths.push_back(anyLength(rng));
    }
    std::sort(lengths.begin(), lengths.end());
    const size_t maxLength = lengths.back();
    const auto data = randomBytes(maxLength + 16, 17);
    const WcomCrcFold::Keys keys64 = WcomCrcFold::makeKeys(0x42F0E1EBA9EA3693ULL, 64);
    const WcomCrcFold::Keys keys32wide = WcomCrcFold::makeKeys(0x04C11DB700000000ULL, 64);
    alignas(16) const uint64_t muPoly64[2] = {0x9C3E466C172963D5ULL, 0x92D8AF2BAF0E1E85ULL};
    alignas(16) const uint64_t muPoly32[2] = {0xB4E5B025F7011641ULL, 0x00000001DB710641ULL};
    ASSERT_NE(WcomCrcFold::level(), WcomCrcFold::Level::kNone)
        << "no carry-less multiply: the rounds cannot be checked";
    for (size_t align : {0u, 3u, 13u}) {
        const uint8_t* p = data.data() + align;
        uint32_t ref32 = 0xFFFFFFFFu;
        uint64_t ref64 = ~0ULL;
        size_t len = 0;
        for (size_t target : lengths) {
            for (; len < target; ++len) {
                ref32 = refStep32(ref32, p[len], kPolyCrc32);
                ref64 = refStep64(ref64, p[len]);
            }
            SCOPED_TRACE(::testing::Message() << "align " << align << " length " << len);
            ASSERT_EQ(
                WcomCrcFold::updateComplemented64Sse(keys64, 0, p, len, muPoly64, crc64::detail::TABLES[0].data()),
                ~ref64);
            ASSERT_EQ(WcomCrcFold::updateWide32Sse(keys32wide, 0xFFFFFFFFu, p, len, muPoly32, WcomCrc32::table()),
                      ref32);
            if (WcomCrcFold::hasAvx()) {
                ASSERT_EQ(WcomCrcFold::updateComplemented64SseVex(keys64, 0, p, len, muPoly64,
                                                                  crc64::detail::TABLES[0].data()),
                          ~ref64);
                ASSERT_EQ(
                    WcomCrcFold::updateWide32SseVex(keys32wide, 0xFFFFFFFFu, p, len, muPoly32, WcomCrc32::table()),
                    ref32);
            }
            for (auto level : supportedLevels()) {
                SCOPED_TRACE(levelName(level));
                ASSERT_EQ(WcomCrc32::updateAt(level)(0xFFFFFFFFu, p, len), ref32);
                ASSERT_EQ(WcomCrc64::calcAt(level)(0, p, len), ~ref64);
            }
        }
    }
}

TEST(WcomChecksumTest, HardwareShortUpdatesEqualTheTableAtEveryAlignment) {
    // The hardware path is what production runs here; a machine without it must say so, not pass.
    ASSERT_TRUE(WcomHwCrc32c::available()) << "no SSE4.2: the hardware CRC-32C path cannot be checked";
    const auto data = randomBytes(64, 3);
    for (size_t align = 0; align < 8; ++align) {
        for (size_t n = 0; n <= 8; ++n) {
            const uint32_t expected =
                (n >= 1 && n <= 7) ? WcomSwCrc32c::updateRegister(0xDEADBEEFu, data.data() + align, n) : 0xDEADBEEFu;
            EXPECT_EQ(WcomHwCrc32c::updateInt64(0xDEADBEEFu, data.data() + align, n), expected)
                << "align " << align << " n " << n;
        }
    }
}

TEST(WcomChecksumTest, ObjectsFeedInPiecesResetAndIgnoreEmptyInput) {
    const auto data = randomBytes(1000, 5);
    std::vector<std::shared_ptr<WcomChecksum>> sums = {WcomChecksum::newCrc32(), WcomChecksum::newCrc32c(),
                                                       std::make_shared<WcomSwCrc32c>()};
    for (auto& sum : sums) {
        const uint32_t whole = checksumOf(*sum, data.data(), 1000);
        sum->reset();
        EXPECT_EQ(sum->getValue(), 0u);  // nothing fed: complement of all ones
        sum->update(data.data(), 3);
        EXPECT_EQ(sum->getValue(), sum->getValue());  // reading does not change the register
        sum->update(data.data() + 3, 0);
        sum->update(data.data() + 3, -4);
        sum->update(nullptr, 10);
        sum->update(data.data() + 3, 500);
        sum->update(data.data() + 503, 497);
        EXPECT_EQ(sum->getValue(), whole);
    }
}

TEST(WcomChecksumTest, Crc64ChainsAndCombines) {
    const auto data = randomBytes(5000, 9);
    const uint64_t whole = WcomCrc64::CalcCrc(0, data.data(), data.size());
    EXPECT_EQ(WcomCrc64::CalcCrc(0x1234, data.data(), 0), 0x1234u);
    EXPECT_EQ(WcomCrc64::CombineCrc(0x1234, 0x5678, 0), 0x1234u);
    for (size_t split : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{127}, size_t{128}, size_t{2500},
                         size_t{4999}, size_t{5000}}) {
        const uint64_t a = WcomCrc64::CalcCrc(0, data.data(), split);
        const uint64_t b = WcomCrc64::CalcCrc(0, data.data() + split, data.size() - split);
        EXPECT_EQ(WcomCrc64::CalcCrc(a, data.data() + split, data.size() - split), whole) << split;
        EXPECT_EQ(WcomCrc64::CalcCrc(a, data.data() + split, data.size() - split, true), whole) << split;
        EXPECT_EQ(WcomCrc64::CombineCrc(a, b, data.size() - split), whole) << split;
    }
    // Combining over a length far beyond the data: CRC(a + 1 MiB of zeros) from the pieces.
    std::vector<uint8_t> zeros(1 << 20, 0);
    const uint64_t a = WcomCrc64::CalcCrc(0, data.data(), 100);
    EXPECT_EQ(WcomCrc64::CombineCrc(a, WcomCrc64::CalcCrc(0, zeros.data(), zeros.size()), zeros.size()),
              WcomCrc64::CalcCrc(a, zeros.data(), zeros.size()));
}

}  // namespace

namespace {

uint32_t refCrc32c(const uint8_t* p, size_t n) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        reg = refStep32(reg, p[i], kPolyCrc32c);
    }
    return ~reg;
}

// Polynomial product modulo the CRC-32C polynomial, reflected, written out long-hand.
uint32_t refMultiply32c(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int i = 31; i >= 0; --i) {  // bit i of b is the coefficient of x^(31 - i)
        if ((b >> i) & 1) {
            r ^= a;
        }
        a = (a & 1) ? (a >> 1) ^ kPolyCrc32c : a >> 1;
    }
    return r;
}

}  // namespace

// Lengths of one round of streams and of several, around the round sizes (64 KiB, 8 KiB at
// the 512-bit level, and the 4 KiB, 512- and 128-byte rounds without carry-less multiply),
// at odd starts, at every level: several rounds must join in the right order.
TEST(WcomChecksumTest, LongCrc32cUpdatesAgreeWithTheReference) {
    // The hardware path is what production runs here; a machine without it must say so, not pass.
    ASSERT_TRUE(WcomHwCrc32c::available()) << "no SSE4.2: the hardware CRC-32C path cannot be checked";
    const auto data = randomBytes(210000, 11);
    for (size_t len :
         {4097u,  4223u,  4224u,  4735u,   6143u,   6144u,   6145u,   6168u,   8191u,   8192u,   8199u,
          8200u,  8215u,  12289u, 16383u,  16384u,  16385u,  16391u,  24583u,  39990u,  65535u,  65536u,
          65543u, 65544u, 98311u, 131071u, 131072u, 131079u, 131080u, 196615u, 196616u, 196624u, 209990u}) {
        for (size_t align : {0u, 3u}) {
            SCOPED_TRACE(::testing::Message() << "length " << len << " align " << align);
            const uint32_t expected = refCrc32c(data.data() + align, len);
            EXPECT_EQ(~WcomHwCrc32c::updateRegister(0xFFFFFFFFu, data.data() + align, len), expected);
            for (auto level : supportedLevels()) {
                EXPECT_EQ(~WcomHwCrc32c::updateAt(level)(0xFFFFFFFFu, data.data() + align, len), expected)
                    << levelName(level);
            }
        }
    }
}

// Every CRC-32C kernel the processor can run, called directly (the entries pick one kernel per
// processor): lengths on both sides of where the rounds that fold beside the instruction
// streams take over (512 bytes: one round of a fixed shape after streams over the head; 576,
// where the 128-bit level's head no longer fits one stream; 640 and 768: the rounds laid out
// at run time at the 128- and 256-bit levels) and of the round lengths (64 KiB, the two
// halves up to 128 KiB, then whole rounds; 8 KiB, 16 KiB and on at the 512-bit level), short
// lengths around the streams' own thresholds, then random lengths; each at a random start
// and from a random register, which the rounds move over the whole run on their own, against
// the bit-wise reference.
TEST(WcomChecksumTest, Crc32cKernelsAgreeWithTheReferenceFromAnyRegister) {
    ASSERT_TRUE(WcomHwCrc32c::available()) << "no SSE4.2: the CRC-32C kernels cannot be checked";
    ASSERT_NE(WcomCrcFold::level(), WcomCrcFold::Level::kNone)
        << "no carry-less multiply: the CRC-32C kernels cannot be checked";
    const WcomCrcFold::Keys keys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);
    const auto levels = supportedFoldLevels();
    const auto has = [&](WcomCrcFold::Level level) {
        return std::find(levels.begin(), levels.end(), level) != levels.end();
    };
    using Update = std::function<uint32_t(uint32_t, const uint8_t*, size_t)>;
    const struct {
        const char* name;
        bool runs;
        size_t minLength;
        Update update;
    } kernels[] = {
        {"streams", true, 0,
         [](uint32_t r, const uint8_t* p, size_t n) { return WcomCrcFold::update32cStreams(r, p, n); }},
        {"128-bit", WcomCrcFold::hasAvx(), 0,
         [](uint32_t r, const uint8_t* p, size_t n) { return WcomCrcFold::update32cSse(r, p, n); }},
        {"256-bit", has(WcomCrcFold::Level::kAvx2), 0,
         [](uint32_t r, const uint8_t* p, size_t n) { return WcomCrcFold::update32cAvx2(r, p, n); }},
        {"512-bit", has(WcomCrcFold::Level::kAvx512), WcomCrcFold::kMin32cLength,
         [&](uint32_t r, const uint8_t* p, size_t n) { return WcomCrcFold::update32cAvx512(keys, r, p, n); }},
    };
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 136; ++len) {
        lengths.push_back(len);
    }
    for (size_t base : {size_t{512}, size_t{576}, size_t{640}, size_t{768}, size_t{8192}, size_t{16384}, size_t{24576},
                        size_t{65536}, size_t{131072}, size_t{196608}}) {
        for (size_t delta : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 63u, 64u, 65u}) {
            lengths.push_back(base - delta);
            lengths.push_back(base + delta);
        }
        lengths.push_back(base);
    }
    std::mt19937 gen(68);
    for (int i = 0; i < 300; ++i) {
        lengths.push_back(gen() % 20000);
    }
    const auto data = randomBytes(196608 + 65 + 64, 68);
    for (size_t len : lengths) {
        const uint8_t* p = data.data() + gen() % 64;
        const uint32_t reg = gen();
        uint32_t expected = reg;
        for (size_t i = 0; i < len; ++i) {
            expected = refStep32(expected, p[i], kPolyCrc32c);
        }
        for (const auto& kernel : kernels) {
            if (kernel.runs && len >= kernel.minLength) {
                ASSERT_EQ(kernel.update(reg, p, len), expected)
                    << kernel.name << " length " << len << " start " << (p - data.data()) << " register " << reg;
            }
        }
    }
}

// One value per chunk, the last chunk short or whole, chunk counts around the groups of
// three that run side by side; chunk sizes that are and are not whole words.
TEST(WcomChecksumTest, ChunkValuesAreTheCrc32cOfEachChunk) {
    const auto data = randomBytes(8 * 512 + 64, 5);
    struct Case {
        size_t length;
        size_t chunk;
    };
    const Case cases[] = {{0, 512},       {1, 512},           {511, 512},         {512, 512},     {513, 512},
                          {3 * 512, 512}, {3 * 512 + 1, 512}, {5 * 512 - 7, 512}, {8 * 512, 512}, {8 * 512 + 63, 512},
                          {1000, 100},    {1001, 7},          {4096, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " chunk " << c.chunk);
        const size_t chunks = (c.length + c.chunk - 1) / c.chunk;
        std::vector<uint32_t> values(chunks + 1, 0xDEADBEEFu);
        WcomHwCrc32c::chunkValues(data.data() + 1, c.length, c.chunk, values.data());
        for (size_t i = 0; i < chunks; ++i) {
            const size_t n = std::min(c.chunk, c.length - i * c.chunk);
            ASSERT_EQ(values[i], refCrc32c(data.data() + 1 + i * c.chunk, n)) << "chunk " << i;
        }
        EXPECT_EQ(values[chunks], 0xDEADBEEFu) << "written past the last chunk";
    }
}

// Chunk values and the chunk check over every length 0..2048 at random start addresses,
// for chunk sizes giving counts on both sides of the groups of three (the last chunk
// short or whole), against the bit-wise reference; every stored sum altered in turn must
// be found, the lowest one first.
TEST(WcomChecksumTest, ChunkChecksAgreeWithTheReferenceOnEveryLength) {
    const auto data = randomBytes(2048 + 64, 21);
    std::mt19937 gen(8);
    for (size_t chunk : {512u, 64u, 40u, 8u, 7u, 100u}) {
        for (size_t len = 0; len <= 2048; ++len) {
            const size_t align = gen() % 64;
            const uint8_t* p = data.data() + align;
            SCOPED_TRACE(::testing::Message() << "chunk " << chunk << " length " << len << " align " << align);
            const size_t chunks = (len + chunk - 1) / chunk;
            std::vector<uint8_t> sums(4 * chunks + 4, 0xA5);
            for (size_t i = 0; i < chunks; ++i) {
                const uint32_t v = refCrc32c(p + i * chunk, std::min(chunk, len - i * chunk));
                sums[4 * i] = static_cast<uint8_t>(v >> 24);
                sums[4 * i + 1] = static_cast<uint8_t>(v >> 16);
                sums[4 * i + 2] = static_cast<uint8_t>(v >> 8);
                sums[4 * i + 3] = static_cast<uint8_t>(v);
            }
            std::vector<uint32_t> values(chunks + 1, 0xDEADBEEFu);
            WcomHwCrc32c::chunkValues(p, len, chunk, values.data());
            for (size_t i = 0; i < chunks; ++i) {
                ASSERT_EQ(values[i], refCrc32c(p + i * chunk, std::min(chunk, len - i * chunk))) << "chunk " << i;
            }
            ASSERT_EQ(values[chunks], 0xDEADBEEFu) << "written past the last chunk";
            ASSERT_EQ(WcomHwCrc32c::firstMismatch(p, len, chunk, sums.data()), chunks);
            if (chunks == 0 || len % 97 != 0) {
                continue;  // the altered sums below on a sample of lengths, every chunk each
            }
            for (size_t bad = 0; bad < chunks; ++bad) {
                for (int byte : {0, 3}) {
                    sums[4 * bad + byte] ^= 0x01;
                    EXPECT_EQ(WcomHwCrc32c::firstMismatch(p, len, chunk, sums.data()), bad) << "altered sum " << bad;
                    if (bad + 1 < chunks) {
                        sums[4 * (chunks - 1)] ^= 0x80;  // a later one too: the first is still named
                        EXPECT_EQ(WcomHwCrc32c::firstMismatch(p, len, chunk, sums.data()), bad);
                        sums[4 * (chunks - 1)] ^= 0x80;
                    }
                    sums[4 * bad + byte] ^= 0x01;
                }
            }
        }
    }
}

// The chunk-folding kernels at each level the processor has, and the chunk values as the
// verifier gets them, against the reference: chunk sizes of one to 64 fold steps, with and
// without the two-register form, at an unaligned start, nothing written past the count.
TEST(WcomChecksumTest, ChunkFoldingKernelsGiveEachChunksCrc32c) {
    constexpr auto kKeys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);
    const auto data = randomBytes(9 * 4096 + 64, 41);
    const uint8_t* p = data.data() + 5;
    using Path = std::function<void(size_t chunk, size_t count, uint32_t * values)>;
    std::vector<std::pair<std::string, Path>> paths = {
        {"chunkValues", [&](size_t chunk, size_t count, uint32_t* values) {
             WcomHwCrc32c::chunkValues(p, chunk * count, chunk, values);
         }}};
    for (auto level : supportedFoldLevels()) {
        if (WcomCrcFold::foldsChunks(level)) {
            paths.emplace_back("level " + std::to_string(static_cast<int>(level)),
                               [&, level](size_t chunk, size_t count, uint32_t* values) {
                                   WcomCrcFold::chunkValues32c(level, kKeys, p, chunk, count, values);
                               });
        }
    }
    for (const auto& [name, run] : paths) {
        for (size_t chunk : {64u, 128u, 192u, 512u, 576u, 4096u}) {
            for (size_t count : {0u, 1u, 2u, 7u}) {
                SCOPED_TRACE(::testing::Message() << name << " chunk " << chunk << " count " << count);
                std::vector<uint32_t> values(count + 1, 0xDEADBEEFu);
                run(chunk, count, values.data());
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(values[i], refCrc32c(p + i * chunk, chunk)) << "chunk " << i;
                }
                ASSERT_EQ(values[count], 0xDEADBEEFu) << "written past the last chunk";
            }
        }
    }
}

// A block of many chunks (the verifier compares in batches): a corruption of the data on
// either side of a batch boundary, in the last whole chunk or in the short last chunk is
// named; of two, the lower one.
TEST(WcomChecksumTest, FirstMismatchNamesTheFirstBadChunkAcrossBatches) {
    constexpr size_t kChunk = 512;
    constexpr size_t kLength = 300 * kChunk + 100;
    auto data = randomBytes(kLength, 43);
    constexpr size_t kChunks = 301;
    std::vector<uint8_t> sums(4 * kChunks);
    for (size_t i = 0; i < kChunks; ++i) {
        const uint32_t v = refCrc32c(data.data() + i * kChunk, std::min(kChunk, kLength - i * kChunk));
        for (int b = 0; b < 4; ++b) {
            sums[4 * i + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        }
    }
    ASSERT_EQ(WcomHwCrc32c::firstMismatch(data.data(), kLength, kChunk, sums.data()), kChunks);
    for (size_t bad : {0u, 1u, 62u, 63u, 64u, 65u, 127u, 128u, 191u, 255u, 256u, 299u, 300u}) {
        SCOPED_TRACE(::testing::Message() << "bad chunk " << bad);
        const size_t at = bad * kChunk + (bad == 300 ? 99 : 511);
        data[at] ^= 0x10;
        EXPECT_EQ(WcomHwCrc32c::firstMismatch(data.data(), kLength, kChunk, sums.data()), bad);
        if (bad + 2 < kChunks) {
            data[(bad + 2) * kChunk] ^= 0x01;  // a later one in the same or the next batch
            EXPECT_EQ(WcomHwCrc32c::firstMismatch(data.data(), kLength, kChunk, sums.data()), bad);
            data[(bad + 2) * kChunk] ^= 0x01;
        }
        data[at] ^= 0x10;
    }
}

// Every path's answer at the production fold level and at every level, a hundred random
// lengths up to 64 KiB at random start addresses, whole buffers against the bit-wise
// reference.
TEST(WcomChecksumTest, LongUpdatesAtRandomLengthsAgreeWithTheReference) {
    const auto data = randomBytes(65536 + 64, 31);
    std::mt19937 gen(4);
    for (int round = 0; round < 100; ++round) {
        const size_t len = gen() % 65536;
        const uint8_t* p = data.data() + gen() % 64;
        SCOPED_TRACE(::testing::Message() << "length " << len);
        uint32_t r32 = 0xFFFFFFFFu;
        uint32_t r32c = 0xFFFFFFFFu;
        uint64_t r64 = ~0ULL;
        for (size_t i = 0; i < len; ++i) {
            r32 = refStep32(r32, p[i], kPolyCrc32);
            r32c = refStep32(r32c, p[i], kPolyCrc32c);
            r64 = refStep64(r64, p[i]);
        }
        ASSERT_EQ(WcomCrc32::updateRegister(0xFFFFFFFFu, p, len), r32);
        ASSERT_EQ(WcomCrc64::CalcCrc(0, p, len), ~r64);
        if (WcomHwCrc32c::available()) {
            ASSERT_EQ(WcomHwCrc32c::updateRegister(0xFFFFFFFFu, p, len), r32c);
        }
        ASSERT_EQ(WcomSwCrc32c::updateRegister(0xFFFFFFFFu, p, len), r32c);
        for (auto level : supportedLevels()) {
            SCOPED_TRACE(levelName(level));
            ASSERT_EQ(WcomCrc32::updateAt(level)(0xFFFFFFFFu, p, len), r32);
            ASSERT_EQ(WcomCrc64::calcAt(level)(0, p, len), ~r64);
            if (WcomHwCrc32c::available()) {
                ASSERT_EQ(WcomHwCrc32c::updateAt(level)(0xFFFFFFFFu, p, len), r32c);
            }
        }
    }
}

TEST(WcomChecksumTest, PreparedMultiplyIsTheProductModuloThePolynomial) {
    ASSERT_TRUE(WcomHwCrc32c::multiplyAvailable()) << "no carry-less multiply: the prepared multiply cannot be checked";
    std::mt19937 gen(3);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t a = gen();
        const uint32_t f = i == 0 ? 0x80000000u : gen();
        ASSERT_EQ(WcomHwCrc32c::multiplyPrepared(a, WcomHwCrc32c::prepareFactor(f)), refMultiply32c(a, f))
            << std::hex << a << " * " << f;
    }
}

// A CRC-64 an answer does not carry, carries empty or (read as absent) carries twice is unknown:
// the check neither passes nor fails; only a value given once decides.
TEST(WcomAnswerCheckTest, ACrc64CheckOfAnUnknownValueNeitherPassesNorFails) {
    struct Case {
        const char* name;
        std::shared_ptr<std::string> answered;
        WcomCheck verdict;
    };
    const uint64_t crc = 11651040063432738757ull;
    const Case cases[] = {
        {"absent", nullptr, WcomCheck::Unknown},
        {"empty", std::make_shared<std::string>(), WcomCheck::Unknown},
        {"the same", std::make_shared<std::string>("11651040063432738757"), WcomCheck::Pass},
        {"another", std::make_shared<std::string>("11651040063432738758"), WcomCheck::Fail},
        {"zero against another", std::make_shared<std::string>("0"), WcomCheck::Fail},
        // A text that is no decimal number of 64 bits tells nothing of the bytes; leading
        // zeros write the same number.
        {"not a number", std::make_shared<std::string>("abc"), WcomCheck::Unknown},
        {"the number and more", std::make_shared<std::string>("11651040063432738757x"), WcomCheck::Unknown},
        {"signed", std::make_shared<std::string>("+11651040063432738757"), WcomCheck::Unknown},
        {"past 64 bits", std::make_shared<std::string>("18446744073709551616"), WcomCheck::Unknown},
        {"the same with a leading zero", std::make_shared<std::string>("011651040063432738757"), WcomCheck::Pass},
        {"another with a leading zero", std::make_shared<std::string>("011651040063432738758"), WcomCheck::Fail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wcomCheckCrc64(crc, c.answered), c.verdict) << c.name;
    }
    EXPECT_EQ(wcomCheckCrc64(0, std::make_shared<std::string>("0")), WcomCheck::Pass);
    EXPECT_EQ(wcomCheckCrc64(UINT64_MAX, std::make_shared<std::string>("18446744073709551615")), WcomCheck::Pass);
    // A CRC-64 this process does not know checks nothing, whatever the answer gave.
    EXPECT_EQ(wcomCheckCrc64(std::optional<uint64_t>(), std::make_shared<std::string>("0")), WcomCheck::Unknown);
    EXPECT_EQ(wcomCompareCrc64(std::make_shared<std::string>("7"), std::make_shared<std::string>("007")),
              WcomCheck::Pass);
    EXPECT_EQ(wcomCompareCrc64(std::make_shared<std::string>("x"), std::make_shared<std::string>("x")),
              WcomCheck::Unknown);
}
