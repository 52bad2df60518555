#pragma once

// Block data and checksum meta objects for tests and benchmarks, computed without the code
// under test: a bitwise CRC-32C, the meta format (header 00 01 | 02 | 00 00 02 00, then one
// big-endian CRC-32C per 512-byte chunk), pseudo-random bytes and base64 for the emulator's
// seeding interface.
#include <cstdint>
#include <string>

#include "wirax-base/core/WcomBase64Util.h"

namespace wfs_block_testing {

inline uint32_t crc32c(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

inline std::string bigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string metaOf(const std::string& data) {
    std::string meta("\x00\x01\x02\x00\x00\x02\x00", 7);
    for (size_t at = 0; at < data.size(); at += 512) meta += bigEndian(crc32c(data.substr(at, 512)));
    return meta;
}

inline std::string bytesOf(size_t n, unsigned seed) {
    std::string out(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

inline std::string base64(const std::string& data) {
    std::string out(static_cast<size_t>(WcomBase64Util::base64EncodeMaxLength(static_cast<int>(data.size()))), '\0');
    out.resize(static_cast<size_t>(WcomBase64Util::base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                                                                static_cast<int>(data.size()), out.data())));
    return out;
}

}  // namespace wfs_block_testing
