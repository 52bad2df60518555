/*
 * Sends one DELETE that aborts a multipart upload, in the S3 or the Kvy dialect. The constructor
 * picks the request and response for the dialect, the setters fill in the request, and execute
 * hands both to the shared exchange of the base class. Bucket, key and upload id therefore have to
 * be set before execute.
 */
#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyAbortMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3AbortMultipartUploadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyAbortMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3AbortMultipartUploadResponse.h"

WdcAbortMultipartUploadInnerCall::WdcAbortMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    // Read from the base's options member, because opts has been moved from by now. Request and
    // response are chosen together so that both speak the same dialect.
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3AbortMultipartUploadRequest>("DELETE");
        response = std::make_shared<WdcS3AbortMultipartUploadResponse>();
    } else {
        request = std::make_shared<WdcKvyAbortMultipartUploadRequest>("DELETE");
        response = std::make_shared<WdcKvyAbortMultipartUploadResponse>();
    }
    request->setOperation(WDC_OP_ABORT_MULTIPART_UPLOAD);
    initRequestWithOptions(request);
}

WdcAbortMultipartUploadInnerCall::~WdcAbortMultipartUploadInnerCall() {
    response.reset();
    request.reset();
}

void WdcAbortMultipartUploadInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcAbortMultipartUploadInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcAbortMultipartUploadInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }

void WdcAbortMultipartUploadInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    // These locals are captured by reference in the lambdas below, so they must outlive both
    // runExchange and logSuccess.
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const auto uploadId = request->getUploadId();
    const auto where = [&] { return "object " + shown(object) + " from bucket " + shown(bucket); };
    const Exchange exchange{
        .what = [&] { return "AbortMultipartUpload " + where() + " uploadId " + shown(uploadId); },
        .start = [&] { return "AbortMultipartUpload " + where(); },
        .prepare = preparing(request),
        .blankServerTime = true,
    };
    CommonTimer timer;
    // A false result ends the call without the success line. After a true one no body is parsed.
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    logSuccess(response, exchange, timer);
}
