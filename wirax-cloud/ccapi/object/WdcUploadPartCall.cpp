#include "wirax-cloud/ccapi/object/WdcUploadPartCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-cloud/ccapi/object/WdcObjectCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"
#include "wirax-store/core/WdoUploadPartResult.h"

void WdcUploadPartCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    coro_io::sync_call(lazyExecute(std::move(ctx)));
}

fluxcoro::coro::Lazy<void> WdcUploadPartCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto prepared = WdcObjectCallFrame::prepare(ctx, options, true);
    if (!prepared) {
        result.reset();
        co_return;
    }
    WdcUploadPartInnerCall inner(prepared.options);
    inner.setBucket(options->bucket);
    inner.setObject(options->key);
    inner.setUploadId(options->uploadId);
    inner.setPartNum(options->partNumber);
    if (!WdcObjectCallFrame::setBody(prepared, inner, *options)) {
        result.reset();
        co_return;
    }
    if (options->encodingType && !options->encodingType->empty()) {
        inner.setEncodingType(options->encodingType);
    }
    co_await inner.lazyExecute(prepared.ctx);
    const auto& response = inner.getResponse();
    if (!prepared.ctx->isOk() || !response) {
        result.reset();
        co_return;
    }
    auto part = std::make_shared<WdoUploadPartResult>();
    part->etag = response->getEtag();
    part->checksumCrc64 = response->getChecksumCrc64();
    result = std::move(part);
}
