#pragma once

#include <memory>
#include <string>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"

// The metrics of one successful listing page: the count above level 0, the per-bucket
// count and latency above 1, the static latency above 2. `name` is the listing's metric
// stem ("listObjects", "listObjectsV2", "listObjectsVersions").
class WdcListingMetrics {
public:
    static void record(const std::string& name, const std::shared_ptr<std::string>& bucket, const CommonTimer& timer) {
        auto service = WdoStoreCore::getInstance().getMetricsService();
        const std::vector<std::string> label{bucket ? *bucket : std::string()};
        if (service->getMetricsLevel() > 0)
            service->incCounter(WDO_METRICS_STATIC, "wiraxsdk_" + name + "_count", {}, 1);
        if (service->getMetricsLevel() > 1)
            service->incCounter(WDO_METRICS_DYNAMIC, "wiraxsdk_bucket_" + name + "_count", label, 1);
        if (service->getMetricsLevel() > 2)
            service->updateSummary(WDO_METRICS_STATIC, "wiraxsdk_" + name + "_latency", {},
                                   static_cast<double>(timer.elapsedMilli()));
        if (service->getMetricsLevel() > 1)
            service->updateSummary(WDO_METRICS_DYNAMIC, "wiraxsdk_bucket_" + name + "_latency", label,
                                   static_cast<double>(timer.elapsedMilli()));
    }
};
