/*
 * Registers a fixed catalogue of metrics with the metric library's managers, applies updates by
 * metric name and writes JSON dumps at an interval. A start checks the settings, enters its own
 * stop with the background services, fills one handle per catalogue entry and only then publishes
 * the level; lookups and dumps test that level before they touch handles or managers. Updates go
 * from name to handle to metric, while the dump thread goes from level to metric selection to text
 * to the rolling file logger. Start and stop exclude each other through one mutex, and a stop is
 * final: it wakes and joins both threads, then closes the file output.
 */
#include "wirax-store/core/WdoMetricsService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <regex>
#include <sstream>

#include "coroutine/coro_io/thread_start.h"
#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/json_writer.h"
#include "metric/summary.h"
#include "metric/system_metric.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-store/core/metrics/WdoMetricsRollingFileLogger.h"

namespace {

using namespace zdq::metric;

// Used for plain and labelled summaries alike, so both report the same quantiles.
const std::vector<double> kQuantiles{0.5, 0.9, 0.95, 0.99};
constexpr uint64_t kMaxFileSize = 134217728;
// 86400 seconds is one day: directories are measured against it, and kCleanPeriodSeconds makes the
// clean thread look once a day.
constexpr int64_t kMaxDirAgeSeconds = 86400;
constexpr int64_t kLabelCheckPeriodSeconds = 600;
constexpr int64_t kCleanPeriodSeconds = 86400;
constexpr char kFilePrefix[] = "wiraxsdk";

// A label value as a series keeps it: bytes that are not UTF-8 (a bucket name from outside,
// say) are escaped, so that the series can be written to every JSON dump and distinct
// labels keep distinct series.
std::string labelValue(const std::string& value) {
    // The cast matters where char is signed: byte 0xC3 would be -61 there and pass as below 0x80.
    // A backslash also sends the value to the escaping, because plain text that looks like an
    // escape could otherwise equal the escaped form of another label.
    const bool plain = std::all_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; });
    return plain ? value : escape_invalid_utf8(value);
}

// Takes the second list by value, so the pointers can be moved out of it whether the caller passed
// a temporary or a copy. The order of both lists is kept.
void append(metric_list& out, metric_list more) {
    for (auto& m : more) {
        out.push_back(std::move(m));
    }
}

// The settings that no start may take: they would make a thread spin, a bound vanish or a
// window empty.
std::string refusal(const WdoMetricsSettings& s) {
    // The first failed check decides the message: with interval 0 and file count 0, only the
    // interval is reported.
    if (s.interval <= 0) return "metrics.file.interval.sec must be positive: " + std::to_string(s.interval);
    // 0 is allowed and makes each full dump too long, since even "[]" has two characters. A
    // negative limit would turn huge in the unsigned comparison of dumpJsonOnce: -1 becomes
    // 18446744073709551615, and no dump would exceed it.
    if (s.maxJsonSize < 0) return "metrics.file.json.size must not be negative: " + std::to_string(s.maxJsonSize);
    if (s.maxLabelSize <= 0) return "metrics.dynamic.label.size must be positive: " + std::to_string(s.maxLabelSize);
    if (s.maxFileCount <= 0) return "metrics.file.number must be positive: " + std::to_string(s.maxFileCount);
    if (s.summaryMaxAge <= 0) {
        return "metrics.summary.window.seconds must be positive: " + std::to_string(s.summaryMaxAge);
    }
    return {};
}

}  // namespace

// The name index is filled here and not changed afterwards, which lets find read it without a
// lock. If a name occurred twice, emplace would keep the first id.
WdoMetricsService::WdoMetricsService() {
    for (const auto& entry : kWdoMetricCatalogue) {
        byName_.emplace(entry.name, entry.id);
    }
}

// The entry goes first, so the background services no longer list a callback that holds this
// object. If the callback has already run, the second stop finds no thread left to join.
WdoMetricsService::~WdoMetricsService() {
    WcomBackgroundServices::remove(stopEntry_);
    stop();
}

