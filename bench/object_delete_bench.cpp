// Deleting 100,000 keys of one bucket on the loopback object-store emulator:
//  - the batch deletion (multi-deletes of 1000 keys, side by side on one task group), quiet
//    and verbose;
//  - sequential DeleteObject calls, one key per request (measured over 2,000 keys and
//    reported as keys per second, so the 100,000-key time is the rate's inverse times that);
//  - the emulator's own ceiling: the same 100 multi-delete requests sent one after another
//    by the same inner call, so nothing but the emulator's handling and the exchange counts.
// Keys are seeded through the emulator's control port outside the timed part. Report
// keys_per_second of each side and the requests the emulator received in one run; the batch
// deletion's goal is within 1.5x of the ceiling.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

constexpr int kKeys = 100000;
constexpr int kSequentialKeys = 2000;
constexpr size_t kChunk = 1000;

std::shared_ptr<std::string> deleteBenchText(const std::string& text) { return std::make_shared<std::string>(text); }

struct DeleteBench {
    wirax::testing::EmulatorProcess emulator{"object_store.py"};
    std::shared_ptr<WdcObjectHttpOptions> options;

    DeleteBench() {
        if (!emulator.start().empty()) std::abort();
        WdcBuiltinKinds::registerAll();
        options = std::make_shared<WdcObjectHttpOptions>();
        options->setEndpoint(deleteBenchText(emulator.endpoint()));
        options->setSecondLevelDomain(true);
        options->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            deleteBenchText("test-ak"), deleteBenchText("test-sk")));
    }

    // Seeds `n` keys and answers their summaries, in key order.
    std::shared_ptr<WdcDeleteFilesInnerCall::SummaryList> seed(int n) {
        if (!emulator.reset()) std::abort();
        auto summaries = std::make_shared<WdcDeleteFilesInnerCall::SummaryList>();
        for (int first = 0; first < n; first += 10000) {
            std::string objects;
            for (int i = first; i < n && i < first + 10000; ++i) {
                const std::string key = "del/" + std::to_string(1000000 + i);
                objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + key + R"(", "size": 1})";
                auto summary = std::make_shared<WdoObjectSummary>();
                summary->setKey(deleteBenchText(key));
                summaries->push_back(summary);
            }
            if (emulator
                    .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                    .status != 200)
                std::abort();
        }
        return summaries;
    }
};

DeleteBench& deleteBench() {
    static DeleteBench bench;
    return bench;
}

void BM_BatchDeletion(benchmark::State& state) {
    auto& b = deleteBench();
    const bool quiet = state.range(0) != 0;
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto summaries = b.seed(kKeys);
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        WdcDeleteFilesInnerCall call(b.options);
        call.setBucket(deleteBenchText("test-bucket"));
        call.setObjects(summaries);
        call.setQuiet(quiet);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk()) state.SkipWithError("batch deletion failed");
        state.PauseTiming();
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(kKeys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchDeletion)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SequentialDeleteObject(benchmark::State& state) {
    auto& b = deleteBench();
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto summaries = b.seed(kSequentialKeys);
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        for (const auto& summary : *summaries) {
            WdcDeleteObjectInnerCall one(b.options);
            one.setBucket(deleteBenchText("test-bucket"));
            one.setObject(summary->getKey());
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            one.execute(ctx);
            if (!ctx->isOk()) state.SkipWithError("delete failed");
        }
        state.PauseTiming();
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(kSequentialKeys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequentialDeleteObject)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmulatorCeilingSerialMultiDelete(benchmark::State& state) {
    auto& b = deleteBench();
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto summaries = b.seed(kKeys);
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        for (size_t at = 0; at < summaries->size(); at += kChunk) {
            auto chunk = std::make_shared<WdcDeleteFilesInnerCall::SummaryList>(
                summaries->begin() + static_cast<std::ptrdiff_t>(at),
                summaries->begin() + static_cast<std::ptrdiff_t>(std::min(summaries->size(), at + kChunk)));
            WdcDeleteMultipleObjectsInnerCall batch(b.options);
            batch.setBucket(deleteBenchText("test-bucket"));
            batch.setObjects(chunk);
            batch.setQuiet(true);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            batch.execute(ctx);
            if (!ctx->isOk()) state.SkipWithError("multi-delete failed");
        }
        state.PauseTiming();
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(kKeys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorCeilingSerialMultiDelete)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
