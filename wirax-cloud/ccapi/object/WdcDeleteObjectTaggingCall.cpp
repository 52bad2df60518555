#include "wirax-cloud/ccapi/object/WdcDeleteObjectTaggingCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyDeleteObjectTaggingCall.h"

void WdcDeleteObjectTaggingCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result = false;
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "DeleteObjectTagging")) {
        return;
    }
    WdcKvyDeleteObjectTaggingCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.execute(prepared.ctx);
    result = prepared.ctx->isOk();
}
