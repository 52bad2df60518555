/*
 * Runs one delete-tagging exchange for an object. The setters fill the request, and execute
 * prepares it, sends it and closes with the base class's finishing step. Nothing is parsed from
 * the answer here, so the outcome is the status alone. Bucket and object have to be set before
 * execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyDeleteObjectTaggingCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyDeleteObjectTaggingRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyDeleteObjectTaggingResponse.h"

WdcKvyDeleteObjectTaggingCall::WdcKvyDeleteObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyDeleteObjectTaggingRequest>("PUT")),
      response(std::make_shared<WdcKvyDeleteObjectTaggingResponse>()) {
    request->setOperation(WDC_OP_DELETE_OBJECT_TAGGING);
    initRequestWithOptions(request);
}

WdcKvyDeleteObjectTaggingCall::~WdcKvyDeleteObjectTaggingCall() {
    response.reset();
    request.reset();
}

void WdcKvyDeleteObjectTaggingCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyDeleteObjectTaggingCall::setObject(StringPtr object) { request->setObject(std::move(object)); }

void WdcKvyDeleteObjectTaggingCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "KvyDeleteObjectTagging " + shown(object) + " to bucket " + shown(bucket); };
    CommonTimer timer;
    // The timer is already running, so the preparation counts in the measured time along with the
    // exchange.
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;

    finishExchange(response, describe, 1, timer);
}
