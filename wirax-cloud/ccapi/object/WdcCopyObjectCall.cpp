#include "wirax-cloud/ccapi/object/WdcCopyObjectCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"
#include "wirax-store/core/WdoCopyObjectResult.h"

void WdcCopyObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcCopyObjectInnerCall inner(prepared.options);
    inner.setSrcBucket(options->srcBucket);
    inner.setDstBucket(options->bucket);
    inner.setSrcObject(options->srcKey);
    inner.setDstObject(options->key);
    inner.setForbidOverwrite(options->forbidOverwrite);
    inner.setTaggingDirective(options->taggingDirective);
    inner.setChecksum(options->checksum);
    inner.setStorageClass(options->storageClass);
    inner.setMetaInfo(options->metaInfo);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto copied = std::make_shared<WdoCopyObjectResult>();
    copied->size = response->getSize();
    copied->lastModified = response->getLastModified();
    copied->etag = response->getEtag();
    copied->versionId = response->getVersionId();
    copied->checksumCrc32 = response->getChecksumCrc32();
    copied->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(copied);
}
