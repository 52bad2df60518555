/*
 * Converts a permission between its separate actions, the packed mode and the symbol text.
 */
#include "wirax-store/core/WdoFilePermission.h"

#include "wirax-store/core/WdoAclEntry.h"

// Values are kept unmasked: a user action of 8 reads back as 8, but toShort packs it as 0.
void WdoFilePermission::set(int32_t user, int32_t group, int32_t other, bool sticky) {
    userAction_ = user;
    groupAction_ = group;
    otherAction_ = other;
    stickyBit_ = sticky;
}

// Mode 01755 gives other 5, group 5, user 7 and the sticky bit.
void WdoFilePermission::fromShort(int16_t mode) {
    const auto bits = static_cast<uint16_t>(mode);
    otherAction_ = bits & 7;
    groupAction_ = (bits >> 3) & 7;
    userAction_ = (bits >> 6) & 7;
    stickyBit_ = (bits & 01000) != 0;
}

int16_t WdoFilePermission::toShort() const {
    int32_t mode = ((userAction_ & 7) << 6) | ((groupAction_ & 7) << 3) | (otherAction_ & 7);
    if (stickyBit_) {
        mode |= 01000;
    }
    return static_cast<int16_t>(mode);
}

std::shared_ptr<std::string> WdoFilePermission::getSymbolFromAction(int32_t action) const {
    return WdoAclEntry::getSymbolFromAction(action);
}

std::shared_ptr<std::string> WdoFilePermission::getSymbol() const {
    auto symbol = std::make_shared<std::string>();
    symbol->append(*getSymbolFromAction(userAction_));
    symbol->append(*getSymbolFromAction(groupAction_));
    symbol->append(*getSymbolFromAction(otherAction_));
    if (stickyBit_) {
        // The range test keeps an action such as 9, shown as "---", from counting as executable
        // through its low bit.
        symbol->back() = (otherAction_ >= 0 && otherAction_ <= 7 && (otherAction_ & 1)) ? 't' : 'T';
    }
    return symbol;
}
