/*
 * Asks the store for an object's metadata with a HEAD request and turns a 404 into a more exact
 * error. The constructor chooses the S3 or Kvy pair, the setters fill the request, and execute
 * blocks on lazyExecute. There a failed exchange goes through the 404 mapping and ends, while a
 * good one has its headers parsed, is finished by finishExchange and is then counted. The setters
 * must run before execute, since the request is prepared at the start of the exchange.
 */
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/request/WdcKvyHeadObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3HeadObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyHeadObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3HeadObjectResponse.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

WdcHeadObjectInnerCall::WdcHeadObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3HeadObjectRequest>("HEAD");
        response = std::make_shared<WdcS3HeadObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyHeadObjectRequest>("HEAD");
        response = std::make_shared<WdcKvyHeadObjectResponse>();
    }
    request->setOperation(WDC_OP_HEAD_OBJECT);
    initRequestWithOptions(request);
}

WdcHeadObjectInnerCall::~WdcHeadObjectInnerCall() {
    response.reset();
    request.reset();
}

void WdcHeadObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcHeadObjectInnerCall::setObject(StringPtr object) { request->setObject(std::move(object)); }
void WdcHeadObjectInnerCall::setVersionId(StringPtr versionId) { request->setVersionId(std::move(versionId)); }

void WdcHeadObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

fluxcoro::coro::Lazy<void> WdcHeadObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    const Describe describe = [&] { return "HeadObject " + shown(object) + " from bucket " + shown(bucket); };
    CommonTimer timer;
    // This call prepares the request itself, before the exchange starts, instead of passing a
    // prepare hook.
    request->prepareRequest();
    if (!co_await lazyRunExchange(ctx, request, response, describe, 2, timer)) {
        auto status = ctx->getStatus();
        // Other failures keep the code and message that the exchange left.
        if (status->code != WdoCode::HttpStatusBase + 404) co_return;
        std::string message = "NoSuchKey. The specified key does not exist.";
        const std::string said = status->message ? *status->message : std::string();
        // The search is in the store's text alone: the fixed prefix contains "NoSuchKey" itself
        // and would match every time. This test comes first, so a text naming both NoSuchKey and
        // InvalidTargetType ends as FileNotFound.
        if (said.find("NoSuchKey") != std::string::npos || said.find("SymlinkTargetNotExist") != std::string::npos) {
            status->code = WdoCode::FileNotFound;
        } else if (said.find("InvalidTargetType") != std::string::npos) {
            status->code = WdoCode::TooManySymlinks;  // 4134: the link points at a target of a wrong type
        } else if (!said.empty()) {
            // Any other text still counts as a missing object. With no text at all the code stays
            // HttpStatusBase + 404 and just the message changes.
            status->code = WdoCode::FileNotFound;
        }
        // The prefix goes in front in all these cases, TooManySymlinks included, and the store's
        // text follows it without a separator.
        status->message = std::make_shared<std::string>(message + said);
        co_return;
    }
    // An answer to HEAD has no body, so the result is read from the headers.
    response->parseXml(response->getHeaders());
    if (!finishExchange(response, describe, 2, timer)) co_return;
    auto service = metrics();
    // Read once, so both tests see the same level: 1 gives the count, 2 adds the latency.
    const int level = service->getMetricsLevel();
    if (level > 0) service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::HeadObjectCount), {}, 1);
    if (level > 1)
        service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::HeadObjectLatency), {},
                               static_cast<double>(timer.elapsedMilli()));
}
