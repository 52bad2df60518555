#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

// The operations a store supports, as capability ids (see WdoOperationCap.h) with their
// display names. Ids above 0x5000A, taken as unsigned (so negative ids too), are invalid
// and ignored. No lock: a store context fills the set during init, and afterwards it is
// only read.
class WdoStoreCapSet {
public:
    static constexpr uint32_t kMaxCapId = 0x5000A;

    WdoStoreCapSet() = default;

    void setCap(int id, const char* name);
    bool hasCapOf(int id) const;
    size_t size() const { return ids_.size(); }
    // Empties the id set; the names stay, so toString still lists them.
    void clear() { ids_.clear(); }
    // Every name ever set, in ascending id order, each followed by '\n'.
    std::string toString() const;
    WdoStoreCapSet& operator|=(const WdoStoreCapSet& other);

private:
    std::set<int32_t> ids_;
    std::map<int32_t, std::string> names_;
};
