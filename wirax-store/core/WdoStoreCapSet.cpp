/*
 * Keeps ids and names in separate containers: queries consult the ids, printing walks the names.
 */
#include "wirax-store/core/WdoStoreCapSet.h"

void WdoStoreCapSet::setCap(int id, const char* name) {
    // The cast folds both bounds into one test: -1 becomes 0xFFFFFFFF, above 0x5000A.
    if (static_cast<uint32_t>(id) > kMaxCapId) {
        return;
    }
    ids_.insert(id);
    names_[id] = name ? name : "";
}

bool WdoStoreCapSet::hasCapOf(int id) const { return static_cast<uint32_t>(id) <= kMaxCapId && ids_.count(id) != 0; }

std::string WdoStoreCapSet::toString() const {
    std::string text;
    for (const auto& [id, name] : names_) {
        text.append(name).append("\n");
    }
    return text;
}

WdoStoreCapSet& WdoStoreCapSet::operator|=(const WdoStoreCapSet& other) {
    ids_.insert(other.ids_.begin(), other.ids_.end());
    // For an id named on both sides, the other set's name wins.
    for (const auto& [id, name] : other.names_) {
        names_[id] = name;
    }
    return *this;
}