WdoStatus WdoMetricsService::init(int32_t level) {
    WdoMetricsSettings settings;
    settings.level = level;
    return init(settings);
}

// Level 0 returns before anything is recorded, so a later call with another level can still start
// the service. The same holds after refused settings, because started_ is not yet set at that
// point. Once it is set, further calls get the first outcome, success or failure, and their
// settings are ignored. After a stop, a call returns success without starting anything.
WdoStatus WdoMetricsService::init(const WdoMetricsSettings& s) {
    if (s.level == 0) {
        LOG(INFO) << "WdoMetricsService turn off with metrics.level = 0 !";
        return {};
    }
    std::lock_guard<std::mutex> lock(initMutex_);
    if (started_.load()) {
        return startFailure_;  // started before: its outcome stands
    }
    if (!dumpRunning_.load()) {
        return {};  // stopped for good
    }
    if (auto why = refusal(s); !why.empty()) {
        LOG(ERROR) << "WdoMetricsService not started: " << why;
        return WdoStatus(WdoCode::InvalidParameter, why);
    }
    // The program ends the service with its other background services, before main returns
    // and the libraries the last dump uses are torn down; once those are ended, nothing starts.
    stopEntry_ = WcomBackgroundServices::add([this] {
        // The order counts: stop joins the dump thread, whose last dump still collects system and
        // labelled metrics, and only then do sampling and label expiry end. The manager pointer is
        // null if the start failed before reaching it.
        stop();
        zdq::metric::stop_system_metric();
        if (dynamicManager_) dynamicManager_->stop_expiry_loop();
    });
    if (stopEntry_ == 0) {
        LOG(INFO) << "WdoMetricsService not started: the process is ending";
        return {};
    }
    // Set before the steps that can fail, so that a failed start is not tried again on top of
    // threads that already run.
    started_.store(true);
    {
        // init already holds initMutex_, but settings() can be called from other threads and takes
        // only this lock.
        std::lock_guard<std::mutex> settingsLock(settingsMutex_);
        settings_ = s;
    }
    // These values are kept as atomics too, so the update and dump paths can read them without
    // taking the settings lock.
    summaryEnable_.store(s.summaryEnable);
    logEnable_.store(s.logEnable);
    maxJsonSize_.store(s.maxJsonSize);

    // A thread of the service that cannot start fails the service (and the command that
    // starts it) with the reason; what did start ends with the stop entered above.
    const auto failStart = [this](const char* what, const std::error_code& failed) {
        startFailure_ = WdoStatus(WdoCode::InternalError, coro_io::thread_start_failure(what, failed));
        LOG(ERROR) << "WdoMetricsService not started: " << startFailure_.message;
        return startFailure_;
    };
    // The process and system gauges: registered, read once at once and then every second.
    if (const std::error_code failed = start_system_metric()) {
        return failStart("the metrics sampling thread", failed);
    }

    // These two library-wide values are stored before the dynamic manager is fetched, because they
    // concern the label expiry whose thread is checked below.
    zdq_label_max_age.store(s.summaryMaxAge);
    zdq_label_check_expire_duration.store(kLabelCheckPeriodSeconds);
    systemManager_ = system_metric_manager::instance();
    staticManager_ = default_static_metric_manager::instance();
    dynamicManager_ = default_dynamic_metric_manager::instance();
    if (const std::error_code failed = dynamicManager_->expiry_loop_failure()) {
        return failStart("the metrics label-expiry thread", failed);
    }

    registerStaticMetrics();
    registerDynamicMetrics();
    // Components report only once both registrations are complete.
    level_.store(s.level, std::memory_order_release);

    if (const std::error_code failed = startDumpThread()) {
        return failStart("the metrics dump thread", failed);
    }
    if (const std::error_code failed = startCleanThread()) {
        return failStart("the metrics clean thread", failed);
    }
    LOG(INFO) << "WdoMetricsService init Successfully with level=" << s.level << ", fileEnable=" << s.fileEnable
              << ", interval=" << s.interval << ", fileDir=" << s.fileDir << ", fileMappingDir=" << s.fileMappingDir
              << ", maxJsonSize=" << s.maxJsonSize << ", maxLabelSize=" << s.maxLabelSize
              << ", maxFileCount=" << s.maxFileCount << ", logEnable=" << s.logEnable << ", pidEnable=" << s.pidEnable
              << ", cleanEnable=" << s.cleanEnable << ", pidAppendEnable=" << s.pidAppendEnable
              << ", summaryMaxAge=" << s.summaryMaxAge << "s"
              << ", summaryEnable=" << s.summaryEnable;
    return {};
}

