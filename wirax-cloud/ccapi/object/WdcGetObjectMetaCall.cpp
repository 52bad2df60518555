#include "wirax-cloud/ccapi/object/WdcGetObjectMetaCall.h"

#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectMetaCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectMetaResponse.h"
#include "wirax-store/core/WdoGetObjectMetaResult.h"

void WdcGetObjectMetaCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    if (WdcObjectCallFrame::refuseUnlessKvy(prepared, "GetObjectMeta")) {
        return;
    }
    WdcKvyGetObjectMetaCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setVersionId(options->versionId);
    inner.execute(prepared.ctx);
    auto response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        return;
    }
    auto meta = std::make_shared<WdoGetObjectMetaResult>();
    meta->size = response->getSize();
    meta->lastModified = response->getModifyTime();
    meta->etag = response->getEtag();
    meta->versionId = response->getVersionId();
    meta->storageClass = response->getStorageClass();
    meta->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(meta);
}
