/*
 * Holds steps shared by the object calls: an awaited send, the recording of a QoS delay and the
 * metrics of an upload. The functions keep no state of their own and write to the metrics service
 * of the WdoStoreCore singleton. Its level decides how much is written: nothing at 0, unlabelled
 * totals above 0, and per-bucket figures above 1.
 */
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"

#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/http/WdoHttpClient.h"

// The pointers are taken by value so that the coroutine frame shares ownership: client, request
// and response stay alive until the send ends, even if the caller lets go of its own. The task
// yields no value; the outcome is read from the response.
fluxcoro::coro::Lazy<void> WdcInnerCallSteps::asyncSendGuarded(std::shared_ptr<WdoHttpClient> client,
                                                               std::shared_ptr<WdcObjectHttpRequest> request,
                                                               std::shared_ptr<WdcObjectHttpResponse> response) {
    co_await client->asyncSendRequest(request, response);
}

void WdcInnerCallSteps::handleQosDelay(const std::shared_ptr<WdcObjectHttpResponse>& response, const StringPtr& bucket,
                                       const std::string& what) {
    auto header = response->getQosDelayTime();
    // Without a delay there is neither a metric nor a log line.
    if (!header || header->empty()) return;
    int64_t delay = 0;
    // A delay that is no number is recorded as none rather than as whatever was left over.
    if (!WdoStrUtil::stoll(header, delay)) delay = 0;
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    // Governs the metrics alone; the warning below is written at level 0 too.
    const int level = metrics->getMetricsLevel();
    if (level > 0) metrics->addCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::QosDelayLatency), {}, delay);
    if (level > 1) {
        // One label value, empty for a null bucket.
        const std::vector<std::string> labels{bucket ? *bucket : std::string()};
        // Counts delayed answers, so text such as "abc" still adds 1 here, while the latency
        // summary gets a sample of 0.
        metrics->addCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketQosDelayCount), labels, 1);
        metrics->updateSummary(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketQosDelayLatency), labels,
                               static_cast<double>(delay));
    }
    const auto id = response->getRequestId();
    // The warning shows the header as received, not the parsed number, so text that was counted as
    // 0 can still be seen.
    LOG(WARNING) << "[ RequestId : " << (id ? WdcUtils::escapeControl(*id) : std::string(kWcomNullText)) << " ] "
                 << what << ", qosDelayTime: " << WdcUtils::escapeControl(*header);
}

// operation names the four metrics of the request kind, while UploadBytes is one total for all
// kinds. With 1048576 bytes and 40 ms, level 1 adds 1 to the count and 1048576 to the bytes; level
// 2 also puts 40 into both latency summaries and adds 1 for the bucket.
void WdcInnerCallSteps::recordUploadMetrics(const WdcRequestMetrics& operation, const StringPtr& bucket, int64_t bytes,
                                            int64_t latencyMs) {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    const int level = metrics->getMetricsLevel();
    if (level > 0) {
        metrics->addCounter(WDO_METRICS_STATIC, wdoMetricName(operation.count), {}, 1);
        metrics->addCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::UploadBytes), {}, bytes);
    }
    if (level > 1) {
        const double latency = static_cast<double>(latencyMs);
        const std::vector<std::string> labels{bucket ? *bucket : std::string()};
        metrics->updateSummary(WDO_METRICS_STATIC, wdoMetricName(operation.latency), {}, latency);
        metrics->addCounter(WDO_METRICS_DYNAMIC, wdoMetricName(operation.bucketCount), labels, 1);
        metrics->updateSummary(WDO_METRICS_DYNAMIC, wdoMetricName(operation.bucketLatency), labels, latency);
    }
}
