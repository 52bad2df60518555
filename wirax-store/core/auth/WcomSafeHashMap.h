#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// A string-keyed hash map behind one mutex held for every lookup and insert. Entries are
// never removed.
template <typename V>
class WcomSafeHashMap {
public:
    // A copy of the value under the key, if any.
    std::optional<V> get(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    // Stores the value unless the key is present; true when stored.
    bool putIfAbsent(const std::string& key, V value) {
        std::lock_guard<std::mutex> lock(mutex_);
        return map_.emplace(key, std::move(value)).second;
    }
    // The value under the key, made by make() under the mutex when absent.
    template <typename Make>
    V getOrCreate(const std::string& key, Make make) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) {
            it = map_.emplace(key, make()).first;
        }
        return it->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, V> map_;
};
