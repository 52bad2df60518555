#pragma once

#include <cstddef>
#include <cstdint>

// Carry-less-multiply folding shared by the reflected CRCs (CRC-32, CRC-32C, CRC-64).
// It turns a long run of data into one 16-byte lane with the same remainder modulo the
// CRC polynomial; the caller finishes with its byte-wise step over that lane, starting
// from a zero register, and then over whatever bytes the fold left. Stateless; any thread.
class WcomCrcFold {
public:
    // Widest carry-less multiply the processor offers (read once through cpu_features).
    // kAvx2: 256-bit carry-less multiply (two lanes per instruction) without AVX-512.
    enum class Level { kNone, kSse, kAvx2, kAvx512 };

    // The 128-bit level's runs of kMinTableRoundLength bytes or more go in rounds: a round
    // folds 128-byte blocks in eight lanes while one table stream takes 8 bytes of the
    // round's front beside each block but the last few, so that the integer units work beside
    // the carry-less multiplier. A whole round is kMaxTableRoundSteps such steps
    // (kTableRoundBytes each); the last round of a run, shorter than a whole one, may fold up
    // to kMaxTableRoundTail blocks more beside no stream step, so as to end fewer than 8 bytes
    // before the run does.
    static constexpr size_t kMinTableRoundLength = 2176;
    static constexpr size_t kMaxTableRoundSteps = 64;
    static constexpr size_t kTableRoundBytes = 136;
    static constexpr size_t kMaxTableRoundTail = 16;
    static constexpr size_t kMaxTableRoundBlocks = kMaxTableRoundSteps + kMaxTableRoundTail;

    // Folding constants of one reflected CRC. Each pair folds a 128-bit lane forward by
    // a distance D bits: the low half is multiplied by x^(D+63) mod P and the high half by
    // x^(D-1) mod P, both bit-reflected over 64 bits (the one-bit offset of a reflected
    // carry-less product is in the exponents).
    struct Keys {
        uint64_t d128[2];
        uint64_t d256[2];
        uint64_t d384[2];
        uint64_t d512[2];
        uint64_t d640[2];
        uint64_t d768[2];
        uint64_t d896[2];
        uint64_t d1024[2];
        uint64_t d1536[2];
        uint64_t d2048[2];
        // Lanes 0, 1 and 2 of a 512-bit register moved onto lane 3 (by 48, 32 and 16 bytes)
        // in one multiply: the d384, d256 and d128 pairs and a zero pair, one 64-byte load.
        uint64_t ontoLastLane[8];
        // Lanes 0 to 3 of a 512-bit register moved by 48, 32, 16 and 0 bytes and then 64
        // bits: straight onto the value the Barrett reduction of a 64-bit register takes.
        uint64_t ontoReduced[8];
        // Table rounds that fold n blocks: the table stream's register, ending 128 n bytes
        // before the round's end, moved onto the folded lane there: x^(1024 n - 65), reflected.
        uint64_t tableRound[kMaxTableRoundBlocks + 1];
    };

    // Keys for the polynomial given in normal form (without its top bit) of `width` bits.
    static constexpr Keys makeKeys(uint64_t normalPoly, int width) {
        Keys keys = makeFoldKeys(normalPoly, width);
        // One pass over the powers of x, picking out those the table rounds take.
        const uint64_t top = uint64_t{1} << (width - 1);
        const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        keys.tableRound[0] = 0;
        uint64_t r = 1;
        for (size_t e = 0; e + 65 <= 1024 * kMaxTableRoundBlocks; ++e) {
            if ((e + 65) % 1024 == 0) {
                keys.tableRound[(e + 65) / 1024] = reflect64(r);
            }
            const bool carry = (r & top) != 0;
            r = (r << 1) & mask;
            if (carry) {
                r ^= normalPoly;
            }
        }
        return keys;
    }

    static constexpr uint64_t reflect64(uint64_t r) {
        uint64_t reflected = 0;
        for (int bit = 0; bit < 64; ++bit) {
            if ((r >> bit) & 1) {
                reflected |= uint64_t{1} << (63 - bit);
            }
        }
        return reflected;
    }

