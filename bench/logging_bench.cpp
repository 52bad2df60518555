// Cost of a glog-style statement against a direct call of the logging library with the
// same logger and line pattern, synchronous (flushed per message, as the synchronous
// file logging does) and asynchronous (queue of 10000, one worker, block when full); and
// the cost of a verbose statement above the process verbosity; and the cost of freeing a
// typical line of the secrets the process holds, with none, two and sixty-four held, for a
// line that carries none of them and one that carries one.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomLogLibrary.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/core/WcomSecretMask.h"

namespace {

const char* const kBenchPattern = "%L%m%d %H:%M:%S.%f %t %@] %v";

std::string benchDir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wcomlog-bench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// Mode 1: synchronous, flushed per message; 0: asynchronous; 2: synchronous without
// the per-message flush (the file's own buffering), where the statement's own cost
// shows most.
std::shared_ptr<spdlog::logger> benchLogger(int64_t mode) {
    static std::shared_ptr<spdlog::logger> loggers[3];
    auto& slot = loggers[mode];
    if (!slot) {
        const bool sync = mode != 0;
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            benchDir() + "/mode" + std::to_string(mode) + ".LOG", 201326592, 3, false);
        if (sync) {
            slot = std::make_shared<spdlog::logger>("bench_sync" + std::to_string(mode), sink);
            if (mode == 1) slot->flush_on(spdlog::level::debug);
        } else {
            auto pool = WcomLogLibrary::initThreadPool(10000, 1);
            slot =
                std::make_shared<spdlog::async_logger>("bench_async", sink, pool, spdlog::async_overflow_policy::block);
        }
        slot->set_pattern(kBenchPattern, spdlog::pattern_time_type::local);
        slot->set_level(spdlog::level::info);
    }
    setDefaultLogger(slot);
    return slot;
}

// Lets the asynchronous worker write out what an earlier run queued, so no run pays for
// another's backlog.
void benchDrainQueue() {
    if (auto pool = spdlog::thread_pool()) {
        while (pool->queue_size() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void BM_GlogStyleInfo(benchmark::State& state) {
    benchLogger(state.range(0));
    int64_t i = 0;
    for (auto _ : state) {
        LOG(INFO) << "request finished for block " << i++ << " status ok";
    }
    benchDrainQueue();  // after the timed loop
}

void BM_DirectLibraryCall(benchmark::State& state) {
    auto logger = benchLogger(state.range(0));
    int64_t i = 0;
    for (auto _ : state) {
        logger->log(spdlog::source_loc{"logging_bench.cpp", __LINE__, nullptr}, spdlog::level::info,
                    "request finished for block {} status ok", i++);
    }
    benchDrainQueue();  // after the timed loop
}

void BM_VlogAboveVerbosity(benchmark::State& state) {
    wcomlog::setVerbosity(0);
    int64_t i = 0;
    for (auto _ : state) {
        VLOG(99) << "trace of block " << i;
        benchmark::DoNotOptimize(++i);
    }
}

// Arguments: how many values are held, and whether the line carries one of them.
void BM_MaskHeldSecrets(benchmark::State& state) {
    WcomSecretMask::forgetHeldSecrets();
    for (int64_t i = 0; i < state.range(0); ++i) {
        WcomSecretMask::holdSecret("HeldSecretValue/" + std::to_string(1000 + i) + "+Kp9Zq");
    }
    std::string line =
        "[ RequestId : 65F2A1B0C3D4E5F60718293A ] Successfully getMigFileInfo of /user/hive/warehouse/t/p=1/"
        "part-00000.orc dur 12 kvyServerElapsed 3 x%2Fy&amp;z";
    if (state.range(1) != 0) line += " echo HeldSecretValue%2F1000%2BKp9Zq";
    std::string masked;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WcomSecretMask::maskHeldInto(line, masked));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
    WcomSecretMask::forgetHeldSecrets();
}

}  // namespace

// Argument: the mode of benchLogger.
BENCHMARK(BM_GlogStyleInfo)->Arg(1)->Arg(0)->Arg(2);
BENCHMARK(BM_DirectLibraryCall)->Arg(1)->Arg(0)->Arg(2);
BENCHMARK(BM_GlogStyleInfo)->Arg(1)->Arg(0)->Threads(4);
BENCHMARK(BM_DirectLibraryCall)->Arg(1)->Arg(0)->Threads(4);
BENCHMARK(BM_VlogAboveVerbosity);
BENCHMARK(BM_MaskHeldSecrets)->Args({0, 0})->Args({2, 0})->Args({2, 1})->Args({64, 0})->Args({64, 1});
