#include "wirax-cloud/ccapi/object/WdcPutArchiveDirectReadCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyPutArchiveDirectReadCall.h"

void WdcPutArchiveDirectReadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared || WdcObjectCallFrame::refuseUnlessKvy(prepared, "PutArchiveDirectRead")) {
        return;
    }
    WdcKvyPutArchiveDirectReadCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setArchiveDirectRead(options->archiveDirectRead);
    inner.execute(prepared.ctx);
    result = prepared.ctx->isOk();
}
