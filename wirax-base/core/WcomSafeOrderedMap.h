#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

// An ordered map whose every access takes its mutex, for results that many threads add to
// and one thread drains afterwards. With a shared-pointer key the order is that of the
// pointers, not of what they point to: each new key object is a new entry.
template <class K, class V>
class WcomSafeOrderedMap {
public:
    void insertOrAssign(const K& key, V value) {
        std::lock_guard<std::mutex> lock(mutex_);
        map_.insert_or_assign(key, std::move(value));
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return map_.size();
    }
    // Removes and returns the first entry; none when the map is empty.
    std::optional<std::pair<K, V>> popFirst() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (map_.empty()) return std::nullopt;
        auto node = map_.extract(map_.begin());
        return std::make_pair(std::move(node.key()), std::move(node.mapped()));
    }

private:
    mutable std::mutex mutex_;
    std::map<K, V> map_;
};
