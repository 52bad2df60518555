#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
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

    // Under the exclusive cache lock.
    void insertLocked(const std::string& key, std::shared_ptr<WdoStore> store);

    std::vector<std::pair<std::string, IdentityFunc>> identityFuncs_;  // few kinds; under cacheLock_
    std::unordered_map<std::string, std::unique_ptr<Slot>> cache_;     // under cacheLock_
    std::atomic<uint64_t> clock_{0};                                   // advanced by insertions
    int32_t cacheCapacity_ = kDefaultCacheCapacity;
    mutable std::shared_mutex createLock_;
    mutable std::shared_mutex cacheLock_;
    std::shared_ptr<WdoStoreFactory> factory_;
};
