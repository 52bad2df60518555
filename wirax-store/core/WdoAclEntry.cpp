#include "wirax-store/core/WdoAclEntry.h"

#include <array>
#include <utility>

#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

constexpr std::array<const char*, 4> kWdoAclTypeNames = {"USER", "GROUP", "MASK", "OTHER"};
constexpr std::array<const char*, 8> kWdoAclActionNames = {"NONE", "EXECUTE",      "WRITE",      "WRITE_EXECUTE",
                                                           "READ", "READ_EXECUTE", "READ_WRITE", "ALL"};
constexpr std::array<const char*, 8> kWdoAclActionSymbols = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};

// Tries the rows in value order, ignoring letter case; on a match stores the row's index.
template <size_t N>
std::shared_ptr<WdoStatus> wdoAclMatchWord(const std::shared_ptr<std::string>& text,
                                           const std::array<const char*, N>& rows, int32_t& out, const char* refusal) {
    if (text) {
        for (size_t i = 0; i < N; ++i) {
            if (WdoStrUtil::equalsIgnoreCase(*text, std::string(rows[i]))) {
                out = static_cast<int32_t>(i);
                return std::make_shared<WdoStatus>();
            }
        }
    }
    return std::make_shared<WdoStatus>(WdoCode::InvalidArgument, std::string(refusal) + (text ? *text : ""));
}

}  // namespace

WdoAclEntry::WdoAclEntry(int32_t type, StringPtr name, int32_t permission, int32_t scope)
    : type_(type), name_(std::move(name)), permission_(permission), scope_(scope) {}

WdoAclEntry::StringPtr WdoAclEntry::toStringStable() const {
    auto text = std::make_shared<std::string>();
    if (scope_ == kScopeDefault) {
        text->append("default:");
    }
    if (type_ != kUnset) {
        text->append(*aclEntryTypeToString(type_));
    }
    text->append(":");
    if (name_ && !name_->empty()) {
        text->append(*name_);
    }
    text->append(":");
    if (permission_ != kUnset) {
        text->append(*getSymbolFromAction(permission_));
    }
    return text;
}

WdoAclEntry::StringPtr WdoAclEntry::aclEntryTypeToString(int32_t type) {
    return std::make_shared<std::string>(type >= 0 && type < 4 ? kWdoAclTypeNames[type] : "UNKNOWN");
}

WdoAclEntry::StringPtr WdoAclEntry::fsActionToString(int32_t action) {
    return std::make_shared<std::string>(action >= 0 && action < 8 ? kWdoAclActionNames[action] : "UNKNOWN");
}

WdoAclEntry::StringPtr WdoAclEntry::getSymbolFromAction(int32_t action) {
    return std::make_shared<std::string>(action >= 0 && action < 8 ? kWdoAclActionSymbols[action] : "---");
}

std::shared_ptr<WdoStatus> WdoAclEntry::parseAclEntryTypeFromString(const StringPtr& text, int32_t& type) {
    return wdoAclMatchWord(text, kWdoAclTypeNames, type, "invalid action ");
}

std::shared_ptr<WdoStatus> WdoAclEntry::getFsAction(const StringPtr& text, int32_t& action) {
    return wdoAclMatchWord(text, kWdoAclActionNames, action, "invalid permission ");
}

std::shared_ptr<WdoStatus> WdoAclEntry::getActionFromSymbol(const StringPtr& text, int32_t& action) {
    return wdoAclMatchWord(text, kWdoAclActionSymbols, action, "invalid action ");
}

std::shared_ptr<WdoAclEntry> WdoAclEntry::parseAclEntry(const StringPtr& text, bool includePermission) {
    auto entry = std::make_shared<WdoAclEntry>();
    if (!text) {
        return nullptr;
    }
    WdoStrUtil::StringList pieces;
    WdoStrUtil::splitStringWithEmptyString(*text, ":", pieces);
    if (pieces.empty()) {
        return nullptr;
    }
    size_t next = 0;
    if (*pieces[0] == "default") {
        if (pieces.size() == 1) {
            return nullptr;
        }
        entry->setScope(kScopeDefault);
        next = 1;
    }
    int32_t type = kUnset;
    if (!parseAclEntryTypeFromString(pieces[next], type)->isOk()) {
        return nullptr;
    }
    entry->setType(type);
    ++next;
    if (next == pieces.size()) {
        return includePermission ? nullptr : entry;
    }
    if (!pieces[next]->empty()) {
        entry->setName(pieces[next]);
    }
    ++next;
    if (!includePermission) {
        return next == pieces.size() ? entry : nullptr;
    }
    if (next == pieces.size()) {
        return nullptr;
    }
    int32_t action = kUnset;
    if (!getActionFromSymbol(pieces[next], action)->isOk()) {
        return nullptr;
    }
    entry->setPermission(action);
    ++next;
    return next == pieces.size() ? entry : nullptr;
}

std::shared_ptr<WdoAclEntry::EntryList> WdoAclEntry::parseAclSpec(const StringPtr& spec, bool includePermission) {
    auto entries = std::make_shared<EntryList>();
    if (!spec) {
        return entries;
    }
    WdoStrUtil::StringList pieces;
    WdoStrUtil::splitString(*spec, ",", pieces);
    for (const auto& piece : pieces) {
        // The splitter keeps a piece of blanks as it is; between commas it is no entry.
        if (piece->find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        auto entry = parseAclEntry(piece, includePermission);
        if (!entry) {
            return nullptr;
        }
        entries->push_back(std::move(entry));
    }
    return entries;
}

WdoAclEntry::StringPtr WdoAclEntry::aclSpecToString(const std::shared_ptr<EntryList>& entries) {
    auto text = std::make_shared<std::string>();
    if (!entries) {
        return text;
    }
    for (const auto& entry : *entries) {
        if (!entry) {
            continue;
        }
        if (!text->empty()) {
            text->append(",");
        }
        text->append(*entry->toStringStable());
    }
    return text;
}
