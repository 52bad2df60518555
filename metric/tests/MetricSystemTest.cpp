/*
 * Checks the gauges that describe this process and its host, from parsing the proc text to the
 * running sampler thread. The parser tests feed single strings. The SamplerFixture tests write
 * small files, move a fake clock and fake CPU times, call one sampling step and read the gauges
 * back by name. The final tests start the real sampler on this process and check that the label
 * count can still be read while statics are destroyed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "metric/counter.h"
#include "metric/metric_manager.h"
#include "metric/system_metric.h"
#include "testing/cpp/ScratchDir.h"

namespace zdq::metric {
namespace {

using detail::proc_io_fields;
using detail::proc_stat_fields;

// Fields 4..20 after the state: ppid 1, pgrp 4242, then 11 fields, priority 20, nice 0,
// threads 7.
const std::string kStatTail = " S 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 7 0 12345 1000 200";

// The command name may itself hold blanks and parentheses, so only the last closing parenthesis
// marks where the fields begin. In the "77" case, starting at the first one would read a parent
// pid of 9 instead of 1. The "42x2" case puts the bad number in a field that the checks below
// don't look at, so unused fields have to parse as well.
TEST(ProcStatLine, FieldsAreCountedFromTheLastClosingParenthesis) {
    struct Case {
        const char* name;
        std::string line;
        bool ok;
        int64_t pid;
    } cases[] = {
        {"plain name", "4242 (wiraxfsck)" + kStatTail, true, 4242},
        {"name with blanks and \") (\"", "4242 (evil) (name 1 2 3) x)" + kStatTail, true, 4242},
        {"name that fakes a whole stat tail", "77 (a) R 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 99 9 99 )" + kStatTail, true, 77},
        {"empty name", "5 ()" + kStatTail, true, 5},
        {"line feed at the end", "6 (x)" + kStatTail + "\n", true, 6},
        {"cut after the thread count's field", "4242 (x) S 1 4242 4242 0 -1 4194560 100 0 0 0 5 3 0 0 20 0", false, 0},
        {"no closing parenthesis", "4242 (x S 1 2", false, 0},
        {"pid not a number", "abc (x)" + kStatTail, false, 0},
        {"letters in a number field", "4242 (x) S 1 4242 42x2" + kStatTail, false, 0},
        {"empty", "", false, 0},
        {"only parentheses", ")(", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proc_stat_fields f;
        // ASSERT stops at the first wrong verdict, as the fields mean nothing after a failed
        // parse.
        ASSERT_EQ(detail::parse_proc_stat(c.line, f), c.ok);
        if (c.ok) {
            EXPECT_EQ(f.pid, c.pid);
            EXPECT_EQ(f.ppid, 1);
            EXPECT_EQ(f.pgrp, 4242);
            EXPECT_EQ(f.priority, 20);
            EXPECT_EQ(f.threads, 7);
        }
    }
}

TEST(ProcIoText, AllSevenCountersMustBeThere) {
    const std::string full =
        "rchar: 5000\nwchar: 600\nsyscr: 70\nsyscw: 8\nread_bytes: 0\nwrite_bytes: 4096\ncancelled_write_bytes: 0\n";
    proc_io_fields io;
    ASSERT_TRUE(detail::parse_proc_io(full, io));
    // The byte counts come from rchar and wchar, not from the lines called read_bytes and
    // write_bytes, which hold 0 and 4096 here.
    EXPECT_EQ(io.read_bytes, 5000);
    EXPECT_EQ(io.write_bytes, 600);
    EXPECT_EQ(io.read_calls, 70);
    EXPECT_EQ(io.write_calls, 8);
    // The second text lacks just the last counter. The last one has the full seven lines, so it
    // has to be refused for what they contain and not for their number.
    for (const std::string& bad : {std::string(), full.substr(0, full.find("cancelled")), std::string("rchar: x\n"),
                                   std::string("rchar: -5\nwchar: 1\nsyscr: 1\nsyscw: 1\nr: 1\nw: 1\nc: 1\n")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(detail::parse_proc_io(bad, io));
    }
}

// A sampler over fixture files, a fake clock and fake CPU times, with its own manager.
struct SamplerTag {};
using SamplerManager = static_metric_manager<SamplerTag>;

// The tests of this fixture take their manager from the same instance(), so SetUp puts the gauges
// back to zero and no expectation rests on what an earlier test sampled. The sampler is declared
// last and so destroyed first, while the members its callbacks read still exist.
struct SamplerFixture : testing::Test {
    wirax::testing::ScratchDir dir{"system-metric"};
    // Microseconds, moved by the tests themselves.
    int64_t now = 1000000000;
    detail::process_cpu_times cpu;
    std::shared_ptr<SamplerManager> manager = SamplerManager::instance();
    std::unique_ptr<detail::system_sampler<SamplerManager>> sampler;

    void SetUp() override {
        detail::register_system_metrics(*manager);
        detail::system_sources sources;
        sources.statm = dir / "statm";
        sources.io = dir / "io";
        sources.stat = dir / "stat";
        sources.loadavg = dir / "loadavg";
        // Both callbacks capture the fixture and read its members at call time, so a test changes
        // now or cpu and the next sampling step sees it.
        sources.clock_us = [this] { return now; };
        sources.cpu_times = [this] { return cpu; };
        sampler = std::make_unique<detail::system_sampler<SamplerManager>>(manager, sources);
        // A gauge holds either integers or doubles, and asking for the wrong kind gives null, so
        // the second lookup is tried when the first finds nothing.
        for (const auto& g : detail::system_gauges) {
            if (auto i = manager->get_metric_static<gauge_t>(g.name)) {
                i->update(0);
            } else if (auto d = manager->get_metric_static<gauge_d>(g.name)) {
                d->update(0);
            }
        }
    }
    // A gauge of another kind than asked for reads as a failure, not a crash.
    int64_t i(const char* name) {
        auto g = manager->get_metric_static<gauge_t>(name);
        if (!g) ADD_FAILURE() << name << " is not an int64 gauge";
        // After the recorded failure a value no gauge should hold is returned, so the caller's
        // comparison fails too and the test runs on.
        return g ? g->value() : INT64_MIN;
    }
    double d(const char* name) {
        auto g = manager->get_metric_static<gauge_d>(name);
        if (!g) ADD_FAILURE() << name << " is not a double gauge";
        return g ? g->value() : -1.0;
    }
};

TEST_F(SamplerFixture, EveryGaugeIsRegisteredWithItsKindAndTheFailedCountStaysZero) {
    for (const auto& g : detail::system_gauges) {
        SCOPED_TRACE(g.name);
        auto m = manager->get_metric_static<metric_t>(g.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->metric_type(), gauge_type);
        EXPECT_EQ(m->help(), "");
        // Holds in both directions: a gauge marked real must be a double gauge, and one not marked
        // so must not be.
        EXPECT_EQ(std::dynamic_pointer_cast<gauge_d>(m) != nullptr, g.kind == detail::system_gauge_kind::real);
    }
    EXPECT_EQ(std::size(detail::system_gauges), 22u);
    // No fixture file has been written here, so this pass also shows that missing files are
    // tolerated.
    sampler->pass();
    EXPECT_EQ(i("zdq_summary_failed_count"), 0);
}

TEST_F(SamplerFixture, CpuUsageCountsWholeProcessorsTruncated) {
    // Usage is the CPU time spent between two calls divided by the wall time between them, so the
    // first call can only store its readings.
    cpu = {1000000, 500000};
    sampler->stat_cpu();  // the baseline only
    EXPECT_EQ(i("zdq_process_cpu_usage"), 0);
    struct Step {
        const char* what;
        int64_t wall, user, system;
        int64_t total, userShare, systemShare;
    } steps[] = {
        {"half a processor", 1000000, 300000, 200000, 0, 0, 0},
        {"2.7 processors", 2000000, 4000000, 1400000, 2, 2, 0},
        {"1.379 processors (two busy threads)", 1000000, 1000000, 379000, 1, 1, 0},
        {"just below three", 1000000, 1999999, 1000000, 2, 1, 1},
        {"exactly three", 1000000, 2000000, 1000000, 3, 2, 1},
    };
    // Each share is divided and truncated separately. In the 2.7 step, 5.4 s of CPU over 2 s gives
    // 2 in total, 4 s of user time gives 2, and 1.4 s of system time gives 0.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        now += s.wall;
        cpu.user_us += s.user;
        cpu.system_us += s.system;
        sampler->stat_cpu();
        EXPECT_EQ(i("zdq_process_cpu_usage"), s.total);
        EXPECT_EQ(i("zdq_process_cpu_usage_user"), s.userShare);
        EXPECT_EQ(i("zdq_process_cpu_usage_system"), s.systemShare);
    }
    // The same microsecond changes nothing; a clock set back starts a new baseline.
    cpu.user_us += 9999999;
    // No time has passed, so there is no interval to divide by and the gauge keeps its 3.
    sampler->stat_cpu();
    EXPECT_EQ(i("zdq_process_cpu_usage"), 3);
    now -= 5000000;
    sampler->stat_cpu();
    EXPECT_EQ(i("zdq_process_cpu_usage"), 3);
    // Measured from the new baseline, 1.25 s of CPU in 1 s truncates to 1. If the 9999999 added
    // earlier were still in the difference, the result would be 11.
    now += 1000000;
    cpu.user_us += 1250000;
    sampler->stat_cpu();
    EXPECT_EQ(i("zdq_process_cpu_usage"), 1);
}

// Despite the "second" in their names, these gauges carry the running totals from the file. In the
// second step a rate would be (13000 - 5000) / 2 = 4000, but 13000 is expected.
TEST_F(SamplerFixture, IoGaugesHoldTheTotalsAsTheFileHasThem) {
    auto io = [&](int64_t rchar, int64_t wchar, int64_t syscr, int64_t syscw) {
        dir.write("io", "rchar: " + std::to_string(rchar) + "\nwchar: " + std::to_string(wchar) +
                            "\nsyscr: " + std::to_string(syscr) + "\nsyscw: " + std::to_string(syscw) +
                            "\nread_bytes: 0\nwrite_bytes: 0\ncancelled_write_bytes: 0\n");
    };
    struct Step {
        int64_t wall;
        int64_t rchar, wchar, syscr, syscw;
    } steps[] = {
        {0, 5000, 100, 10, 1},         // the first reading is already the total
        {2000000, 13000, 100, 16, 4},  // not the rate over the two seconds
        {0, 13500, 200, 17, 5},        // nor anything that depends on the time between
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.rchar);
        now += s.wall;
        io(s.rchar, s.wchar, s.syscr, s.syscw);
        sampler->stat_io();
        EXPECT_EQ(i("zdq_process_io_read_bytes_second"), s.rchar);
        EXPECT_EQ(i("zdq_process_io_write_bytes_second"), s.wchar);
        EXPECT_EQ(i("zdq_process_io_read_second"), s.syscr);
        EXPECT_EQ(i("zdq_process_io_write_second"), s.syscw);
    }
    // Without the file (unreadable in some containers), or with a cut one, the IO gauges
    // keep their values.
    std::filesystem::remove(dir / "io");
    now += 1000000;
    sampler->stat_io();
    EXPECT_EQ(i("zdq_process_io_read_bytes_second"), 13500);
    // The file is there again but has one counter of seven. It is refused as a whole, otherwise
    // the gauge would now read 1.
    dir.write("io", "rchar: 1\n");
    sampler->stat_io();
    EXPECT_EQ(i("zdq_process_io_read_bytes_second"), 13500);
}

TEST_F(SamplerFixture, MemoryAndLoadAreReadFromTheirFilesAndUnreadableNumbersCountZero) {
    // The file counts in pages, and the page size is asked from the system because it differs
    // between machines.
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    dir.write("statm", "1000 200 30 4 0 5 0\n");
    dir.write("loadavg", "0.50 1.25 12.00 3/400 5000\n");
    sampler->stat_memory();
    sampler->stat_avg_load();
    EXPECT_EQ(i("zdq_process_memory_virtual"), 1000 * page);
    EXPECT_EQ(i("zdq_process_memory_resident"), 200 * page);
    EXPECT_EQ(i("zdq_process_memory_shared"), 30 * page);
    EXPECT_DOUBLE_EQ(d("zdq_system_loadavg_1m"), 0.5);
    EXPECT_DOUBLE_EQ(d("zdq_system_loadavg_5m"), 1.25);
    EXPECT_DOUBLE_EQ(d("zdq_system_loadavg_15m"), 12.0);
    // Unlike the IO and status gauges, these don't keep old values when a number is bad. The
    // leading 1000 is still used, while the unreadable second number and the absent third become
    // 0.
    dir.write("statm", "1000 x\n");
    dir.write("loadavg", "\n");
    sampler->stat_memory();
    sampler->stat_avg_load();
    EXPECT_EQ(i("zdq_process_memory_virtual"), 1000 * page);
    EXPECT_EQ(i("zdq_process_memory_resident"), 0);
    EXPECT_EQ(i("zdq_process_memory_shared"), 0);
    EXPECT_DOUBLE_EQ(d("zdq_system_loadavg_1m"), 0.0);
}

TEST_F(SamplerFixture, StatusReadsAHostileCommandNameAndOnlyTimedPassesCountUptime) {
    // The name here is "x) (y z", so the status step must find the last parenthesis as well.
    dir.write("stat", "4242 (x) (y z)" + kStatTail + "\n");
    dir.write("statm", "1 1 1\n");
    sampler->process_status();
    EXPECT_EQ(i("zdq_pid"), 4242);
    EXPECT_EQ(i("zdq_ppid"), 1);
    EXPECT_EQ(i("zdq_pgrp"), 4242);
    EXPECT_EQ(i("zdq_process_priority"), 20);
    EXPECT_EQ(i("zdq_thread_count"), 7);
    // Calling process_status directly doesn't advance the uptime, which counts calls of pass.
    EXPECT_EQ(i("zdq_process_uptime"), 0);
    for (int k = 0; k < 10; ++k) {
        sampler->pass();
    }
    // Publishes the count as it stands after the tenth pass.
    sampler->process_status();
    EXPECT_EQ(i("zdq_process_uptime"), 10);
    // A cut stat line leaves every status gauge as it was.
    dir.write("stat", "9 (x) S 1 2 3\n");
    // Had the cut line been accepted, the pid would read 9. The uptime gauge belongs to the same
    // group, so this eleventh pass doesn't show in it either.
    sampler->pass();
    EXPECT_EQ(i("zdq_pid"), 4242);
    EXPECT_EQ(i("zdq_process_uptime"), 10);
}

TEST_F(SamplerFixture, MetricCountFollowsLiveMetricsAndLabelsNeverDrop) {
    sampler->stat_metric();
    const int64_t before = i("zdq_user_metric_count");
    EXPECT_EQ(before, metric_t::g_user_metric_count.load());
    {
        // The counter is not registered with a manager, yet it counts from its construction until
        // the block ends.
        counter_t extra("extra", "");
        sampler->stat_metric();
        EXPECT_EQ(i("zdq_user_metric_count"), before + 1);
    }
    sampler->stat_metric();
    EXPECT_EQ(i("zdq_user_metric_count"), before);
    dynamic_metric::g_user_metric_label_count().inc(3);
    sampler->stat_metric();
    // Compared with the live count and not with 3, because other tests in the same process may
    // have added labels.
    EXPECT_EQ(i("zdq_user_metric_labels"), dynamic_metric::g_user_metric_label_count().value());
}

TEST(SystemMetrics, StartReadsThisProcessAndSamplesEverySecond) {
    start_system_metric();
    start_system_metric();  // a second start changes nothing
    auto manager = system_metric_manager::instance();
    // Registering twice would show up here as a wrong number of metrics.
    EXPECT_EQ(manager->metric_count(), std::size(detail::system_gauges));
    auto gauge = [&](const char* name) { return manager->get_metric_static<gauge_t>(name); };
    // There is no wait before these checks, so the first readings must be in place when
    // start_system_metric returns.
    ASSERT_NE(gauge("zdq_pid"), nullptr);
    EXPECT_EQ(gauge("zdq_pid")->value(), ::getpid());
    EXPECT_EQ(gauge("zdq_ppid")->value(), ::getppid());
    EXPECT_GE(gauge("zdq_thread_count")->value(), 2);  // this thread and the sampler's
    EXPECT_GT(gauge("zdq_process_memory_resident")->value(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling ends as soon as three samples are in, and the ten-second deadline keeps a stuck
    // sampler from hanging the test. In that case the check after the loop fails.
    while (gauge("zdq_process_uptime")->value() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(gauge("zdq_process_uptime")->value(), 3);
    ASSERT_NE(gauge("zdq_process_cpu_usage"), nullptr);
    EXPECT_GE(gauge("zdq_process_cpu_usage")->value(), 0);
}

// Reads the label count from its destructor, like the sampling thread does while the
// process's statics are torn down.
struct LabelCountTeardownReader {
    // Writes to stderr because that is the stream a death test matches its pattern against.
    ~LabelCountTeardownReader() {
        std::fprintf(stderr, "label count at teardown: %lld\n",
                     static_cast<long long>(dynamic_metric::g_user_metric_label_count().value()));
    }
};

// The sampling thread's state is made before the label count is first used, so it is torn
// down after the count: the count must still be readable then, whatever made it first.
TEST(SystemMetricsDeathTest, LabelCountStaysReadableWhileStaticsAreTornDown) {
    // In this style the child runs the test binary afresh with only this test, so no other test
    // has touched the count and exactly 5 can be expected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static LabelCountTeardownReader reader;  // made before the count, so destroyed after it
            dynamic_metric::g_user_metric_label_count().inc(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "label count at teardown: 5\n");
}

}  // namespace
}  // namespace zdq::metric
