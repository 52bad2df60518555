#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "wirax-base/core/WcomLruCache.h"
#include "wirax-store/core/WdoStoreFactory.h"

class WdoHandleCtx;
class WdoStore;
class WdoStoreConfig;

// Creates stores by their configuration's type and keeps them in a small LRU cache keyed
// by an identity string that the store kind computes from the configuration, so requests
// with equal configurations share one store.
//
// Any thread may call every operation. getStore never holds two of its three
// reader-writer locks at once: identity (shared) -> cache (shared, lookup) -> create
// (shared, while a store is built) -> cache (exclusive, insertion). Cache hits wait for no
// store that is being created; only registering a create function waits for creations.
class WdoStoreRepository {
public:
    using IdentityFunc = std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>)>;
    using CreateFunc = WdoStoreFactory::CreateFunc;
    using StoreCache = WcomLruCache<std::string, std::shared_ptr<WdoStore>, std::hash<std::string>>;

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
    std::shared_ptr<WdoStore> getStore(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    int getCacheCapacity() const;
    int getCacheSize() const;
    // Drops every cached store and starts an empty cache of the new capacity; stores
    // handed out earlier stay usable by their holders.
    void resetCacheCapacity(int capacity);

private:
    std::unordered_map<std::string, IdentityFunc> identityFuncs_;
    std::mutex identityMutex_;
    std::shared_ptr<StoreCache> cache_;
    int32_t cacheCapacity_ = kDefaultCacheCapacity;
    mutable std::shared_mutex identityLock_;
    mutable std::shared_mutex createLock_;
    mutable std::shared_mutex cacheLock_;
    std::shared_ptr<WdoStoreFactory> factory_;
};