// Returns a copy, so the caller works on one consistent set of values and holds no lock while
// doing so.
WdoMetricsSettings WdoMetricsService::settings() const {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_;
}

// Creates each catalogue metric of the given labelled-ness, registers it, and keeps as the
// handle whatever the manager holds under the name with the catalogue's kind: a refused
// duplicate of another component's metric of the same kind is still updated, one of
// another kind is not.
void WdoMetricsService::registerStaticMetrics() {
    // Read without settingsMutex_: the only writer is init, which is also the caller and holds
    // initMutex_ throughout.
    const int64_t maxAge = settings_.summaryMaxAge;
    std::size_t count = 0;
    for (const auto& e : kWdoMetricCatalogue) {
        if (wdoMetricKindLabelled(e.kind)) continue;
        const std::string name(e.name);
        const std::string help(e.help);
        std::shared_ptr<static_metric> made;
        switch (e.kind) {
            case WdoMetricKind::Counter:
                made = std::make_shared<basic_static_counter<int64_t>>(name, help, default_counter_shards());
                break;
            case WdoMetricKind::GaugeInt:
                made = std::make_shared<basic_static_gauge<int64_t>>(name, help, 2);
                break;
            case WdoMetricKind::GaugeDouble:
                made = std::make_shared<basic_static_gauge<double>>(name, help, 2);
                break;
            // Any unlabelled kind not named above becomes a summary, here and in the switch below.
            // A new kind therefore needs a case in both, or it is created as one thing and looked
            // up as another.
            default:
                made = std::make_shared<summary_t>(name, help, kQuantiles, maxAge);
                break;
        }
        staticManager_->register_metric(made);
        // Counts the catalogue entries handled, including those whose name was already taken.
        ++count;
        // The slot belongs to the catalogue id, not to the order of registration. If the lookup
        // below yields nothing, its pointers stay null and the update methods pass the metric over
        // without an error.
        auto& h = handles_[static_cast<std::size_t>(e.id)];
        switch (e.kind) {
            case WdoMetricKind::Counter: {
                auto held = staticManager_->get_metric_static<basic_static_counter<int64_t>>(name);
                // A gauge is a counter too; a counter handle must not update one.
                if (held && held->metric_type() == counter_type) h.counter = held;
                break;
            }
            case WdoMetricKind::GaugeInt:
                h.gaugeInt = staticManager_->get_metric_static<basic_static_gauge<int64_t>>(name);
                break;
            case WdoMetricKind::GaugeDouble:
                h.gaugeDouble = staticManager_->get_metric_static<basic_static_gauge<double>>(name);
                break;
            default:
                h.summary = staticManager_->get_metric_static<summary_t>(name);
                break;
        }
    }
    LOG(INFO) << "WdoMetricsService register " << count << " static metrics";
}

