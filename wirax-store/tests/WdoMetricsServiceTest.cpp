// The metrics service: the settings it refuses, updates by name and kind, and what its
// dumps hold as an independent reader sees them. The library's managers are process-wide,
// so the metrics registered by the first start stay for every later test; each test
// measures changes, or uses label values of its own.
#include "wirax-store/core/WdoMetricsService.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cctype>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/summary.h"
#include "testing/cpp/MetricParsers.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

using namespace zdq::metric;

std::shared_ptr<WdoMetricsService> started(int32_t level) {
    auto service = std::make_shared<WdoMetricsService>();
    WdoMetricsSettings settings;
    settings.level = level;
    EXPECT_TRUE(service->init(settings).isOk());
    return service;
}

std::shared_ptr<counter_t> staticCounter(WdoMetric m) {
    return default_static_metric_manager::instance()->get_metric_static<counter_t>(wdoMetricName(m));
}

std::shared_ptr<dynamic_counter_1t> labelledCounter(WdoMetric m) {
    return default_dynamic_metric_manager::instance()->get_metric_dynamic<dynamic_counter_1t>(wdoMetricName(m));
}

std::set<std::string> namesIn(const metric_test::Json& dump) {
    std::set<std::string> names;
    for (const auto& item : dump.items) names.insert(item.at("name").text);
    return names;
}

TEST(WdoMetricsServiceTest, OutOfRangeSettingsAreRefusedAndNothingStarts) {
    struct Case {
        const char* what;
        void (*spoil)(WdoMetricsSettings&);
    } cases[] = {
        {"interval 0", [](WdoMetricsSettings& s) { s.interval = 0; }},
        {"negative interval", [](WdoMetricsSettings& s) { s.interval = -5; }},
        {"negative json size", [](WdoMetricsSettings& s) { s.maxJsonSize = -1; }},
        {"label size 0", [](WdoMetricsSettings& s) { s.maxLabelSize = 0; }},
        {"file count 0", [](WdoMetricsSettings& s) { s.maxFileCount = 0; }},
        {"summary window 0", [](WdoMetricsSettings& s) { s.summaryMaxAge = 0; }},
    };
    for (const auto& c : cases) {
        WdoMetricsService service;
        WdoMetricsSettings settings;
        settings.level = 2;
        c.spoil(settings);
        const WdoStatus status = service.init(settings);
        EXPECT_EQ(status.code, WdoCode::InvalidParameter) << c.what;
        EXPECT_EQ(service.getMetricsLevel(), 0) << c.what;
        // A refused start leaves the service free to start with sound settings.
        settings = WdoMetricsSettings{};
        settings.level = 2;
        EXPECT_TRUE(service.init(settings).isOk()) << c.what;
        EXPECT_EQ(service.getMetricsLevel(), 2) << c.what;
    }
}

TEST(WdoMetricsServiceTest, OnlyTheFirstStartWithMetricsOnCounts) {
    WdoMetricsService service;
    EXPECT_TRUE(service.init(0).isOk());
    EXPECT_EQ(service.getMetricsLevel(), 0);
    EXPECT_TRUE(service.dumpJson(WDO_DUMPER_ALL) == "[]") << "an unstarted service dumps nothing";
    EXPECT_TRUE(service.init(2).isOk());
    EXPECT_EQ(service.getMetricsLevel(), 2);
    EXPECT_TRUE(service.init(3).isOk());
    EXPECT_EQ(service.getMetricsLevel(), 2);
    EXPECT_TRUE(service.init(0).isOk());
    EXPECT_EQ(service.getMetricsLevel(), 2);
}