    static constexpr Keys makeFoldKeys(uint64_t normalPoly, int width) {
        return Keys{{reflectedXPow(127 + 64, normalPoly, width), reflectedXPow(127, normalPoly, width)},
                    {reflectedXPow(255 + 64, normalPoly, width), reflectedXPow(255, normalPoly, width)},
                    {reflectedXPow(383 + 64, normalPoly, width), reflectedXPow(383, normalPoly, width)},
                    {reflectedXPow(511 + 64, normalPoly, width), reflectedXPow(511, normalPoly, width)},
                    {reflectedXPow(639 + 64, normalPoly, width), reflectedXPow(639, normalPoly, width)},
                    {reflectedXPow(767 + 64, normalPoly, width), reflectedXPow(767, normalPoly, width)},
                    {reflectedXPow(895 + 64, normalPoly, width), reflectedXPow(895, normalPoly, width)},
                    {reflectedXPow(1023 + 64, normalPoly, width), reflectedXPow(1023, normalPoly, width)},
                    {reflectedXPow(1535 + 64, normalPoly, width), reflectedXPow(1535, normalPoly, width)},
                    {reflectedXPow(2047 + 64, normalPoly, width), reflectedXPow(2047, normalPoly, width)},
                    {reflectedXPow(383 + 64, normalPoly, width), reflectedXPow(383, normalPoly, width),
                     reflectedXPow(255 + 64, normalPoly, width), reflectedXPow(255, normalPoly, width),
                     reflectedXPow(127 + 64, normalPoly, width), reflectedXPow(127, normalPoly, width), 0, 0},
                    {reflectedXPow(447 + 64, normalPoly, width), reflectedXPow(447, normalPoly, width),
                     reflectedXPow(319 + 64, normalPoly, width), reflectedXPow(319, normalPoly, width),
                     reflectedXPow(191 + 64, normalPoly, width), reflectedXPow(191, normalPoly, width),
                     reflectedXPow(63 + 64, normalPoly, width), reflectedXPow(63, normalPoly, width)},
                    {}};
    }

    // x^n mod P, bit-reflected over 64 bits (bit j holds the coefficient of x^(63-j)).
    static constexpr uint64_t reflectedXPow(int n, uint64_t normalPoly, int width) {
        const uint64_t top = uint64_t{1} << (width - 1);
        const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        uint64_t r = 1;
        for (int i = 0; i < n; ++i) {
            const bool carry = (r & top) != 0;
            r = (r << 1) & mask;
            if (carry) {
                r ^= normalPoly;
            }
        }
        return reflect64(r);
    }

    static Level level();
    // True when the processor has AVX (and the system saves its registers).
    static bool hasAvx();
    // The same for AVX2.
    static bool hasAvx2();

    // The smallest length worth folding; shorter runs are cheaper byte- or word-wise.
    static constexpr size_t kMinLength = 64;

    // Folds the register (`width` bits, reflected, in the low bits) and the longest run of
    // whole 16-byte blocks of data (length at least 16) into one lane written to `lane`.
    // Returns the number of bytes folded. `level` must not be kNone and must be supported.
    static size_t fold(Level level, const Keys& keys, uint64_t reg, const uint8_t* data, size_t length,
                       uint8_t lane[16]);

