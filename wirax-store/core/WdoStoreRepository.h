#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wirax-store/core/WdoStoreFactory.h"

class WdoHandleCtx;
class WdoStore;
class WdoStoreConfig;

// Creates stores by their configuration's type and keeps them in a small cache keyed by an
// identity string that the store kind computes from the configuration, so requests with
// equal configurations share one store. When the cache is full, a new store evicts the one
// used least recently, where every store used since the last insertion counts as used at
// that insertion (hits only read a shared clock, so they never write a shared line).
//
// The identity of a configuration object is kept in the object (WdoStoreConfig), with its
// hash, for as long as the object, the identity functions and this repository stay the
// same: a repeated request with one configuration runs no identity function, builds no
// text and hashes nothing.
//
// Any thread may call every operation. A hit takes one shared lock and nothing else; a
// creation runs under the shared create lock and inserts under the exclusive cache lock;
// registering an identity function waits for hits, registering a create function for
// creations.
class WdoStoreRepository {
public:
    // Arguments by reference: a hit copies no shared pointer that other threads also hold.
    using IdentityFunc =
        std::function<std::string(const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>&)>;
    using CreateFunc = WdoStoreFactory::CreateFunc;

    static constexpr int32_t kDefaultCacheCapacity = 10;

    WdoStoreRepository();
    virtual ~WdoStoreRepository() = default;

    WdoStoreRepository(const WdoStoreRepository&) = delete;
    WdoStoreRepository& operator=(const WdoStoreRepository&) = delete;

    void registerIdentityFunc(const std::string& type, IdentityFunc func);
    void registerCreateFunc(const std::string& type, CreateFunc func);

    // The cached store of the configuration's identity, or a new one. Empty when the
    // context already holds an error (which stays), when the type has no identity function
    // (context OK), or when identifying or creating fails (the failure's status; 4120
    // "store is null" when the creator gave nothing without saying why, 4120 "config is
    // null" for an absent configuration).
    std::shared_ptr<WdoStore> getStore(const std::shared_ptr<WdoHandleCtx>& ctx,
                                       const std::shared_ptr<WdoStoreConfig>& config);

    int getCacheCapacity() const;
    int getCacheSize() const;
    // Drops every cached store and starts an empty cache of the new capacity; stores
    // handed out earlier stay usable by their holders. A negative capacity never evicts.
    void resetCacheCapacity(int capacity);

private:
    struct Slot {
        std::shared_ptr<WdoStore> store;
        std::atomic<uint64_t> lastUse{0};
    };

    // A cached identity and its hash. The text is shared with the identities kept in
    // configurations, so that a kept identity is recognised by its address before its
    // characters are compared (file-system identities hold every option).
    struct Key {
        std::shared_ptr<const std::string> text;
        size_t hash;
    };
    struct KeyView {
        std::string_view text;
        size_t hash;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const Key& key) const { return key.hash; }
        size_t operator()(const KeyView& key) const { return key.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        static bool same(size_t h1, std::string_view t1, size_t h2, std::string_view t2) {
            return h1 == h2 && t1.size() == t2.size() && (t1.data() == t2.data() || t1 == t2);
        }
        bool operator()(const Key& a, const Key& b) const { return same(a.hash, *a.text, b.hash, *b.text); }
        bool operator()(const KeyView& a, const Key& b) const { return same(a.hash, a.text, b.hash, *b.text); }
        bool operator()(const Key& a, const KeyView& b) const { return same(a.hash, *a.text, b.hash, b.text); }
    };
    using Cache = std::unordered_map<Key, Slot, KeyHash, KeyEqual>;  // nodes stay where they are

    // The slot's store, marked as used. Under the cache lock, shared or exclusive.
    std::shared_ptr<WdoStore> useLocked(Slot& slot) const;
    // Under the exclusive cache lock.
    void insertLocked(const Key& key, std::shared_ptr<WdoStore> store);

    const uint64_t serial_;                                            // tells repositories apart in memos
    uint64_t identityGeneration_ = 0;                                  // advanced by registrations; under cacheLock_
    std::vector<std::pair<std::string, IdentityFunc>> identityFuncs_;  // few kinds; under cacheLock_
    Cache cache_;                                                      // under cacheLock_
    std::atomic<uint64_t> clock_{0};                                   // advanced by insertions
    int32_t cacheCapacity_ = kDefaultCacheCapacity;
    mutable std::shared_mutex createLock_;
    mutable std::shared_mutex cacheLock_;
    std::shared_ptr<WdoStoreFactory> factory_;
};
