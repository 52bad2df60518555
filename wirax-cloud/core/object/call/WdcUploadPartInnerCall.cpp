/*
 * Uploads one part of a multipart upload as a PUT in the dialect picked at construction. The
 * setters fill the request, lazyExecute sends it and then applies the QoS step, parses the
 * headers, logs and records metrics, and execute blocks on that coroutine. A failed exchange skips
 * all of those later steps. The setters must be done before execution, and a body given as a view
 * must outlive it.
 */
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyUploadPartRequest.h"
#include "wirax-cloud/core/object/request/WdcS3UploadPartRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyUploadPartResponse.h"
#include "wirax-cloud/core/object/response/WdcS3UploadPartResponse.h"

WdcUploadPartInnerCall::WdcUploadPartInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3UploadPartRequest>("PUT");
        response = std::make_shared<WdcS3UploadPartResponse>();
    } else {
        request = std::make_shared<WdcKvyUploadPartRequest>("PUT");
        response = std::make_shared<WdcKvyUploadPartResponse>();
    }
    request->setOperation(WDC_OP_UPLOAD_PART);
    initRequestWithOptions(request);
}

WdcUploadPartInnerCall::~WdcUploadPartInnerCall() {
    response.reset();
    request.reset();
}

void WdcUploadPartInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcUploadPartInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcUploadPartInnerCall::setBody(StringPtr body) { request->setBody(std::move(body)); }
// Keeps only a view, so the caller's buffer must stay alive and unchanged until the coroutine has
// finished.
void WdcUploadPartInnerCall::setBody(const char* data, size_t length) {
    request->setBodyView(std::string_view(data, length));
}
void WdcUploadPartInnerCall::setBodyView(std::string_view view) { request->setBodyView(view); }
void WdcUploadPartInnerCall::setBodyWithLocalFile(StringPtr path, int64_t length, size_t offset) {
    request->setBodyWithLocalFile(std::move(path), length, offset);
}
void WdcUploadPartInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }
void WdcUploadPartInnerCall::setPartNum(int32_t partNum) { request->setPartNum(partNum); }
void WdcUploadPartInnerCall::setChunkedUpload(bool chunked) { request->setChunkedUpload(chunked); }
void WdcUploadPartInnerCall::setEncodingType(StringPtr encodingType) {
    // A null or empty value leaves the request as it was, so it cannot clear an encoding type set
    // earlier.
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}

void WdcUploadPartInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

fluxcoro::coro::Lazy<void> WdcUploadPartInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    // A file body counts with the length of its range and an in-memory body with its bytes, so a
    // 5-byte string gives 5. The figure is taken before the send and used for the metrics after
    // it.
    const int64_t size = request->isBodyWithLocalFile() ? request->getBodySizeWithLocalFile()
                                                        : static_cast<int64_t>(request->getBodyBytes().size());
    const auto what = "UploadPart object " + shown(request->getObject()) + " from bucket " + shown(bucket) +
                      " uploadId " + shown(request->getUploadId()) + " partNum " +
                      std::to_string(request->getPartNum());
    // The lambda refers to what in the coroutine's frame, which outlives the awaited exchange.
    // Neither a start text nor a failed step is given, so a store's 404 is not turned into 3001
    // here, as it is for a whole object.
    const Exchange exchange{
        .what = [&] { return what; },
        .prepare = preparing(request),
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to " + what);
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
    // Reached only after a successful exchange, so failed parts are not recorded here. The time is
    // read after the QoS step and the parsing and includes both.
    WdcInnerCallSteps::recordUploadMetrics(kUploadPartMetrics, bucket, size, timer.elapsedMilli());
}
