/*
 * Fetches the tags of one object in a single exchange. The setters fill the request; execute
 * prepares it, sends it, parses the XML body into the response and closes the exchange with the
 * same log words. Bucket and object have to be set before execute, and the tags are read from
 * getResponse afterwards.
 */
#include "wirax-cloud/core/object/call/WdcKvyGetObjectTaggingCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyGetObjectTaggingRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"

WdcKvyGetObjectTaggingCall::WdcKvyGetObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyGetObjectTaggingRequest>("PUT")),
      response(std::make_shared<WdcKvyGetObjectTaggingResponse>()) {
    request->setOperation(WDC_OP_GET_OBJECT_TAGGING);
    initRequestWithOptions(request);
}

WdcKvyGetObjectTaggingCall::~WdcKvyGetObjectTaggingCall() {
    response.reset();
    request.reset();
}

void WdcKvyGetObjectTaggingCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyGetObjectTaggingCall::setObject(StringPtr object) { request->setObject(std::move(object)); }

void WdcKvyGetObjectTaggingCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "KvyGetObjectTagging " + shown(object) + " to bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    // This runs only after a successful exchange, so a failed one leaves through the return above
    // with its body unparsed by this method.
    response->parseXml(*response->getBody());
    finishExchange(response, describe, 1, timer);
}
