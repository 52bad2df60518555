#include "wirax-store/core/auth/WdoCloudAuthRepository.h"

#include "wirax-store/core/WdoStatus.h"

namespace {
std::mutex& cloudAuthProtectionInternalLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

WdoCloudAuthRepository::WdoCloudAuthRepository()
    : _cache(std::make_shared<ProviderCache>(10)), _factory(std::make_shared<WdoCloudAuthFactory>()) {}

void WdoCloudAuthRepository::registerIdentityFunc(const std::string& typeName, IdentifyFunc function) {
    std::unique_lock<std::shared_mutex> lock(_identifyLock);
    std::lock_guard<std::mutex> guard(_identifyMutex);
    _identifyFuncs[typeName] = std::move(function);
}

void WdoCloudAuthRepository::registerCreateFunc(const std::string& typeName, WdoCloudAuthFactory::CreateFunc function) {
    std::unique_lock<std::shared_mutex> lock(_createLock);
    _factory->registerCreateFunc(typeName, std::move(function));
}

std::mutex& WdoCloudAuthRepository::getTypeLock(const std::string& providerType) {
    std::lock_guard<std::mutex> guard(cloudAuthProtectionInternalLock());
    auto& slot = _typeLocks[providerType];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

int32_t WdoCloudAuthRepository::getCacheCapacity() const {
    std::shared_lock<std::shared_mutex> lock(_cacheLock);
    return _cacheCapacity;
}

int32_t WdoCloudAuthRepository::getCacheSize() const {
    std::shared_lock<std::shared_mutex> lock(_cacheLock);
    std::lock_guard<std::mutex> guard(_cache->mutex());
    return _cache->size();
}

void WdoCloudAuthRepository::putCache(const std::string& key, std::shared_ptr<WdoAuthCredentialsProvider> provider) {
    std::unique_lock<std::shared_mutex> lock(_cacheLock);
    std::lock_guard<std::mutex> guard(_cache->mutex());
    _cache->internalPut(key, std::move(provider));
}

void WdoCloudAuthRepository::resetCacheCapacity(int32_t capacity) {
    std::unique_lock<std::shared_mutex> lock(_cacheLock);
    {
        std::lock_guard<std::mutex> guard(_cache->mutex());
        _cache->internalClear();
    }
    _cacheCapacity = capacity;
    _cache = std::make_shared<ProviderCache>(capacity);
}

std::shared_ptr<WdoAuthCredentialsProvider> WdoCloudAuthRepository::getCredentialProvider(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    ctx->clear();
    if (!options) {
        ctx->setError(WdoCode::InvalidParameter, "credential provider options is null");
        return nullptr;
    }
    std::string key;
    {
        std::shared_lock<std::shared_mutex> lock(_identifyLock);
        IdentifyFunc identify;
        {
            std::lock_guard<std::mutex> guard(_identifyMutex);
            auto it = _identifyFuncs.find(options->type());
            if (it == _identifyFuncs.end()) {
                return nullptr;
            }
            identify = it->second;
        }
        key = identify(ctx, options);
        if (!ctx->isOk()) {
            return nullptr;
        }
    }
    {
        std::shared_lock<std::shared_mutex> lock(_cacheLock);
        std::lock_guard<std::mutex> guard(_cache->mutex());
        std::shared_ptr<WdoAuthCredentialsProvider> cached;
        if (_cache->internalGet(key, cached)) {
            return cached;
        }
    }
    std::shared_ptr<WdoAuthCredentialsProvider> provider;
    {
        std::shared_lock<std::shared_mutex> createLock(_createLock);
        std::lock_guard<std::mutex> typeLock(getTypeLock(options->getProviderType()));
        provider = _factory->create(ctx, options);
    }
    if (!provider) {
        ctx->setError(WdoCode::InvalidArgument, "Credential provider is null");
        return nullptr;
    }
    if (!ctx->isOk()) {
        return provider;
    }
    std::unique_lock<std::shared_mutex> lock(_cacheLock);
    std::lock_guard<std::mutex> guard(_cache->mutex());
    std::shared_ptr<WdoAuthCredentialsProvider> cached;
    if (_cache->internalGet(key, cached)) {
        return cached;
    }
    _cache->internalPut(key, provider);
    return provider;
}
