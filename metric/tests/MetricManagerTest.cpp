/*
 * Checks what the metric managers refuse, find, collect, expire and filter. Registration goes
 * through create_metric_static or register_metric, and refusals are read from the captured
 * standard error as well as from the results. The capacity, the expiry settings and the count of
 * living metrics are shared by the whole process, so tests that change a setting put it back and
 * tests that look at the count compare it with an earlier reading. The expiry tests run the
 * managers' own loop, one of them under a fake clock, and the filter tests apply filter_metrics to
 * the four metrics of a fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/metric_manager.h"

namespace zdq::metric {
namespace {

// Names unique per run, so that the process-wide managers take them again under --gtest_repeat.
std::string unique(const std::string& name) {
    // One counter serves all names, so two calls in a row may give requests_0 and
    // bucket_requests_1. A plain int is enough, as the tests call this from their own thread.
    static int run = 0;
    return name + "_" + std::to_string(run++);
}

// The managers are templates with one instance for each tag, so these empty types give tests
// separate sets of names and separate expiry loops.
struct RegistrationTag {};
struct CapacityTag {};
struct DynamicRegistrationTag {};
struct LoopTag {};
struct IdleLoopTag {};

TEST(MetricRegistration, DuplicateNameIsRefusedOnStandardErrorAndTheFirstStays) {
    auto manager = static_metric_manager<RegistrationTag>::instance();
    const std::string name = unique("requests");
    auto [ec, first] = manager->create_metric_static<counter_t>(name, "help");
    ASSERT_FALSE(ec);
    ASSERT_TRUE(first);
    const int64_t alive = metric_t::g_user_metric_count.load();
    testing::internal::CaptureStderr();
    // Another class under the same name: the name alone decides, so it is refused.
    auto [ec2, second] = manager->create_metric_static<gauge_t>(name, "other");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "duplicate registered metric name: " + name + "\n");
    EXPECT_EQ(ec2, std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(metric_t::g_user_metric_count.load(), alive);  // the refused metric is gone
    EXPECT_EQ(manager->get_metric_static<counter_t>(name), first);
    EXPECT_EQ(manager->get_metric_static<counter_d>(name), nullptr);  // another class
    EXPECT_EQ(manager->get_metric_static<counter_t>("missing"), nullptr);

    // first is stored under the key x although its own name differs, so the refusal shows that the
    // new metric's name is checked against the map's keys.
    std::unordered_map<std::string, std::shared_ptr<metric_t>> map{{"x", first}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager_helper::register_metric(map, std::make_shared<counter_t>("x", "h")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "duplicate registered metric name: x\n");
}

TEST(MetricRegistration, CapacityLimitIsReportedWithTheCount) {
    auto manager = static_metric_manager<CapacityTag>::instance();
    auto dynamic = dynamic_metric_manager<DynamicRegistrationTag>::instance();
    // The capacity is set to the number of metrics now alive. A metric counts itself on
    // construction, before it is registered, so with 5 alive the next is seen as the sixth and
    // refused.
    const int64_t oldCapacity = zdq_metric_capacity.exchange(metric_t::g_user_metric_count.load());
    const int64_t expected = metric_t::g_user_metric_count.load() + 1;
    testing::internal::CaptureStderr();
    auto [ec, metric] = manager->create_metric_static<counter_t>("one_too_many", "h");
    // The refused counter is gone by now, so this one brings the count to the same number and both
    // messages are alike.
    auto refusedDynamic = std::make_shared<dynamic_counter_1t>("dyn_too_many", "h", std::array<std::string, 1>{"l"});
    const bool dynamicAccepted = dynamic->register_metric(refusedDynamic);
    const std::string err = testing::internal::GetCapturedStderr();
    zdq_metric_capacity = oldCapacity;
    EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(metric, nullptr);
    EXPECT_FALSE(dynamicAccepted);
    EXPECT_EQ(err, "metric count at capacity size: " + std::to_string(expected) +
                       "\nmetric count at capacity size: " + std::to_string(expected) + "\n");
    EXPECT_EQ(manager->get_metric_static<counter_t>("one_too_many"), nullptr);
    EXPECT_EQ(dynamic->find("dyn_too_many"), nullptr);
}

TEST(MetricRegistration, DynamicManagerRefusesADuplicateAndFindsByName) {
    auto manager = dynamic_metric_manager<DynamicRegistrationTag>::instance();
    const std::string name = unique("bucket_requests");
    auto first = std::make_shared<dynamic_counter_1t>(name, "h", std::array<std::string, 1>{"bucket"});
    ASSERT_TRUE(manager->register_metric(first));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        manager->register_metric(std::make_shared<dynamic_counter_1t>(name, "h2", std::array<std::string, 1>{"x"})));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "duplicate registered metric name: " + name + "\n");
    EXPECT_EQ(manager->find(name), first);
    EXPECT_EQ(manager->get_metric_dynamic<dynamic_counter_1t>(name), first);
    EXPECT_EQ(manager->find("nothing"), nullptr);
    // Compared with each other, not with 1, because the manager lives on and keeps metrics from
    // earlier repeats.
    EXPECT_EQ(manager->collect().size(), manager->metric_count());
}

TEST(MetricCollector, SystemMetricsComeBeforeTheDefaultOnes) {
    auto sys =
        system_metric_manager::instance()->create_metric_static<gauge_t>(unique("zdq_collector_test_sys"), "h").second;
    auto def = default_static_metric_manager::instance()
                   ->create_metric_static<counter_t>(unique("collector_test_def"), "h")
                   .second;
    ASSERT_TRUE(sys && def);
    auto all = metric_collector_t<system_metric_manager, default_static_metric_manager>::get_all_metrics();
    // Gives the index of m, or all.size() if it is absent. The last check below therefore proves
    // that def was collected, and sys with it, since sys has the smaller index.
    auto pos = [&](const std::shared_ptr<metric_t>& m) { return std::find(all.begin(), all.end(), m) - all.begin(); };
    EXPECT_LT(pos(sys), pos(def));
    EXPECT_LT(pos(def), static_cast<long>(all.size()));
}

// Polls cond until it holds or a generous limit passes; the limit only ends a broken run.
template <typename Cond, typename Tick>
bool eventually(Cond cond, Tick tick) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        // The tick comes first, so cond is checked after a fresh update. The limit uses real time,
        // as the metric clock may be a fake one that stands still.
        tick();
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::atomic<int64_t> g_loopNow{0};
int64_t loopNow() noexcept { return g_loopNow.load(); }

TEST(DynamicManagerExpiry, LoopRunsOnceStartedThoughInstanceIsCalledAllTheTime) {
    const int64_t oldAge = zdq_label_max_age.exchange(5);
    const int64_t oldPeriod = zdq_label_check_expire_duration.exchange(1);
    g_loopNow = 1'000'000'000'000;
    auto oldClock = g_label_clock.exchange(&loopNow);

    // Obtained after the age of 5 s, the period and the clock are set, so that a loop started from
    // here on works with them.
    auto manager = dynamic_metric_manager<LoopTag>::instance();
    auto counter =
        std::make_shared<dynamic_counter_1t>(unique("loop_counter"), "h", std::array<std::string, 1>{"bucket"});
    ASSERT_TRUE(manager->register_metric(counter));
    counter->inc({"idle"});
    counter->inc({"busy"});
    // A check may run between this jump and the first tick and remove "busy" too, as it is also 10
    // s old then. The next inc makes it anew, which is why the test asks at the end for its
    // presence and not its count.
    g_loopNow += 10'000'000'000;  // "idle" is now 10 s past its last update
    // Steady traffic: every update obtains the manager and touches "busy" at the current time.
    const bool expired = eventually([&] { return !counter->has_label_value(std::string("idle")); },
                                    [&] {
                                        dynamic_metric_manager<LoopTag>::instance();
                                        counter->inc({"busy"});
                                    });
    zdq_label_max_age = oldAge;
    zdq_label_check_expire_duration = oldPeriod;
    g_label_clock = oldClock;
    EXPECT_TRUE(expired);
    EXPECT_TRUE(counter->has_label_value(std::string("busy")));  // updated all along
    EXPECT_TRUE(manager->expiry_loop_started());
}

TEST(DynamicManagerExpiry, NoLoopWhileTheMaximumAgeIsZeroAndDestructionEndsARunningLoop) {
    const int64_t oldAge = zdq_label_max_age.exchange(0);
    // No other test calls instance() for this tag, so a loop found here could only have been
    // started by this call.
    EXPECT_FALSE(dynamic_metric_manager<IdleLoopTag>::instance()->expiry_loop_started());
    zdq_label_max_age = oldAge;

    // Built directly instead of through instance(), so that the test can destroy it.
    auto local = std::make_unique<dynamic_metric_manager<IdleLoopTag>>();
    local->clean_label_expired();
    local->clean_label_expired();
    EXPECT_TRUE(local->expiry_loop_started());
    local.reset();  // returns: the waiting loop is cancelled and its event loop stops
}

// A stopped expiry loop has ended and never starts again, whoever asks for it later; a
// manager whose loop never started is only marked stopped.
TEST(DynamicManagerExpiry, AStoppedLoopHasEndedAndNeverStartsAgain) {
    for (const bool startedFirst : {true, false}) {
        SCOPED_TRACE(startedFirst ? "stopped while running" : "stopped before its start");
        auto local = std::make_unique<dynamic_metric_manager<IdleLoopTag>>();
        if (startedFirst) {
            // The call returns false here as well as after a stop below, so the state of the loop
            // is read from expiry_loop_running().
            EXPECT_FALSE(local->clean_label_expired());
            EXPECT_TRUE(local->expiry_loop_running());
        }
        local->stop_expiry_loop();
        EXPECT_FALSE(local->expiry_loop_running());
        // Asking again after the stop must not bring the loop back, also where it had not run
        // before.
        EXPECT_FALSE(local->clean_label_expired());
        EXPECT_FALSE(local->expiry_loop_running());
        local->stop_expiry_loop();  // once is enough; a second stop changes nothing
    }
}

// Four metrics that differ in where their labels come from: plain has none, labelled has the fixed
// pair bucket and b9, and the two dynamic counters get a label name at construction but values
// only once a series exists.
struct MetricFilter : testing::Test {
    std::shared_ptr<metric_t> plain = std::make_shared<counter_t>("wiraxsdk_bucket_read", "h");
    std::shared_ptr<metric_t> labelled = std::make_shared<metric_t>(
        counter_type, "wiraxsdk_fixed", "h", std::vector<std::string>{"bucket"}, std::vector<std::string>{"b9"});
    std::shared_ptr<dynamic_counter_1t> perBucket =
        std::make_shared<dynamic_counter_1t>("wiraxsdk_bucket_requests", "h", std::array<std::string, 1>{"bucket"});
    std::shared_ptr<dynamic_counter_1t> perStream =
        std::make_shared<dynamic_counter_1t>("wiraxsdk_stream_reads", "h", std::array<std::string, 1>{"uuid"});
    metric_list all;

    void SetUp() override {
        // Label value patterns are matched against existing series, so the dynamic counters need
        // some. plain and labelled stay untouched and are still selected, so the filter does not
        // ask whether a metric was written to.
        perBucket->inc({"b1"});
        perBucket->inc({"b2"});
        perStream->inc({"u-1"});
        all = {plain, labelled, perBucket, perStream};
    }
};

TEST_F(MetricFilter, FilterSelectsByWholeMatches) {
    struct Case {
        const char* what;
        std::optional<std::string> name, labelName, labelValue;
        bool keep;
        std::vector<std::string> expected;
    };
    // A metric matches when it meets all patterns that are set. With bucket and b1, labelled falls
    // out because its value is b9, and perStream because its label is uuid; plain has no labels
    // and so meets no label pattern. Where keep is false the metrics that do not match are
    // returned instead. Either way they stay in the order of the fixture's list.
    const Case cases[] = {
        {"no pattern keeps all",
         {},
         {},
         {},
         true,
         {"wiraxsdk_bucket_read", "wiraxsdk_fixed", "wiraxsdk_bucket_requests", "wiraxsdk_stream_reads"}},
        {"a name pattern must match the whole name", "bucket", {}, {}, true, {}},
        {"name pattern", "wiraxsdk_bucket_.*", {}, {}, true, {"wiraxsdk_bucket_read", "wiraxsdk_bucket_requests"}},
        {"label name pattern", {}, "bucket", {}, true, {"wiraxsdk_fixed", "wiraxsdk_bucket_requests"}},
        {"label value pattern over series and fixed labels",
         {},
         {},
         "b\\d",
         true,
         {"wiraxsdk_fixed", "wiraxsdk_bucket_requests"}},
        {"label value pattern is a whole match", {}, {}, "u", true, {}},
        {"patterns combine", "wiraxsdk_.*", "bucket", "b1", true, {"wiraxsdk_bucket_requests"}},
        {"dropping what no metric matches keeps all",
         "nothing",
         {},
         {},
         false,
         {"wiraxsdk_bucket_read", "wiraxsdk_fixed", "wiraxsdk_bucket_requests", "wiraxsdk_stream_reads"}},
        {"dropping what all match leaves none", ".*", {}, {}, false, {}},
        {"dropping the matches keeps the rest in order",
         {},
         "uuid",
         {},
         false,
         {"wiraxsdk_bucket_read", "wiraxsdk_fixed", "wiraxsdk_bucket_requests"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        metric_filter_options options;
        // Patterns are set only where given: a regex made from empty text would match just an
        // empty name, not everything.
        if (c.name) options.name_pattern = std::regex(*c.name);
        if (c.labelName) options.label_name_pattern = std::regex(*c.labelName);
        if (c.labelValue) options.label_value_pattern = std::regex(*c.labelValue);
        options.keep_matches = c.keep;
        std::vector<std::string> names;
        for (const auto& m : manager_helper::filter_metrics(all, options)) {
            names.push_back(m->str_name());
        }
        EXPECT_EQ(names, c.expected);
    }
}

}  // namespace
}  // namespace zdq::metric