// The labelled counterpart of registerStaticMetrics, with the same lookup after registration. Each
// metric here has exactly one label, which is why find asks for one label value and the updates
// read labels[0]. `maxSeries` is handed to each metric separately, so the limit is per metric and
// not for all of them together.
void WdoMetricsService::registerDynamicMetrics() {
    const int64_t maxAge = settings_.summaryMaxAge;
    const int64_t maxSeries = settings_.maxLabelSize;
    std::size_t count = 0;
    for (const auto& e : kWdoMetricCatalogue) {
        if (!wdoMetricKindLabelled(e.kind)) continue;
        const std::string name(e.name);
        const std::array<std::string, 1> label{std::string(e.label)};
        std::shared_ptr<dynamic_metric> made;
        if (e.kind == WdoMetricKind::LabelledCounter) {
            made = std::make_shared<basic_dynamic_counter<1>>(name, std::string(e.help), label, maxSeries);
        } else {
            made = std::make_shared<basic_dynamic_summary<1>>(name, std::string(e.help), kQuantiles, label, maxAge,
                                                              maxSeries);
        }
        dynamicManager_->register_metric(made);
        ++count;
        auto& h = handles_[static_cast<std::size_t>(e.id)];
        if (e.kind == WdoMetricKind::LabelledCounter) {
            h.labelledCounter = dynamicManager_->get_metric_dynamic<basic_dynamic_counter<1>>(name);
        } else {
            h.labelledSummary = dynamicManager_->get_metric_dynamic<basic_dynamic_summary<1>>(name);
        }
    }
    LOG(INFO) << "WdoMetricsService register " << count << " dynamic metrics";
}

// Gives null when the service has not started, the name is unknown, or the static/dynamic type and
// number of labels do not fit the catalogue kind. For example, a labelled counter asked for with
// two labels yields null. A returned handle points into handles_ and may still have only null
// pointers, so callers test the pointer they need.
const WdoMetricsService::Handle* WdoMetricsService::find(WdoMetricsType type, const std::string& name,
                                                         std::size_t labelCount) const {
    if (level_.load(std::memory_order_acquire) == 0) return nullptr;  // nothing registered yet
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    const bool labelled = wdoMetricKindLabelled(wdoMetricEntry(it->second).kind);
    if (type == WDO_METRICS_STATIC) {
        if (labelled || labelCount != 0) return nullptr;
    } else if (type == WDO_METRICS_DYNAMIC) {
        if (!labelled || labelCount != 1) return nullptr;
    } else {
        return nullptr;
    }
    return &handles_[static_cast<std::size_t>(it->second)];
}

void WdoMetricsService::logUpdate(const char* tag, WdoMetricsType type, const std::string& name,
                                  const std::vector<std::string>& labels, double value) const {
    // The cheap flag is tested first; both switches must be on before any text is built. The
    // update methods call this before find, so updates for unknown names are logged too, with
    // labels in their raw, unescaped form. Labels "a" and "b" appear as "a,b".
    if (!logEnable_.load(std::memory_order_relaxed) || !VLOG_IS_ON(99)) return;
    std::string joined;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0) joined += ',';
        joined += labels[i];
    }
    LOG(INFO) << tag << static_cast<int32_t>(type) << ",name:" << name << ",labels:" << joined << ",value:" << value;
}

// Only widens the value to 64 bits. Callers with larger amounts use addCounter or split them, as
// countStreamRead does.
void WdoMetricsService::incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                                   int value) {
    addCounter(type, name, labels, value);
}

void WdoMetricsService::addCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                                   int64_t value) {
    logUpdate("IncCounter type:", type, name, labels, static_cast<double>(value));
    const Handle* h = find(type, name, labels.size());
    if (!h) return;
    if (h->counter) {
        h->counter->inc(value);  // a negative value is ignored
    } else if (h->labelledCounter) {
        // labels[0] exists here: this pointer is set for labelled entries only, and find lets
        // those through with exactly one label.
        h->labelledCounter->inc({labelValue(labels[0])}, value);
    }
}