TEST(WdoMetricsServiceTest, UpdatesReachOnlyAMetricOfTheirKindAndLabelCount) {
    auto service = started(3);
    auto requests = staticCounter(WdoMetric::RequestCount);
    auto codes = labelledCounter(WdoMetric::CodeHttpclientCount);
    ASSERT_TRUE(requests && codes);
    const std::string& requestName = wdoMetricName(WdoMetric::RequestCount);
    const std::string& codeName = wdoMetricName(WdoMetric::CodeHttpclientCount);

    struct Case {
        const char* what;
        WdoMetricsType type;
        const std::string* name;
        std::vector<std::string> labels;
        int value;
        int64_t requestsChange;
        int64_t code599Change;
    } cases[] = {
        {"static inc", WDO_METRICS_STATIC, &requestName, {}, 5, 5, 0},
        {"static negative inc is ignored", WDO_METRICS_STATIC, &requestName, {}, -1, 0, 0},
        {"static name with a label", WDO_METRICS_STATIC, &requestName, {"x"}, 1, 0, 0},
        {"static name as dynamic", WDO_METRICS_DYNAMIC, &requestName, {"x"}, 1, 0, 0},
        {"type out of range", static_cast<WdoMetricsType>(7), &requestName, {}, 1, 0, 0},
        {"dynamic inc", WDO_METRICS_DYNAMIC, &codeName, {"599"}, 2, 0, 2},
        {"dynamic negative inc counts down", WDO_METRICS_DYNAMIC, &codeName, {"599"}, -1, 0, -1},
        {"dynamic without a label", WDO_METRICS_DYNAMIC, &codeName, {}, 1, 0, 0},
        {"dynamic with two labels", WDO_METRICS_DYNAMIC, &codeName, {"599", "x"}, 1, 0, 0},
        {"dynamic name as static", WDO_METRICS_STATIC, &codeName, {}, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const int64_t before = requests->value();
        const int64_t codeBefore = codes->value({"599"});
        service->incCounter(c.type, *c.name, c.labels, c.value);
        EXPECT_EQ(requests->value() - before, c.requestsChange) << c.what;
        EXPECT_EQ(codes->value({"599"}) - codeBefore, c.code599Change) << c.what;
    }

    // A counter update under a gauge's or a summary's name, and a name outside the table,
    // change nothing.
    auto inuse = default_static_metric_manager::instance()->get_metric_static<gauge_t>(
        wdoMetricName(WdoMetric::MemoryTotalInuseBytes));
    ASSERT_TRUE(inuse);
    service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryTotalInuseBytes), {}, 11);
    service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryTotalInuseBytes), {}, 5);
    service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectLatency), {}, 5);
    service->incCounter(WDO_METRICS_STATIC, requestName + "_other", {}, 5);
    EXPECT_EQ(inuse->value(), 11);
}

TEST(WdoMetricsServiceTest, GaugesTruncateTowardZeroUnlessTheyHoldDoubles) {
    auto service = started(1);
    auto maxBytes = default_static_metric_manager::instance()->get_metric_static<gauge_t>(
        wdoMetricName(WdoMetric::MemoryIoBufferMaxBytes));
    auto ratio = default_static_metric_manager::instance()->get_metric_static<gauge_d>(
        wdoMetricName(WdoMetric::MemoryIoBufferRatio));
    ASSERT_TRUE(maxBytes && ratio);
    const struct {
        double value;
        int64_t stored;
    } cases[] = {{3.9, 3}, {-3.9, -3}, {1e12, 1000000000000}};
    for (const auto& c : cases) {
        service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferMaxBytes), {}, c.value);
        EXPECT_EQ(maxBytes->value(), c.stored) << c.value;
        service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferRatio), {}, c.value);
        EXPECT_EQ(ratio->value(), c.value);
    }
    // A reading no int64 can hold is no reading: the gauge keeps its value.
    service->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::MemoryIoBufferMaxBytes), {}, 1e300);
    EXPECT_EQ(maxBytes->value(), 1000000000000);
}

TEST(WdoMetricsServiceTest, SummariesTakeObservationsOnlyWhileEnabled) {
    auto service = started(2);
    auto latency = default_static_metric_manager::instance()->get_metric_static<summary_t>(
        wdoMetricName(WdoMetric::HeadObjectLatency));
    ASSERT_TRUE(latency);
    double sum = 0;
    uint64_t before = 0;
    latency->get_rates(sum, before);
    service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::HeadObjectLatency), {}, 4);
    uint64_t after = 0;
    latency->get_rates(sum, after);
    EXPECT_EQ(after, before + 1);
    service->setSummaryEnable(false);
    service->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::HeadObjectLatency), {}, 4);
    latency->get_rates(sum, before);
    EXPECT_EQ(before, after);
}

