#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyPutObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3PutObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyPutObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3PutObjectResponse.h"

WdcPutObjectInnerCall::WdcPutObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3PutObjectRequest>("PUT");
        response = std::make_shared<WdcS3PutObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyPutObjectRequest>("PUT");
        response = std::make_shared<WdcKvyPutObjectResponse>();
    }
    request->setOperation(WDC_OP_PUT_OBJECT);
    initRequestWithOptions(request);
}

WdcPutObjectInnerCall::~WdcPutObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcPutObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcPutObjectInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcPutObjectInnerCall::setBody(StringPtr body) { request->setBody(std::move(body)); }
void WdcPutObjectInnerCall::setBody(const char* data, size_t length) {
    request->setBodyView(std::string_view(data, length));
}
void WdcPutObjectInnerCall::setBodyView(std::string_view view) { request->setBodyView(view); }
void WdcPutObjectInnerCall::setBodyWithLocalFile(StringPtr path, int64_t length, size_t offset) {
    request->setBodyWithLocalFile(std::move(path), length, offset);
}
void WdcPutObjectInnerCall::setChecksum(StringPtr checksum) { request->setChecksum(std::move(checksum)); }
void WdcPutObjectInnerCall::setStorageClass(StringPtr storageClass) {
    request->setStorageClass(std::move(storageClass));
}
void WdcPutObjectInnerCall::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo) {
    if (metaInfo) request->setMetaInfo(std::move(metaInfo));
}
void WdcPutObjectInnerCall::setForbidOverwrite(bool forbidOverwrite) { request->setForbidOverwrite(forbidOverwrite); }

void WdcPutObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

fluxcoro::coro::Lazy<void> WdcPutObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const int64_t size = request->isBodyWithLocalFile() ? request->getBodySizeWithLocalFile()
                                                        : static_cast<int64_t>(request->getBodyBytes().size());
    const auto what =
        "PutObject " + shown(request->getObject()) + " to bucket " + shown(bucket) + " with " + std::to_string(size);
    const Exchange exchange{
        .what = [&] { return what; },
        .start =
            [&] {
                return what + "(storageClass " + shown(request->getStorageClass()) + " checksum " +
                       shown(request->getChecksum()) + ") isSLD" + (options->isSecondLevelDomain() ? "1" : "0");
            },
        .prepare = preparing(request),
        // A 404 answer ends as a missing file.
        .failed =
            [&] {
                if (ctx->getStatus()->code == 6404) ctx->getStatus()->code = 3001;
            },
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to " + what);
    if (!response->checkBody()) {
        logFailure(response, exchange);
        co_return;
    }
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
    WdcInnerCallSteps::recordUploadMetrics(kPutObjectMetrics, bucket, size, timer.elapsedMilli());
}
