#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoMetricsService.h"

// The metrics sink of one stream's read-ahead. The controllers, caches and prefetchers
// report through it by catalogue name; the type says whether the metric is process-wide
// (WDO_METRICS_STATIC) or labelled with the sink's identifier (WDO_METRICS_DYNAMIC), and
// any other type is ignored. `level` is the lowest metrics level at which the update is
// recorded. A sink keeps no state a caller relies on and may be called from any thread.
class WcomPrefetchMetrics {
public:
    virtual ~WcomPrefetchMetrics() = default;

    virtual void incCounter(WdoMetricsType type, const std::string& name, int32_t value, int32_t level) = 0;
    virtual void setGauge(WdoMetricsType type, const std::string& name, double value, int32_t level) = 0;
    virtual void updateHistogram(WdoMetricsType type, const std::string& name, double value, int32_t level) = 0;
    virtual void updateSummary(WdoMetricsType type, const std::string& name, double value, int32_t level) = 0;
    // The label of the dynamic metrics: the identifier of the stream that owns the sink.
    // Several readers of one stream share it, so it never identifies one reader's cache.
    virtual std::shared_ptr<std::string> getUUID() = 0;
};

// A sink that forwards every update to the process-wide metrics service: a static update
// without labels, a dynamic one with the sink's uuid as its one label, each only when the
// service's level is at least the update's level. Each update writes a verbose line (99)
// in the owning stream's wording, which the derived sink gives as its LogStyle.
class WcomServicePrefetchMetrics : public WcomPrefetchMetrics {
public:
    struct LogStyle {
        const char* className;  // first word of every line, e.g. the sink's class name
        const char* typeLabel;  // printed before the type number
        const char* separator;  // printed before each further field name
    };

    WcomServicePrefetchMetrics(std::shared_ptr<std::string> uuid, LogStyle style);

    void incCounter(WdoMetricsType type, const std::string& name, int32_t value, int32_t level) override;
    void setGauge(WdoMetricsType type, const std::string& name, double value, int32_t level) override;
    // The metrics service keeps no histograms: the update is logged and goes no further.
    void updateHistogram(WdoMetricsType type, const std::string& name, double value, int32_t level) override;
    void updateSummary(WdoMetricsType type, const std::string& name, double value, int32_t level) override;
    // The very uuid given at construction.
    std::shared_ptr<std::string> getUUID() override { return uuid_; }

private:
    // Logs the update; then the service when the update passes the level test and has a
    // known type, with `labels` filled for a dynamic update; else null.
    template <typename Value>
    std::shared_ptr<WdoMetricsService> serviceFor(const char* operation, WdoMetricsType type, const std::string& name,
                                                  Value value, int32_t level, std::vector<std::string>& labels) const;

    const std::shared_ptr<std::string> uuid_;
    const LogStyle style_;
};