TEST(WdoMetricsServiceTest, DumpsSelectTheirMetricsAndParseBack) {
    auto service = started(3);
    // The metrics are the process's: a run that repeats its tests finds the series of this
    // test's earlier runs, and the counts below are of this run only.
    service->removeDynamicMetricsByLable("bucket", "dump-bucket");
    service->removeDynamicMetricsByLable("uuid", "dump-uuid");
    service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketGetObjectCount), {"dump-bucket"}, 3);
    service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamGetObjectCount), {"dump-uuid"}, 1);
    service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::CodeHttpclientCount), {"200"}, 1);
    service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::GetObjectCount), {}, 1);

    const std::string& bucket = wdoMetricName(WdoMetric::BucketGetObjectCount);
    const std::string& stream = wdoMetricName(WdoMetric::StreamGetObjectCount);
    const std::string& code = wdoMetricName(WdoMetric::CodeHttpclientCount);
    const std::string& gets = wdoMetricName(WdoMetric::GetObjectCount);
    const struct {
        WdoMetricsDumperType dumper;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {WDO_DUMPER_STATIC, {gets}, {bucket, stream, code}},
        {WDO_DUMPER_DYNAMIC, {bucket, stream, code}, {gets}},
        {WDO_DUMPER_ALL_STATIC, {gets}, {bucket, stream, code}},
        {WDO_DUMPER_STATIC_AND_BUCKET, {bucket, gets}, {stream, code}},
        {WDO_DUMPER_ALL, {bucket, stream, code, gets}, {}},
        {static_cast<WdoMetricsDumperType>(-1), {}, {bucket, stream, code, gets}},
    };
    for (const auto& c : cases) {
        auto names = namesIn(metric_test::JsonReader::parse(service->dumpJson(c.dumper)));
        auto families = metric_test::parsePrometheus(service->dumpPrometheus(c.dumper));
        for (const auto& n : c.present) {
            EXPECT_TRUE(names.contains(n)) << c.dumper << " " << n;
            EXPECT_TRUE(families.contains(n)) << c.dumper << " " << n;
        }
        for (const auto& n : c.absent) {
            EXPECT_FALSE(names.contains(n)) << c.dumper << " " << n;
            EXPECT_FALSE(families.contains(n)) << c.dumper << " " << n;
        }
    }

    auto families = metric_test::parsePrometheus(service->dumpPrometheus(WDO_DUMPER_DYNAMIC));
    const auto& family = families.at(bucket);
    EXPECT_EQ(family.help, wdoMetricEntry(WdoMetric::BucketGetObjectCount).help);
    EXPECT_EQ(family.type, "counter");
    bool seen = false;
    for (const auto& sample : family.samples) {
        if (sample.labels.size() == 1 && sample.labels[0].first == "bucket" &&
            sample.labels[0].second == "dump-bucket") {
            EXPECT_EQ(sample.value, "3");
            seen = true;
        }
    }
    EXPECT_TRUE(seen);

    // A stream's close drops its series and no other.
    service->removeDynamicMetricsByLable("uuid", "dump-uuid");
    EXPECT_EQ(labelledCounter(WdoMetric::StreamGetObjectCount)->value({"dump-uuid"}), 0);
    EXPECT_EQ(labelledCounter(WdoMetric::BucketGetObjectCount)->value({"dump-bucket"}), 3);
}

// The label text back as it was given: "\\" is a backslash, "\x" and two hex digits that
// byte, any other backslash itself. Written apart from the service's escaping, to show that
// no two labels can share a series.
std::string unescapedLabel(const std::string& s) {
    auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3])) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Label value -> counter value of the series of one labelled metric whose label starts with
// `mark`, from a dump that must be strict JSON (UTF-8 checked).
std::map<std::string, int64_t> seriesIn(const std::string& text, const std::string& name, const std::string& mark) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    std::map<std::string, int64_t> out;
    if (doc.HasParseError() || !doc.IsArray()) {
        ADD_FAILURE() << "not strict JSON: " << rapidjson::GetParseError_En(doc.GetParseError()) << " at "
                      << doc.GetErrorOffset();
        return out;
    }
    for (const auto& item : doc.GetArray()) {
        if (item["name"].GetString() != name) continue;
        for (const auto& series : item["metrics"].GetArray()) {
            for (const auto& label : series["labels"].GetObject()) {
                const std::string value(label.value.GetString(), label.value.GetStringLength());
                if (value.starts_with(mark)) out[value] += series["value"].GetInt64();
            }
        }
    }
    return out;
}

