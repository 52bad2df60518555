#include "wirax-cloud/ccapi/object/WdcCompleteMultipartUploadCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"
#include "wirax-store/core/WdoCompleteMultipartUploadResult.h"

void WdcCompleteMultipartUploadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // A map key "WDO_COMPLETE_MPU_OPTS_FORBID_OVERWRITE" has replaced the field by then.
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcCompleteMultipartUploadInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setUploadId(options->uploadId);
    inner.setParts(options->parts);
    inner.setEncodingType(options->encodingType);
    inner.setForbidOverwrite(options->forbidOverwrite);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto joined = std::make_shared<WdoCompleteMultipartUploadResult>();
    joined->bucket = response->getBucket();
    joined->key = response->getObject();
    joined->location = response->getLocation();
    joined->etag = response->getEtag();
    joined->checksumCrc64 = response->getChecksumCrc64();
    joined->versionId = response->getVersionId();
    result = std::move(joined);
}
