/*
 * Switches archive direct read on or off for one bucket in a single exchange. The setters fill the
 * request, and execute sends it and logs the flag with the bucket; nothing is parsed from the
 * answer here. Both setters belong before execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyPutArchiveDirectReadCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyPutArchiveDirectReadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyPutArchiveDirectReadResponse.h"

WdcKvyPutArchiveDirectReadCall::WdcKvyPutArchiveDirectReadCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyPutArchiveDirectReadRequest>("PUT")),
      response(std::make_shared<WdcKvyPutArchiveDirectReadResponse>()) {
    request->setOperation(WDC_OP_PUT_ARCHIVE_DIRECT_READ);
    initRequestWithOptions(request);
}

WdcKvyPutArchiveDirectReadCall::~WdcKvyPutArchiveDirectReadCall() {
    // Ownership is shared, so a response taken through getResponse lives on with its holder after
    // the call is gone.
    response.reset();
    request.reset();
}

void WdcKvyPutArchiveDirectReadCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyPutArchiveDirectReadCall::setArchiveDirectRead(bool enabled) { request->setArchiveDirectRead(enabled); }

void WdcKvyPutArchiveDirectReadCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto bucket = request->getBucket();
    // The flag is read once, before the exchange, so the start line and the success line show the
    // same 1 or 0.
    const int flag = request->getArchiveDirectRead() ? 1 : 0;
    const Exchange exchange{
        .what = [&] { return "putArchiveDirectRead  from bucket " + shown(bucket); },
        .start = [&] { return "PutArchiveDirectRead to bucket " + shown(bucket) + " with " + std::to_string(flag); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    // The success line names the bucket with other words than the failure line.
    logSuccess(
        response, [&] { return "putArchiveDirectRead  to bucket " + shown(bucket) + " with " + std::to_string(flag); },
        timer);
}
