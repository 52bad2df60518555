// Staging one 8 MiB part of an object in 1 MiB writes, each form beside its reference on the
// same bytes:
//  - an array block (a pooled IO buffer taken, filled and handed back) beside memcpy of the
//    same bytes into one 8 MiB buffer allocated per part, and into one buffer reused for
//    every part (the copy alone, the floor);
//  - a disk block (a new private file written, closed and removed) beside plain pwrite of the
//    same bytes to a new file of the same directory, closed and removed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcPartStaging.h"

namespace {

constexpr int64_t kPart = 8LL << 20;
constexpr int64_t kWrite = 1LL << 20;

const std::string& stagingBytes() {
    static const std::string data = [] {
        std::string out(static_cast<size_t>(kWrite), '\0');
        uint64_t x = 88172645463325252ULL;
        for (auto& c : out) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        return out;
    }();
    return data;
}

std::string stagingDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/part-staging-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return dir;
}

void stageParts(benchmark::State& state, const std::string& suffix) {
    const auto& data = stagingBytes();
    const auto path = std::make_shared<std::string>(stagingDir() + "/part" + suffix);
    for (auto _ : state) {
        WdcBlockletWriter writer;
        if (writer.open(path, kPart) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (int64_t at = 0; at < kPart; at += kWrite) {
            if (writer.write(data.data(), static_cast<uint64_t>(kWrite)) != 0) state.SkipWithError("write failed");
        }
        if (writer.closeDelete() != 0) state.SkipWithError("close failed");
    }
    state.SetBytesProcessed(state.iterations() * kPart);
}

void BM_ArrayBlockPart(benchmark::State& state) { stageParts(state, WdcBlockletWriter::kArrayBlockSuffix); }

void BM_MemcpyPart(benchmark::State& state) {
    const auto& data = stagingBytes();
    for (auto _ : state) {
        auto part = std::make_unique<char[]>(static_cast<size_t>(kPart));
        for (int64_t at = 0; at < kPart; at += kWrite) std::memcpy(part.get() + at, data.data(), kWrite);
        benchmark::DoNotOptimize(part.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPart);
}

void BM_MemcpyReusedPart(benchmark::State& state) {
    const auto& data = stagingBytes();
    auto part = std::make_unique<char[]>(static_cast<size_t>(kPart));
    for (auto _ : state) {
        for (int64_t at = 0; at < kPart; at += kWrite) std::memcpy(part.get() + at, data.data(), kWrite);
        benchmark::DoNotOptimize(part.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPart);
}

void BM_DiskBlockPart(benchmark::State& state) { stageParts(state, ""); }

void BM_PwritePart(benchmark::State& state) {
    const auto& data = stagingBytes();
    const std::string path = stagingDir() + "/plain";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (int64_t at = 0; at < kPart; at += kWrite) {
            if (::pwrite(fd, data.data(), kWrite, at) != kWrite) state.SkipWithError("write failed");
        }
        ::close(fd);
        ::unlink(path.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kPart);
}

BENCHMARK(BM_ArrayBlockPart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyReusedPart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiskBlockPart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PwritePart)->Unit(benchmark::kMicrosecond);

}  // namespace
