#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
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
    const auto bucket = request->getBucket();
    const Describe failure = [&] { return "getArchiveDirectRead  from bucket " + shown(bucket); };
    auto client = acquireClient(ctx);
    if (!client) return;
    if (FLAGS_v > 2) LOG(INFO) << "GetArchiveDirectRead to bucket " << shown(bucket);
    CommonTimer timer;
    request->prepareRequest();
    sendGuarded(client, request, response);
    adoptStatus(ctx, response);
    if (response->getStatus()->code != 0) {
        logFailure(response, failure, 1);
        return;
    }
    // The body as it came, for the success line (parsing works in place).
    const std::string body = *response->getBody();
    response->parseXml(*response->getBody());
    if (response->getStatus()->code != 0) {
        logFailure(response, failure, 1);
        return;
    }
    logSuccess(
        response,
        [&] {
            return "getArchiveDirectRead  to bucket " + shown(bucket) + " RespBody " + WdcUtils::escapeControl(body);
        },
        timer);
}
