/*
 * Sends one append to a Kvy object and reads the result from the answer's headers. There is no
 * choice of dialect: request and response are the Kvy types from construction on. The setters fill
 * the request, then execute runs the exchange, handles the QoS delay, parses the headers and logs
 * success, stopping early if the exchange fails. The setters must run before execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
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
// Stores a view and copies nothing, so the bytes must stay valid and unchanged until execute
// returns. The same holds for setBodyView.
void WdcKvyAppendObjectCall::setBody(const char* data, size_t length) {
    request->setBodyView(std::string_view(data, length));
}
void WdcKvyAppendObjectCall::setBodyView(std::string_view view) { request->setBodyView(view); }

bool WdcKvyAppendObjectCall::mayHaveStoredBefore() const { return wdcMayHaveStoredBefore(*request); }
// This and the two setters below hand on what they get, null or empty included, without a filter.
void WdcKvyAppendObjectCall::setChecksum(StringPtr checksum) { request->setChecksum(std::move(checksum)); }
void WdcKvyAppendObjectCall::setStorageClass(StringPtr storageClass) {
    request->setStorageClass(std::move(storageClass));
}
void WdcKvyAppendObjectCall::setPosition(StringPtr position) { request->setPosition(std::move(position)); }

void WdcKvyAppendObjectCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    // The body size as it is before the request's preparation.
    const auto what = shown(request->getObject()) + " to bucket " + shown(bucket) + " with " +
                      std::to_string(request->getBodyBytes().size());
    const Exchange exchange{
        .what = [&] { return "AppendObject " + what; },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    // Runs before the headers are parsed and just for an exchange that succeeded; a failed one has
    // already returned.
    WdcInnerCallSteps::handleQosDelay(response, bucket, "Qos to AppendObject " + what);
    // The values that getResponse offers after an append are taken from the headers here, not from
    // a body.
    response->parseXml(response->getHeaders());
    logSuccess(response, exchange, timer);
}
