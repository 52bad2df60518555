#pragma once

#include <cstdint>

#include "wirax-store/core/WdoFilePermission.h"

// A permission as the namespace service reports it: the mode plus the flags that sit above
// the mode bits, whether the path has an ACL and whether it is encrypted.
class WdoFilePermissionExtension : public WdoFilePermission {
public:
    WdoFilePermissionExtension() = default;
    WdoFilePermissionExtension(int16_t mode, bool aclBit, bool encryptedBit = false)
        : WdoFilePermission(mode), aclBit_(aclBit), encryptedBit_(encryptedBit) {}
    ~WdoFilePermissionExtension() override = default;

    // The mode with 0x1000 for the ACL bit and 0x2000 for the encrypted bit.
    int16_t toExtendedShort() const override {
        int mode = toShort();
        if (aclBit_) mode |= 0x1000;
        if (encryptedBit_) mode |= 0x2000;
        return static_cast<int16_t>(mode);
    }
    bool getAclBit() const override { return aclBit_; }
    bool getEncryptedBit() const { return encryptedBit_; }

private:
    bool aclBit_ = false;
    bool encryptedBit_ = false;
};
