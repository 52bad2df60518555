// Directory restore on the loopback object-store emulator: every object below a prefix is in
// the "Archive" class, and the walker lists the prefix (100 keys a page) and sends one
// RestoreObject per object, side by side. Beside it, the emulator's own ceiling: the same
// restore requests sent one after another by the same inner call, so nothing but the
// emulator's handling and the exchange counts. Each run restores a prefix seeded for it
// outside the timed part (a restored object is skipped by the next run). The directory holds
// WIRAX_RESTORE_KEYS keys (default 100,000). Counters: requests (what the emulator received in
// one run, the listing pages included) and keys_per_second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcStorageClassInnerCalls.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

std::shared_ptr<std::string> restoreBenchText(const std::string& text) { return std::make_shared<std::string>(text); }

int64_t restoreKeyCount() {
    const char* wanted = std::getenv("WIRAX_RESTORE_KEYS");
    if (!wanted) return 100000;
    char* end = nullptr;
    const long long n = std::strtoll(wanted, &end, 10);
    if (end == wanted || *end != '\0' || n <= 0) std::abort();
    return n;
}

std::string restoreKey(const std::string& prefix, int64_t i) { return prefix + std::to_string(10000000 + i); }

struct RestoreBench {
    wirax::testing::EmulatorProcess emulator{"object_store.py"};
    std::shared_ptr<WdcObjectHttpOptions> options;
    int64_t keys = restoreKeyCount();
    int runs = 0;

    RestoreBench() {
        if (!emulator.start().empty()) std::abort();
        WdcBuiltinKinds::registerAll();
        options = std::make_shared<WdcObjectHttpOptions>();
        options->setEndpoint(restoreBenchText(emulator.endpoint()));
        options->setSecondLevelDomain(true);
        options->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
            restoreBenchText("test-ak"), restoreBenchText("test-sk")));
    }

    // A prefix of its own for the next run, its objects archived and not being restored.
    std::string seedPrefix() {
        const std::string prefix = "run" + std::to_string(runs++) + "/";
        for (int64_t first = 0; first < keys; first += 20000) {
            std::string objects;
            for (int64_t i = first; i < keys && i < first + 20000; ++i) {
                objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + restoreKey(prefix, i) +
                           R"(", "size": 1, "storage_class": "Archive"})";
            }
            if (emulator
                    .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                    .status != 200)
                std::abort();
        }
        return prefix;
    }
};

RestoreBench& restoreBench() {
    static RestoreBench bench;
    return bench;
}

void BM_DirectoryRestore(benchmark::State& state) {
    auto& b = restoreBench();
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = b.seedPrefix();
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        WdcRestoreDirInnerCall call(b.options);
        call.setBucket(restoreBenchText("test-bucket"));
        call.setPath(restoreBenchText(prefix));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        state.PauseTiming();
        if (!ctx->isOk() || static_cast<int64_t>(call.getResponse()->getRestoreResultList()->size()) != b.keys) {
            state.SkipWithError("the restore missed objects");
        }
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(b.keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectoryRestore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmulatorCeilingSerialRestore(benchmark::State& state) {
    auto& b = restoreBench();
    uint64_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = b.seedPrefix();
        const uint64_t mark = b.emulator.journal().mark();
        state.ResumeTiming();
        for (int64_t i = 0; i < b.keys; ++i) {
            WdcRestoreObjectInnerCall call(b.options);
            call.setBucket(restoreBenchText("test-bucket"));
            call.setObject(restoreBenchText(restoreKey(prefix, i)));
            call.setDays(1);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            if (!ctx->isOk()) {
                state.SkipWithError("a restore failed");
                break;
            }
        }
        state.PauseTiming();
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(b.keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmulatorCeilingSerialRestore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
