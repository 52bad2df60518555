#include "wirax-cloud/ccapi/object/WdcInitiateMultipartUploadCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-store/core/WdoInitiateMultipartUploadResult.h"

void WdcInitiateMultipartUploadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // A map key "WDO_INIT_MPU_OPTS_FORBID_OVERWRITE" has replaced the field by then.
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    // An S3 initiate has no way to carry the protection, and the later complete cannot know
    // it was asked for: refuse rather than let the upload overwrite silently.
    if (options->forbidOverwrite &&
        WdcObjectCallFrame::refuseUnlessKvy(prepared, "InitiateMultipartUpload with forbidOverwrite")) {
        result.reset();
        return;
    }
    WdcInitiateMultipartUploadInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setChecksum(options->checksum);
    inner.setStorageClass(options->storageClass);
    inner.setMetaInfo(options->metaInfo);
    inner.setEncodingType(options->encodingType);
    inner.setForbidOverwrite(options->forbidOverwrite);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto opened = std::make_shared<WdoInitiateMultipartUploadResult>();
    opened->bucket = options->bucket;
    opened->key = options->key;
    opened->uploadId = response->getUploadId();
    result = std::move(opened);
}
