#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A POSIX-style permission: user, group and other actions (0 to 7: 4 read, 2 write,
// 1 execute) and the sticky bit. The mode short packs them as other in bits 0-2, group in
// 3-5, user in 6-8 and the sticky bit in bit 9; higher bits belong to extensions.
class WdoFilePermission {
public:
    explicit WdoFilePermission(int16_t mode = 0) { fromShort(mode); }
    virtual ~WdoFilePermission() = default;

    void set(int32_t user, int32_t group, int32_t other, bool sticky);
    void fromShort(int16_t mode);  // bits above 9 are ignored
    int16_t toShort() const;

    // The mode with the extension's own flag bits; the base has none.
    virtual int16_t toExtendedShort() const { return toShort(); }
    virtual bool getAclBit() const { return false; }

    int32_t getUserAction() const { return userAction_; }
    int32_t getGroupAction() const { return groupAction_; }
    int32_t getOtherAction() const { return otherAction_; }
    bool getStickyBit() const { return stickyBit_; }

    // "rwx" style symbol of one action; "---" outside 0 to 7.
    std::shared_ptr<std::string> getSymbolFromAction(int32_t action) const;
    // Nine characters; with the sticky bit the last one is 't' (other may execute) or 'T'.
    std::shared_ptr<std::string> getSymbol() const;

private:
    int32_t userAction_ = 0;
    int32_t groupAction_ = 0;
    int32_t otherAction_ = 0;
    bool stickyBit_ = false;
};
