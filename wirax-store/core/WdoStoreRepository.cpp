#include "wirax-store/core/WdoStoreRepository.h"

#include <functional>
#include <memory>
#include <string_view>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"

namespace {

// Serial numbers of repositories, never reused, so that an identity kept in a configuration
// is never taken for another repository's (not even one at the same address).
std::atomic<uint64_t> nextRepositorySerial{1};

// The context of a caller that gave none; each call gets a fresh one.
const std::shared_ptr<WdoHandleCtx>& privateCtx() {
    thread_local std::shared_ptr<WdoHandleCtx> ctx;
    ctx = std::make_shared<WdoHandleCtx>();
    return ctx;
}

}  // namespace

WdoStoreRepository::WdoStoreRepository()
    : serial_(nextRepositorySerial.fetch_add(1, std::memory_order_relaxed)),
      factory_(std::make_shared<WdoStoreFactory>()) {}

void WdoStoreRepository::registerIdentityFunc(const std::string& type, IdentityFunc func) {
    std::unique_lock<std::shared_mutex> lock(cacheLock_);
    ++identityGeneration_;  // identities kept in configurations came from the old functions
    for (auto& entry : identityFuncs_) {
        if (entry.first == type) {
            entry.second = std::move(func);
            return;
        }
    }
    identityFuncs_.emplace_back(type, std::move(func));
}

void WdoStoreRepository::registerCreateFunc(const std::string& type, CreateFunc func) {
    std::unique_lock<std::shared_mutex> lock(createLock_);
    factory_->registerCreateFunc(type, std::move(func));
}

std::shared_ptr<WdoStore> WdoStoreRepository::getStore(const std::shared_ptr<WdoHandleCtx>& callerCtx,
                                                       const std::shared_ptr<WdoStoreConfig>& config) {
    const std::shared_ptr<WdoHandleCtx>& ctx = callerCtx ? callerCtx : privateCtx();
    // An error already on the context stays: it is neither cleared nor overwritten, and a
    // status handed out earlier keeps its outcome.
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!config) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return nullptr;
    }

    // The identity of this request: kept in the configuration (which the caller holds for
    // the whole call), or in `unkept` when the configuration has no room left for it (a
    // pointer, so that a hit initialises no entry).
    std::unique_ptr<WdoStoreIdentityMemo::Entry> unkept;
    const WdoStoreIdentityMemo::Entry* identity = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(cacheLock_);
        const WdoStoreIdentityMemo::Stamp stamp = config->identityStamp();
        identity = config->identityMemo().find(serial_, identityGeneration_, stamp);
        if (identity != nullptr) {
            const auto hit = cache_.find(KeyView{*identity->identity, identity->hash});
            if (hit != cache_.end()) {
                return useLocked(hit->second);
            }
        } else {
            const std::string_view type = config->type();
            const IdentityFunc* identify = nullptr;
            for (const auto& entry : identityFuncs_) {
                if (entry.first == type) {
                    identify = &entry.second;
                    break;
                }
            }
            if (identify == nullptr || !*identify) {
                return nullptr;
            }
            std::string text = (*identify)(ctx, config);
            if (!ctx->isOk()) {
                return nullptr;
            }
            WdoStoreIdentityMemo::Entry entry;
            entry.repository = serial_;
            entry.generation = identityGeneration_;
            entry.stamp = stamp;
            entry.hash = std::hash<std::string_view>{}(text);
            const auto hit = cache_.find(KeyView{text, entry.hash});
            if (hit != cache_.end()) {
                entry.identity = hit->first.text;
                config->identityMemo().add(entry);
                return useLocked(hit->second);
            }
            entry.identity = std::make_shared<const std::string>(std::move(text));
            identity = config->identityMemo().add(entry);
            if (identity == nullptr) {
                unkept = std::make_unique<WdoStoreIdentityMemo::Entry>(std::move(entry));
                identity = unkept.get();
            }
        }
    }
    const Key key{identity->identity, identity->hash};

    std::shared_ptr<WdoStore> store;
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
    const auto cached = cache_.find(key);
    if (cached != cache_.end()) {
        // Another caller inserted this identity meanwhile: everyone shares the cached store.
        return cached->second.store;
    }
    insertLocked(key, store);
    return store;
}

std::shared_ptr<WdoStore> WdoStoreRepository::useLocked(Slot& slot) const {
    const uint64_t now = clock_.load(std::memory_order_relaxed);
    if (slot.lastUse.load(std::memory_order_relaxed) < now) {
        slot.lastUse.store(now, std::memory_order_relaxed);
    }
    return slot.store;
}

void WdoStoreRepository::insertLocked(const Key& key, std::shared_ptr<WdoStore> store) {
    if (cacheCapacity_ >= 0 && !cache_.empty() && cache_.size() + 1 > static_cast<size_t>(cacheCapacity_)) {
        auto oldest = cache_.begin();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->second.lastUse.load(std::memory_order_relaxed) <
                oldest->second.lastUse.load(std::memory_order_relaxed)) {
                oldest = it;
            }
        }
        cache_.erase(oldest);
    }
    Slot& slot = cache_.try_emplace(key).first->second;
    slot.store = std::move(store);
    slot.lastUse.store(clock_.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

int WdoStoreRepository::getCacheCapacity() const {
    std::shared_lock<std::shared_mutex> lock(cacheLock_);
    return cacheCapacity_;
}

int WdoStoreRepository::getCacheSize() const {
    std::shared_lock<std::shared_mutex> lock(cacheLock_);
    return static_cast<int>(cache_.size());
}

void WdoStoreRepository::resetCacheCapacity(int capacity) {
    std::unique_lock<std::shared_mutex> lock(cacheLock_);
    cache_.clear();
    cacheCapacity_ = capacity;
}
