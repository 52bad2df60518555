#pragma once

#include <memory>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHeadObjectCall.h"

class WdcHeadObjectInnerResponse;

// One HeadObject in either dialect: size, time, entity tag, storage class, restore state, checksums and file meta of an
// object. A failure clears the result.
class WdcHeadObjectCall : public WdoHeadObjectCall {
public:
    using WdoHeadObjectCall::WdoHeadObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    // The same HEAD awaited, for a caller on an event loop.
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

private:
    void takeResponse(bool ok, const std::shared_ptr<WdcHeadObjectInnerResponse>& response);
};
