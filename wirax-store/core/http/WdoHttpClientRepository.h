#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "wirax-base/core/WcomLruCache.h"
#include "wirax-store/core/http/WdoHttpClientFactory.h"

class WdoHandleCtx;
class WdoHttpClient;
class WdoHttpClientOptions;

// Hands out shared HTTP clients: the identity function registered for the options' kind
// gives the cache key; a cached client for the key is returned, otherwise the kind's
// creation function makes one, which is cached (least recently used out, 10 by default).
// Two callers that miss one key at the same time end with the same client.
// Lock order: a reader-writer lock first, then its mutex; the identity and creation locks
// are never held together with the cache lock. Any thread.
class WdoHttpClientRepository {
public:
    using IdentityFunc =
        std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoHttpClientOptions>)>;
    using CreateFunc = WdoHttpClientFactory::CreateFunc;
    using Cache = WcomLruCache<std::string, std::shared_ptr<WdoHttpClient>>;

    WdoHttpClientRepository();
    virtual ~WdoHttpClientRepository() = default;

    void registerIdentityFunc(const std::string& kind, const IdentityFunc& func);
    void registerCreateFunc(const std::string& kind, const CreateFunc& func);

    // The shared client for these options, or empty with the reason (if any) in ctx.
    std::shared_ptr<WdoHttpClient> getHttpClient(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);

    int32_t getCacheCapacity();
    size_t getCacheSize();
    // Empties the cache and gives it a new capacity; clients stay alive while held.
    void resetCacheCapacity(int n);

private:
    std::unordered_map<std::string, IdentityFunc> identityFuncs_;
    std::mutex registryMutex_;
    std::shared_ptr<Cache> cache_;
    int32_t cacheCapacity_ = 10;
    std::shared_mutex identityLock_;
    std::shared_mutex createLock_;
    std::shared_mutex cacheLock_;
    std::shared_ptr<WdoHttpClientFactory> factory_;
};