void WdoMetricsService::setGauge(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                                 double value) {
    logUpdate("SetGauge type:", type, name, labels, value);
    const Handle* h = find(type, name, labels.size());
    if (!h) return;
    if (h->gaugeInt) {
        // Truncated toward zero; a value outside int64 (or NaN) is no reading at all.
        if (!(std::fabs(value) < 9223372036854775808.0)) return;
        // The cast is defined because the test above leaves only magnitudes below 2^63: 2.9
        // becomes 2 and -2.9 becomes -2. The test is written as a negated "less than" because a
        // comparison with NaN is false, so NaN returns early. Exactly -2^63 is dropped as well,
        // although int64 could hold it.
        h->gaugeInt->update(static_cast<int64_t>(value));
    } else if (h->gaugeDouble) {
        h->gaugeDouble->update(value);
    }
}

void WdoMetricsService::updateHistogram(WdoMetricsType type, const std::string& name,
                                        const std::vector<std::string>& labels, double value) {
    logUpdate("UpdateHistogram type:", type, name, labels, value);
}

void WdoMetricsService::updateSummary(WdoMetricsType type, const std::string& name,
                                      const std::vector<std::string>& labels, double value) {
    // Tested before the logging, so switched-off summaries leave no log line either, unlike
    // counters and gauges.
    if (!summaryEnable_.load(std::memory_order_relaxed)) return;
    logUpdate("UpdateSummary type:", type, name, labels, value);
    const Handle* h = find(type, name, labels.size());
    if (!h) return;
    if (h->summary) {
        // Observations are narrowed to float, which holds whole numbers exactly only up to
        // 16777216: 16777217 is recorded as 16777216.
        h->summary->observe(static_cast<float>(value));
    } else if (h->labelledSummary) {
        h->labelledSummary->observe({labelValue(labels[0])}, static_cast<float>(value));
    }
}

// Counts one read and its bytes under the stream's label, at levels above 2 only. incCounter takes
// an int, so the length is added in steps of at most 2147483647: 5000000000 bytes become
// 2147483647, 2147483647 and 705032706. A length of 0 or less still counts the read but adds no
// bytes.
void WdoMetricsService::countStreamRead(const std::string& streamLabel, int64_t length) {
    if (getMetricsLevel() <= 2) {
        return;
    }
    const std::vector<std::string> labels{streamLabel};
    incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamGetObjectCount), labels, 1);
    incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamReadTotalCount), labels, 1);
    for (int64_t left = length; left > 0;) {
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
        incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamReadTotalBytes), labels, step);
        left -= step;
    }
}

void WdoMetricsService::removeDynamicMetricsByLable(const std::string& label, const std::string& value) {
    if (level_.load(std::memory_order_acquire) == 0) return;
    // The value goes through labelValue because the series store that form; a raw value with
    // escaped bytes would match nothing.
    const std::map<std::string, std::string> wanted{{label, labelValue(value)}};
    for (const auto& m : dynamicManager_->collect()) {
        m->remove_label_value(wanted);
    }
}

// Expects the manager pointers to be set, so the level has to be checked first, as getMetricsVec
// does.
metric_list WdoMetricsService::staticMetrics(bool withSystem) const {
    metric_list out;
    if (withSystem) append(out, systemManager_->collect());
    append(out, staticManager_->collect());
    return out;
}

metric_list WdoMetricsService::dynamicMetrics() const { return dynamicManager_->collect(); }

