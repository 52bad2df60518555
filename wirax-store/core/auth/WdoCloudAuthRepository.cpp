#include "wirax-store/core/auth/WdoCloudAuthRepository.h"

#include "wirax-store/core/WdoStatus.h"

namespace {
std::mutex& cloudAuthProtectionInternalLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

std::mutex& WdoCloudAuthRepository::getTypeLock(const std::string& providerType) {
    std::lock_guard<std::mutex> guard(cloudAuthProtectionInternalLock());
    auto& slot = _typeLocks[providerType];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

std::shared_ptr<WdoAuthCredentialsProvider> WdoCloudAuthRepository::getCredentialProvider(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    ctx->clear();
    if (!options) {
        ctx->setError(WdoCode::InvalidParameter, "credential provider options is null");
        return nullptr;
    }
    // Providers of one type are made one after another; of two callers that miss one key
    // together, the second makes its own and then hands out the one the first cached.
    Creation creation;
    creation.nullText = "Credential provider is null";
    creation.handOutFailed = true;
    creation.lockCreation = [this](WdoAuthCredentialsProviderOptions& o) {
        return std::unique_lock<std::mutex>(getTypeLock(o.getProviderType()));
    };
    return getOrCreate(ctx, options, creation);
}
