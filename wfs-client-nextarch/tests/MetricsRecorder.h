#pragma once

// A metrics service for tests that records every update by name, at a chosen level, and a
// scope that installs one in the store core for one test and puts the earlier one back.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"

namespace wirax::testing {

class MetricsRecorder : public WdoMetricsService {
public:
    explicit MetricsRecorder(int level) { level_ = level; }
    void incCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>& labels,
                    int value) override {
        std::lock_guard<std::mutex> lock(mutex);
        counters[name] += value;
        std::string key = name;
        for (const auto& label : labels) key += "|" + label;
        labelled[key] += value;
    }
    void removeDynamicMetricsByLable(const std::string& label, const std::string& value) override {
        std::lock_guard<std::mutex> lock(mutex);
        removed.push_back(label + "=" + value);
    }
    int64_t counter(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        return counters[name];
    }
    // The series of name under its label values: "name|value|...".
    int64_t series(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        return labelled[key];
    }

    std::mutex mutex;
    std::map<std::string, int64_t> counters;
    std::map<std::string, int64_t> labelled;
    std::vector<std::string> removed;  // "label=value" of every removal, in order
};

class MetricsScope {
public:
    explicit MetricsScope(std::shared_ptr<WdoMetricsService> service) {
        auto& core = WdoStoreCore::getInstance();
        core.getMetricsService();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        saved_ = core.metricsService;
        core.metricsService = std::move(service);
    }
    ~MetricsScope() {
        auto& core = WdoStoreCore::getInstance();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        core.metricsService = saved_;
    }

private:
    std::shared_ptr<WdoMetricsService> saved_;
};

}  // namespace wirax::testing