// A bucket name from outside need not be UTF-8. Each distinct label keeps a series of its
// own, its bad bytes written as "\xHH" (and a backslash that would read as part of such an
// escape doubled), so the text can be turned back into the label; valid labels are written
// as they are, and every dump stays strict JSON.
TEST(WdoMetricsServiceTest, EveryDistinctLabelKeepsItsOwnSeriesInStrictJson) {
    auto service = started(3);
    const std::string& name = wdoMetricName(WdoMetric::BucketPutObjectCount);
    const struct {
        const char* what;
        std::string label;
        std::string written;
    } cases[] = {
        {"valid ASCII", "esc-plain", "esc-plain"},
        {"two-byte sequence", "esc-caf\xC3\xA9", "esc-caf\xC3\xA9"},
        {"three-byte sequence", "esc-\xE2\x82\xAC", "esc-\xE2\x82\xAC"},
        {"four-byte sequence", "esc-\xF0\x9F\x98\x80", "esc-\xF0\x9F\x98\x80"},
        {"a byte that never starts a sequence", "esc-\xFF", R"(esc-\xff)"},
        {"another one", "esc-\xFE", R"(esc-\xfe)"},
        {"lead byte at the end", "esc-\xC2", R"(esc-\xc2)"},
        {"lone continuation byte", "esc-\x80", R"(esc-\x80)"},
        {"another continuation byte", "esc-\xBF", R"(esc-\xbf)"},
        {"two continuation bytes", "esc-\x80\x80", R"(esc-\x80\x80)"},
        {"three-byte sequence cut short", "esc-\xE2\x82", R"(esc-\xe2\x82)"},
        {"four-byte sequence cut short", "esc-\xF0\x9F\x98", R"(esc-\xf0\x9f\x98)"},
        {"cut short before ASCII",
         "esc-\xC3"
         "A",
         R"(esc-\xc3A)"},
        {"overlong slash", "esc-\xC0\xAF", R"(esc-\xc0\xaf)"},
        {"overlong NUL", "esc-\xC0\x80", R"(esc-\xc0\x80)"},
        {"overlong three-byte slash", "esc-\xE0\x80\xAF", R"(esc-\xe0\x80\xaf)"},
        {"high surrogate in UTF-8", "esc-\xED\xA0\x80", R"(esc-\xed\xa0\x80)"},
        {"low surrogate in UTF-8", "esc-\xED\xBF\xBF", R"(esc-\xed\xbf\xbf)"},
        {"above U+10FFFF", "esc-\xF4\x90\x80\x80", R"(esc-\xf4\x90\x80\x80)"},
        {"bad byte between valid text", "esc-caf\xC3\xA9\xFF\xC3\xA9", "esc-caf\xC3\xA9\\xff\xC3\xA9"},
        {"a backslash", R"(esc-a\b)", R"(esc-a\b)"},
        {"a backslash at the end", R"(esc-a\)", R"(esc-a\)"},
        {"text that reads as an escape", R"(esc-\xff)", R"(esc-\\xff)"},
        {"two backslashes", R"(esc-\\)", R"(esc-\\\)"},
        {"two backslashes before text", R"(esc-\\a)", R"(esc-\\\a)"},
        {"a backslash before a bad byte", "esc-\\\xFF", R"(esc-\\\xff)"},
        {"a quote and a control byte", "esc-\"\x01", "esc-\"\x01"},
    };
    const std::size_t count = std::size(cases);
    for (std::size_t i = 0; i < count; ++i) {
        service->incCounter(WDO_METRICS_DYNAMIC, name, {cases[i].label}, static_cast<int>(i + 1));
    }
    for (const auto dumper : {WDO_DUMPER_ALL, WDO_DUMPER_STATIC_AND_BUCKET}) {
        SCOPED_TRACE(dumper);
        std::string text;
        ASSERT_NO_THROW(text = service->dumpJson(dumper));
        const auto series = seriesIn(text, name, "esc-");
        EXPECT_EQ(series.size(), count) << "distinct labels merged into one series";
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = cases[i];
            EXPECT_EQ(series.count(c.written), 1u) << c.what;
            EXPECT_EQ(series.count(c.written) ? series.at(c.written) : 0, static_cast<int64_t>(i + 1)) << c.what;
            EXPECT_EQ(unescapedLabel(c.written), c.label) << c.what;
        }
    }
    // A close by the label as given drops its series.
    for (const auto& c : cases) {
        service->removeDynamicMetricsByLable("bucket", c.label);
    }
    EXPECT_TRUE(seriesIn(service->dumpJson(WDO_DUMPER_ALL), name, "esc-").empty());
}

