#include "wirax-store/core/http/WdoHttpClientRepository.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

WdoHttpClientRepository::WdoHttpClientRepository()
    : cache_(std::make_shared<Cache>(10)), factory_(std::make_shared<WdoHttpClientFactory>()) {}

void WdoHttpClientRepository::registerIdentityFunc(const std::string& kind, const IdentityFunc& func) {
    std::unique_lock<std::shared_mutex> writer(identityLock_);
    std::lock_guard<std::mutex> guard(registryMutex_);
    identityFuncs_[kind] = func;
}

void WdoHttpClientRepository::registerCreateFunc(const std::string& kind, const CreateFunc& func) {
    std::unique_lock<std::shared_mutex> writer(createLock_);
    factory_->registerCreateFunc(kind, func);
}

std::shared_ptr<WdoHttpClient> WdoHttpClientRepository::getHttpClient(std::shared_ptr<WdoHandleCtx> ctx,
                                                                      std::shared_ptr<WdoHttpClientOptions> options) {
    // A context that already carries an error keeps it: no client is handed out for a
    // request that has failed before.
    if (!ctx->isOk()) {
        return nullptr;
    }
    ctx->clear();
    if (!options) {
        ctx->setError(WdoCode::InvalidParameter, "http options is null");
        return nullptr;
    }
    std::string key;
    {
        std::shared_lock<std::shared_mutex> reader(identityLock_);
        const std::string kind = options->type();
        IdentityFunc identity;
        {
            std::lock_guard<std::mutex> guard(registryMutex_);
            auto it = identityFuncs_.find(kind);
            if (it == identityFuncs_.end()) {
                return nullptr;
            }
            identity = it->second;
        }
        key = identity(ctx, options);
        if (!ctx->isOk()) {
            return nullptr;
        }
    }
    std::shared_ptr<WdoHttpClient> client;
    {
        std::shared_lock<std::shared_mutex> reader(cacheLock_);
        if (cache_->get(key, client)) {
            return client;
        }
    }
    {
        std::shared_lock<std::shared_mutex> reader(createLock_);
        client = factory_->create(ctx, options);
        if (!ctx->isOk()) {
            return nullptr;
        }
        if (!client) {
            ctx->setError(WdoCode::InvalidArgument, "HttpClient is null");
            return nullptr;
        }
    }
    std::unique_lock<std::shared_mutex> writer(cacheLock_);
    {
        std::lock_guard<std::mutex> guard(cache_->mutex());
        if (!cache_->internalContains(key)) {
            cache_->internalPut(key, client);
            return client;
        }
    }
    cache_->get(key, client);  // another caller cached one meanwhile: share it
    return client;
}

int32_t WdoHttpClientRepository::getCacheCapacity() {
    std::shared_lock<std::shared_mutex> reader(cacheLock_);
    return cacheCapacity_;
}

size_t WdoHttpClientRepository::getCacheSize() {
    std::shared_lock<std::shared_mutex> reader(cacheLock_);
    return cache_->size();
}

void WdoHttpClientRepository::resetCacheCapacity(int n) {
    std::unique_lock<std::shared_mutex> writer(cacheLock_);
    {
        std::lock_guard<std::mutex> guard(cache_->mutex());
        cache_->internalClear();
    }
    cacheCapacity_ = n;
    cache_ = std::make_shared<Cache>(n);
}
