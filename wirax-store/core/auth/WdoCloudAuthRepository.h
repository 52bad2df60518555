#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/WdoKeyedRepository.h"
#include "wirax-store/core/auth/WcomFifoCache.h"
#include "wirax-store/core/auth/WdoCloudAuthFactory.h"

// Creates credential providers once per identity (provider kind and options cache key)
// and shares them through a first-in-first-out cache of 10. Providers of one provider type
// are created one after another; a slow first fetch blocks neither cache hits nor the
// creation of providers of other types. A provider whose init failed is returned uncached.
class WdoCloudAuthRepository
    : public WdoKeyedRepository<WdoAuthCredentialsProviderOptions, WdoAuthCredentialsProvider, WdoCloudAuthFactory,
                                WcomFifoCache<std::string, std::shared_ptr<WdoAuthCredentialsProvider>>> {
public:
    using IdentifyFunc = IdentityFunc;
    using ProviderCache = WcomFifoCache<std::string, std::shared_ptr<WdoAuthCredentialsProvider>>;

    WdoCloudAuthRepository() : WdoKeyedRepository(10) {}

    // Clears the context first. Empty for absent options (1001), for a type without an
    // identity function (context OK) and when identifying fails; 4120 "Credential provider
    // is null" when no provider was made.
    std::shared_ptr<WdoAuthCredentialsProvider> getCredentialProvider(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options);

    std::mutex& getTypeLock(const std::string& providerType);
    int32_t getCacheSize() const { return static_cast<int32_t>(WdoKeyedRepository::getCacheSize()); }
    void putCache(const std::string& key, std::shared_ptr<WdoAuthCredentialsProvider> provider) {
        put(key, std::move(provider));
    }

private:
    std::unordered_map<std::string, std::unique_ptr<std::mutex>> _typeLocks;
};
