#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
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

void WdcPutObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    fluxcoro::coro::syncAwait(lazyExecute(ctx));
}

fluxcoro::coro::Lazy<void> WdcPutObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto client = acquireClient(ctx);
    if (!client) co_return;
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const int64_t size = request->isBodyWithLocalFile() ? request->getBodySizeWithLocalFile()
                                                        : static_cast<int64_t>(request->getBodyBytes().size());
    const auto what = shown(object) + " to bucket " + shown(bucket) + " with " + std::to_string(size);
    if (FLAGS_v > 2) {
        LOG(INFO) << "PutObject " << what << "(storageClass " << shown(request->getStorageClass()) << " checksum "
                  << shown(request->getChecksum()) << ") isSLD" << (options->isSecondLevelDomain() ? 1 : 0);
    }
    CommonTimer timer;
    request->prepareRequest();
    co_await WdcInnerCallSteps::asyncSendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v > 1) {
            LOG(INFO) << requestIdPrefix(response) << "Failed to PutObject " << what << ", errorCode: " << status->code
                      << ", errorMessage: " << shown(status->message);
        }
        if (status->code == 6404) status->code = 3001;
        co_return;
    }
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to PutObject " + what);
    response->parseXml(response->getHeaders());
    if (FLAGS_v > 2) {
        LOG(INFO) << requestIdPrefix(response) << "Successfully PutObject " << what << " dur " << timer.elapsed2()
                  << " kvyServerElapsed " << shown(response->getServerTime());
    }
    WdcInnerCallSteps::recordUploadMetrics("putObject", bucket, size, timer.elapsedMilli());
}
