#pragma once

#include <memory>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthCredentialsOptions.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProviderOptions.h"

// Hands out the credentials a client signs its requests with. Shared by every client
// that presents equal provider options; callable from any thread and coroutine.
class WdoAuthCredentialsProvider {
public:
    virtual ~WdoAuthCredentialsProvider() = default;
    // Binds the provider to its options and obtains the first credentials; errors go to ctx.
    virtual void init(std::shared_ptr<WdoHandleCtx> ctx,
                      std::shared_ptr<WdoAuthCredentialsProviderOptions> options) = 0;
    virtual std::shared_ptr<WdoAuthCredentials> getCredentials(std::shared_ptr<WdoHandleCtx> ctx,
                                                               std::shared_ptr<WdoAuthCredentialsOptions> options) = 0;
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> asyncGetCredentials(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) = 0;
    // Whether the credentials are short-lived.
    virtual bool isSts() = 0;
    virtual bool isTimeToRefresh(long) { return true; }
    virtual void reloadCredentials() {}
};
