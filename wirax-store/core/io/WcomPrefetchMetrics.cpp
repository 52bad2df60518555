/*
 * Passes read-ahead measurements to the process-wide metrics service, tagged with the uuid given
 * at construction. Each call first goes through one helper, which logs the value, decides whether
 * it may be reported and prepares the labels. Counters, gauges and summaries are then handed to
 * the service the helper returned; a null result means the value is dropped silently.
 */
#include "wirax-store/core/io/WcomPrefetchMetrics.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoStoreCore.h"

WcomServicePrefetchMetrics::WcomServicePrefetchMetrics(std::shared_ptr<std::string> uuid, LogStyle style)
    : uuid_(std::move(uuid)), style_(style) {}

template <typename Value>
std::shared_ptr<WdoMetricsService> WcomServicePrefetchMetrics::serviceFor(const char* operation, WdoMetricsType type,
                                                                          const std::string& name, Value value,
                                                                          int32_t level,
                                                                          std::vector<std::string>& labels) const {
    const char* sep = style_.separator;
    // Logged before the filters below, so at this verbosity the log also shows values that are not
    // reported.
    VLOG(99) << style_.className << " " << operation << " " << style_.typeLabel << static_cast<int32_t>(type) << sep
             << "name: " << name << sep << "value: " << value << sep << "level: " << level << sep
             << "uuid: " << wcomOrNull(uuid_);
    if (type != WDO_METRICS_STATIC && type != WDO_METRICS_DYNAMIC) {
        return nullptr;
    }
    auto service = WdoStoreCore::getInstance().getMetricsService();
    // A value passes when the service's level is at least its own: with the service at 2, level 2
    // passes and level 3 is dropped.
    if (!service || service->getMetricsLevel() < level) {
        return nullptr;
    }
    // Only dynamic metrics carry the uuid as a label; static ones go out with an empty list. The
    // label is added after the checks, so a refused value leaves the list untouched.
    if (type == WDO_METRICS_DYNAMIC) {
        labels.push_back(wcomOrNull(uuid_));
    }
    return service;
}

void WcomServicePrefetchMetrics::incCounter(WdoMetricsType type, const std::string& name, int32_t value,
                                            int32_t level) {
    std::vector<std::string> labels;
    // The helper fills labels while the condition is evaluated, so the list is ready by the time
    // the service is called.
    if (auto service = serviceFor("incCounter", type, name, value, level, labels)) {
        service->incCounter(type, name, labels, value);
    }
}

void WcomServicePrefetchMetrics::setGauge(WdoMetricsType type, const std::string& name, double value, int32_t level) {
    std::vector<std::string> labels;
    if (auto service = serviceFor("setGauge", type, name, value, level, labels)) {
        service->setGauge(type, name, labels, value);
    }
}

void WcomServicePrefetchMetrics::updateHistogram(WdoMetricsType type, const std::string& name, double value,
                                                 int32_t level) {
    std::vector<std::string> labels;
    serviceFor("updateHistogram", type, name, value, level, labels);
}

void WcomServicePrefetchMetrics::updateSummary(WdoMetricsType type, const std::string& name, double value,
                                               int32_t level) {
    std::vector<std::string> labels;
    if (auto service = serviceFor("updateSummary", type, name, value, level, labels)) {
        service->updateSummary(type, name, labels, value);
    }
}
