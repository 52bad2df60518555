/*
 * Renders a composed file CRC as text, with the algorithm name chosen by crcType and the value as
 * hex.
 */
#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"

#include <cstdio>

namespace {

std::string wdoCompositeCrcHex(uint32_t crc) {
    // Eight digits and the terminator; padding keeps the width fixed, so 0x1a2b becomes
    // "00001a2b".
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", crc);
    return hex;
}

}  // namespace

std::shared_ptr<std::string> WdoCompositeCrcFileChecksum::getAlgorithmName() const {
    return std::make_shared<std::string>(crcType == kCrcTypeCrc32C ? "COMPOSITE-CRC32C" : "COMPOSITE-CRC32");
}

std::shared_ptr<std::string> WdoCompositeCrcFileChecksum::toString() const {
    auto text = getAlgorithmName();
    text->append(":0x").append(wdoCompositeCrcHex(crc));
    return text;
}

std::shared_ptr<std::string> WdoCompositeCrcFileChecksum::getBytes() const {
    // These are the eight hex characters, not the four raw bytes.
    return std::make_shared<std::string>(wdoCompositeCrcHex(crc));
}
