#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoStatus.h"

// One ACL entry. Types, scopes and actions are the integers the namespace service sends
// in its XML: type 0 USER, 1 GROUP, 2 MASK, 3 OTHER (-1 not set); scope 0 access,
// 1 default; action 0 to 7 as read (4), write (2) and execute (1) bits (-1 not set).
// The text form is [default:]TYPE:[name]:[symbol], e.g. "USER:alice:rwx" or
// "default:GROUP::r-x"; an ACL text is entries joined by ','.
class WdoAclEntry {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using EntryList = std::vector<std::shared_ptr<WdoAclEntry>>;

    static constexpr int32_t kUnset = -1;
    static constexpr int32_t kTypeUser = 0;
    static constexpr int32_t kTypeGroup = 1;
    static constexpr int32_t kTypeMask = 2;
    static constexpr int32_t kTypeOther = 3;
    static constexpr int32_t kScopeAccess = 0;
    static constexpr int32_t kScopeDefault = 1;

    WdoAclEntry() = default;
    WdoAclEntry(int32_t type, StringPtr name, int32_t permission, int32_t scope);
    virtual ~WdoAclEntry() = default;

    int32_t getType() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    StringPtr getName() const { return name_; }
    void setName(StringPtr name) { name_ = std::move(name); }
    int32_t getPermission() const { return permission_; }
    void setPermission(int32_t permission) { permission_ = permission; }
    int32_t getScope() const { return scope_; }
    void setScope(int32_t scope) { scope_ = scope; }

    StringPtr toStringStable() const;
    StringPtr toString() const { return toStringStable(); }

    // Names and symbols; values outside the tables print as "UNKNOWN" or "---".
    static StringPtr aclEntryTypeToString(int32_t type);
    static StringPtr fsActionToString(int32_t action);
    static StringPtr getSymbolFromAction(int32_t action);

    // Single words, matched without regard to letter case. On failure the out-parameter is
    // unchanged and the status has code 4120 and a message naming the refused text.
    static std::shared_ptr<WdoStatus> parseAclEntryTypeFromString(const StringPtr& text, int32_t& type);
    static std::shared_ptr<WdoStatus> getFsAction(const StringPtr& text, int32_t& action);
    static std::shared_ptr<WdoStatus> getActionFromSymbol(const StringPtr& text, int32_t& action);

    // Null when the text is not one valid entry.
    static std::shared_ptr<WdoAclEntry> parseAclEntry(const StringPtr& text, bool includePermission);
    // Null when any entry is invalid; a spec of no entries gives an empty list.
    static std::shared_ptr<EntryList> parseAclSpec(const StringPtr& spec, bool includePermission);
    static StringPtr aclSpecToString(const std::shared_ptr<EntryList>& entries);

private:
    int32_t type_ = kUnset;
    StringPtr name_;
    int32_t permission_ = kUnset;
    int32_t scope_ = kScopeAccess;
};
