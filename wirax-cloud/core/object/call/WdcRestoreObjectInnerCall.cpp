#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyRestoreObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3RestoreObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyRestoreObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3RestoreObjectResponse.h"

WdcRestoreObjectInnerCall::WdcRestoreObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3RestoreObjectRequest>("POST");
        response = std::make_shared<WdcS3RestoreObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyRestoreObjectRequest>("POST");
        response = std::make_shared<WdcKvyRestoreObjectResponse>();
    }
    request->setOperation(WDC_OP_RESTORE_OBJECT);
    initRequestWithOptions(request);
}

WdcRestoreObjectInnerCall::~WdcRestoreObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcRestoreObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcRestoreObjectInnerCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
void WdcRestoreObjectInnerCall::setDays(int days) { request->setDays(days); }
void WdcRestoreObjectInnerCall::setTier(StringPtr tier) { request->setTier(std::move(tier)); }

void WdcRestoreObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const int days = request->getDays();
    const auto tier = request->getTier();
    const Describe describe = [&] { return "RestoreObject " + shown(bucket) + "#" + shown(object); };
    auto client = acquireClient(ctx);
    if (!client) return;
    if (FLAGS_v > 2)
        LOG(INFO) << "RestoreObject " << shown(bucket) << "#" << shown(object) << " with " << days << " days "
                  << " and tier " << shown(tier);
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    if (response->getStatus()->code != 0) {
        logFailure(response, describe, 1);
        return;
    }
    response->parseXml(response->getHeaders());
    if (FLAGS_v > 2) {
        auto& headers = response->getHeaders();
        auto serverTime = headers.find("x-kvy-server-time");
        LOG(INFO) << requestIdPrefix(response) << "Successfully " << describe() << ", dur " << timer.elapsed2()
                  << " kvyServerElapsed " << (serverTime != headers.end() ? shown(serverTime->second) : kWcomNullText);
    }
}
