#include "wirax-cloud/core/object/call/WdcListPartsInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyListPartsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListPartsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyListPartsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3ListPartsResponse.h"

WdcListPartsInnerCall::WdcListPartsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListPartsRequest>("LIST_PARTS");
        response = std::make_shared<WdcS3ListPartsResponse>();
    } else {
        request = std::make_shared<WdcKvyListPartsRequest>("LIST_PARTS");
        response = std::make_shared<WdcKvyListPartsResponse>();
    }
    request->setOperation(WDC_OP_LIST_PARTS);
    initRequestWithOptions(request);
}

WdcListPartsInnerCall::~WdcListPartsInnerCall() {
    response.reset();
    request.reset();
}

void WdcListPartsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListPartsInnerCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcListPartsInnerCall::setUploadId(StringPtr uploadId) { request->setUploadId(std::move(uploadId)); }
void WdcListPartsInnerCall::setMaxParts(int32_t maxParts) { request->setMaxParts(maxParts); }
void WdcListPartsInnerCall::setPartNumMarker(int32_t marker) { request->setPartNumMarker(marker); }
void WdcListPartsInnerCall::setEncodingType(StringPtr encodingType) {
    if (encodingType && !encodingType->empty()) request->setEncodingType(std::move(encodingType));
}

void WdcListPartsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const auto uploadId = request->getUploadId();
    const int32_t partNumMarker = request->getPartNumMarker();
    const Exchange exchange{
        .what =
            [&] {
                return "ListParts with uploadId " + shown(uploadId) + " in bucket " + shown(bucket) + " for object " +
                       shown(object);
            },
        .start =
            [&] {
                return "ListParts object " + shown(object) + " from bucket " + shown(bucket) + " uploadId " +
                       shown(uploadId) + " partNumMarker " + std::to_string(partNumMarker);
            },
        .result =
            [&] {
                return " resultSize " + std::to_string(response->getPartList() ? response->getPartList()->size() : 0);
            },
        .prepare = preparing(request),
        .blankServerTime = true,
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    if (!response->parseXml(*response->getBody())) return;
    logSuccess(response, exchange, timer);
}
