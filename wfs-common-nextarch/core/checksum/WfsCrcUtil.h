#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Arithmetic on CRC values as polynomials over GF(2), in the reflected form of the CRC
// engines (bit 31 is the coefficient of x^0, so 0x80000000 is 1 and 0x00800000 is x^8),
// modulo a reflected polynomial m. Stateless; any thread.
class WfsCrcUtil {
public:
    static constexpr uint32_t kCrc32cPolynomial = 0x82F63B78u;

    // p * q mod m.
    static uint32_t galoisFieldMultiply(uint32_t p, uint32_t q, uint32_t m);
    // x^(8 * lengthBytes) mod m. Throws std::invalid_argument for a negative length
    // ("lengthBytes must be positive, got " + length).
    static uint32_t getMonomial(int64_t lengthBytes, uint32_t m);
    // The CRC of A followed by B from the CRCs of A and B and the length of B.
    static uint32_t compose(uint32_t crcA, uint32_t crcB, int64_t lengthB, uint32_t m);
    static uint32_t composeWithMonomial(uint32_t crcA, uint32_t crcB, uint32_t monomial, uint32_t m);
    // Big-endian 32-bit value at bytes[offset].
    static uint32_t readInt(const char* bytes, int64_t offset);
    static std::shared_ptr<std::string> intToBytes(uint32_t value);
    // path + ".meta." + number.
    static std::shared_ptr<std::string> getChecksumFileName(const std::shared_ptr<std::string>& path, int64_t number);
};
