/*
 * Downloads an object or a byte range of it, and reports success only after the answer has passed
 * its range and checksum checks. The constructor picks the S3 or Kvy request and response pair,
 * the setters fill that request, and execute blocks on lazyExecute, which does the work. After the
 * send, lazyExecute records the QoS delay, parses headers and body, and runs checkRange and then
 * checkCrc64 before it logs and counts the success. The setters have to run before execute,
 * because object, bucket and range are read from the request at its start.
 */
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"

#include <charconv>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-cloud/core/object/request/WdcKvyGetObjectRequest.h"
#include "wirax-cloud/core/object/request/WdcS3GetObjectRequest.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcS3GetObjectResponse.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// Accepts text that is one whole decimal number: "123" passes, while "", "12x" and a value too
// large for 64 bits are refused. For "12x" the 12 has already been stored in out, so out means
// nothing after a false result.
bool parseNumber(std::string_view text, int64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

WdcGetObjectInnerCall::WdcGetObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> opts)
    : WdcObjectHttpBaseCall(std::move(opts)) {
    // opts has been moved into the base by now, so the choice reads the options member. A type
    // other than S3 takes the Kvy pair, and request and response must come from the same dialect.
    if (options->getObjectType() == WDC_OBJECT_TYPE_S3) {
        request = std::make_shared<WdcS3GetObjectRequest>("GET");
        response = std::make_shared<WdcS3GetObjectResponse>();
    } else {
        request = std::make_shared<WdcKvyGetObjectRequest>("GET");
        response = std::make_shared<WdcKvyGetObjectResponse>();
    }
    request->setOperation(WDC_OP_GET_OBJECT);
    initRequestWithOptions(request);
}

WdcGetObjectInnerCall::~WdcGetObjectInnerCall() {
    // Drops this call's own references; a response taken through getResponse lives on with its
    // holder.
    response.reset();
    request.reset();
}

void WdcGetObjectInnerCall::setBucket(StringPtr bucket) { request->setBucket(std::move(bucket)); }
void WdcGetObjectInnerCall::setObject(StringPtr object) { request->setObject(std::move(object)); }

void WdcGetObjectInnerCall::setOffset(int64_t offset, int64_t length) {
    request->setRange(offset, length);
    // A sum of zero is the open-ended form, such as offset 100 with length -100, and gets no
    // behavior header. Offset 0 with length 10 does get it on a Kvy request.
    if (request->getObjectType() != WDC_OBJECT_TYPE_S3 && offset + length != 0) {
        request->setHeader(std::make_shared<std::string>("x-kvy-range-behavior"),
                           std::make_shared<std::string>("standard"));
    }
}

void WdcGetObjectInnerCall::setRange(StringPtr range) { request->setRangeHeader(std::move(range)); }

// Uses the same header name as setOffset. For S3 the value is dropped silently, so callers need
// not check the dialect first.
void WdcGetObjectInnerCall::setRangeBehavior(StringPtr behavior) {
    if (request->getObjectType() == WDC_OBJECT_TYPE_S3) return;
    request->setHeader(std::make_shared<std::string>("x-kvy-range-behavior"), std::move(behavior));
}

// Hands on the pointer and length without copying, so the buffer must stay valid until the
// exchange and the checks on its bytes are done.
void WdcGetObjectInnerCall::setRespBodyView(char* data, size_t length) { request->setRespBodyView({data, length}); }
void WdcGetObjectInnerCall::setRespBody(StringPtr body) { request->setRespBody(std::move(body)); }

void WdcGetObjectInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) { coro_io::sync_call(lazyExecute(ctx)); }

