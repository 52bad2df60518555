/*
 * Provides the arithmetic for joining CRCs, treating them as polynomials over GF(2) with the bits
 * reflected, plus big-endian conversion and a meta file name. To join two CRCs, the first is
 * multiplied by x^(8 * length of the second) modulo the polynomial, then XORed with the second.
 */
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"

#include <stdexcept>

// The top bit stands for x^0, so a right shift multiplies p by x, and m is XORed in when a term
// drops off the low end. With q = 0x80000000, which is 1, the result is p.
uint32_t WfsCrcUtil::galoisFieldMultiply(uint32_t p, uint32_t q, uint32_t m) {
    uint32_t result = 0;
    for (uint32_t term = 0x80000000u; term != 0; term >>= 1) {
        if (q & term) {
            result ^= p;
        }
        p = (p & 1u) ? (p >> 1) ^ m : p >> 1;
    }
    return result;
}

uint32_t WfsCrcUtil::getMonomial(int64_t lengthBytes, uint32_t m) {
    if (lengthBytes == 0) {
        return 0x80000000u;
    }
    if (lengthBytes < 0) {
        throw std::invalid_argument("lengthBytes must be positive, got " + std::to_string(lengthBytes));
    }
    // This is x^8, one byte. Squaring doubles the byte count: for length 5 (binary 101) the
    // product takes x^8, then x^32, giving x^40.
    uint32_t multiplier = 0x00800000u;
    uint32_t product = 0x80000000u;
    while (lengthBytes > 0) {
        if (lengthBytes & 1) {
            product = product == 0x80000000u ? multiplier : galoisFieldMultiply(product, multiplier, m);
        }
        multiplier = galoisFieldMultiply(multiplier, multiplier, m);
        lengthBytes >>= 1;
    }
    return product;
}

uint32_t WfsCrcUtil::compose(uint32_t crcA, uint32_t crcB, int64_t lengthB, uint32_t m) {
    return galoisFieldMultiply(crcA, getMonomial(lengthB, m), m) ^ crcB;
}

uint32_t WfsCrcUtil::composeWithMonomial(uint32_t crcA, uint32_t crcB, uint32_t monomial, uint32_t m) {
    return galoisFieldMultiply(crcA, monomial, m) ^ crcB;
}

uint32_t WfsCrcUtil::readInt(const char* bytes, int64_t offset) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + offset);
    // Read as unsigned bytes, since a negative char would spread its sign over the higher bits.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

std::shared_ptr<std::string> WfsCrcUtil::intToBytes(uint32_t value) {
    auto out = std::make_shared<std::string>(4, '\0');
    (*out)[0] = static_cast<char>(value >> 24);
    (*out)[1] = static_cast<char>(value >> 16);
    (*out)[2] = static_cast<char>(value >> 8);
    (*out)[3] = static_cast<char>(value);
    return out;
}

// Path "/a/b" with number 3 gives "/a/b.meta.3"; a null path gives ".meta.3".
std::shared_ptr<std::string> WfsCrcUtil::getChecksumFileName(const std::shared_ptr<std::string>& path, int64_t number) {
    return std::make_shared<std::string>((path ? *path : std::string()) + ".meta." + std::to_string(number));
}