metric_list WdoMetricsService::getMetricsVec(WdoMetricsDumperType dumper, const metric_filter_options& options) {
    if (level_.load(std::memory_order_acquire) == 0) {
        return {};  // not started: the service holds no manager yet
    }
    switch (dumper) {
        case WDO_DUMPER_SYSTEM:
            return manager_helper::filter_metrics(systemManager_->collect(), options);
        case WDO_DUMPER_STATIC:
            return manager_helper::filter_metrics(staticManager_->collect(), options);
        case WDO_DUMPER_DYNAMIC:
            return manager_helper::filter_metrics(dynamicMetrics(), options);
        case WDO_DUMPER_ALL_STATIC:
            return manager_helper::filter_metrics(staticMetrics(true), options);
        case WDO_DUMPER_STATIC_AND_BUCKET: {
            // For this selection the caller's `options` are not applied: labelled metrics are
            // chosen by this filter on the label name, and system and static metrics are added
            // whole.
            metric_filter_options bucket;
            bucket.label_name_pattern = std::regex("bucket");
            auto out = manager_helper::filter_metrics(dynamicMetrics(), bucket);
            append(out, staticMetrics(true));
            return out;
        }
        case WDO_DUMPER_ALL: {
            // Both groups are merged before filtering, so one set of options covers them all.
            auto all = staticMetrics(true);
            append(all, dynamicMetrics());
            return manager_helper::filter_metrics(all, options);
        }
        default:
            return systemManager_->collect();
    }
}

std::string WdoMetricsService::dumpPrometheus(WdoMetricsDumperType dumper, const metric_filter_options& options) {
    return manager_helper::serialize(getMetricsVec(dumper, options));
}

// Builds the array by ending each metric with a comma and turning the last comma into the closing
// bracket. Between metrics, `out` ends in "[" or ","; the resize in the handler restores that
// state after a half-written metric. Exceptions other than json_error leave the method, and
// dumpLoop catches them.
std::string WdoMetricsService::dumpJson(WdoMetricsDumperType dumper, const metric_filter_options& options) {
    std::string out = "[";
    for (const auto& m : getMetricsVec(dumper, options)) {
        const std::size_t before = out.size();
        try {
            m->serialize_to_json(out);
        } catch (const json_error& e) {
            // Label values reach the series through labelValue, so only a metric fed from
            // elsewhere can hold text that is not UTF-8: it costs that metric its place in
            // the dump, not the dump. The value itself is not logged.
            out.resize(before);
            LOG(WARNING) << "Metric " << m->str_name() << " left out of the JSON dump: " << e.what();
        }
        // A metric that wrote nothing gets no comma, since an empty place between two commas is
        // not valid JSON.
        if (out.size() != before) out += ',';
    }
    if (out.size() == 1) {
        // Only the opening bracket is there, so the result is "[]"; replacing the last character
        // here would destroy the bracket itself.
        out += ']';
    } else {
        out.back() = ']';
    }
    return out;
}

void WdoMetricsService::dumpJsonOnce() {
    if (closed_.load()) {
        return;  // stopped: the last dump is behind, and nothing is written any more
    }
    // The level sets how much is written: 1 leaves labelled metrics out, 2 adds those chosen by
    // the bucket filter, and higher levels write everything.
    const int32_t level = level_.load(std::memory_order_acquire);
    std::string text;
    if (level == 1) {
        text = dumpJson(WDO_DUMPER_ALL_STATIC);
    } else if (level == 2) {
        text = dumpJson(WDO_DUMPER_STATIC_AND_BUCKET);
    } else {
        text = dumpJson(WDO_DUMPER_ALL);
        // With a limit of 100, a text of 100 characters is kept and one of 101 is replaced by the
        // smaller selection. The replacement is not measured again, so it may exceed the limit
        // too.
        if (text.size() > static_cast<uint64_t>(maxJsonSize_.load())) {
            text = dumpJson(WDO_DUMPER_STATIC_AND_BUCKET);
        }
    }
    std::shared_ptr<WdoMetricsRollingFileLogger> files;
    {
        // The lock covers just the pointer copy. The write happens outside it, so a slow disk does
        // not hold up the clean thread, and the copy keeps the logger alive if stop resets files_
        // meanwhile.
        std::lock_guard<std::mutex> lock(filesMutex_);
        files = files_;
    }
    if (files) files->log(text);
}