// ctx is a reference parameter, so the coroutine frame holds no share of the context: whoever
// awaits this task must keep ctx alive until it ends. The lambdas below capture locals by
// reference, which works across the await because those locals live in the same frame.
fluxcoro::coro::Lazy<void> WdcGetObjectInnerCall::lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    const auto object = request->getObject();
    const auto bucket = request->getBucket();
    int64_t start = 0;
    // Stands for "no length given" in the log texts, so a whole-object read is described as range
    // 0~-1.
    int64_t length = -1;
    if (request->hasRange()) {
        auto [first, last] = request->getRange();
        start = first;
        // Both ends are inclusive: 100 to 199 gives 100 bytes.
        length = last - first + 1;
    }
    const auto rangeHeader = request->getHeader(std::make_shared<std::string>("Range"));
    const Describe describe = [&] {
        return "GetObject " + shown(object) + " from bucket " + shown(bucket) + " range " + std::to_string(start) +
               "~" + std::to_string(length);
    };
    const Exchange exchange{
        .what = describe,
        .start =
            [&] {
                const std::string named = "GetObject " + shown(object) + " from bucket " + shown(bucket);
                // With a Range text but no numeric range, start and length still hold their
                // defaults and would misdescribe the read, so they are left out.
                if (!request->hasRange() && rangeHeader && !rangeHeader->empty()) return named;
                return named + ", offset =  " + std::to_string(start) + ", length = " + std::to_string(length);
            },
        .result = [&] { return " buffer len " + std::to_string(response->getObjectDataView().size()); },
        .prepare = preparing(request),
        .failed =
            [&] {
                // Rewrites just the 404 status, so that callers see a missing object as
                // FileNotFound; other codes stay as they are.
                if (ctx->getStatus()->code == WdoCode::HttpStatusBase + 404)
                    ctx->getStatus()->code = WdoCode::FileNotFound;
            },
    };
    CommonTimer timer;
    if (!co_await lazyRunExchange(ctx, request, response, exchange, timer)) co_return;
    // Comes before the checks, so a delay is recorded even when the answer is rejected afterwards.
    recordQosDelay(describe);
    response->parseXml(response->getHeaders());
    response->parseBodyView(response->getObjectDataView());
    // The status is read after both parses, so a failure code left there by either one ends the
    // call. The checks run left to right and stop at the first failure, which spares the checksum
    // pass over a body of the wrong range.
    if (response->getStatus()->code != 0 || !checkRange() || !checkCrc64(ctx)) {
        logFailure(response, exchange);
        co_return;
    }
    logSuccess(response, exchange, timer);
    recordSuccess(timer, static_cast<int64_t>(response->getObjectDataView().size()));
}

bool WdcGetObjectInnerCall::checkRange() {
    auto asked = request->getHeader(std::make_shared<std::string>("Range"));
    if (!request->hasRange() || !asked || asked->empty()) return true;
    // The asked range: "bytes=<first>-[<last>]". A Range text of another form cannot be
    // compared; then an answer that names any range is accepted.
    std::string_view text = *asked;
    int64_t first = -1;
    int64_t last = -1;
    if (text.starts_with("bytes=")) {
        auto spec = text.substr(6);
        auto dash = spec.find('-');
        // A list such as "bytes=0-9,20-29" is left uncompared, with first still -1.
        if (dash != std::string_view::npos && spec.find(',') == std::string_view::npos) {
            // "bytes=-500" has nothing before the dash, so it also ends with first at -1. The
            // explicit reset matters because parseNumber may have stored a leading part of bad
            // text.
            if (!parseNumber(spec.substr(0, dash), first)) first = -1;
            // "bytes=100-" keeps last at -1, meaning no end was asked. An unreadable end resets
            // first, not last, since that is what switches the comparison off.
            if (dash + 1 < spec.size() && !parseNumber(spec.substr(dash + 1), last)) first = -1;
        }
    }
    auto& headers = response->getHeaders();
    const auto found = headers.find("Content-Range");  // found in any spelling
    // A missing header and a null value both become empty text, which fails the prefix test below.
    const std::string answered = found != headers.end() && found->second ? *found->second : std::string();
    bool ok = answered.starts_with("bytes ");
    if (ok && first >= 0) {
        // "bytes <first>-<end>/<total>": the start must be the asked one, and the end the
        // asked one unless the object ends before it.
        std::string_view spec = std::string_view(answered).substr(6);
        auto dash = spec.find('-');
        auto slash = spec.find('/');
        int64_t gotFirst = -1;
        int64_t gotLast = -1;
        ok = dash != std::string_view::npos && slash != std::string_view::npos && dash < slash &&
             parseNumber(spec.substr(0, dash), gotFirst) &&
             parseNumber(spec.substr(dash + 1, slash - dash - 1), gotLast);
        if (ok) {
            int64_t total = -1;
            const bool knownTotal = parseNumber(spec.substr(slash + 1), total);
            // For "bytes=100-199", the answer "bytes 100-149/150" passes because 149 is the
            // object's last byte, provided the body holds 50 bytes. With a total of "*" the end
            // cannot be proved to be the object's, so an asked end must then match exactly, while
            // an open-ended read accepts the end given.
            ok = gotFirst == first && gotLast >= gotFirst &&
                 (last < 0 ? (!knownTotal || gotLast == total - 1)
                           : (gotLast == last || (knownTotal && gotLast == total - 1 && gotLast < last))) &&
                 static_cast<int64_t>(response->getObjectDataView().size()) == gotLast - gotFirst + 1;
        }
    }
    if (!ok) {
        response->failStatus(WdoCode::HttpFailure,
                             "GetObject asked for " + WdcUtils::escapeControl(*asked) + " but the answer carried " +
                                 (answered.empty() ? std::string("no Content-Range")
                                                   : "Content-Range " + WdcUtils::escapeControl(answered)));
    }
    return ok;
}

