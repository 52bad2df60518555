#include "wirax-cloud/core/object/call/WdcListMultipartUploadsInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyListMultipartUploadsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListMultipartUploadsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyListMultipartUploadsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3ListMultipartUploadsResponse.h"

WdcListMultipartUploadsInnerCall::WdcListMultipartUploadsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListMultipartUploadsRequest>("LIST");
        response = std::make_shared<WdcS3ListMultipartUploadsResponse>();
    } else {
        request = std::make_shared<WdcKvyListMultipartUploadsRequest>("LIST");
        response = std::make_shared<WdcKvyListMultipartUploadsResponse>();
    }
    request->setOperation(WDC_OP_LIST_MULTIPART_UPLOADS);
    initRequestWithOptions(request);
}

WdcListMultipartUploadsInnerCall::~WdcListMultipartUploadsInnerCall() {
    response.reset();
    request.reset();
}

void WdcListMultipartUploadsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListMultipartUploadsInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcListMultipartUploadsInnerCall::setPrefix(StringPtr prefix) { request->setPrefix(std::move(prefix)); }
void WdcListMultipartUploadsInnerCall::setKeyMarker(StringPtr marker) { request->setKeyMarker(std::move(marker)); }
void WdcListMultipartUploadsInnerCall::setUploadIdMarker(StringPtr marker) {
    request->setUploadIdMarker(std::move(marker));
}
void WdcListMultipartUploadsInnerCall::setDelimiter(StringPtr delimiter) {
    request->setDelimiter(std::move(delimiter));
}
void WdcListMultipartUploadsInnerCall::setMaxUploads(int32_t maxUploads) { request->setMaxUploads(maxUploads); }
void WdcListMultipartUploadsInnerCall::setEncodingType(StringPtr encodingType) {
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}

void WdcListMultipartUploadsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto client = acquireClient(ctx);
    if (!client) return;
    const auto prefix = shown(request->getPrefix());
    const auto bucket = shown(request->getBucket());
    if (FLAGS_v > 2) LOG(INFO) << "ListMultipartUploads with prefix " << prefix << " from bucket " << bucket;
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const Describe failed = [&] { return "ListMultipartUploads with prefix " + prefix + " in bucket " + bucket; };
    if (response->getStatus()->code != 0) {
        logFailure(response, failed, 1);
        return;
    }
    if (!response->parseXml(*response->getBody())) {
        logFailure(response, failed, 1);
        return;
    }
    logSuccess(
        response, [&] { return failed() + " resultSize " + std::to_string(response->getUploadList()->size()); }, timer);
}
