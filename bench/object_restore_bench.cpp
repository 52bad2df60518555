// Directory restore on the loopback object-store emulator: every object below a prefix is in
// the "Archive" class, and the walker lists the prefix (100 keys a page) and sends one
// RestoreObject per object, side by side. Beside it, the emulator's own ceiling: the same
// restore requests sent one after another by the same inner call, so nothing but the
// emulator's handling and the exchange counts. Each run restores a prefix seeded for it
// outside the timed part (a restored object is skipped by the next run). The directory holds
// WIRAX_RESTORE_KEYS keys (default 100,000). Counters: requests (what the emulator received in
// one run, the listing pages included) and keys_per_second.
//
// Peak memory of the same walk in two forms, each run a directory of its own, alternating:
//  - every task spawned: the restore call itself, which lists the whole prefix and then hands
//    every RestoreObject to one task group at once;
//  - 64 tasks in flight: the same listing (100 keys a page) and the same RestoreObject calls,
//    a new task let into the group only when one of 64 has ended.
// Counter peak_rss_mb: the process's resident peak (VmHWM, reset through clear_refs after
// returning freed heap with malloc_trim) above its resident size just before the run. Goal:
// none stated; the figure says what spawning every task at once costs.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcTaskGroup.h"
#include "wirax-cloud/core/meta/WdcDirTasks.h"
#include "wirax-cloud/core/meta/call/WdcStorageClassInnerCalls.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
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

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
int64_t restoreBenchStatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::strtoll(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// The resident size now, after freed heap went back, with the peak reset to it.
int64_t restoreBenchResetPeak() {
    malloc_trim(0);
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) return -1;
    return restoreBenchStatusKib("VmRSS");
}

// The walk of the restore call with at most 64 RestoreObject tasks in the group at once.
bool restoreSixtyFourInFlight(const std::shared_ptr<WdcObjectHttpOptions>& options, const std::string& prefix) {
    const auto bucket = restoreBenchText("test-bucket");
    std::vector<std::shared_ptr<std::string>> keys;
    WdcDirPageWalk walk(options, bucket, restoreBenchText(prefix), false, 1, WdcRestoreDirInnerCall::kPageSize);
    while (!walk.done()) {
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        if (!walk.next(ctx)) return false;
        for (const auto& entry : *walk.page().getObjectList()) {
            if (entry && entry->getKey() && !entry->isDir()) keys.push_back(entry->getKey());
        }
    }
    std::counting_semaphore<64> slots(64);
    std::atomic<int64_t> failed{0};
    WdcTaskGroup group;
    for (const auto& key : keys) {
        slots.acquire();
        group.run([&options, &bucket, key, &slots, &failed] {
            WdcRestoreObjectInnerCall call(options);
            call.setBucket(bucket);
            call.setObject(key);
            call.setDays(1);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            if (!ctx->isOk()) failed.fetch_add(1);
            slots.release();
        });
    }
    group.wait();
    return failed.load() == 0;
}

// Arg 0: every task spawned (the restore call); arg 1: 64 tasks in flight.
void BM_RestoreWalkPeakMemory(benchmark::State& state) {
    auto& b = restoreBench();
    uint64_t requests = 0;
    int64_t peakKib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = b.seedPrefix();
        const uint64_t mark = b.emulator.journal().mark();
        const int64_t before = restoreBenchResetPeak();
        if (before < 0) state.SkipWithError("the resident peak cannot be reset");
        state.ResumeTiming();
        bool ok = false;
        if (state.range(0) == 0) {
            WdcRestoreDirInnerCall call(b.options);
            call.setBucket(restoreBenchText("test-bucket"));
            call.setPath(restoreBenchText(prefix));
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            ok = ctx->isOk() && static_cast<int64_t>(call.getResponse()->getRestoreResultList()->size()) == b.keys;
        } else {
            ok = restoreSixtyFourInFlight(b.options, prefix);
        }
        state.PauseTiming();
        peakKib = restoreBenchStatusKib("VmHWM") - before;
        if (!ok) state.SkipWithError("the restore missed objects");
        requests = b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "every task spawned" : "64 tasks in flight");
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["peak_rss_mb"] = static_cast<double>(peakKib) / 1024.0;
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(b.keys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RestoreWalkPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
