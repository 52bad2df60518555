#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyGetArchiveDirectReadRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"

WdcKvyGetArchiveDirectReadCall::WdcKvyGetArchiveDirectReadCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyGetArchiveDirectReadRequest>("PUT")),
      response(std::make_shared<WdcKvyGetArchiveDirectReadResponse>()) {
    request->setOperation(WDC_OP_GET_ARCHIVE_DIRECT_READ);
    initRequestWithOptions(request);
}

WdcKvyGetArchiveDirectReadCall::~WdcKvyGetArchiveDirectReadCall() {
    response.reset();
    request.reset();
}

void WdcKvyGetArchiveDirectReadCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }

void WdcKvyGetArchiveDirectReadCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "getArchiveDirectRead  from bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;
    response->parseXml(*response->getBody());
    finishExchange(response, describe, 1, timer);
}