bool WdcGetObjectInnerCall::checkCrc64(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    // A ranged read holds just part of the object, so its bytes cannot be compared with a checksum
    // of the whole.
    if (request->hasRange() || !options->getEnableCrc64() || request->getObjectType() == WDC_OBJECT_TYPE_S3)
        return true;
    auto view = response->getObjectDataView();
    const uint64_t crc = WcomCrc64::CalcCrc(0, view.data(), view.size());
    auto serverText = response->getChecksumCrc64();
    // An answer without a single CRC-64 checks nothing, as from a store that gives none.
    if (wcomCheckCrc64(crc, serverText) != WcomCheck::Fail) return true;
    const std::string client = std::to_string(crc);
    const std::string server = *serverText;
    auto status = ctx->getStatus();
    status->code = WdoCode::ChecksumError;
    status->message = std::make_shared<std::string>("GetObject crc64 mismatch, [ClientChecksum]: " + client +
                                                    ", [ServerChecksum]: " + WdcUtils::escapeControl(server));
    return false;
}

void WdcGetObjectInnerCall::recordQosDelay(const Describe& describe) {
    WdcInnerCallSteps::handleQosDelay(response, request->getBucket(), "Qos to " + describe());
}

void WdcGetObjectInnerCall::recordSuccess(const CommonTimer& timer, int64_t received) {
    auto service = metrics();
    // A null bucket becomes an empty label, so the per-bucket metrics get one label value in
    // either case.
    const std::vector<std::string> bucket{request->getBucket() ? *request->getBucket() : std::string()};
    // The level is read again for each metric: at 1 the count, size and bytes are written, and
    // above 1 the bucket count and both latencies as well.
    if (service->getMetricsLevel() > 0)
        service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectCount), {}, 1);
    if (service->getMetricsLevel() > 0)
        service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectRequestSize), {},
                               static_cast<double>(received));
    if (service->getMetricsLevel() > 0)
        service->addCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::DownloadBytes), {}, received);
    if (service->getMetricsLevel() > 1)
        service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketGetObjectCount), bucket, 1);
    if (service->getMetricsLevel() > 1)
        service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectLatency), {},
                               static_cast<double>(timer.elapsedMilli()));
    if (service->getMetricsLevel() > 1)
        service->updateSummary(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketGetObjectLatency), bucket,
                               static_cast<double>(timer.elapsedMilli()));
}
