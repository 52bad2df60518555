#include "wirax-store/core/WdoMetricsService.h"

void WdoMetricsService::incCounter(WdoMetricsType, const std::string&, const std::vector<std::string>&, int) {
    // No metric is registered yet: the update is dropped.
}

void WdoMetricsService::addCounter(WdoMetricsType, const std::string&, const std::vector<std::string>&, int64_t) {}

void WdoMetricsService::setGauge(WdoMetricsType, const std::string&, const std::vector<std::string>&, double) {}

void WdoMetricsService::updateSummary(WdoMetricsType, const std::string&, const std::vector<std::string>&, double) {}

void WdoMetricsService::removeDynamicMetricsByLable(const std::string&, const std::string&) {
    // No dynamic series is registered yet: nothing to drop.
}
