#include "wirax-cloud/ccapi/object/WdcPutObjectTaggingCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"

void WdcPutObjectTaggingCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result = false;
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "PutObjectTagging")) {
        return;
    }
    WdcKvyPutObjectTaggingCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setTagPair(options->tags);
    inner.execute(prepared.ctx);
    result = prepared.ctx->isOk();
}
