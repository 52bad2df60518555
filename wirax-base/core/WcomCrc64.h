#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wirax-base/core/WcomCrcFold.h"

// CRC-64/XZ (ECMA-182 polynomial, reflected, initial register and final XOR all ones):
// the CRC-64 the object store reports for stored objects. Stateless functions, safe from
// any thread once static initialisation is over.
class WcomCrc64 {
public:
    // The CRC-64 of everything so far: crc is the value of the data before (0 to start). By
    // the update of the processor's carry-less multiply level (calcAt), chosen once.
    static uint64_t CalcCrc(uint64_t crc, const void* data, uint64_t length);
    // The same value through the eight word tables (slicing by 8), whatever the flag.
    static uint64_t CalcCrc(uint64_t crc, const void* data, uint64_t length, bool flag);
    // The CRC of two pieces joined, from their CRCs and the second piece's length.
    static uint64_t CombineCrc(uint64_t crc1, uint64_t crc2, uint64_t length2);
    // CalcCrc for a processor of the given level (kNone: the tables; kSse: in the
    // three-operand encoding where the processor has AVX), the same value at every level.
    // Only for a level the processor has.
    using Calc = uint64_t (*)(uint64_t crc, const void* data, uint64_t length);
    static Calc calcAt(WcomCrcFold::Level level);
};

namespace crc64 {

// Set once during static initialisation when the processor has PCLMULQDQ, SSE2 and SSE4.1.
extern bool FAST_CRC64_SUPPORT;

namespace detail {

inline constexpr uint64_t kReflectedPoly = 0xC96C5795D7870F42ULL;
inline constexpr uint64_t kNormalPoly = 0x42F0E1EBA9EA3693ULL;

// TABLES[k][i]: the register after byte i followed by k zero bytes (TABLES[0] is the
// byte-step table).
extern const std::array<std::array<uint64_t, 256>, 16> TABLES;

// Register updates (register = complement of the running CRC).
uint64_t update_table(uint64_t reg, const void* data, size_t length);  // slicing by 16
// The update at the given level (supported by the processor; kNone: update_table).
uint64_t update_simd(uint64_t reg, const void* data, size_t length, WcomCrcFold::Level level);

}  // namespace detail
}  // namespace crc64

// Eight tables of 256 entries, equal to TABLES[0..7], for the word-at-a-time form.
extern const std::array<std::array<uint64_t, 256>, 8> crc64_table;

uint64_t crc64_combine(uint64_t crc1, uint64_t crc2, uint64_t length2);
