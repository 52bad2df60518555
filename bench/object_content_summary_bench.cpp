// Content summary of one flat directory on the loopback object-store emulator:
//  - the parallel summary (key ranges split half-way, listed side by side in one task group);
//  - the sequential summary (one task per directory level, its pages one after another);
//  - the emulator's own ceiling: the same prefix listed page after page with plain
//    ListObjects requests of 1000 keys, nothing but the emulator's handling and the exchange.
// The directory holds WIRAX_SUMMARY_KEYS keys (default 1,000,000), seeded once through the
// control port. Counters: requests (the requests the emulator received in one run; the floor is keys / 1000)
// and keys_per_second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcContentSummaryCalls.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

constexpr int32_t kPage = 1000;

std::shared_ptr<std::string> summaryBenchText(const std::string& text) { return std::make_shared<std::string>(text); }

int64_t keyCount() {
    const char* wanted = std::getenv("WIRAX_SUMMARY_KEYS");
    if (!wanted) return 1000000;
    char* end = nullptr;
    const long long n = std::strtoll(wanted, &end, 10);
    if (end == wanted || *end != '\0' || n <= 0) std::abort();
    return n;
}

struct SummaryBench {
    wirax::testing::EmulatorProcess emulator{"object_store.py"};
    std::shared_ptr<WdcObjectHttpOptions> options;
    int64_t keys = keyCount();

    SummaryBench() {
        if (!emulator.start().empty()) std::abort();
        WdcBuiltinKinds::registerAll();
        options = std::make_shared<WdcObjectHttpOptions>();
        options->setEndpoint(summaryBenchText(emulator.endpoint()));
        options->setSecondLevelDomain(true);
        options->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            summaryBenchText("test-ak"), summaryBenchText("test-sk")));
        for (int64_t first = 0; first < keys; first += 20000) {
            std::string objects;
            for (int64_t i = first; i < keys && i < first + 20000; ++i) {
                objects += std::string(objects.empty() ? "" : ",") + R"({"key": "sum/)" + std::to_string(10000000 + i) +
                           R"(", "size": 1})";
            }
            if (emulator
                    .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                    .status != 200)
                std::abort();
        }
    }
};

SummaryBench& summaryBench() {
    static SummaryBench bench;
    return bench;
}

template <class Call>
void runSummary(benchmark::State& state) {
    auto& b = summaryBench();
    int64_t requests = 0;
    for (auto _ : state) {
        Call call(b.options);
        call.setBucket(summaryBenchText("test-bucket"));
        call.setPath(summaryBenchText("sum"));
        call.setBatchSize(kPage);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        state.PauseTiming();
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        call.execute(ctx);
        if (!ctx->isOk() || call.getResponse()->getFileCount() != b.keys) state.SkipWithError("summary failed");
        state.PauseTiming();
        // Counted where they arrive: the sequential call's own counter counts listings of a
        // level, and a level of many pages is one of them.
        requests = static_cast<int64_t>(b.emulator.journal().mark() - mark);
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(b.keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ParallelSummary(benchmark::State& state) { runSummary<WdcGetContentSummaryParallelCall>(state); }
BENCHMARK(BM_ParallelSummary)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialSummary(benchmark::State& state) { runSummary<WdcGetContentSummaryInnerCall>(state); }
BENCHMARK(BM_SequentialSummary)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmulatorCeilingSerialListing(benchmark::State& state) {
    auto& b = summaryBench();
    int64_t requests = 0;
    for (auto _ : state) {
        requests = 0;
        int64_t listed = 0;
        auto marker = summaryBenchText("");
        for (bool more = true; more;) {
            WdcListObjectsInnerCall page(b.options);
            page.setBucket(summaryBenchText("test-bucket"));
            page.setPrefix(summaryBenchText("sum/"));
            page.setMarker(marker);
            page.setMaxKeys(kPage);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            page.execute(ctx);
            ++requests;
            if (!ctx->isOk()) {
                state.SkipWithError("listing failed");
                break;
            }
            const auto& answer = page.getResponse();
            listed += static_cast<int64_t>(answer->getObjectList()->size());
            more = answer->isTruncated();
            marker = answer->getNextMarker();
        }
        if (listed != b.keys) state.SkipWithError("listing missed keys");
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(b.keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorCeilingSerialListing)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
