#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Which manager an update goes to: a metric without labels, or one with exactly one label.
enum WdoMetricsType : int32_t {
    WDO_METRICS_STATIC = 0,
    WDO_METRICS_DYNAMIC = 1,
};

// The process-wide front of the metrics, reached through WdoStoreCore::getMetricsService.
// Reporting components check getMetricsLevel (0 = off) and update metrics by name.
// This first form holds the level only; until metrics are registered, updates are
// dropped, as updates of unregistered names always are. Any thread.
class WdoMetricsService {
public:
    WdoMetricsService() = default;
    virtual ~WdoMetricsService() = default;

    virtual int32_t getMetricsLevel() { return level_.load(std::memory_order_acquire); }
    // Turns metrics on at the given level. Only the first call with a level other than 0
    // takes effect; a level of 0 leaves the service as it is.
    virtual void init(int32_t level) {
        int32_t off = 0;
        if (level != 0) {
            level_.compare_exchange_strong(off, level, std::memory_order_acq_rel);
        }
    }
    // Adds value to the counter registered under name (one label for dynamic counters).
    virtual void incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                            int value);
    // The same with a 64-bit increment, for byte counts that may pass 2 GiB in one step.
    virtual void addCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                            int64_t value);
    // Sets the gauge registered under name (one label for dynamic gauges).
    virtual void setGauge(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                          double value);
    // Records one observation (milliseconds, bytes, a delay) in the summary registered under name.
    virtual void updateSummary(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                               double value);
    // Drops every dynamic series whose label `label` has the value `value` (a closed
    // stream's series, by its uuid).
    virtual void removeDynamicMetricsByLable(const std::string& label, const std::string& value);

protected:
    std::atomic<int32_t> level_{0};
};
