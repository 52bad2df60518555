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
    response.reset();
    request.reset();
}

void WdcKvyPutArchiveDirectReadCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyPutArchiveDirectReadCall::setArchiveDirectRead(bool enabled) { request->setArchiveDirectRead(enabled); }

void WdcKvyPutArchiveDirectReadCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const int flag = request->getArchiveDirectRead() ? 1 : 0;
    const Describe describe = [&] { return "putArchiveDirectRead  to bucket " + shown(bucket) + " with " + std::to_string(flag); };
    CommonTimer timer;
    request->prepareRequest();
    if (!runExchange(ctx, request, response, describe, 1, timer)) return;

    finishExchange(response, describe, 1, timer);
}
