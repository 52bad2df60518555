#include "wirax-base/core/WcomHwCrc32c.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "wirax-base/core/WcomCrcFold.h"

namespace {

#define WCOM_CRC32C_TARGET __attribute__((target("sse4.2")))

constexpr WcomCrcFold::Keys kCrc32cFoldKeys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);

WCOM_CRC32C_TARGET inline uint32_t crc32cWords(uint32_t reg, const uint8_t* p, size_t words) {
    uint64_t r = reg;
    for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, sizeof(w));
        r = _mm_crc32_u64(r, w);
    }
    return static_cast<uint32_t>(r);
}

// The instruction-only update: head up to 8-byte alignment, aligned words, tail.
WCOM_CRC32C_TARGET uint32_t crc32cPlainUpdate(uint32_t reg, const uint8_t* p, size_t length) {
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

WCOM_CRC32C_TARGET uint32_t WcomHwCrc32c::updateRegister(uint32_t reg, const uint8_t* p, size_t length) {
    const WcomCrcFold::Level level = WcomCrcFold::level();
    if (length >= WcomCrcFold::kMinLength && level != WcomCrcFold::Level::kNone) {
        // One instruction chain manages 8 bytes per instruction latency; carry-less folding
        // over many independent lanes gives the same register several times faster.
        size_t folded = 0;
        reg = WcomCrcFold::fold32c(level, kCrc32cFoldKeys, reg, p, length, &folded);
        p += folded;
        length -= folded;
    }
    return crc32cPlainUpdate(reg, p, length);
}

void WcomHwCrc32c::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    crc_ = updateRegister(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}
