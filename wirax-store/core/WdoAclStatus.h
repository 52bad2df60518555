#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFilePermission.h"

// The ACL status of a path: owner, group, sticky bit (kept apart from the permission's
// own), the ACL entries and the permission.
class WdoAclStatus {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using EntryList = WdoAclEntry::EntryList;

    WdoAclStatus() : entries_(std::make_shared<EntryList>()) {}
    WdoAclStatus(StringPtr owner, StringPtr group, bool stickyBit, std::shared_ptr<EntryList> entries,
                 std::shared_ptr<WdoFilePermission> permission);
    virtual ~WdoAclStatus() = default;

    StringPtr getOwner() const { return owner_; }
    void setOwner(StringPtr owner) { owner_ = std::move(owner); }
    StringPtr getGroup() const { return group_; }
    void setGroup(StringPtr group) { group_ = std::move(group); }
    bool isStickyBit() const { return stickyBit_; }
    void setStickyBit(bool stickyBit) { stickyBit_ = stickyBit; }
    std::shared_ptr<EntryList> getEntries() const { return entries_; }
    void setEntries(std::shared_ptr<EntryList> entries) { entries_ = std::move(entries); }
    std::shared_ptr<WdoFilePermission> getPermission() const { return permission_; }
    void setPermission(std::shared_ptr<WdoFilePermission> permission) { permission_ = std::move(permission); }

    // Appends the given entries, in order; a null list adds nothing.
    void addEntries(const std::shared_ptr<EntryList>& entries);

private:
    StringPtr owner_;
    StringPtr group_;
    bool stickyBit_ = false;
    std::shared_ptr<EntryList> entries_;
    std::shared_ptr<WdoFilePermission> permission_;
};
