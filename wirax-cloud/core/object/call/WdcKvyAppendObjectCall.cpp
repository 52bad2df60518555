#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyAppendObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"

WdcKvyAppendObjectCall::WdcKvyAppendObjectCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyAppendObjectRequest>("POST")),
      response(std::make_shared<WdcKvyAppendObjectResponse>()) {
    request->setOperation(WDC_OP_APPEND_OBJECT);
    initRequestWithOptions(request);
}

WdcKvyAppendObjectCall::~WdcKvyAppendObjectCall() {
    response.reset();
    request.reset();
}

void WdcKvyAppendObjectCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyAppendObjectCall::setObject(StringPtr key) { request->setObject(std::move(key)); }
void WdcKvyAppendObjectCall::setBody(StringPtr body) { request->setBody(std::move(body)); }
void WdcKvyAppendObjectCall::setBody(const char* data, size_t length) {
    request->setBodyView(std::string_view(data, length));
}
void WdcKvyAppendObjectCall::setBodyView(std::string_view view) { request->setBodyView(view); }
void WdcKvyAppendObjectCall::setChecksum(StringPtr checksum) { request->setChecksum(std::move(checksum)); }
void WdcKvyAppendObjectCall::setStorageClass(StringPtr storageClass) {
    request->setStorageClass(std::move(storageClass));
}
void WdcKvyAppendObjectCall::setPosition(StringPtr position) { request->setPosition(std::move(position)); }

void WdcKvyAppendObjectCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    auto client = acquireClient(ctx);
    if (!client) return;
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const auto what =
        shown(object) + " to bucket " + shown(bucket) + " with " + std::to_string(request->getBodyBytes().size());
    if (FLAGS_v > 2) LOG(INFO) << "AppendObject " << what;
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    const auto status = response->getStatus();
    if (status->code != 0) {
        if (FLAGS_v > 1) {
            LOG(INFO) << requestIdPrefix(response) << "Failed to AppendObject " << what
                      << ", errorCode: " << status->code << ", errorMessage: " << shown(status->message);
        }
        return;
    }
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to AppendObject " + what);
    response->parseXml(response->getHeaders());
    if (FLAGS_v > 2) {
        LOG(INFO) << requestIdPrefix(response) << "Successfully AppendObject " << what << " dur " << timer.elapsed2()
                  << " kvyServerElapsed " << shown(response->getServerTime());
    }
}
