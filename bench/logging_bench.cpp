// Cost of a glog-style statement against a direct call of the logging library with the
// same logger and line pattern, synchronous (flushed per message, as the synchronous
// file logging does) and asynchronous (queue of 10000, one worker, block when full); and
// the cost of a verbose statement above the process verbosity; and the cost of freeing a
// typical line of the secrets the process holds, with none, two and sixty-four held, for a
// line that carries none of them and one that carries one; and the cost of the same mask on
// texts thick with escape openings, and of a line shown from a service's text of 10 MB.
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
#include "wirax-base/core/WcomShownText.h"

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

// The values a process holds in the cases below: a key and a token carrying bytes every
// escaping changes, and one with letters past ASCII.
void benchHoldCanaries() {
    WcomSecretMask::forgetHeldSecrets();
    WcomSecretMask::holdSecret("Sk/4Rt+Yv&<q\"x");
    WcomSecretMask::holdSecret("ToKeN8Hn/Kp+z=");
    WcomSecretMask::holdSecret("P\xc3\xa4ssw\xc3\xb6rd\xe2\x82\xacK\xc3\xa9y9");
}

// The texts of the escape cases, by argument.
std::string benchEscapes(int64_t kind) {
    static const struct {
        const char* pattern;
        size_t size;
    } kTexts[] = {
        {"%25%5C%26", 100000},    // 0: percent escapes of the escape openings
        {"&amp;", 4096},          // 1: XML's escaped '&'
        {"\\u00&#x25;", 100000},  // 2: openings of JSON and XML escapes, mixed
        {"&", 100000},            // 3: bare openings
        {"\\", 100000},           // 4: backslashes, each an escape of the next
    };
    std::string text;
    while (text.size() < kTexts[kind].size) text += kTexts[kind].pattern;
    return text;
}

// Goal: under 50 ns per byte on any of these texts (the mask every log sink runs on a line).
void BM_MaskHeldOnEscapes(benchmark::State& state) {
    benchHoldCanaries();
    const std::string text = benchEscapes(state.range(0));
    std::string masked;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WcomSecretMask::maskHeldInto(text, masked));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    WcomSecretMask::forgetHeldSecrets();
}

// Goal: under 0.2 ms for the line shown from a service's text of 10 MB, whatever its bytes.
// Arguments: 0 '&', 1 "&amp;", 2 bytes of every value; then 0 serviceText, 1 serviceAnswer.
void BM_ServiceTextOfLongAnswer(benchmark::State& state) {
    benchHoldCanaries();
    std::string text;
    if (state.range(0) == 2) {
        text.resize(size_t{10} << 20);
        uint32_t x = 90;
        for (char& c : text) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
    } else {
        const std::string pattern = state.range(0) == 0 ? "&" : "&amp;";
        while (text.size() < (size_t{10} << 20)) text += pattern;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.range(1) == 0 ? WcomShownText::serviceText(text)
                                                     : WcomShownText::serviceAnswer(text));
    }
    WcomSecretMask::forgetHeldSecrets();
}

// The name-based mask of an answer (run whole by the callers that quote short fields) on 64 kB
// of element openings that no close follows: 0 "<a", 1 "&lt;a". Goal: as the held mask, under
// 50 ns per byte.
void BM_MaskAnswerOnOpenings(benchmark::State& state) {
    benchHoldCanaries();
    const std::string pattern = state.range(0) == 0 ? "<a" : "&lt;a";
    std::string text;
    while (text.size() < 64 * 1024) text += pattern;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WcomSecretMask::maskAnswer(text));
    }
    state.counters["ns_per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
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
BENCHMARK(BM_MaskHeldOnEscapes)->DenseRange(0, 4);
BENCHMARK(BM_MaskAnswerOnOpenings)->DenseRange(0, 1);
BENCHMARK(BM_ServiceTextOfLongAnswer)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
