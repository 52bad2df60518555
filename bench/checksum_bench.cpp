// Checksum throughput beside reference implementations of the same CRC models:
// CRC-64/XZ against ISA-L crc64_ecma_refl, CRC-32C against ISA-L crc32_iscsi, CRC-32
// against zlib crc32 and ISA-L crc32_gzip_refl. Buffers of 512 bytes (block chunk size),
// 4 KiB and 1 MiB, at a 64-byte-aligned start and one byte past it.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "wirax-base/core/WcomCrc32.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomHwCrc32c.h"

namespace {

const uint8_t* benchBuffer(size_t offset) {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v((1 << 20) + 256);
        std::mt19937 gen(1);
        for (auto& b : v) b = static_cast<uint8_t>(gen());
        return v;
    }();
    const auto* p = data.data();
    p += (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64;
    return p + offset;
}

template <class F>
void runChecksum(benchmark::State& state, F f) {
    const size_t length = static_cast<size_t>(state.range(0));
    const uint8_t* p = benchBuffer(static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(p, length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void BM_Crc64_Wcom(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return WcomCrc64::CalcCrc(0, p, n); });
}
void BM_Crc64_Wcom_Table(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return crc64::detail::update_table(~0ULL, p, n); });
}
void BM_Crc64_Wcom_Sse(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) {
        return crc64::detail::update_simd(~0ULL, p, n, WcomCrcFold::Level::kSse);
    });
}
void BM_Crc64_IsaL(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return crc64_ecma_refl(0, p, n); });
}
void BM_Crc32c_Wcom(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return WcomHwCrc32c::updateRegister(0xFFFFFFFFu, p, n); });
}
void BM_Crc32c_IsaL(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) {
        return crc32_iscsi(const_cast<uint8_t*>(p), static_cast<int>(n), 0xFFFFFFFFu);
    });
}
void BM_Crc32_Wcom(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return WcomCrc32::updateRegister(0xFFFFFFFFu, p, n); });
}
void BM_Crc32_Zlib(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return crc32(0, p, static_cast<uInt>(n)); });
}
void BM_Crc32_IsaL(benchmark::State& s) {
    runChecksum(s, [](const uint8_t* p, size_t n) { return crc32_gzip_refl(0, p, n); });
}

void checksumArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bytes", "offset"});
    // With --benchmark_repetitions: the best time is the least disturbed by other load.
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    for (int64_t size : {512, 4096, 1 << 20}) {
        for (int64_t offset : {0, 1}) {
            b->Args({size, offset});
        }
    }
}

BENCHMARK(BM_Crc64_Wcom)->Apply(checksumArgs);
BENCHMARK(BM_Crc64_Wcom_Sse)->Apply(checksumArgs);
BENCHMARK(BM_Crc64_Wcom_Table)->Apply(checksumArgs);
BENCHMARK(BM_Crc64_IsaL)->Apply(checksumArgs);
BENCHMARK(BM_Crc32c_Wcom)->Apply(checksumArgs);
BENCHMARK(BM_Crc32c_IsaL)->Apply(checksumArgs);
BENCHMARK(BM_Crc32_Wcom)->Apply(checksumArgs);
BENCHMARK(BM_Crc32_Zlib)->Apply(checksumArgs);
BENCHMARK(BM_Crc32_IsaL)->Apply(checksumArgs);

}  // namespace
