#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

// An insertion-ordered hash map: the front holds the newest entry (last pushed or looked
// up), the back the oldest. Every operation is atomic under the container's own lock;
// lookups reorder, so they take it exclusively. Push, pop, lookup and erase are constant
// time. Sequences of operations need the caller's own lock.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class WcomAssociativeFifo {
public:
    using Entry = std::pair<Key, Value>;

    // Inserts at the front, replacing an entry of an equal key.
    void push(Entry entry) {
        std::unique_lock lock(mutex_);
        if (auto it = index_.find(entry.first); it != index_.end()) {
            entries_.erase(it->second);
            index_.erase(it);
        }
        entries_.push_front(std::move(entry));
        index_.emplace(entries_.front().first, entries_.begin());
    }
    // Removes and returns the oldest entry.
    std::optional<Entry> pop() {
        std::unique_lock lock(mutex_);
        if (entries_.empty()) {
            return std::nullopt;
        }
        Entry entry = std::move(entries_.back());
        index_.erase(entry.first);
        entries_.pop_back();
        return entry;
    }
    // The value of `key`, whose entry becomes the newest.
    std::optional<Value> at(const Key& key) {
        std::unique_lock lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) {
            return std::nullopt;
        }
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->second;
    }
    bool erase(const Key& key) {
        std::unique_lock lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        entries_.erase(it->second);
        index_.erase(it);
        return true;
    }
    // Calls fn(key, value) from the newest entry to the oldest.
    template <typename Fn>
    void forEach(Fn&& fn) const {
        std::shared_lock lock(mutex_);
        for (const auto& [key, value] : entries_) {
            fn(key, value);
        }
    }
    bool empty() const {
        std::shared_lock lock(mutex_);
        return entries_.empty();
    }

private:
    mutable std::shared_mutex mutex_;
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};
