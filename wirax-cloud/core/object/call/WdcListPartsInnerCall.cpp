#include "wirax-cloud/core/object/call/WdcListPartsInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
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
    auto client = acquireClient(ctx);
    if (!client) return;
    const auto object = shown(request->getObject());
    const auto bucket = shown(request->getBucket());
    const auto uploadId = shown(request->getUploadId());
    if (FLAGS_v >= 3) {
        LOG(INFO) << "ListParts object " << object << " from bucket " << bucket << " uploadId " << uploadId
                  << " partNumMarker " << request->getPartNumMarker();
    }
    const auto where = "with uploadId " + uploadId + " in bucket " + bucket + " for object " + object;
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v >= 2) {
            LOG(INFO) << requestIdPrefix(response) << "Failed to ListParts " << where << ", errorCode: " << status->code
                      << ", errorMessage: " << shown(status->message);
        }
        return;
    }
    if (!response->parseXml(*response->getBody())) return;
    if (FLAGS_v >= 3) {
        const size_t size = response->getPartList() ? response->getPartList()->size() : 0;
        LOG(INFO) << requestIdPrefix(response) << "Successfully ListParts " << where << " resultSize " << size
                  << " dur " << timer.elapsed2() << " kvyServerElapsed " << shown(response->getServerTime());
    }
}