    // fold() and the reduction of the lane in registers: the register of a 64-bit CRC,
    // by Barrett reduction with mu (bit reflection of x^128 / P over 65 bits) and the
    // reflected polynomial without its top bit. *folded receives the bytes folded.
    static uint64_t fold64(Level level, const Keys& keys, uint64_t reg, const uint8_t* data, size_t length, uint64_t mu,
                           uint64_t polyPrime, size_t* folded);
    // The same for a 32-bit CRC folded and reduced modulo G = P * x^32 (keys made for G as
    // a 64-bit polynomial, mu and polyPrime as for fold64 but G has no x^0 term): the
    // 32-bit register modulo P.
    static uint32_t foldWide32(Level level, const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                               uint64_t mu, uint64_t polyPrime, size_t* folded);
    // The same for CRC-32C, finished with the CRC-32C instruction (needs SSE4.2).
    static uint32_t fold32c(Level level, const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                            size_t* folded);
    // The whole update of a 64-bit CRC at one level (the one in the name; length at least
    // 16): fold, reduction (mu and polyPrime as for fold64, side by side in memory) and the
    // bytes the fold leaves, through the CRC's byte-step table, in one call, as short runs
    // are where the calls and the moves of constants cost most. It takes and gives the
    // complement of the register (the finished value of a CRC whose register starts and
    // ends complemented), so a caller passing the value on ends in a jump. At the 128-bit
    // level byteTable must be the first of eight word tables side by side in memory (table
    // k: the register after a byte and k zero bytes), which its table rounds step through.
    static uint64_t updateComplemented64Sse(const Keys& keys, uint64_t value, const uint8_t* data, size_t length,
                                            const uint64_t muPoly[2], const uint64_t byteTable[256]);
    // The 128-bit level's kernels in the three-operand (VEX) encoding, for processors with
    // AVX (hasAvx()): the two-operand one copies a register around each multiply.
    static uint64_t updateComplemented64SseVex(const Keys& keys, uint64_t value, const uint8_t* data, size_t length,
                                               const uint64_t muPoly[2], const uint64_t byteTable[256]);
    static uint64_t updateComplemented64Avx2(const Keys& keys, uint64_t value, const uint8_t* data, size_t length,
                                             const uint64_t muPoly[2], const uint64_t byteTable[256]);
    static uint64_t updateComplemented64Avx512(const Keys& keys, uint64_t value, const uint8_t* data, size_t length,
                                               const uint64_t muPoly[2], const uint64_t byteTable[256]);
    // The register update of a 32-bit CRC folded modulo G as for foldWide32, in one call
    // (byteTable as above: at the 128-bit level the first of eight word tables).
    static uint32_t updateWide32Sse(const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                                    const uint64_t muPoly[2], const uint32_t byteTable[256]);
    static uint32_t updateWide32SseVex(const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                                       const uint64_t muPoly[2], const uint32_t byteTable[256]);
    static uint32_t updateWide32Avx2(const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                                     const uint64_t muPoly[2], const uint32_t byteTable[256]);
    static uint32_t updateWide32Avx512(const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                                       const uint64_t muPoly[2], const uint32_t byteTable[256]);

    // The length from which CRC-32C updates run several instruction streams.
    static constexpr size_t kMin32cLength = 64;
    // The whole CRC-32C register update (SSE4.2 and carry-less multiply; any length):
    // independent streams of the CRC-32C instruction, each over its own stretch of the
    // data, moved into place by one carry-less multiply each and joined. The fastest form
    // of short runs below the 512-bit level.
    static uint32_t update32cStreams(uint32_t reg, const uint8_t* data, size_t length);
    // The whole CRC-32C register update at the 128-bit level, in the three-operand encoding
    // (carry-less multiply and hasAvx(); any length): from a few hundred bytes on, rounds in
    // which instruction streams take the front while the back is folded in 128-bit lanes,
    // the two working side by side on different execution units; shorter runs as
    // update32cStreams. It pays only where a multiply issues at least every other cycle, as
    // on processors with AVX2; with the slower multipliers of older ones the streams alone
    // are faster.
    static uint32_t update32cSse(uint32_t reg, const uint8_t* data, size_t length);
    // The same at the 256-bit level (kAvx2 or wider), the back folded in 256-bit registers.
    static uint32_t update32cAvx2(uint32_t reg, const uint8_t* data, size_t length);
    // The same at the 512-bit level (kAvx512 only; length at least kMin32cLength): short
    // runs are folded in 512-bit registers and finished by the instruction; from 1.5 KiB
    // on, the front of each run is folded while instruction streams take the rest, the two
    // working side by side.
    static uint32_t update32cAvx512(const Keys& keys, uint32_t reg, const uint8_t* data, size_t length);

    // Chunk sizes chunkValues32c takes are multiples of this.
    static constexpr size_t kChunkGranule = 64;
    // True when the level folds chunks on their own (256-bit carry-less multiply or wider).
    static bool foldsChunks(Level level) { return level == Level::kAvx2 || level == Level::kAvx512; }
    // The CRC-32C of each of `count` chunks of `chunkSize` bytes at data (a multiple of
    // kChunkGranule), each from the all-ones register and finished, into values[0 .. count).
    // Each chunk is folded on its own in wide lanes, so the processor overlaps consecutive
    // chunks and the pass runs at memory speed. keys: CRC-32C's; only where foldsChunks(level).
    static void chunkValues32c(Level level, const Keys& keys, const uint8_t* data, size_t chunkSize, size_t count,
                               uint32_t* values);
};
