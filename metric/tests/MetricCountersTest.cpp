/*
 * Checks static counters and gauges and the labelled dynamic_counter_1t for exact sums under
 * contention, label queries, the bound on series, removal and expiry. Threaded tests hand their
 * work to onThreads and read the totals after it returns, when its threads have been joined.
 * Expiry tests open an ExpiryScope, which swaps the global maximum age and clock, then move time
 * by hand and call clean_expired_label themselves, so none of them sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"

namespace zdq::metric {
namespace {

// Runs fn(thread index) on n threads at once.
template <typename Fn>
void onThreads(int n, Fn fn) {
    // Holds the threads back until all are started, so that they contend with each other instead
    // of running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        // t is captured by value because the loop goes on changing it; go and fn can be captured
        // by reference, as the joins below keep this frame alive until the threads end.
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            fn(t);
        });
    }
    go = true;
    for (auto& th : threads) {
        th.join();
    }
}

// A fake clock for the series' update times, in nanoseconds.
std::atomic<int64_t> g_fakeNow{0};
int64_t fakeNow() noexcept { return g_fakeNow.load(); }

// Expiry settings and the clock set for one test and restored after it.
class ExpiryScope {
public:
    // The age is in seconds while the clock runs in nanoseconds. Scopes must end in the reverse
    // order of their start, as each puts back what it found.
    explicit ExpiryScope(int64_t maxAge) : oldAge_(zdq_label_max_age.exchange(maxAge)) {
        // Set before the clock is swapped in, so that no reading through it sees the time an
        // earlier test left behind.
        g_fakeNow = 1'000'000'000'000;
        oldClock_ = g_label_clock.exchange(&fakeNow);
    }
    ~ExpiryScope() {
        zdq_label_max_age = oldAge_;
        g_label_clock = oldClock_;
    }
    static void advance(int64_t ns) { g_fakeNow += ns; }

private:
    int64_t oldAge_;
    int64_t (*oldClock_)() noexcept;
};

constexpr int64_t kSecond = 1'000'000'000;

TEST(StaticCounter, UntouchedIsZeroAndUnchangedAndNegativeDeltasAreDropped) {
    counter_t counter("c", "h");
    EXPECT_EQ(counter.value(), 0);
    EXPECT_FALSE(counter.changed());
    counter.inc(-5);
    EXPECT_EQ(counter.value(), 0);
    EXPECT_FALSE(counter.changed());
    // A zero delta is accepted and marks the counter as changed: changed() tells whether it was
    // written to, not whether its value differs from zero.
    counter.inc(0);
    EXPECT_EQ(counter.value(), 0);
    EXPECT_TRUE(counter.changed());
}

TEST(StaticCounter, IncrementsFromManyThreadsSumExactly) {
    counter_t counter("c", "h");
    gauge_t gauge("g", "h");
    constexpr int kThreads = 8;
    constexpr int kPerThread = 100000;
    onThreads(kThreads, [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            counter.inc();
            gauge.inc(t);
        }
    });
    EXPECT_EQ(counter.value(), int64_t{kThreads} * kPerThread);
    // Thread t adds t on each turn, so the sum is 100000 * 28 = 2800000.
    EXPECT_EQ(gauge.value(), int64_t{kPerThread} * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
}

// Threads that end give their cells to the threads that come after them, with the counts
// kept; more threads than cells share one word. No increment may be lost either way.
TEST(StaticCounter, CellsPassFromEndedThreadsToNewOnesWithoutLosingCounts) {
    counter_t few("few", "h", 2);
    counter_d real("real", "h", 3);
    // Many values touched by one thread push each other out of its cache of cells.
    std::vector<std::unique_ptr<counter_t>> crowd;
    for (int i = 0; i < 600; ++i) {
        crowd.push_back(std::make_unique<counter_t>("crowd", "h", 2));
    }
    constexpr int kRounds = 4;
    constexpr int kThreads = 12;
    constexpr int kPerThread = 20000;
    for (int round = 0; round < kRounds; ++round) {
        onThreads(kThreads, [&](int t) {
            for (int i = 0; i < kPerThread; ++i) {
                few.inc();
                real.inc(0.5);
                // Neighbouring threads start 131 counters apart and each walks the whole crowd:
                // thread 5 starts at 655 % 600 = 55 and makes 33 full laps in its 20000 steps,
                // plus 200 more.
                crowd[(t * 131 + i) % crowd.size()]->inc();
            }
        });
        few.inc(1);  // the main thread keeps a cell across the rounds
    }
    EXPECT_EQ(few.value(), int64_t{kRounds} * (kThreads * kPerThread + 1));
    // Multiples of 0.5 of this size add up without rounding, so the sum is 480000 in whatever
    // order the threads' parts are added.
    EXPECT_DOUBLE_EQ(real.value(), 0.5 * kRounds * kThreads * kPerThread);
    int64_t crowdSum = 0;
    for (const auto& c : crowd) {
        crowdSum += c->value();
    }
    EXPECT_EQ(crowdSum, int64_t{kRounds} * kThreads * kPerThread);
}

TEST(StaticCounter, UpdateAfterThreadedIncrementsSetsTheExactValue) {
    gauge_t gauge("g", "h");
    onThreads(4, [&](int) {
        for (int i = 0; i < 1000; ++i) {
            gauge.inc(3);
        }
    });
    // The threads have left 4 * 1000 * 3 = 12000, perhaps spread over several cells; update must
    // replace all of it, not add to one part.
    gauge.update(7);
    EXPECT_EQ(gauge.value(), 7);
    gauge_d ratio("d", "h");
    ratio.update(2.5);
    EXPECT_DOUBLE_EQ(ratio.value(), 2.5);
    ratio.update(0);
    EXPECT_DOUBLE_EQ(ratio.value(), 0.0);
    EXPECT_TRUE(ratio.changed());
}

TEST(StaticCounter, EveryMetricCountsItselfWhileAlive) {
    // The count covers the whole process, where managers hold metrics of other tests, so the test
    // compares with the value found at its start.
    const int64_t before = metric_t::g_user_metric_count.load();
    {
        counter_t a("a", "h");
        dynamic_counter_1t b("b", "h", {"l"});
        EXPECT_EQ(metric_t::g_user_metric_count.load(), before + 2);
    }
    EXPECT_EQ(metric_t::g_user_metric_count.load(), before);
}

TEST(DynamicCounter, SeriesFromManyThreadsSumExactlyAndNegativeDeltasSubtract) {
    dynamic_counter_1t counter("d", "h", {"bucket"});
    onThreads(8, [&](int t) {
        for (int i = 0; i < 20000; ++i) {
            // Each thread runs through the four series in turn, 5000 times each, so b1 gets 8 *
            // 5000 * 2 = 80000 and all four together 320000.
            counter.inc({std::string("b").append(std::to_string((t + i) % 4))}, 2);
        }
    });
    int64_t total = 0;
    for (const auto& series : counter.copy()) {
        total += series->value.load();
    }
    EXPECT_EQ(total, 8 * 20000 * 2);
    EXPECT_EQ(counter.label_value_count(), 4);
    EXPECT_EQ(counter.value({"b1"}), 8 * 5000 * 2);
    // Unlike counter_t, the dynamic counter applies a negative delta: 80000 becomes 79995.
    counter.inc({"b1"}, -5);
    EXPECT_EQ(counter.value({"b1"}), 8 * 5000 * 2 - 5);
}

TEST(DynamicCounter, LabelQueries) {
    dynamic_counter_1t counter("d", "h", {"bucket"});
    EXPECT_FALSE(counter.has_label_value(std::vector<std::string>{}));
    counter.inc({""});
    counter.inc({"alpha"});
    EXPECT_TRUE(counter.has_label_value(std::vector<std::string>{}));  // the empty label value
    EXPECT_TRUE(counter.has_label_value(std::vector<std::string>{"alpha"}));
    EXPECT_FALSE(counter.has_label_value(std::vector<std::string>{"alpha", "alpha"}));
    EXPECT_TRUE(counter.has_label_value(std::string("alpha")));
    EXPECT_FALSE(counter.has_label_value(std::string("alp")));
    EXPECT_TRUE(counter.has_label_value(std::regex("al.*")));
    EXPECT_FALSE(counter.has_label_value(std::regex("lph")));  // a whole match, not a search
}

TEST(DynamicCounter, RemoveLabelValue) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> labels;
        int64_t left;
    };
    const Case cases[] = {
        {"a key that is not a label name removes nothing", {{"other", "b1"}}, 3},
        {"the label name and one more key remove nothing", {{"bucket", "b1"}, {"other", "x"}}, 3},
        {"the label name with a value removes that series", {{"bucket", "b1"}}, 2},
        {"an unknown value removes nothing", {{"bucket", "zz"}}, 3},
        {"the label name with the empty value removes every series", {{"bucket", ""}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new counter for each case, as a removal would change the three starting series of the
        // next.
        dynamic_counter_1t counter("d", "h", {"bucket"});
        for (const char* v : {"b1", "b2", "b3"}) {
            counter.inc({v});
        }
        counter.remove_label_value(c.labels);
        EXPECT_EQ(counter.label_value_count(), c.left);
        EXPECT_EQ(static_cast<int64_t>(counter.copy().size()), c.left);
    }
}

TEST(DynamicCounter, RecreatedSeriesStartsAtZeroAndCountsAgain) {
    dynamic_counter_1t counter("d", "h", {"bucket"});
    const int64_t made = dynamic_metric::g_user_metric_label_count().value();
    counter.inc({"b"}, 5);
    counter.remove_label_value({{"bucket", "b"}});
    EXPECT_FALSE(counter.has_label_value(std::string("b")));
    counter.inc({"b"}, 1);
    EXPECT_EQ(counter.value({"b"}), 1);
    // The total counts creations: the series was made twice, and its removal took nothing off.
    EXPECT_EQ(dynamic_metric::g_user_metric_label_count().value(), made + 2);
}

TEST(DynamicCounter, SeriesCountIsBounded) {
    dynamic_counter_1t counter("d", "h", {"stream"}, 3);
    EXPECT_TRUE(counter.inc({"s1"}));
    EXPECT_TRUE(counter.inc({"s2"}));
    EXPECT_TRUE(counter.inc({"s3"}));
    EXPECT_FALSE(counter.inc({"s4"}));  // a fourth series would pass the bound
    EXPECT_FALSE(counter.has_label_value(std::string("s4")));
    EXPECT_TRUE(counter.inc({"s1"}, 2));  // existing series still count
    EXPECT_EQ(counter.value({"s1"}), 3);
    counter.remove_label_value({{"stream", "s2"}});
    EXPECT_TRUE(counter.inc({"s4"}));  // room again once a series is gone
    EXPECT_EQ(counter.label_value_count(), 3);
}

TEST(DynamicCounter, BoundHoldsUnderConcurrentCreation) {
    dynamic_counter_1t counter("d", "h", {"stream"}, 100);
    std::atomic<int> accepted{0};
    onThreads(8, [&](int t) {
        for (int i = 0; i < 200; ++i) {
            // Each name is used once, as in 3-17, so an accepted call is a creation. Of the 1600
            // attempts exactly 100 must succeed; a bound checked apart from the insertion could
            // let several threads pass at 99.
            if (counter.inc({std::to_string(t) + "-" + std::to_string(i)})) {
                accepted.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(accepted.load(), 100);
    EXPECT_EQ(counter.label_value_count(), 100);
    EXPECT_EQ(counter.copy().size(), 100u);
}

TEST(DynamicCounter, ExpiryCountsFromTheLastUpdate) {
    // Opened before the counter is used, so that the first updates are stamped with the fake time.
    ExpiryScope scope(60);
    dynamic_counter_1t counter("d", "h", {"bucket"});
    counter.inc({"busy"});
    counter.inc({"idle"});
    ExpiryScope::advance(59 * kSecond + kSecond / 2);
    counter.inc({"busy"}, 4);  // updated 59.5 s after creation
    ExpiryScope::advance(kSecond / 2);
    // idle is now exactly 60 s old, which is enough to expire, while busy was updated 0.5 s ago.
    counter.clean_expired_label();  // 60 s after creation
    EXPECT_FALSE(counter.has_label_value(std::string("idle")));
    ASSERT_TRUE(counter.has_label_value(std::string("busy")));
    EXPECT_EQ(counter.value({"busy"}), 5);  // an updated counter keeps its count
    ExpiryScope::advance(59 * kSecond);     // 59.5 s after the last update
    counter.clean_expired_label();
    EXPECT_TRUE(counter.has_label_value(std::string("busy")));
    ExpiryScope::advance(kSecond / 2);  // 60 s after it
    counter.clean_expired_label();
    EXPECT_FALSE(counter.has_label_value(std::string("busy")));
    EXPECT_EQ(counter.label_value_count(), 0);
}

TEST(DynamicCounter, SeriesMadeWhileExpiryWasOffGetAFullAge) {
    dynamic_counter_1t counter("d", "h", {"bucket"});
    counter.inc({"old"});
    // Opened after the first inc, so that this update ran under the settings in force before.
    ExpiryScope scope(10);
    ExpiryScope::advance(1000 * kSecond);
    counter.clean_expired_label();  // no update time yet: starts its age now
    EXPECT_TRUE(counter.has_label_value(std::string("old")));
    // The age counts from the first clean-up, which gave the series its time, so the limit of 10 s
    // is reached here.
    ExpiryScope::advance(10 * kSecond);
    counter.clean_expired_label();
    EXPECT_FALSE(counter.has_label_value(std::string("old")));
}

TEST(DynamicCounter, NoExpiryWhenTheMaximumAgeIsZero) {
    // Zero switches expiry off; it does not mean that a series expires at once.
    ExpiryScope scope(0);
    dynamic_counter_1t counter("d", "h", {"bucket"});
    counter.inc({"b"});
    ExpiryScope::advance(1'000'000 * kSecond);
    counter.clean_expired_label();
    EXPECT_TRUE(counter.has_label_value(std::string("b")));
}

}  // namespace
}  // namespace zdq::metric
