#include "wirax-cloud/ccapi/object/WdcGetArchiveDirectReadCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"

void WdcGetArchiveDirectReadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared || WdcObjectCallFrame::refuseUnlessKvy(prepared, "GetArchiveDirectRead")) {
        return;
    }
    WdcKvyGetArchiveDirectReadCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    result = prepared.ctx->isOk() && response && response->getArchiveDirectRead();
}
