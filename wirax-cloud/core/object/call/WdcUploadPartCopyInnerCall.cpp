/*
 * Copies a byte range of a source object into one part of a multipart upload, on the calling
 * thread and without a coroutine. The setters fill a request of the dialect picked at
 * construction; execute prepares it, runs the exchange, parses the XML body of the answer and then
 * closes the exchange. Everything has to be set before execute, because the request is prepared
 * there at once.
 */
#include "wirax-cloud/core/object/call/WdcUploadPartCopyInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyUploadPartCopyRequest.h"
#include "wirax-cloud/core/object/request/WdcS3UploadPartCopyRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyUploadPartCopyResponse.h"
#include "wirax-cloud/core/object/response/WdcS3UploadPartCopyResponse.h"

WdcUploadPartCopyInnerCall::WdcUploadPartCopyInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3UploadPartCopyRequest>("PUT");
        response = std::make_shared<WdcS3UploadPartCopyResponse>();
    } else {
        request = std::make_shared<WdcKvyUploadPartCopyRequest>("PUT");
        response = std::make_shared<WdcKvyUploadPartCopyResponse>();
    }
    request->setOperation(WDC_OP_UPLOAD_PART_COPY);
    initRequestWithOptions(request);
}

WdcUploadPartCopyInnerCall::~WdcUploadPartCopyInnerCall() {
    response.reset();
    request.reset();
}

// The setters check nothing: null, empty or reversed values reach the request as given.
void WdcUploadPartCopyInnerCall::setSrcBucket(StringPtr v) { request->setSrcBucket(std::move(v)); }
void WdcUploadPartCopyInnerCall::setSrcObject(StringPtr v) { request->setSrcObject(std::move(v)); }
// The destination goes into the request's ordinary bucket and object, since the PUT is addressed
// to the object being assembled; the source has fields of its own.
void WdcUploadPartCopyInnerCall::setDstBucket(StringPtr v) { request->setBucket(std::move(v)); }
void WdcUploadPartCopyInnerCall::setDstObject(StringPtr v) { request->setObject(std::move(v)); }
void WdcUploadPartCopyInnerCall::setUploadId(StringPtr v) { request->setUploadId(std::move(v)); }
void WdcUploadPartCopyInnerCall::setPartNum(int v) { request->setPartNumber(v); }
void WdcUploadPartCopyInnerCall::setVersionId(StringPtr v) { request->setVersionId(std::move(v)); }
void WdcUploadPartCopyInnerCall::setRange(int64_t start, int64_t end) { request->setRange(start, end); }
void WdcUploadPartCopyInnerCall::setMatch(StringPtr v) { request->setMatch(std::move(v)); }
void WdcUploadPartCopyInnerCall::setNoneMatch(StringPtr v) { request->setNoneMatch(std::move(v)); }
void WdcUploadPartCopyInnerCall::setUnmodifiedSince(StringPtr v) { request->setUnmodifiedSince(std::move(v)); }
void WdcUploadPartCopyInnerCall::setModifiedSince(StringPtr v) { request->setModifiedSince(std::move(v)); }

void WdcUploadPartCopyInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto srcBucket = request->getSrcBucket();
    const auto dstBucket = request->getBucket();
    const auto srcObject = request->getSrcObject();
    const auto dstObject = request->getDstObject();
    const auto uploadId = request->getUploadId();
    const int partNumber = request->getPartNumber();
    const auto [start, end] = request->getRange();
    // start and end are structured bindings, which C++17 does not let a lambda capture directly,
    // so they are copied under the same names. The rest is held by reference, which is enough
    // because describe is used only inside this method. A range of 0 and 99 reads "range 0~99".
    const Describe describe = [&, start = start, end = end] {
        return "UploadPartCopy object " + shown(srcBucket) + "#" + shown(srcObject) + " to " + shown(dstBucket) + "#" +
               shown(dstObject) + " uploadId " + shown(uploadId) + " partNum " + std::to_string(partNumber) +
               " range " + std::to_string(start) + "~" + std::to_string(end);
    };
    CommonTimer timer;
    // Must follow the setters and precede the exchange, which sends what is prepared here.
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    // Unlike a plain part upload, whose result is in the headers, a part copy returns its result
    // in the body, as a CopyPartResult.
    response->parseXml(*response->getBody());
    // Comes after the parsing, so the response already reflects whether the result could be read.
    finishExchange(response, describe, 1, timer);
}
