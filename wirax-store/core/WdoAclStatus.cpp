/*
 * Holds the ACL status of a path and merges further entries into its list. The list is shared by
 * pointer, so appended entries also show to anyone who passed it in or fetched it.
 */
#include "wirax-store/core/WdoAclStatus.h"

#include <utility>

WdoAclStatus::WdoAclStatus(StringPtr owner, StringPtr group, bool stickyBit, std::shared_ptr<EntryList> entries,
                           std::shared_ptr<WdoFilePermission> permission)
    : owner_(std::move(owner)),
      group_(std::move(group)),
      stickyBit_(stickyBit),
      entries_(std::move(entries)),
      permission_(std::move(permission)) {}

void WdoAclStatus::addEntries(const std::shared_ptr<EntryList>& entries) {
    if (!entries) {
        return;
    }
    // The constructor and setEntries may leave the list null, so it is created on first need.
    if (!entries_) {
        entries_ = std::make_shared<EntryList>();
    }
    entries_->insert(entries_->end(), entries->begin(), entries->end());
}
