#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

// A least-recently-used cache: a list of (key, value) pairs, most recently used first,
// indexed by an open-addressing hash table (Robin Hood probing, power-of-two slot count,
// Fibonacci mixing of the key's hash, load factor at most 0.5).
//
// Locking: get() and size() take the cache's mutex themselves. The internal* operations
// expect the caller to hold mutex(), so that a caller can test and insert in one section.
// The capacity is compared as an unsigned number, so a negative capacity never evicts.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class WcomLruCache {
public:
    explicit WcomLruCache(int64_t capacity) : capacity_(capacity) { slots_.resize(kMinSlots); }
    virtual ~WcomLruCache() = default;

    WcomLruCache(const WcomLruCache&) = delete;
    WcomLruCache& operator=(const WcomLruCache&) = delete;

    // On a hit: marks the entry most recently used, copies its value out and returns true.
    bool get(const Key& key, Value& value) {
        std::lock_guard<std::mutex> guard(mutex_);
        const size_t slot = findSlot(key);
        if (slot == kNotFound) {
            return false;
        }
        auto it = slots_[slot].entry;
        if (it != entries_.begin()) {
            entries_.splice(entries_.begin(), entries_, it);
        }
        value = it->second;
        return true;
    }

    size_t size() {
        std::lock_guard<std::mutex> guard(mutex_);
        return count_;
    }

    int64_t capacity() const { return capacity_; }
    std::mutex& mutex() { return mutex_; }

    // Inserts or replaces; a new key evicts the least recently used entry when the cache
    // would exceed its capacity (at most one eviction per insertion).
    virtual void internalPut(const Key& key, const Value& value) {
        const size_t slot = findSlot(key);
        if (slot != kNotFound) {
            auto it = slots_[slot].entry;
            it->second = value;
            if (it != entries_.begin()) {
                entries_.splice(entries_.begin(), entries_, it);
            }
            return;
        }
        if (static_cast<uint64_t>(count_) + 1 > static_cast<uint64_t>(capacity_) && !entries_.empty()) {
            eraseSlot(findSlot(entries_.back().first));
            entries_.pop_back();
        }
        entries_.emplace_front(key, value);
        insertIndex(Hash()(key), entries_.begin());
    }

    virtual void internalRemove(const Key& key) {
        const size_t slot = findSlot(key);
        if (slot == kNotFound) {
            return;
        }
        auto it = slots_[slot].entry;
        eraseSlot(slot);
        entries_.erase(it);
    }

    bool internalContains(const Key& key) const { return findSlot(key) != kNotFound; }
    size_t internalSize() const { return count_; }

    void internalClear() {
        entries_.clear();
        slots_.assign(kMinSlots, Slot{});
        count_ = 0;
    }

private:
    using EntryList = std::list<std::pair<Key, Value>>;

    struct Slot {
        bool used = false;
        uint32_t distance = 0;  // probes from the slot the hash maps to
        size_t hash = 0;
        typename EntryList::iterator entry{};
    };

    static constexpr size_t kMinSlots = 8;
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    size_t homeSlot(size_t hash) const {
        // Fibonacci mixing: the top bits of hash * 2^64/phi pick the slot.
        const uint64_t mixed = static_cast<uint64_t>(hash) * 11400714819323198485ull;
        return static_cast<size_t>(mixed >> (64 - slotBits()));
    }

    unsigned slotBits() const {
        unsigned bits = 0;
        while ((size_t{1} << bits) < slots_.size()) {
            ++bits;
        }
        return bits;
    }

    size_t findSlot(const Key& key) const {
        const size_t hash = Hash()(key);
        const size_t mask = slots_.size() - 1;
        size_t i = homeSlot(hash);
        for (uint32_t distance = 0;; ++distance, i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (!slot.used || slot.distance < distance) {
                return kNotFound;  // a richer slot ends the probe: the key would sit before it
            }
            if (slot.hash == hash && slot.entry->first == key) {
                return i;
            }
        }
    }

    void insertIndex(size_t hash, typename EntryList::iterator entry) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        placeSlot(Slot{true, 0, hash, entry});
        ++count_;
    }

    void placeSlot(Slot carry) {
        const size_t mask = slots_.size() - 1;
        size_t i = homeSlot(carry.hash);
        for (;; i = (i + 1) & mask, ++carry.distance) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = carry;
                return;
            }
            if (slot.distance < carry.distance) {
                std::swap(slot, carry);  // take from the rich, give to the poor
            }
        }
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (Slot& slot : old) {
            if (slot.used) {
                slot.distance = 0;
                placeSlot(slot);
            }
        }
    }

    // Backward-shift deletion keeps every probe run without holes.
    void eraseSlot(size_t i) {
        const size_t mask = slots_.size() - 1;
        size_t next = (i + 1) & mask;
        while (slots_[next].used && slots_[next].distance > 0) {
            slots_[i] = slots_[next];
            --slots_[i].distance;
            i = next;
            next = (next + 1) & mask;
        }
        slots_[i] = Slot{};
        --count_;
    }

    std::mutex mutex_;
    EntryList entries_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
    int64_t capacity_;
};
