#include "wirax-cloud/ccapi/object/WdcHeadObjectCall.h"

#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-store/core/WdoHeadObjectResult.h"

void WdcHeadObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        return;
    }
    WdcHeadObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setVersionId(options->versionId);
    inner.execute(prepared.ctx);
    takeResponse(prepared.ctx->isOk(), inner.getResponse());
}

fluxcoro::coro::Lazy<void> WdcHeadObjectCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, false);
    if (!prepared) {
        result.reset();
        co_return;
    }
    WdcHeadObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setVersionId(options->versionId);
    co_await inner.lazyExecute(prepared.ctx);
    takeResponse(prepared.ctx->isOk(), inner.getResponse());
}

void WdcHeadObjectCall::takeResponse(bool ok, const std::shared_ptr<WdcHeadObjectInnerResponse>& response) {
    if (!ok || !response) {
        result.reset();
        return;
    }
    auto head = std::make_shared<WdoHeadObjectResult>();
    head->restoreState = WdcStoreContext::getRestoreStatus(response->getRestoreState());
    head->objectKind = response->getObjectTypeCode();
    head->size = response->getSize();
    head->lastModified = response->getLastModifyTime();
    head->etag = response->getEtag();
    head->expires = response->getExpires();
    head->storageClass = response->getStorageClass();
    head->nextPosition = response->getNextPosition();
    head->checksumCrc32 = response->getChecksumCrc32();
    head->checksumCrc64 = response->getChecksumCrc64();
    head->checksumMd5 = response->getChecksumMd5();
    head->versionId = response->getVersionId();
    head->metaInfo = response->getMetaInfo();
    result = std::move(head);
}