// A double gauge at NaN or an infinity is written as null: the dump, and every metrics-file
// line after it, stays readable.
TEST(WdoMetricsServiceTest, ANonFiniteGaugeLeavesEveryDumpReadable) {
    const std::string& ratioName = wdoMetricName(WdoMetric::MemoryIoBufferRatio);
    wirax::testing::ScratchDir scratch("metrics-service");
    WdoMetricsSettings settings;
    settings.level = 1;
    settings.fileEnable = true;
    settings.pidAppendEnable = true;
    settings.interval = 3600;  // no dump of its own while the test runs
    settings.fileDir = scratch / "metrics";
    settings.fileMappingDir = scratch / "conf";
    auto service = std::make_shared<WdoMetricsService>();
    ASSERT_TRUE(service->init(settings).isOk());
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        SCOPED_TRACE(v);
        service->setGauge(WDO_METRICS_STATIC, ratioName, {}, v);
        metric_test::Json dump;
        ASSERT_NO_THROW(dump = metric_test::JsonReader::parse(service->dumpJson(WDO_DUMPER_ALL_STATIC)));
        bool seen = false;
        for (const auto& item : dump.items) {
            if (item.at("name").text == ratioName) {
                EXPECT_EQ(item.at("metrics").items.at(0).at("value").kind, metric_test::Json::Null);
                seen = true;
            }
        }
        EXPECT_TRUE(seen);
        service->dumpJsonOnce();
    }
    service->setGauge(WDO_METRICS_STATIC, ratioName, {}, 0.5);
    service->stop();
    const auto lines = metric_test::ownMetricsFileLines(settings.fileDir);
    ASSERT_EQ(lines.size(), 4u);  // three dumps and the last one at the stop
    for (const auto& line : lines) {
        EXPECT_NO_THROW(metric_test::JsonReader::parse(metric_test::metricsLineText(line))) << line;
    }
}

TEST(WdoMetricsServiceTest, AFullDumpBeyondTheJsonLimitFallsBackToTheBucketDump) {
    const std::string& stream = wdoMetricName(WdoMetric::StreamReadTotalBytes);
    const std::string& bucket = wdoMetricName(WdoMetric::BucketGetObjectLatency);
    const struct {
        int32_t level;
        int64_t maxJsonSize;
        bool streamWritten;
    } cases[] = {{3, 0, false},
                 {3, 1 << 30, true},
                 {2, 1 << 30, false},
                 // Any level but 1 and 2 dumps every metric, negative ones too.
                 {4, 1 << 30, true},
                 {99, 1 << 30, true},
                 {-1, 1 << 30, true},
                 {99, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.maxJsonSize));
        wirax::testing::ScratchDir scratch("metrics-service");
        WdoMetricsSettings settings;
        settings.level = c.level;
        settings.fileEnable = true;
        settings.pidAppendEnable = true;
        settings.interval = 3600;  // no dump of its own while the test runs
        settings.fileDir = scratch / "metrics";
        settings.fileMappingDir = scratch / "conf";
        settings.maxJsonSize = c.maxJsonSize;
        auto service = std::make_shared<WdoMetricsService>();
        ASSERT_TRUE(service->init(settings).isOk());
        service->incCounter(WDO_METRICS_DYNAMIC, stream, {"fallback-uuid"}, 9);
        service->updateSummary(WDO_METRICS_DYNAMIC, bucket, {"fallback-bucket"}, 9);

        service->dumpJsonOnce();
        auto lines = metric_test::ownMetricsFileLines(settings.fileDir);
        ASSERT_EQ(lines.size(), 1u);
        auto names = namesIn(metric_test::JsonReader::parse(metric_test::metricsLineText(lines[0])));
        EXPECT_EQ(names.contains(stream), c.streamWritten);
        EXPECT_TRUE(names.contains(bucket));

        // Stopping makes one last dump at once, without waiting for the interval.
        service->stop();
        lines = metric_test::ownMetricsFileLines(settings.fileDir);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NO_THROW(metric_test::JsonReader::parse(metric_test::metricsLineText(lines[1])));
        service->removeDynamicMetricsByLable("uuid", "fallback-uuid");
    }
}

