#include "wirax-cloud/ccapi/object/WdcRestoreObjectCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"

void WdcRestoreObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result = false;
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "RestoreObject")) {
        return;
    }
    WdcRestoreObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setDays(options->days);
    inner.setTier(options->tier);
    inner.execute(prepared.ctx);
    result = prepared.ctx->isOk();
}
