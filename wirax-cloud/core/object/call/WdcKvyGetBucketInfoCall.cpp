/*
 * Fetches the description of one bucket in a single GET exchange: execute prepares the request,
 * sends it, parses the XML body into the response and closes the exchange. The caller sets the
 * bucket first and takes the parsed answer from getResponse afterwards.
 */
#include "wirax-cloud/core/object/call/WdcKvyGetBucketInfoCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyGetBucketInfoRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"

WdcKvyGetBucketInfoCall::WdcKvyGetBucketInfoCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyGetBucketInfoRequest>("GET")),
      response(std::make_shared<WdcKvyGetBucketInfoResponse>()) {
    request->setOperation(WDC_OP_GET_BUCKET_INFO);
    initRequestWithOptions(request);
}

WdcKvyGetBucketInfoCall::~WdcKvyGetBucketInfoCall() {
    response.reset();
    request.reset();
}

void WdcKvyGetBucketInfoCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }

void WdcKvyGetBucketInfoCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "GetBucketInfo from bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    // The parse comes before finishExchange, so the response is filled when the exchange is
    // closed. A true result from runExchange has to mean that a body is present, as it is
    // dereferenced here.
    response->parseXml(*response->getBody());
    finishExchange(response, describe, 1, timer);
}
