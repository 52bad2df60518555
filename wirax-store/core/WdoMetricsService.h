#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "metric/metric_manager.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace zdq::metric {
template <typename T>
class basic_static_counter;
template <typename T>
class basic_static_gauge;
class summary_t;
template <std::size_t N>
class basic_dynamic_counter;
template <std::size_t N>
class basic_dynamic_summary;
}  // namespace zdq::metric

class WdoMetricsRollingFileLogger;

// Which manager an update goes to: a metric without labels, or one with exactly one label.
enum WdoMetricsType : int32_t {
    WDO_METRICS_STATIC = 0,
    WDO_METRICS_DYNAMIC = 1,
};

// Which metrics a dump covers.
enum WdoMetricsDumperType : int32_t {
    WDO_DUMPER_SYSTEM = 0,             // process and system metrics, filtered
    WDO_DUMPER_STATIC = 1,             // the SDK's metrics without labels, filtered
    WDO_DUMPER_DYNAMIC = 2,            // the labelled metrics, filtered
    WDO_DUMPER_ALL_STATIC = 3,         // system then SDK metrics without labels, filtered
    WDO_DUMPER_STATIC_AND_BUCKET = 4,  // labelled metrics with a "bucket" label, then all static ones; no filter
    WDO_DUMPER_ALL = 5,                // everything, filtered
};

// The settings of a started service, from the store configuration's "metrics.*" keys.
struct WdoMetricsSettings {
    int32_t level = 1;        // 0: metrics off
    bool fileEnable = false;  // write a JSON dump to the rolling metrics files every interval
    int32_t interval = 15;    // seconds between two dumps; must be positive
    std::string fileDir = "/tmp/metrics";
    std::string fileMappingDir = "/tmp/metrics-conf";
    int64_t maxJsonSize = 2097152;  // a full dump longer than this falls back to the bucket-level one
    int64_t maxLabelSize = 100000;  // series one labelled metric may hold; must be positive
    bool cleanEnable = false;       // remove stale metrics directories once a day
    int32_t maxFileCount = 16;      // must be positive
    bool pidEnable = false;
    bool pidAppendEnable = false;
    bool logEnable = false;      // verbose (99) lines of every update
    int64_t summaryMaxAge = 60;  // seconds of the summaries' windows; must be positive
    bool summaryEnable = true;   // when false, summaries take no observation
};

// The process-wide front of the metrics, reached through WdoStoreCore::getMetricsService.
// Reporting components check getMetricsLevel (0 = off) and update a metric of the catalogue
// by its name (wdoMetricName). Until init, the level is 0 and every update is dropped; so
// is an update of a name that is not in the catalogue, of another kind, or with a wrong
// number of labels. A label value's bytes that are not UTF-8 are written as "\xHH" (and a
// backslash that would read as such an escape is doubled), so every series can be written
// as JSON and distinct labels keep distinct series. Updates and dumps may come from any
// thread.
class WdoMetricsService {
public:
    WdoMetricsService();
    virtual ~WdoMetricsService();

    WdoMetricsService(const WdoMetricsService&) = delete;
    WdoMetricsService& operator=(const WdoMetricsService&) = delete;

    virtual int32_t getMetricsLevel() { return level_.load(std::memory_order_acquire); }

    // Starts the service: registers the catalogue, then publishes the level and starts the
    // dump and clean threads as the settings ask. A level of 0 leaves the service as it is;
    // only the first start counts, later calls return OK and change nothing. Settings that
    // are out of range are refused (InvalidParameter) and nothing starts.
    virtual WdoStatus init(const WdoMetricsSettings& settings);
    // The same with default settings at the given level.
    WdoStatus init(int32_t level);

    void setSummaryEnable(bool enable) { summaryEnable_.store(enable, std::memory_order_relaxed); }

