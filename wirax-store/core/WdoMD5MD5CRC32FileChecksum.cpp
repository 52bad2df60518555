/*
 * Renders a file checksum as text in two forms, a readable name with digest and a fixed-layout hex
 * string. Both end in the same digest hex, which is empty for a null digest.
 */
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"

#include <cstdio>

namespace {

constexpr size_t kWdoMd5DigestSize = 16;

// The lower-case hex of the digest's first 16 bytes. A shorter digest gives the digits of
// what it holds instead of reading past its end.
std::string md52Str(const std::shared_ptr<std::string>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    if (!digest) {
        return hex;
    }
    const size_t n = digest->size() < kWdoMd5DigestSize ? digest->size() : kWdoMd5DigestSize;
    for (size_t i = 0; i < n; ++i) {
        // The unsigned cast keeps bytes from 0x80 up from becoming negative indexes; 0xAB gives
        // "a" then "b".
        const auto byte = static_cast<unsigned char>((*digest)[i]);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

}  // namespace

std::shared_ptr<std::string> WdoMD5MD5CRC32FileChecksum::getAlgorithmName() const {
    // With crcPerBlock 0, bytesPerCrc 512 and crcType 1 this gives "MD5-of-0MD5-of-512CRC32C".
    return std::make_shared<std::string>("MD5-of-" + std::to_string(crcPerBlock) + "MD5-of-" +
                                         std::to_string(bytesPerCrc) +
                                         (crcType == kCrcTypeCrc32C ? "CRC32C" : "CRC32"));
}

std::shared_ptr<std::string> WdoMD5MD5CRC32FileChecksum::toString() const {
    auto text = getAlgorithmName();
    text->append(":").append(md52Str(md5));
    return text;
}

std::shared_ptr<std::string> WdoMD5MD5CRC32FileChecksum::getBytes() const {
    char head[8 + 16 + 1];
    // Fixed widths make the head 24 characters: 512 and 0 give "00000200" and sixteen zeros. The
    // unsigned casts keep negative values within those widths.
    std::snprintf(head, sizeof(head), "%08x%016llx", static_cast<uint32_t>(bytesPerCrc),
                  static_cast<unsigned long long>(static_cast<uint64_t>(crcPerBlock)));
    auto bytes = std::make_shared<std::string>(head);
    bytes->append(md52Str(md5));
    return bytes;
}
