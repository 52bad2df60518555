#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProvider.h"

#include <cstdio>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

void WdoAuthSimpleCredentialsProvider::init(std::shared_ptr<WdoHandleCtx> ctx,
                                            std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    auto simpleOptions = std::dynamic_pointer_cast<WdoAuthSimpleCredentialsProviderOptions>(options);
    if (!simpleOptions) {
        char text[256];
        std::snprintf(text, sizeof(text), "%s:%s(%d) - %s null", "WdoAuthSimpleCredentialsProvider.cpp", "init",
                      __LINE__, "simpleOptions");
        ctx->setError(WdoCode::CredentialOptionsInvalid, text);
        return;
    }
    _credentials = simpleOptions->credentials;
}

std::shared_ptr<WdoAuthCredentials> WdoAuthSimpleCredentialsProvider::getCredentials(
    std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthCredentialsOptions>) {
    if (!_credentials) {
        LOG(WARNING) << "shouldn't be here, credentials is null";
    }
    return _credentials;
}

fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> WdoAuthSimpleCredentialsProvider::asyncGetCredentials(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) {
    co_return getCredentials(std::move(ctx), std::move(options));
}

std::shared_ptr<WdoAuthCredentialsProvider> WdoAuthSimpleCredentialsProvider::create(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    auto provider = std::make_shared<WdoAuthSimpleCredentialsProvider>();
    provider->init(std::move(ctx), std::move(options));
    return provider;
}

std::string WdoAuthSimpleCredentialsProvider::identify(std::shared_ptr<WdoHandleCtx>,
                                                       std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    std::string key = "TYPE:SIMPLE";
    if (options) {
        auto cacheKey = options->getCacheKey();
        if (cacheKey && !cacheKey->empty()) {
            key += ";" + *cacheKey;
        }
    }
    return key;
}
