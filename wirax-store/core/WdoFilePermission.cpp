#include "wirax-store/core/WdoFilePermission.h"

void WdoFilePermission::fromShort(int16_t mode) {
    const auto bits = static_cast<uint16_t>(mode);
    otherAction_ = bits & 07;
    groupAction_ = (bits >> 3) & 07;
    userAction_ = (bits >> 6) & 07;
    stickyBit_ = ((bits >> 9) & 1) != 0;
}

int16_t WdoFilePermission::toShort() const {
    return static_cast<int16_t>((stickyBit_ ? 01000 : 0) | (userAction_ << 6) | (groupAction_ << 3) | otherAction_);
}
