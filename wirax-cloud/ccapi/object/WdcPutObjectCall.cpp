#include "wirax-cloud/ccapi/object/WdcPutObjectCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"
#include "wirax-store/core/WdoPutObjectResult.h"

void WdcPutObjectCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    coro_io::sync_call(lazyExecute(std::move(ctx)));
}

fluxcoro::coro::Lazy<void> WdcPutObjectCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // A map key "WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE" has replaced the field by then.
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, true);
    if (!prepared) {
        result.reset();
        co_return;
    }
    WdcPutObjectInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    if (!WdcObjectCallFrame::setBody(prepared, inner, *options)) {
        result.reset();
        co_return;
    }
    inner.setChecksum(options->checksum);
    inner.setStorageClass(options->storageClass);
    inner.setMetaInfo(options->metaInfo);
    inner.setForbidOverwrite(options->forbidOverwrite);
    co_await inner.lazyExecute(prepared.ctx);
    const auto& response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        co_return;
    }
    auto written = std::make_shared<WdoPutObjectResult>();
    written->etag = response->getEtag();
    written->versionId = response->getVersionId();
    written->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(written);
}
