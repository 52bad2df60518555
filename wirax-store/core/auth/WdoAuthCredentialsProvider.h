#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

// Per-request refresh options handed to a provider.
class WdoAuthCredentialsOptions {
public:
    virtual ~WdoAuthCredentialsOptions() = default;
    bool forceUpdate = false;
    int64_t intervalMillis = 60000;
};

// What a client hands to the credential side to get its provider.
class WdoAuthCredentialsProviderOptions {
public:
    virtual ~WdoAuthCredentialsProviderOptions() = default;
    virtual std::string type() = 0;
    virtual std::string getProviderType() = 0;
    virtual std::shared_ptr<std::string> getCacheKey() = 0;
};

// Keys given in the configuration.
class WdoAuthSimpleCredentialsProviderOptions : public WdoAuthCredentialsProviderOptions {
public:
    WdoAuthSimpleCredentialsProviderOptions(std::shared_ptr<std::string> id, std::shared_ptr<std::string> secret,
                                            std::shared_ptr<std::string> token = nullptr)
        : credentials(std::make_shared<WdoAuthCredentials>(std::move(id), std::move(secret), std::move(token))) {}
    std::string type() override { return "SIMPLE"; }
    std::string getProviderType() override { return "SIMPLE"; }
    // The id and a hash of secret and token: never the secret itself.
    std::shared_ptr<std::string> getCacheKey() override;

    std::shared_ptr<WdoAuthCredentials> credentials;
};

// The source of the keys a client signs with; consulted before every attempt.
class WdoAuthCredentialsProvider {
public:
    virtual ~WdoAuthCredentialsProvider() = default;
    // The current keys; a failure is left in ctx and no record comes back.
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> asyncGetCredentials(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) = 0;
    // True for short-lived (role or token) credentials, which a refresh may replace.
    virtual bool isSts() const = 0;

    // The provider that serves these options: the keys of simple options; 4120 in ctx for
    // options no provider here serves.
    static std::shared_ptr<WdoAuthCredentialsProvider> forOptions(
        const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoAuthCredentialsProviderOptions>& options);
};