    // Adds value to the counter registered under name (one label for dynamic counters);
    // a negative value is ignored by a counter without labels.
    virtual void incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                            int value);
    // The same with a 64-bit increment, for byte counts that may pass 2 GiB in one step.
    virtual void addCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                            int64_t value);
    // Sets the gauge registered under name; an int64 gauge takes the value truncated
    // toward zero.
    virtual void setGauge(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                          double value);
    // No histogram is registered: only the verbose line is written.
    virtual void updateHistogram(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                                 double value);
    // Records one observation (milliseconds, bytes, a delay) in the summary registered under name.
    virtual void updateSummary(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                               double value);
    // One read of a stream's data (a ranged GET of an object, a slice of a file) in the
    // stream's three read counters under its label, above level 2. The byte counter takes
    // 32 bits: a longer read is counted in full in several steps.
    void countStreamRead(const std::string& streamLabel, int64_t length);
    // Drops every dynamic series whose label `label` has the value `value` (a closed
    // stream's series, by its uuid).
    virtual void removeDynamicMetricsByLable(const std::string& label, const std::string& value);

    // The selected metrics, their Prometheus text and their JSON array. A metric whose
    // text is still not valid UTF-8 is left out of the JSON (and logged), so a dump never
    // throws; a double that is NaN or infinite is written as null.
    zdq::metric::metric_list getMetricsVec(WdoMetricsDumperType dumper,
                                           const zdq::metric::metric_filter_options& options = {});
    std::string dumpPrometheus(WdoMetricsDumperType dumper, const zdq::metric::metric_filter_options& options = {});
    std::string dumpJson(WdoMetricsDumperType dumper, const zdq::metric::metric_filter_options& options = {});

    // One level-dependent JSON dump, handed to the metrics files when they are open.
    void dumpJsonOnce();

    // Ends the dump thread (after one last dump) and the clean thread, and closes the files,
    // for good: a later init starts nothing and a later dumpJsonOnce writes nothing. A program
    // ends it before main returns (WcomBackgroundServices), with the system gauges' sampling.
    void stop();

    // The settings of the start; the defaults until then.
    WdoMetricsSettings settings() const;

protected:
    std::atomic<int32_t> level_{0};

private:
    // One catalogue metric as the service updates it: the registered metric under the
    // catalogue's name, when it has the catalogue's kind.
    struct Handle {
        std::shared_ptr<zdq::metric::basic_static_counter<int64_t>> counter;
        std::shared_ptr<zdq::metric::basic_static_gauge<int64_t>> gaugeInt;
        std::shared_ptr<zdq::metric::basic_static_gauge<double>> gaugeDouble;
        std::shared_ptr<zdq::metric::summary_t> summary;
        std::shared_ptr<zdq::metric::basic_dynamic_counter<1>> labelledCounter;
        std::shared_ptr<zdq::metric::basic_dynamic_summary<1>> labelledSummary;
    };

    void registerStaticMetrics();
    void registerDynamicMetrics();
    void add(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels, int64_t value);
    const Handle* find(WdoMetricsType type, const std::string& name, std::size_t labelCount) const;
    void logUpdate(const char* tag, WdoMetricsType type, const std::string& name,
                   const std::vector<std::string>& labels, double value) const;
    zdq::metric::metric_list staticMetrics(bool withSystem) const;
    zdq::metric::metric_list dynamicMetrics() const;
    std::error_code startDumpThread();
    std::error_code startCleanThread();
    void dumpLoop();
    void cleanLoop();

    std::mutex initMutex_;
    std::atomic<bool> started_{false};
    WdoStatus startFailure_;  // under initMutex_: the first start's failure, given to every later one
    mutable std::mutex settingsMutex_;
    WdoMetricsSettings settings_;
    std::atomic<bool> summaryEnable_{true};
    std::atomic<bool> logEnable_{false};
    std::atomic<int64_t> maxJsonSize_{2097152};

    // The managers, held from the start so that a dump at exit never outlives them.
    std::shared_ptr<zdq::metric::system_metric_manager> systemManager_;
    std::shared_ptr<zdq::metric::default_static_metric_manager> staticManager_;
    std::shared_ptr<zdq::metric::default_dynamic_metric_manager> dynamicManager_;
    std::array<Handle, kWdoMetricCount> handles_;
    std::unordered_map<std::string_view, WdoMetric> byName_;  // the catalogue's names, fixed at construction

    std::shared_ptr<WdoMetricsRollingFileLogger> files_;
    std::mutex filesMutex_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::atomic<bool> dumpRunning_{true};
    std::atomic<bool> cleanRunning_{true};
    std::atomic<bool> closed_{false};  // stopped, the last dump written
    uint64_t stopEntry_ = 0;           // the stop entered with the program's background services
    std::thread dumpThread_;
    std::thread cleanThread_;
};
