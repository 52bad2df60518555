#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A POSIX-style permission: user, group and other actions (0 to 7: 4 read, 2 write,
// 1 execute) and the sticky bit. The mode short packs them as other in bits 0-2, group in
// 3-5, user in 6-8 and the sticky bit in bit 9.
class WdoFilePermission {
public:
    explicit WdoFilePermission(int16_t mode = 0) { fromShort(mode); }
    virtual ~WdoFilePermission() = default;

    void fromShort(int16_t mode);  // bits above 9 are ignored
    int16_t toShort() const;

    int32_t getUserAction() const { return userAction_; }
    int32_t getGroupAction() const { return groupAction_; }
    int32_t getOtherAction() const { return otherAction_; }
    bool getStickyBit() const { return stickyBit_; }

private:
    int32_t userAction_ = 0;
    int32_t groupAction_ = 0;
    int32_t otherAction_ = 0;
    bool stickyBit_ = false;
};
