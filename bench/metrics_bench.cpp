// The cost of counting on the request path: a static counter's inc on 1 and 8 threads
// beside a relaxed std::atomic fetch_add on one shared word (what the cells avoid) and a
// per-thread counter on its own cache line (the floor); a labelled counter's inc including
// the manager lookup and the series lookup; a summary's observe.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/metric_manager.h"
#include "metric/summary.h"

namespace {

using namespace zdq::metric;

counter_t& staticCounter() {
    static counter_t counter("bench_static", "h");
    return counter;
}

std::atomic<int64_t> g_shared{0};

struct alignas(64) PerThread {
    int64_t value = 0;
};

void BM_StaticCounterInc(benchmark::State& state) {
    auto& counter = staticCounter();
    for (auto _ : state) {
        counter.inc(1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StaticCounterInc)->Threads(1)->Threads(8)->UseRealTime();

void BM_SharedAtomicFetchAdd(benchmark::State& state) {
    for (auto _ : state) {
        g_shared.fetch_add(1, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedAtomicFetchAdd)->Threads(1)->Threads(8)->UseRealTime();

void BM_PerThreadCounter(benchmark::State& state) {
    PerThread mine;
    for (auto _ : state) {
        ++mine.value;
        benchmark::DoNotOptimize(mine.value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerThreadCounter)->Threads(1)->Threads(8)->UseRealTime();

// A per-thread counter that other threads could read: kept in memory on its own cache line
// and written with a relaxed load and store, as a readable cell must be.
struct alignas(64) PerThreadCell {
    std::atomic<int64_t> value{0};
};

void BM_PerThreadCellInMemory(benchmark::State& state) {
    PerThreadCell mine;
    for (auto _ : state) {
        mine.value.store(mine.value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerThreadCellInMemory)->Threads(1)->Threads(8)->UseRealTime();

struct BenchDynamicTag {};

// As the metrics service does it: obtain the manager, find the metric by name, then inc the
// series of one of 64 buckets.
void BM_DynamicCounterIncWithLookup(benchmark::State& state) {
    static const bool registered = [] {
        return dynamic_metric_manager<BenchDynamicTag>::instance()->register_metric(
            std::make_shared<dynamic_counter_1t>("bench_dynamic", "h", std::array<std::string, 1>{"bucket"}));
    }();
    benchmark::DoNotOptimize(registered);
    std::array<std::array<std::string, 1>, 64> labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i][0] = "bucket-" + std::to_string(i);
    }
    const std::string name = "bench_dynamic";
    std::size_t i = static_cast<std::size_t>(state.thread_index());
    for (auto _ : state) {
        auto metric = dynamic_metric_manager<BenchDynamicTag>::instance()->get_metric_dynamic<dynamic_counter_1t>(name);
        metric->inc(labels[i++ % labels.size()], 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DynamicCounterIncWithLookup)->Threads(1)->Threads(8)->UseRealTime();

void BM_SummaryObserve(benchmark::State& state) {
    static summary_t summary("bench_summary", "h", {0.5, 0.9, 0.99}, 60);
    float v = 1.0f + static_cast<float>(state.thread_index());
    for (auto _ : state) {
        summary.observe(v);
        v = v * 1.01f > 1e6f ? 1.0f : v * 1.01f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SummaryObserve)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

// A level-3 JSON dump of the whole catalogue as the metrics files get it: every metric
// updated, each labelled one with 16 series, serialised and measured in time and bytes.
#include "wirax-store/core/WdoMetricsService.h"

namespace {

std::shared_ptr<WdoMetricsService> filledCatalogue() {
    static std::shared_ptr<WdoMetricsService> service = [] {
        auto s = std::make_shared<WdoMetricsService>();
        WdoMetricsSettings settings;
        settings.level = 3;
        s->init(settings);
        for (const auto& row : kWdoMetricCatalogue) {
            const std::string& name = wdoMetricName(row.id);
            for (int i = 0; i < 16; ++i) {
                const std::vector<std::string> label{std::string(row.label) + "-" + std::to_string(i)};
                const auto value = static_cast<double>(1000 + i * 37);
                switch (row.kind) {
                    case WdoMetricKind::Counter:
                        s->incCounter(WDO_METRICS_STATIC, name, {}, 1000 + i);
                        break;
                    case WdoMetricKind::GaugeInt:
                    case WdoMetricKind::GaugeDouble:
                        s->setGauge(WDO_METRICS_STATIC, name, {}, value / 7);
                        break;
                    case WdoMetricKind::Summary:
                        s->updateSummary(WDO_METRICS_STATIC, name, {}, value);
                        break;
                    case WdoMetricKind::LabelledCounter:
                        s->incCounter(WDO_METRICS_DYNAMIC, name, label, 1000 + i);
                        break;
                    case WdoMetricKind::LabelledSummary:
                        s->updateSummary(WDO_METRICS_DYNAMIC, name, label, value);
                        break;
                }
            }
        }
        return s;
    }();
    return service;
}

void BM_CatalogueJsonDumpLevel3(benchmark::State& state) {
    auto service = filledCatalogue();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = service->dumpJson(WDO_DUMPER_ALL);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CatalogueJsonDumpLevel3)->Unit(benchmark::kMicrosecond);

}  // namespace
