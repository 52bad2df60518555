#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/call/WdcListingMetrics.h"
#include "wirax-cloud/core/object/request/WdcKvyListObjectVersionsRequest.h"
#include "wirax-cloud/core/object/request/WdcS3ListObjectVersionsRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyListObjectVersionsResponse.h"
#include "wirax-cloud/core/object/response/WdcS3ListObjectVersionsResponse.h"

WdcListObjectVersionsInnerCall::WdcListObjectVersionsInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3ListObjectVersionsRequest>("LIST");
        response = std::make_shared<WdcS3ListObjectVersionsResponse>();
    } else {
        request = std::make_shared<WdcKvyListObjectVersionsRequest>("LIST");
        response = std::make_shared<WdcKvyListObjectVersionsResponse>();
    }
    request->setOperation(WDC_OP_LIST_OBJECT_VERSIONS);
    initRequestWithOptions(request);
}

WdcListObjectVersionsInnerCall::~WdcListObjectVersionsInnerCall() {
    response.reset();
    request.reset();
}

void WdcListObjectVersionsInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcListObjectVersionsInnerCall::setPrefix(StringPtr prefix) { request->setPrefix(std::move(prefix)); }
void WdcListObjectVersionsInnerCall::setDelimiter(StringPtr delimiter) { request->setDelimiter(std::move(delimiter)); }
void WdcListObjectVersionsInnerCall::setKeyMarker(StringPtr marker) { request->setKeyMarker(std::move(marker)); }
void WdcListObjectVersionsInnerCall::setVersionIdMarker(StringPtr marker) {
    request->setVersionIdMarker(std::move(marker));
}
void WdcListObjectVersionsInnerCall::setMaxKeys(int32_t maxKeys) { request->setMaxKeys(maxKeys); }
void WdcListObjectVersionsInnerCall::setEncodingType(StringPtr type) {
    if (type && !type->empty()) request->setEncodingType(std::move(type));
}

void WdcListObjectVersionsInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    const auto prefix = request->getPrefix();
    const auto delimiter = request->getDelimiter();
    const auto keyMarker = request->getKeyMarker();
    const auto versionIdMarker = request->getVersionIdMarker();
    const int32_t maxKeys = request->getMaxKeys();
    const auto arguments = [&] {
        return shown(bucket) + " prefix " + shown(prefix) + " delimiter " + shown(delimiter) + " keyMarker " +
               shown(keyMarker) + " versionIdMarker " + shown(versionIdMarker) + " maxListLen " +
               std::to_string(maxKeys);
    };
    auto client = acquireClient(ctx);
    if (!client) return;
    if (FLAGS_v > 2)
        LOG(INFO) << "ListObjectVersions from bucket " << shown(bucket) << " prefix " << shown(prefix) << " delimiter "
                  << shown(delimiter) << " list len " << maxKeys;
    CommonTimer timer;
    request->prepareRequest();
    request->setVersions();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    if (response->getStatus()->code == 0) response->parseXml(*response->getBody());
    auto& headers = response->getHeaders();
    auto id = headers.find("x-kvy-request-id");
    const std::string idPrefix = "[RequestId:" + (id != headers.end() ? shown(id->second) : kWcomNullText) + "] ";
    if (response->getStatus()->code != 0) {
        if (FLAGS_v > 1) {
            auto status = response->getStatus();
            LOG(INFO) << idPrefix << "Failed to listObjectVersions from bucket " << arguments()
                      << ", errorCode: " << status->code << ", errorMessage: " << shown(status->message);
        }
        return;
    }
    if (FLAGS_v > 2) {
        auto serverTime = headers.find("x-kvy-server-time");
        LOG(INFO) << idPrefix << "Successfully listObjectVersions from bucket " << arguments() << " resultSize "
                  << response->getObjectList()->size() << " dur " << timer.elapsed2() << " kvyServerElapsed "
                  << (serverTime != headers.end() ? shown(serverTime->second) : kWcomNullText);
    }
    WdcListingMetrics::record("listObjectsVersions", bucket, timer);
}
