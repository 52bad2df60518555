#include "wirax-base/core/WcomSwCrc32c.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeCrc32cByteTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) ? (r >> 1) ^ 0x82F63B78u : r >> 1;
        }
        t[i] = r;
    }
    return t;
}

}  // namespace

constinit const std::array<uint32_t, 256> crc_tableil8_o32 = makeCrc32cByteTable();
static_assert(makeCrc32cByteTable()[1] == 0xF26B8303u);

uint32_t WcomSwCrc32c::updateRegister(uint32_t reg, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        reg = (reg >> 8) ^ crc_tableil8_o32[(reg ^ data[i]) & 0xFF];
    }
    return reg;
}

void WcomSwCrc32c::update(const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    crc_ = updateRegister(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}
