#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"

// Serves the keys given in the configuration, unchanged for the life of the process.
class WdoAuthSimpleCredentialsProvider : public WdoAuthCredentialsProvider {
public:
    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) override;
    // The configured record itself; null (with a warning) before a successful init.
    std::shared_ptr<WdoAuthCredentials> getCredentials(std::shared_ptr<WdoHandleCtx> ctx,
                                                       std::shared_ptr<WdoAuthCredentialsOptions> options) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> asyncGetCredentials(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) override;
    bool isSts() override { return false; }

    static std::shared_ptr<WdoAuthCredentialsProvider> create(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options);
    // "TYPE:SIMPLE", then ";" and the options' cache key when there is one.
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx,
                                std::shared_ptr<WdoAuthCredentialsProviderOptions> options);

private:
    std::shared_ptr<WdoAuthCredentials> _credentials;
};
