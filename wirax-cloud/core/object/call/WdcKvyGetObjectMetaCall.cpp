/*
 * Reads an object's metadata with a HEAD exchange, written as a coroutine that execute wraps for
 * callers who want to block. A failed exchange has its 404 or 400 status reworded in the handle
 * context; a successful one is parsed from the headers and then counted in the metrics. The
 * setters have to be called before either entry point.
 */
#include "wirax-cloud/core/object/call/WdcKvyGetObjectMetaCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyGetObjectMetaRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectMetaResponse.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

WdcKvyGetObjectMetaCall::WdcKvyGetObjectMetaCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)),
      request(std::make_shared<WdcKvyGetObjectMetaRequest>("HEAD")),
      response(std::make_shared<WdcKvyGetObjectMetaResponse>()) {
    request->setOperation(WDC_OP_GET_OBJECT_META);
    initRequestWithOptions(request);
}

WdcKvyGetObjectMetaCall::~WdcKvyGetObjectMetaCall() {
    response.reset();
    request.reset();
}

void WdcKvyGetObjectMetaCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcKvyGetObjectMetaCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
void WdcKvyGetObjectMetaCall::setVersionId(StringPtr versionId) { request->setVersionId(std::move(versionId)); }

void WdcKvyGetObjectMetaCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

// The context is taken by reference and used again after the await, so the caller's pointer has to
// outlive the coroutine.
fluxcoro::coro::Lazy<void> WdcKvyGetObjectMetaCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "GetObjectMeta object " + shown(object) + " from bucket " + shown(bucket); };
    CommonTimer timer;
    request->prepareRequest();
    if (!co_await lazyRunExchange(ctx, request, response, describe, 2, timer)) {
        auto status = ctx->getStatus();
        // The store's text is copied before the message is replaced, and a null message becomes an
        // empty string, so the joins below need no check.
        const std::string said = status->message ? *status->message : std::string();
        // A 404 arrives as the status base plus 404 and leaves as FileNotFound, so callers can
        // test for a missing key without knowing the HTTP code. Codes other than these two pass
        // through untouched.
        if (status->code == WdoCode::HttpStatusBase + 404) {
            status->code = WdoCode::FileNotFound;
            status->message = std::make_shared<std::string>("NoSuchKey. The specified key does not exist." + said);
        } else if (status->code == WdoCode::HttpStatusBase + 400) {
            status->message = std::make_shared<std::string>("Original ErrorCode is 400." + said);
        }
        co_return;
    }
    // A HEAD answer has no body, so the fields are read from the headers.
    response->parseXml(response->getHeaders());
    // Leaving here keeps an exchange that did not finish well out of the count and the latency.
    if (!finishExchange(response, describe, 2, timer)) co_return;
    auto service = metrics();
    const int level = service->getMetricsLevel();
    if (level > 0) service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectMetaCount), {}, 1);
    // Level 1 records the count only; level 2 and above add the latency, which runs from before
    // the preparation to this point.
    if (level > 1)
        service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectMetaLatency), {},
                               static_cast<double>(timer.elapsedMilli()));
}
