/*
 * Checks summaries, which sort observations into buckets and work out quantiles, sum and count
 * from the buckets instead of the raw values. Most cases build a summary, feed it through observe
 * and read it back with statOf, while others compare the serialized Prometheus text and JSON.
 * Ageing cases declare a ClockScope ahead of the summary, so that the summary's whole life runs on
 * hand-set time. The last test drives the bucket store directly, with counters narrow enough to
 * fill up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "metric/metric_manager.h"
#include "metric/summary.h"
#include "testing/cpp/MetricParsers.h"

namespace zdq::metric {
namespace {

using metric_test::JsonReader;
using metric_test::parsePrometheus;

// Nanoseconds. The time lives at namespace level because g_label_clock is a plain function
// pointer, which cannot carry state of its own.
std::atomic<int64_t> g_now{0};
int64_t testNow() noexcept { return g_now.load(); }
constexpr int64_t kSec = 1'000'000'000;

// The summaries' ageing clock, set by hand for one test.
class ClockScope {
public:
    ClockScope() {
        // g_now keeps whatever the previous test left in it, so each scope starts again from the
        // same instant.
        g_now = 5'000 * kSec;
        // The exchange hands back the function that was installed, and the destructor restores it
        // even when a failed ASSERT leaves the test early.
        old_ = g_label_clock.exchange(&testNow);
    }
    ~ClockScope() { g_label_clock = old_; }

private:
    int64_t (*old_)() noexcept;
};

struct Stat {
    std::vector<float> values;
    double sum = 0;
    uint64_t count = 0;
};
Stat statOf(summary_t& s) {
    Stat st;
    // The quantile values are returned, while sum and count are filled in by the same call through
    // references.
    st.values = s.get_rates(st.sum, st.count);
    return st;
}

const float kTwo64 = std::ldexp(1.0f, 64);

TEST(Summary, BucketsKeepSevenSignificantBits) {
    summary_t s("s", "h", {0.5, 1.0});
    // Seven significant bits leave 64 steps between 1 and 2. 1.01 * 64 = 64.64 is cut to 64/64 =
    // 1, and 1.02 * 64 = 65.28 to 65/64 = 1.015625. The median is the second of three, hence 1.
    for (float v : {1.0f, 1.01f, 1.02f}) {
        s.observe(v);
    }
    Stat st = statOf(s);
    EXPECT_EQ(st.values, (std::vector<float>{1.0f, 1.015625f}));
    EXPECT_EQ(st.count, 3u);
    EXPECT_DOUBLE_EQ(st.sum, 1.0 + 1.0 + 1.015625);
}

TEST(Summary, QuantileEdges) {
    struct Case {
        const char* what;
        std::vector<double> quantiles;
        std::vector<float> observed;
        std::vector<float> expected;
        double sum;
    };
    // The sums are built from bucket values too, so infinities and NaN leave them finite. In the
    // mixed row the rank is ceil(0.1 * 3) = 1, which picks -5, the most negative value and not the
    // one nearest zero.
    const Case cases[] = {
        {"zero and tiny values count as zero", {0.5}, {0.0f, 1e-30f}, {0.0f}, 0},
        {"huge and infinite values count as 2^64", {1}, {3e19f, INFINITY}, {kTwo64}, 2.0 * kTwo64},
        {"a negative quantile gives -2^64", {-1, 0.5}, {2.0f}, {-kTwo64, 2.0f}, 2},
        {"quantile 0 is the smallest bucket and above 1 the largest", {0, 2}, {4, 1, 8}, {1, 8}, 13},
        {"mixed signs", {0.1}, {-5, -3, 10}, {-5}, 2},
        {"negative infinity and NaN go to the negative clamp", {0}, {-INFINITY, -NAN}, {-kTwo64}, -2.0 * kTwo64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        summary_t s("s", "h", c.quantiles, 0);
        for (float v : c.observed) {
            s.observe(v);
        }
        Stat st = statOf(s);
        EXPECT_EQ(st.values, c.expected);
        EXPECT_EQ(st.count, c.observed.size());
        EXPECT_DOUBLE_EQ(st.sum, c.sum);
    }
    // A static summary sorts its quantiles and drops repeats, so results come in ascending order
    // and not in the order given.
    summary_t dedup("d", "h", {0.5, 0.5, 0.1});
    EXPECT_EQ(dedup.quantiles(), (std::vector<double>{0.1, 0.5}));
}

TEST(Summary, QuantilesAgreeWithAnExactSelection) {
    std::mt19937_64 rng(42);
    std::lognormal_distribution<float> latency(3.0f, 1.5f);
    std::vector<float> samples;
    for (int i = 0; i < 200000; ++i) {
        float v = latency(rng);
        // Exactly 20000 samples are negative, so quantile 0.1 has rank 20000 and lands on the last
        // negative one. Being off by one there would flip the sign.
        samples.push_back(i % 10 == 0 ? -v : v);  // a tenth negative
    }
    const std::vector<double> qs = {0.01, 0.1, 0.5, 0.9, 0.99, 0.999};
    summary_t s("s", "h", qs, 0);
    for (float v : samples) {
        s.observe(v);
    }
    Stat st = statOf(s);
    ASSERT_EQ(st.count, samples.size());
    for (std::size_t i = 0; i < qs.size(); ++i) {
        SCOPED_TRACE(qs[i]);
        // nth_element reorders its input, so each quantile works on a fresh copy.
        auto sorted = samples;
        const auto rank = static_cast<std::size_t>(std::ceil(qs[i] * static_cast<double>(samples.size())));
        std::nth_element(sorted.begin(), sorted.begin() + (rank - 1), sorted.end());
        const float exact = sorted[rank - 1];
        // The bucket of the exact order statistic: the value cut to 7 significant bits.
        EXPECT_LE(std::abs(st.values[i]), std::abs(exact));
        // Cutting is towards zero and loses less than one step. A step is 1/64 of the power of two
        // below the value, so the error stays under 1/64 of the value itself.
        EXPECT_LT(std::abs(exact - st.values[i]), std::abs(exact) / 64);
        EXPECT_EQ(std::signbit(st.values[i]), std::signbit(exact));
    }
    double exactSum = 0;
    for (float v : samples) {
        exactSum += v;
    }
    // Cut negative samples shift the sum up and cut positive ones shift it down, so the errors
    // partly cancel. The second term allows 200 more over the 200000 samples.
    EXPECT_LT(std::abs(st.sum - exactSum), std::abs(exactSum) / 64 + 1e-3 * samples.size());
}

TEST(Summary, ObservationsFromManyThreadsAreAllCounted) {
    summary_t s("s", "h", {0.5}, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 50000; ++i) {
                // The values 1 to 8 fit in seven bits without loss, so the expected sum is exact:
                // 50000 * 36 = 1800000.
                s.observe(static_cast<float>(t + 1));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    Stat st = statOf(s);
    EXPECT_EQ(st.count, 8u * 50000u);
    EXPECT_DOUBLE_EQ(st.sum, 50000.0 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
}

TEST(Summary, ObservationsAgeOutAfterTwoRotations) {
    ClockScope clock;
    // A maximum age of 60 s is kept as two windows that rotate every 30 s, so an observation lives
    // through one rotation and goes at the second.
    summary_t s("s", "h", {0.5}, 60);
    s.observe(7);
    g_now += 30 * kSec;  // the first rotation: still counted
    EXPECT_EQ(statOf(s).count, 1u);
    s.observe(9);
    g_now += 30 * kSec;  // the second: the first observation is gone
    Stat st = statOf(s);
    EXPECT_EQ(st.count, 1u);
    EXPECT_EQ(st.values, std::vector<float>{9});
    g_now += 200 * kSec;  // long quiet: both windows cleared
    st = statOf(s);
    EXPECT_EQ(st.count, 0u);
    std::string text;
    s.serialize(text);  // once observed, written with zeros
    EXPECT_EQ(text, "# HELP s h\n# TYPE s summary\ns{quantile=\"0.500000\"} 0.000000\ns_sum 0.000000\ns_count 0\n");

    // A maximum age of 0 turns ageing off.
    summary_t forever("f", "h", {0.5}, 0);
    forever.observe(1);
    g_now += 1'000'000 * kSec;
    EXPECT_EQ(statOf(forever).count, 1u);
}

TEST(Summary, ExactFormsOfAStaticSummary) {
    summary_t never("n", "h", {0.5});
    std::string out;
    // A summary that was never observed appends nothing, not even its HELP and TYPE lines.
    never.serialize(out);
    never.serialize_to_json(out);
    EXPECT_EQ(out, "");

    summary_t s("lat", "latency", {0.5, 0.95}, 0);
    // With three observations, 0.5 has rank ceil(1.5) = 2 and gives 3, and 0.95 has rank
    // ceil(2.85) = 3 and gives the clamp 2^64, since 3e19 lies above it.
    s.observe(1);
    s.observe(3);
    s.observe(3e19f);
    std::string text;
    s.serialize(text);
    EXPECT_EQ(text,
              "# HELP lat latency\n# TYPE lat summary\n"
              "lat{quantile=\"0.500000\"} 3.000000\n"
              "lat{quantile=\"0.950000\"} 18446744073709551616.000000\n"
              "lat_sum 18446744073709551616.000000\nlat_count 3\n");  // 2^64 + 4 rounds to 2^64
    std::string json;
    s.serialize_to_json(json);
    EXPECT_EQ(json, R"({"name":"lat","help":"latency","type":"summary","metrics":[{"labels":{},)"
                    R"("quantiles":{"0.5":3,"0.95":1.84467e+19},"count":3,"sum":1.84467e+19}]})");
}

TEST(Summary, LabelledSeriesRoundTripThroughBothForms) {
    ClockScope clock;
    auto s = std::make_shared<dynamic_summary_1>("wiraxsdk_bucket_latency", "h", std::vector<double>{0.5, 0.5},
                                                 std::array<std::string, 1>{"bucket"}, 60);
    // The quote and the line feed in the label values must be escaped when written and come back
    // unchanged from both parsers.
    s->observe({"b\"1"}, 2);
    s->observe({"b\"1"}, 4);
    s->observe({"quiet\nbucket"}, 8);
    g_now += 60 * kSec;  // "quiet" ages out once rotated twice; "b1" is observed again
    s->observe({"b\"1"}, 16);

    auto families = parsePrometheus(manager_helper::serialize({s}));
    const auto& fam = families.at("wiraxsdk_bucket_latency");
    EXPECT_EQ(fam.type, "summary");
    ASSERT_EQ(fam.samples.size(), 4u);  // two quantile lines (duplicates kept) per series
    EXPECT_EQ(families.at("wiraxsdk_bucket_latency_count").samples.size(), 2u);
    std::map<std::string, std::string> counts, sums;
    for (const auto& sample : families.at("wiraxsdk_bucket_latency_count").samples) {
        counts[sample.labels.at(0).second] = sample.value;
    }
    for (const auto& sample : families.at("wiraxsdk_bucket_latency_sum").samples) {
        sums[sample.labels.at(0).second] = sample.value;
    }
    // Only the 16 is left for the first series, as 2 and 4 aged out. The quiet series still
    // appears in the Prometheus text, with zeros.
    EXPECT_EQ(counts, (std::map<std::string, std::string>{{"b\"1", "1"}, {"quiet\nbucket", "0"}}));
    EXPECT_EQ(sums, (std::map<std::string, std::string>{{"b\"1", "16.000000"}, {"quiet\nbucket", "0.000000"}}));

    auto doc = JsonReader::parse(manager_helper::serialize_to_json({s}));
    const auto& metrics = doc.items.at(0).at("metrics").items;
    ASSERT_EQ(metrics.size(), 1u);  // the aged-out series is left out
    EXPECT_EQ(metrics[0].at("labels").at("bucket").text, "b\"1");
    EXPECT_EQ(metrics[0].at("count").text, "1");
    EXPECT_EQ(metrics[0].at("quantiles").at("0.5").text, "16");

    s->remove_label_value({{"bucket", "b\"1"}});  // a closed stream's series goes with it
    EXPECT_FALSE(s->has_label_value(std::string("b\"1")));
}

TEST(Summary, LabelledSeriesAreBounded) {
    // The last two arguments are the maximum age and the limit on series. A third label value is
    // refused and creates no series.
    dynamic_summary_1 s("s", "h", {0.5}, {"stream"}, 0, 2);
    EXPECT_TRUE(s.observe({"a"}, 1));
    EXPECT_TRUE(s.observe({"b"}, 1));
    EXPECT_FALSE(s.observe({"c"}, 1));
    EXPECT_EQ(s.label_value_count(), 2);
}

}  // namespace
}  // namespace zdq::metric

namespace zdq::metric {
namespace {

TEST(SummaryBuckets, AFullNarrowBucketPassesObservationsToItsNeighbours) {
    const std::vector<double> qs = {0, 1};
    detail::summary_impl<uint32_t, 3> impl(0, &qs);  // four observations fill a bucket
    for (int i = 0; i < 6; ++i) {
        impl.record(1.0f);
    }
    double sum = 0;
    uint64_t count = 0;
    auto values = impl.stat(sum, count);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 1.015625f}));  // two moved one bucket up
    EXPECT_DOUBLE_EQ(sum, 4 * 1.0 + 2 * 1.015625);

    detail::summary_impl<uint32_t, 0> top(0, &qs);  // one observation per bucket
    for (int i = 0; i < 141; ++i) {
        // The clamp bucket 8128 first, then 8129, 8127, 8130, 8126 ... up to the top of the
        // half (8191) and down to 8065; from there on only downwards, to 8051.
        top.record(INFINITY);
    }
    // stat overwrites sum and count instead of adding to them: count still holds 6 from above and
    // must read 141.
    values = top.stat(sum, count);
    EXPECT_EQ(count, 141u);
    // The first 127 observations fill 8065 to 8191 and the other 14 fill 8064 down to 8051. Bucket
    // 8051 is 125 * 64 + 51, hence 2^62 * (1 + 51/64). Buckets above 8128 read back as 2^64.
    EXPECT_EQ(values, (std::vector<float>{std::ldexp(1.0f, 62) * (1 + 51.0f / 64), std::ldexp(1.0f, 64)}));

    detail::summary_impl<uint32_t, 0> full(0, &qs);
    for (int i = 0; i < 8192 + 10; ++i) {
        full.record(-2.0f);  // the negative half has 8192 buckets; the rest are dropped
    }
    full.stat(sum, count);
    EXPECT_EQ(count, 8192u);
}

}  // namespace
}  // namespace zdq::metric
