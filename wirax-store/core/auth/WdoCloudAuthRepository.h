#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/auth/WcomFifoCache.h"
#include "wirax-store/core/auth/WdoCloudAuthFactory.h"

// Creates credential providers once per identity (provider kind and options cache key)
// and shares them through a first-in-first-out cache of 10. Providers of one provider type
// are created one after another; a slow first fetch blocks neither cache hits nor the
// creation of providers of other types. A provider whose init failed is returned uncached.
class WdoCloudAuthRepository {
public:
    using IdentifyFunc = std::function<std::string(std::shared_ptr<WdoHandleCtx>,
                                                   std::shared_ptr<WdoAuthCredentialsProviderOptions>)>;
    using ProviderCache = WcomFifoCache<std::string, std::shared_ptr<WdoAuthCredentialsProvider>>;

    WdoCloudAuthRepository();
    virtual ~WdoCloudAuthRepository() = default;

    void registerIdentityFunc(const std::string& typeName, IdentifyFunc function);
    void registerCreateFunc(const std::string& typeName, WdoCloudAuthFactory::CreateFunc function);

    std::shared_ptr<WdoAuthCredentialsProvider> getCredentialProvider(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options);

    std::mutex& getTypeLock(const std::string& providerType);
    int32_t getCacheCapacity() const;
    int32_t getCacheSize() const;
    void putCache(const std::string& key, std::shared_ptr<WdoAuthCredentialsProvider> provider);
    // Empties the cache and gives it a new capacity (at least 1). Providers that clients
    // hold stay alive; only their sharing through the cache ends.
    void resetCacheCapacity(int32_t capacity);

private:
    std::unordered_map<std::string, IdentifyFunc> _identifyFuncs;
    std::mutex _identifyMutex;
    std::shared_ptr<ProviderCache> _cache;
    int32_t _cacheCapacity = 10;
    mutable std::shared_mutex _identifyLock;
    mutable std::shared_mutex _createLock;
    mutable std::shared_mutex _cacheLock;
    std::unordered_map<std::string, std::unique_ptr<std::mutex>> _typeLocks;
    std::shared_ptr<WdoCloudAuthFactory> _factory;
};
