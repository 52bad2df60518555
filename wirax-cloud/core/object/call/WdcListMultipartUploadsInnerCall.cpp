#include "wirax-cloud/core/object/call/WdcListMultipartUploadsInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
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
    const auto prefix = request->getPrefix();
    const auto bucket = request->getBucket();
    const Exchange exchange{
        .what = [&] { return "ListMultipartUploads with prefix " + shown(prefix) + " in bucket " + shown(bucket); },
        .start = [&] { return "ListMultipartUploads with prefix " + shown(prefix) + " from bucket " + shown(bucket); },
        .result = [&] { return " resultSize " + std::to_string(response->getUploadList()->size()); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    if (!response->parseXml(*response->getBody())) {
        logFailure(response, exchange);
        return;
    }
    logSuccess(response, exchange, timer);
}
