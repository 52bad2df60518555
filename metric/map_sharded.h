#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// A hash map split into shards, each with its own mutex and a map made on its first
// insert. Operations lock one shard at a time, never two.

namespace zdq::util {

// The shard and bucket hash of the metric library: h = h * Multiplier + byte, each byte
// taken as a signed char, in unsigned 32-bit arithmetic.
template <uint32_t Multiplier>
struct my_hash {
    uint32_t operator()(std::string_view s) const noexcept {
        uint32_t h = 0;
        for (char c : s) {
            h = h * Multiplier + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        }
        return h;
    }
};

namespace internal {

template <typename Map>
struct map_lock_t {
    std::mutex mtx;
    std::unique_ptr<Map> map;  // made under mtx by the first insert
};

}  // namespace internal

// Map: an unordered map from a key to a shared pointer; ShardHash: the key to a number
// whose remainder by the shard count picks the shard.
template <typename Map, typename ShardHash>
class map_sharded_t {
public:
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;

    explicit map_sharded_t(std::size_t shards, ShardHash hash = {})
        : shards_(shards == 0 ? 1 : shards), hash_(std::move(hash)) {}

    std::size_t shard_count() const noexcept { return shards_.size(); }
    std::size_t size() const noexcept { return size_.load(std::memory_order_relaxed); }

    // Runs op(map) under the lock of the key's shard, the map made first if absent; op
    // returns how many entries it added (negative: removed), which the count follows.
    template <typename Op>
    auto with_shard(const key_type& key, Op&& op) {
        auto& shard = shards_[hash_(key) % shards_.size()];
        std::lock_guard<std::mutex> guard(shard.mtx);
        if (!shard.map) {
            shard.map = std::make_unique<Map>();
        }
        return op(*shard.map, size_);
    }

    // Inserts value under key when the key is absent; op(stored value) runs under the
    // shard's lock in either case. True when inserted.
    template <typename Op>
    bool try_emplace_with_op(const key_type& key, const mapped_type& value, Op&& op) {
        return with_shard(key, [&](Map& map, std::atomic<std::size_t>& count) {
            auto [it, inserted] = map.try_emplace(key, value);
            if (inserted) {
                count.fetch_add(1, std::memory_order_relaxed);
            }
            op(it->second);
            return inserted;
        });
    }

    // A copy of the value stored under key, or an empty one.
    mapped_type find(const key_type& key) {
        auto& shard = shards_[hash_(key) % shards_.size()];
        std::lock_guard<std::mutex> guard(shard.mtx);
        if (!shard.map) {
            return {};
        }
        auto it = shard.map->find(key);
        return it == shard.map->end() ? mapped_type{} : it->second;
    }

    // Every stored value, shard after shard, each shard under its lock.
    std::vector<mapped_type> copy() {
        std::vector<mapped_type> out;
        for_each_shard([&](Map& map) {
            for (auto& entry : map) {
                out.push_back(entry.second);
            }
        });
        return out;
    }

    // Removes the entries pred(key, value) accepts, shard after shard; how many.
    template <typename Pred>
    std::size_t erase_if(Pred&& pred) {
        std::size_t removed = 0;
        for_each_shard([&](Map& map) {
            for (auto it = map.begin(); it != map.end();) {
                if (pred(it->first, it->second)) {
                    it = map.erase(it);
                    ++removed;
                } else {
                    ++it;
                }
            }
        });
        size_.fetch_sub(removed, std::memory_order_relaxed);
        return removed;
    }

    // fn(map) for each shard that has a map, in shard order, under the shard's lock.
    template <typename Fn>
    void for_each_shard(Fn&& fn) {
        for (auto& shard : shards_) {
            std::lock_guard<std::mutex> guard(shard.mtx);
            if (shard.map) {
                fn(*shard.map);
            }
        }
    }

private:
    std::vector<internal::map_lock_t<Map>> shards_;
    ShardHash hash_;
    std::atomic<std::size_t> size_{0};
};

}  // namespace zdq::util
