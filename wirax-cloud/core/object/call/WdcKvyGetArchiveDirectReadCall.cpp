/*
 * Asks for a bucket's archive direct read setting in one exchange and parses the XML body of the
 * answer. The outcome is judged twice, once by runExchange and once after the parse, and the
 * success line carries the body as it was received. The bucket has to be set before execute.
 */
#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"

#include "wirax-base/core/CommonTimer.h"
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
    const Exchange exchange{
        .what = [&] { return "getArchiveDirectRead  from bucket " + shown(bucket); },
        .start = [&] { return "GetArchiveDirectRead to bucket " + shown(bucket); },
        .prepare = preparing(request),
    };
    CommonTimer timer;
    if (!runExchange(ctx, request, response, exchange, timer)) return;
    // The body as it came, for the success line (parsing works in place).
    const std::string body = *response->getBody();
    // The parse's own result is not used; the response's status decides the outcome, so it has to
    // be tested after this step.
    response->parseXml(*response->getBody());
    // runExchange judged the answer before its body was read, so a failure found only now needs
    // its own failure line.
    if (response->getStatus()->code != 0) {
        logFailure(response, exchange);
        return;
    }
    // The success line names the bucket with other words than the failure line.
    logSuccess(
        response,
        [&] {
            // The body is the store's text, so its control characters are escaped to keep them
            // from breaking up the log line.
            return "getArchiveDirectRead  to bucket " + shown(bucket) + " RespBody " + WdcUtils::escapeControl(body);
        },
        timer);
}
