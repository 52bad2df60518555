#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

// A bounded cache that evicts in order of insertion: a lookup never reorders it, and
// putting an existing key replaces its value and counts as a new insertion. The caller
// holds mutex() around every operation but get(), which takes it itself. The capacity
// must be at least 1.
template <typename K, typename V, typename Hash = std::hash<K>>
class WcomFifoCache {
public:
    explicit WcomFifoCache(int32_t capacity) : _capacity(capacity) { _index.max_load_factor(0.5f); }
    virtual ~WcomFifoCache() = default;

    virtual void internalPut(const K& key, V value) {
        auto it = _index.find(key);
        if (it != _index.end()) {
            it->second->second = std::move(value);
            _list.splice(_list.begin(), _list, it->second);
            return;
        }
        if (static_cast<int64_t>(_index.size()) >= _capacity && !_list.empty()) {
            _index.erase(_list.back().first);
            _list.pop_back();
        }
        _list.emplace_front(key, std::move(value));
        _index.emplace(key, _list.begin());
    }

    virtual void internalRemove(const K& key) {
        auto it = _index.find(key);
        if (it != _index.end()) {
            _list.erase(it->second);
            _index.erase(it);
        }
    }

    // The value under the key, if present.
    bool internalGet(const K& key, V& out) const {
        auto it = _index.find(key);
        if (it == _index.end()) {
            return false;
        }
        out = it->second->second;
        return true;
    }

    bool internalContains(const K& key) const { return _index.find(key) != _index.end(); }

    // internalGet under the cache's mutex.
    bool get(const K& key, V& out) {
        std::lock_guard<std::mutex> guard(_mutex);
        return internalGet(key, out);
    }

    void internalClear() {
        _index.clear();
        _list.clear();
    }

    int32_t size() const { return static_cast<int32_t>(_index.size()); }
    size_t internalSize() const { return _index.size(); }
    std::mutex& mutex() { return _mutex; }

private:
    std::list<std::pair<K, V>> _list;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash> _index;
    int32_t _capacity;
    std::mutex _mutex;
};
