#include "wirax-store/core/WdoStoreRepository.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"

WdoStoreRepository::WdoStoreRepository()
    : cache_(std::make_shared<StoreCache>(kDefaultCacheCapacity)), factory_(std::make_shared<WdoStoreFactory>()) {}

void WdoStoreRepository::registerIdentityFunc(const std::string& type, IdentityFunc func) {
    std::unique_lock<std::shared_mutex> lock(identityLock_);
    std::lock_guard<std::mutex> guard(identityMutex_);
    identityFuncs_[type] = std::move(func);
}

void WdoStoreRepository::registerCreateFunc(const std::string& type, CreateFunc func) {
    std::unique_lock<std::shared_mutex> lock(createLock_);
    factory_->registerCreateFunc(type, std::move(func));
}

std::shared_ptr<WdoStore> WdoStoreRepository::getStore(std::shared_ptr<WdoHandleCtx> ctx,
                                                       std::shared_ptr<WdoStoreConfig> config) {
    if (!ctx) {
        ctx = std::make_shared<WdoHandleCtx>();
    }
    // An error already on the context stays: it is neither cleared nor overwritten, and a
    // status handed out earlier keeps its outcome.
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!config) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return nullptr;
    }

    std::string key;
    {
        std::shared_lock<std::shared_mutex> lock(identityLock_);
        IdentityFunc identify;
        {
            std::lock_guard<std::mutex> guard(identityMutex_);
            const auto it = identityFuncs_.find(config->type());
            if (it != identityFuncs_.end()) {
                identify = it->second;
            }
        }
        if (!identify) {
            return nullptr;
        }
        key = identify(ctx, config);
        if (!ctx->isOk()) {
            return nullptr;
        }
    }

    std::shared_ptr<WdoStore> store;
    {
        std::shared_lock<std::shared_mutex> lock(cacheLock_);
        if (cache_->get(key, store)) {
            return store;
        }
    }

    {
        std::shared_lock<std::shared_mutex> lock(createLock_);
        store = factory_->create(ctx, config);
        if (!ctx->isOk()) {
            return nullptr;
        }
        if (!store) {
            ctx->setError(WdoCode::InvalidArgument, "store is null");
            return nullptr;
        }
    }

    std::unique_lock<std::shared_mutex> lock(cacheLock_);
    {
        std::lock_guard<std::mutex> guard(cache_->mutex());
        if (!cache_->internalContains(key)) {
            cache_->internalPut(key, store);
            return store;
        }
    }
    // Another caller inserted this identity meanwhile: everyone shares the cached store.
    std::shared_ptr<WdoStore> cached;
    cache_->get(key, cached);
    return cached;
}

int WdoStoreRepository::getCacheCapacity() const {
    std::shared_lock<std::shared_mutex> lock(cacheLock_);
    return cacheCapacity_;
}

int WdoStoreRepository::getCacheSize() const {
    std::shared_lock<std::shared_mutex> lock(cacheLock_);
    return static_cast<int>(cache_->size());
}

void WdoStoreRepository::resetCacheCapacity(int capacity) {
    std::unique_lock<std::shared_mutex> lock(cacheLock_);
    {
        std::lock_guard<std::mutex> guard(cache_->mutex());
        cache_->internalClear();
    }
    cacheCapacity_ = capacity;
    cache_ = std::make_shared<StoreCache>(capacity);
}
