/*
 * Opens a multipart upload and reads the upload id out of the store's answer. The constructor
 * chooses the S3 or Kvy pair, the setters fill the request, and execute sends it synchronously,
 * parses the body and logs success. A failed exchange or parse returns early, so the success line
 * stands for an upload whose answer could be read. The setters must run before execute.
 */
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyInitiateMultipartUploadRequest.h"
#include "wirax-cloud/core/object/request/WdcS3CreateMultipartUploadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyInitiateMultipartUploadResponse.h"
#include "wirax-cloud/core/object/response/WdcS3CreateMultipartUploadResponse.h"

namespace {
// Treats a null pointer and an empty string alike as "not given".
bool initiateHas(const WdcObjectHttpBaseCall::StringPtr& text) { return text && !text->empty(); }
}  // namespace

WdcInitiateMultipartUploadInnerCall::WdcInitiateMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    // The base owns the options after the move, so the member is read here instead of opts.
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3CreateMultipartUploadRequest>("POST");
        response = std::make_shared<WdcS3CreateMultipartUploadResponse>();
    } else {
        request = std::make_shared<WdcKvyInitiateMultipartUploadRequest>("POST");
        response = std::make_shared<WdcKvyInitiateMultipartUploadResponse>();
    }
    request->setOperation(WDC_OP_INITIATE_MULTIPART_UPLOAD);
    initRequestWithOptions(request);
}

WdcInitiateMultipartUploadInnerCall::~WdcInitiateMultipartUploadInnerCall() {
    response.reset();
    request.reset();
}

void WdcInitiateMultipartUploadInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcInitiateMultipartUploadInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcInitiateMultipartUploadInnerCall::setChecksum(StringPtr checksum) {
    // An empty value is ignored, not used to clear: after "a" has been set, a call with "" leaves
    // "a" in the request. The storage class, encoding type and meta info setters keep to the same
    // rule.
    if (initiateHas(checksum)) request->setChecksum(std::move(checksum));
}
void WdcInitiateMultipartUploadInnerCall::setStorageClass(StringPtr storageClass) {
    if (initiateHas(storageClass)) request->setStorageClass(std::move(storageClass));
}
void WdcInitiateMultipartUploadInnerCall::setEncodingType(StringPtr encodingType) {
    if (initiateHas(encodingType)) request->setEncodingType(std::move(encodingType));
}
void WdcInitiateMultipartUploadInnerCall::setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo) {
    if (metaInfo) request->setMetaInfo(std::move(metaInfo));
}
void WdcInitiateMultipartUploadInnerCall::setForbidOverwrite(bool forbidOverwrite) {
    // Passed on for false too, so a later call can take back an earlier true.
    request->setForbidOverwrite(forbidOverwrite);
}

void WdcInitiateMultipartUploadInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    // Designated initializers must follow the order in which Exchange declares its members, so a
    // further hook has to go in at its declared place. The lambdas capture by reference and are
    // valid just while this method runs.
    const Exchange exchange{
        .what = [&] { return "InitiateMultipartUpload object " + shown(object) + " from bucket " + shown(bucket); },
        .result = [&] { return " uploadId " + shown(response->getUploadId()); },
        .prepare = preparing(request),
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    // The upload id comes from the body, so this parse has to precede the success line that prints
    // it.
    if (!response->parseXml(*response->getBody())) return;
    logSuccess(response, exchange, timer);
}