// With file output off, or when the logger's init() gives false, no thread is started and the
// service start still counts as successful. files_ is set before init() is called, so the clean
// thread has the logger in either case.
std::error_code WdoMetricsService::startDumpThread() {
    const auto s = settings();
    if (!s.fileEnable) return {};
    auto files = std::make_shared<WdoMetricsRollingFileLogger>(s.fileDir, kFilePrefix, kMaxFileSize, s.maxFileCount,
                                                               s.fileMappingDir, kMaxDirAgeSeconds, s.pidEnable,
                                                               s.pidAppendEnable);
    {
        std::lock_guard<std::mutex> lock(filesMutex_);
        files_ = files;
    }
    if (!files->init()) return {};
    return coro_io::start_thread(dumpThread_, [this] { dumpLoop(); });
}

// Depends on `cleanEnable` alone; with file output off there is no logger, and the loop merely
// waits between its rounds.
std::error_code WdoMetricsService::startCleanThread() {
    if (!settings().cleanEnable) return {};
    return coro_io::start_thread(cleanThread_, [this] { cleanLoop(); });
}

void WdoMetricsService::dumpLoop() {
    // One dump per interval, and one last dump once stopped, however early the stop came.
    const auto interval = std::chrono::seconds(settings().interval);
    for (bool running = true; running;) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            // wait_for returns the predicate: false after a full interval, true once stopped. A
            // stop thus sets `running` to false, the body dumps one last time and the loop ends.
            // With an interval of 60 and a stop at second 130, dumps come at about 60, 120 and
            // 130. The lock is released before the dump, so stop can set its flags while one is
            // being written.
            running = !wake_.wait_for(lock, interval, [this] { return !dumpRunning_.load(); });
        }
        // A dump that fails is logged and the next one comes at its time: the thread and
        // the process outlive any one dump.
        try {
            dumpJsonOnce();
        } catch (const std::exception& e) {
            LOG(ERROR) << "Metrics dump failed: " << e.what();
        } catch (...) {
            LOG(ERROR) << "Metrics dump failed";
        }
    }
}

// Cleans once right after the start and then once per period. Unlike the dump loop it does no
// extra round when stopped.
void WdoMetricsService::cleanLoop() {
    while (cleanRunning_.load()) {
        std::shared_ptr<WdoMetricsRollingFileLogger> files;
        {
            std::lock_guard<std::mutex> lock(filesMutex_);
            files = files_;
        }
        if (files) {
            try {
                files->clean_old_directories();
            } catch (const std::exception& e) {
                LOG(ERROR) << "Metrics directory cleaning failed: " << e.what();
            }
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // Shares the mutex and condition with the dump loop but tests its own flag; without the
        // predicate, a spurious wake-up would start a round early.
        wake_.wait_for(lock, std::chrono::seconds(kCleanPeriodSeconds), [this] { return !cleanRunning_.load(); });
    }
}

void WdoMetricsService::stop() {
    // Stopped for good, started or not: a start that comes later is refused. Under the
    // start's lock, so no thread is started behind the stop.
    std::lock_guard<std::mutex> initLock(initMutex_);
    {
        // The flags are atomic, yet they are set under the mutex of the waits. Otherwise a thread
        // that had just tested its flag but was not yet asleep would miss the notification and
        // sleep its full period, a whole day for the clean thread.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        dumpRunning_.store(false);
        cleanRunning_.store(false);
    }
    wake_.notify_all();
    // The joins run with initMutex_ held, so nothing on these two threads may call init or stop:
    // each would wait for the other forever.
    if (dumpThread_.joinable()) dumpThread_.join();
    if (cleanThread_.joinable()) cleanThread_.join();
    // Set only after the joins, because the last dump runs through dumpJsonOnce and would be
    // turned away if closed_ were already true. level_ keeps its value, so metrics can still be
    // updated and collected after a stop.
    closed_.store(true);
    started_.store(false);
    std::lock_guard<std::mutex> lock(filesMutex_);
    // Dropped last, when neither thread needs it any more; a dump called from another thread keeps
    // its own copy of the pointer until it has finished.
    files_.reset();
}
