#pragma once

#include <memory>

#include "wirax-store/core/WdoRestoreObjectCall.h"

// A restore of an archived object for a number of days and a tier; Kvy dialect only (4001 otherwise, nothing sent). The
// result says whether the request succeeded.
class WdcRestoreObjectCall : public WdoRestoreObjectCall {
public:
    using WdoRestoreObjectCall::WdoRestoreObjectCall;
    // The exchange is awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