// The program's end of its background services ends the dynamic metrics' label-expiry loop
// too, which the service's start began, and no later start runs it again: nothing of the
// service runs once the program's scope has ended. In a child process, as the end is for good.
TEST(WdoMetricsServiceTest, TheEndOfTheBackgroundServicesEndsTheLabelExpiryLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WdoMetricsSettings settings;
            settings.level = 1;
            settings.summaryMaxAge = 30;
            auto service = std::make_shared<WdoMetricsService>();
            const bool started = service->init(settings).isOk();
            auto dynamics = zdq::metric::default_dynamic_metric_manager::instance();
            const bool before = dynamics->expiry_loop_running();
            WcomBackgroundServices::stopAll();
            const bool after = dynamics->expiry_loop_running();
            const bool again = zdq::metric::default_dynamic_metric_manager::instance()->expiry_loop_running();
            std::fprintf(stderr, "started=%d before=%d after=%d again=%d\n", started, before, after, again);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "started=1 before=1 after=0 again=0");
}

// Stopping is for good: a dump asked for after the stop writes nothing, and a start after it
// (or after the program has ended its background services) starts nothing, whenever the
// stop came.
TEST(WdoMetricsServiceTest, AStoppedServiceNeverRunsAgain) {
    const auto settingsIn = [](const wirax::testing::ScratchDir& scratch) {
        WdoMetricsSettings settings;
        settings.level = 3;
        settings.fileEnable = true;
        settings.pidAppendEnable = true;
        settings.interval = 3600;  // no dump of its own while the test runs
        settings.fileDir = scratch / "metrics";
        settings.fileMappingDir = scratch / "conf";
        return settings;
    };
    for (const bool startedFirst : {true, false}) {
        SCOPED_TRACE(startedFirst ? "stopped once started" : "stopped before its start");
        wirax::testing::ScratchDir scratch("metrics-service");
        const auto settings = settingsIn(scratch);
        auto service = std::make_shared<WdoMetricsService>();
        if (startedFirst) {
            ASSERT_TRUE(service->init(settings).isOk());
        }
        service->stop();
        const auto before = metric_test::ownMetricsFileLines(settings.fileDir).size();
        EXPECT_EQ(before, startedFirst ? 1u : 0u);  // the last dump at the stop
        EXPECT_TRUE(service->init(settings).isOk());
        EXPECT_EQ(service->getMetricsLevel(), startedFirst ? 3 : 0);
        service->dumpJsonOnce();
        EXPECT_EQ(metric_test::ownMetricsFileLines(settings.fileDir).size(), before);
    }

    // The program's end of its background services stops a started service, its last dump
    // written, and refuses the start of another. For good: in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    wirax::testing::ScratchDir scratch("metrics-service");
    const auto settings = settingsIn(scratch);
    EXPECT_EXIT(
        {
            auto running = std::make_shared<WdoMetricsService>();
            const bool started = running->init(settings).isOk();
            WcomBackgroundServices::stopAll();
            const auto lines = metric_test::ownMetricsFileLines(settings.fileDir).size();
            running->dumpJsonOnce();
            const bool quiet = metric_test::ownMetricsFileLines(settings.fileDir).size() == lines;
            auto late = std::make_shared<WdoMetricsService>();
            const bool lateOk = late->init(settings).isOk();
            std::fprintf(stderr, "started=%d lines=%zu quiet=%d late=%d/%d\n", started, lines, quiet, lateOk,
                         late->getMetricsLevel());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "started=1 lines=1 quiet=1 late=1/0");
}

}  // namespace
