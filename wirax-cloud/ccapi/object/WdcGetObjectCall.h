#pragma once

#include <memory>

#include "wirax-store/core/WdoGetObjectCall.h"

// One GetObject in either dialect: the whole object or a byte range, received straight into
// the caller's buffer when one is given (never copied then) or into a string the result
// keeps. The run is a coroutine; execute waits for it on the calling thread. A failure
// clears the result.
class WdcGetObjectCall : public WdoGetObjectCall {
public:
    using WdoGetObjectCall::WdoGetObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
