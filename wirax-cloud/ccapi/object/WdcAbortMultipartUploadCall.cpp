#include "wirax-cloud/ccapi/object/WdcAbortMultipartUploadCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"

void WdcAbortMultipartUploadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result = false;
        return;
    }
    WdcAbortMultipartUploadInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setUploadId(options->uploadId);
    inner.execute(prepared.ctx);
    result = prepared.ctx->isOk();
}
