#include "wirax-cloud/ccapi/object/WdcRestoreObjectCall.h"

#include <utility>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"

void WdcRestoreObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    coro_io::sync_call(lazyExecute(std::move(ctx)));
}

fluxcoro::coro::Lazy<void> WdcRestoreObjectCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result = false;
        co_return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "RestoreObject")) {
        co_return;
    }
    WdcRestoreObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setDays(options->days);
    inner.setTier(options->tier);
    co_await inner.lazyExecute(prepared.ctx);
    result = prepared.ctx->isOk();
}
