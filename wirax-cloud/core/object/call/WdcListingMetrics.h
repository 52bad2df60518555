#pragma once

#include <memory>
#include <string>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-cloud/core/object/call/WdcRequestMetrics.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"

// The metrics of one successful listing page: the count above level 0, the per-bucket
// count and latency above 1, the static latency above 2, in the listing's own metrics.
class WdcListingMetrics {
public:
    static void record(const WdcRequestMetrics& metrics, const std::shared_ptr<std::string>& bucket,
                       const CommonTimer& timer) {
        auto service = WdoStoreCore::getInstance().getMetricsService();
        const std::vector<std::string> label{bucket ? *bucket : std::string()};
        if (service->getMetricsLevel() > 0)
            service->incCounter(WDO_METRICS_STATIC, wdoMetricName(metrics.count), {}, 1);
        if (service->getMetricsLevel() > 1)
            service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(metrics.bucketCount), label, 1);
        if (service->getMetricsLevel() > 2)
            service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(metrics.latency), {},
                                   static_cast<double>(timer.elapsedMilli()));
        if (service->getMetricsLevel() > 1)
            service->updateSummary(WDO_METRICS_DYNAMIC, wdoMetricName(metrics.bucketLatency), label,
                                   static_cast<double>(timer.elapsedMilli()));
    }
};
