#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wirax-base/core/WcomLruCache.h"
#include "wirax-store/core/WdoKeyedRepository.h"
#include "wirax-store/core/WdoStoreFactory.h"

class WdoHandleCtx;
class WdoStore;
class WdoStoreConfig;

// Creates stores by their configuration's type and keeps them in a small LRU cache keyed
// by an identity string that the store kind computes from the configuration, so requests
// with equal configurations share one store. Any thread (locking: WdoKeyedRepository).
class WdoStoreRepository
    : public WdoKeyedRepository<WdoStoreConfig, WdoStore, WdoStoreFactory,
                                WcomLruCache<std::string, std::shared_ptr<WdoStore>, std::hash<std::string>>> {
public:
    static constexpr int32_t kDefaultCacheCapacity = 10;

    WdoStoreRepository() : WdoKeyedRepository(kDefaultCacheCapacity) {}

    // The cached store of the configuration's identity, or a new one. Empty when the
    // context already holds an error (which stays), when the type has no identity function
    // (context OK), or when identifying or creating fails (the failure's status; 4120
    // "store is null" when the creator gave nothing without saying why, 4120 "config is
    // null" for an absent configuration).
    std::shared_ptr<WdoStore> getStore(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config);

    int getCacheCapacity() const { return WdoKeyedRepository::getCacheCapacity(); }
    int getCacheSize() const { return static_cast<int>(WdoKeyedRepository::getCacheSize()); }
};
