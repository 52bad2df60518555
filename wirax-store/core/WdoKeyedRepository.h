#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "wirax-store/core/WdoHandleCtx.h"

// Hands out shared products (stores, HTTP clients, credential providers) keyed by an
// identity string: the identity function registered for the options' kind gives the key,
// a cached product of that key is returned, otherwise the kind's create function (through
// Factory) makes one, which is cached. Two callers that miss one key at the same time end
// with the same product.
//
// Factory offers CreateFunc, registerCreateFunc(kind, func) and create(ctx, options).
// Cache offers get(key, out) (taking its own mutex), and, under mutex(), internalContains,
// internalPut, internalSize and internalClear; its eviction order is the cache's own.
//
// Any thread. Lock order: a reader-writer lock first, then a mutex; getOrCreate holds one
// of the three reader-writer locks at a time (identity shared, cache shared for the lookup,
// create shared while a product is built, cache exclusive for the insertion), so hits wait
// for no product that is being created and only registrations wait for creations.
template <typename Options, typename Product, typename Factory, typename Cache>
class WdoKeyedRepository {
public:
    using IdentityFunc = std::function<std::string(std::shared_ptr<WdoHandleCtx>, std::shared_ptr<Options>)>;
    using CreateFunc = typename Factory::CreateFunc;

    // How a repository treats what the create function gives back.
    struct Creation {
        // Text of status 4120 when the create function gives nothing.
        const char* nullText = "";
        // false: a product whose creation set an error is dropped, and an empty result keeps
        // the creator's error. true: such a product is handed out uncached, and an empty
        // result is reported as 4120 even over the creator's error.
        bool handOutFailed = false;
        // Held while the product is created (empty: nothing beyond the create lock).
        std::function<std::unique_lock<std::mutex>(Options&)> lockCreation;
    };

    explicit WdoKeyedRepository(int32_t capacity)
        : cache_(std::make_shared<Cache>(capacity)), cacheCapacity_(capacity), factory_(std::make_shared<Factory>()) {}
    virtual ~WdoKeyedRepository() = default;

    WdoKeyedRepository(const WdoKeyedRepository&) = delete;
    WdoKeyedRepository& operator=(const WdoKeyedRepository&) = delete;

    // Each replaces an earlier function of the same kind.
    void registerIdentityFunc(const std::string& kind, IdentityFunc func) {
        std::unique_lock<std::shared_mutex> lock(identityLock_);
        std::lock_guard<std::mutex> guard(identityMutex_);
        identityFuncs_[kind] = std::move(func);
    }

    void registerCreateFunc(const std::string& kind, CreateFunc func) {
        std::unique_lock<std::shared_mutex> lock(createLock_);
        factory_->registerCreateFunc(kind, std::move(func));
    }

    int32_t getCacheCapacity() const {
        std::shared_lock<std::shared_mutex> lock(cacheLock_);
        return cacheCapacity_;
    }

    size_t getCacheSize() const {
        std::shared_lock<std::shared_mutex> lock(cacheLock_);
        std::lock_guard<std::mutex> guard(cache_->mutex());
        return cache_->internalSize();
    }

    // Drops every cached product and starts an empty cache of the new capacity; products
    // handed out earlier stay alive while held.
    void resetCacheCapacity(int32_t capacity) {
        std::unique_lock<std::shared_mutex> lock(cacheLock_);
        {
            std::lock_guard<std::mutex> guard(cache_->mutex());
            cache_->internalClear();
        }
        cacheCapacity_ = capacity;
        cache_ = std::make_shared<Cache>(capacity);
    }

protected:
    // The cached or a new product for present options (the caller has checked ctx and
    // options). Empty when the kind has no identity function (ctx untouched) or when
    // identifying or creating fails (see Creation).
    std::shared_ptr<Product> getOrCreate(const std::shared_ptr<WdoHandleCtx>& ctx,
                                         const std::shared_ptr<Options>& options, const Creation& creation) {
        std::string key;
        {
            std::shared_lock<std::shared_mutex> lock(identityLock_);
            // A registration takes identityLock_ exclusively, so the function found stays in
            // place while this shared lock is held: it is called where it is, not copied.
            const IdentityFunc* identify = nullptr;
            {
                std::lock_guard<std::mutex> guard(identityMutex_);
                const auto it = identityFuncs_.find(options->type());
                if (it != identityFuncs_.end() && it->second) {
                    identify = &it->second;
                }
            }
            if (!identify) {
                return nullptr;
            }
            key = (*identify)(ctx, options);
            if (!ctx->isOk()) {
                return nullptr;
            }
        }

        std::shared_ptr<Product> product;
        {
            std::shared_lock<std::shared_mutex> lock(cacheLock_);
            if (cache_->get(key, product)) {
                return product;
            }
        }

        {
            std::shared_lock<std::shared_mutex> lock(createLock_);
            std::unique_lock<std::mutex> kindLock;
            if (creation.lockCreation) {
                kindLock = creation.lockCreation(*options);
            }
            product = factory_->create(ctx, options);
        }
        if (!product && (creation.handOutFailed || ctx->isOk())) {
            ctx->setError(WdoCode::InvalidArgument, creation.nullText);
            return nullptr;
        }
        if (!ctx->isOk()) {
            return creation.handOutFailed ? product : nullptr;
        }
        return share(key, std::move(product));
    }

    // Caches the product under the key, replacing an earlier one.
    void put(const std::string& key, std::shared_ptr<Product> product) {
        std::unique_lock<std::shared_mutex> lock(cacheLock_);
        std::lock_guard<std::mutex> guard(cache_->mutex());
        cache_->internalPut(key, std::move(product));
    }

private:
    // Caches a new product, or hands out the one another caller cached meanwhile.
    std::shared_ptr<Product> share(const std::string& key, std::shared_ptr<Product> product) {
        std::unique_lock<std::shared_mutex> lock(cacheLock_);
        {
            std::lock_guard<std::mutex> guard(cache_->mutex());
            if (!cache_->internalContains(key)) {
                cache_->internalPut(key, product);
                return product;
            }
        }
        std::shared_ptr<Product> cached;
        return cache_->get(key, cached) ? cached : product;
    }

    std::unordered_map<std::string, IdentityFunc> identityFuncs_;
    std::mutex identityMutex_;
    std::shared_ptr<Cache> cache_;
    int32_t cacheCapacity_;
    mutable std::shared_mutex identityLock_;
    mutable std::shared_mutex createLock_;
    mutable std::shared_mutex cacheLock_;
    std::shared_ptr<Factory> factory_;
};
