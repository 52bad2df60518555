// Checksum throughput beside reference implementations of the same CRC models:
// CRC-64/XZ against ISA-L crc64_ecma_refl, CRC-32C against ISA-L crc32_iscsi, CRC-32
// against zlib crc32 and ISA-L crc32_gzip_refl. Buffers of 512 bytes (block chunk size),
// 4 KiB and 1 MiB, at a 64-byte-aligned start and one byte past it.
//
// Level/<crc>/<level>/<bytes>/<side> (512 bytes to 1 MiB): each carry-less-multiply level of each CRC forced
// through its per-level update (the function the public entry calls on such a processor),
// beside ISA-L's own function for a processor of that kind, on the same buffer. A level the
// processor lacks is skipped. The ISA-L side of the 256-bit level is its 128-bit function:
// it has none wider short of AVX-512.
//
// Pair/<crc>/<level>/<bytes>/<reference>: the same level and the same reference in turns of
// about 64 KiB each over the same buffer, so that both meet the same load. On a shared host
// the processor's speed changes from one second to the next (here the carry-less multiply's
// rate halves for seconds at a time, the CRC-32C instruction's falls by a quarter), and Level
// cases run a second apart each meet a different speed. Counters: each side's rate over the
// time it ran, and the median over the turns of the reference's time over ours ("ratio",
// above 1 where ours is faster).
// Pair/<crc>/<level>/512/consecutive/<reference>: the same over consecutive 512-byte buffers
// of the 1 MiB region, each turn taking the next 64 KiB, so that each side reads bytes that
// have left the second-level cache.
//
// Entry/<crc>/<bytes>/<side>: the public entries as callers use them (a checksum object
// from WcomChecksum, WcomCrc64::CalcCrc), one call per buffer over consecutive buffers of
// a 1 MiB region, beside ISA-L's dispatching functions chained the same way.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wirax-base/core/WcomChecksum.h"
#include "wirax-base/core/WcomCrc32.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomCrcFold.h"
#include "wirax-base/core/WcomHwCrc32c.h"
#include "wirax-base/core/WcomSwCrc32c.h"

// ISA-L's per-processor functions behind its dispatching ones (same signatures).
extern "C" {
unsigned int crc32_iscsi_00(unsigned char* buffer, int len, unsigned int init);
unsigned int crc32_iscsi_01(unsigned char* buffer, int len, unsigned int init);
unsigned int crc32_iscsi_by16_10(unsigned char* buffer, int len, unsigned int init);
uint32_t crc32_gzip_refl_by8(uint32_t init, const unsigned char* buf, uint64_t len);
uint32_t crc32_gzip_refl_by8_02(uint32_t init, const unsigned char* buf, uint64_t len);
uint32_t crc32_gzip_refl_by16_10(uint32_t init, const unsigned char* buf, uint64_t len);
uint64_t crc64_ecma_refl_by8(uint64_t init, const unsigned char* buf, uint64_t len);
uint64_t crc64_ecma_refl_by16_10(uint64_t init, const unsigned char* buf, uint64_t len);
}

namespace {

constexpr size_t kRegion = 1 << 20;

// ISA-L's AVX-512 functions return with the upper halves of the vector registers still in
// use, after which some processors run legacy-SSE carry-less multiplies at half speed. Each
// benchmark starts from a clean state, as a process that never runs them does.
__attribute__((target("avx"))) void clearUpperHalves() { _mm256_zeroupper(); }

void cleanVectorState() {
    if (__builtin_cpu_supports("avx")) {
        clearUpperHalves();
    }
}

const uint8_t* benchBuffer(size_t offset) {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kRegion + 256);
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
    cleanVectorState();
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

// ---- Each level beside ISA-L's function for the same kind of processor.

using Level = WcomCrcFold::Level;

bool processorHas(Level level) { return static_cast<int>(WcomCrcFold::level()) >= static_cast<int>(level); }

// One CRC over `length` bytes at p, as a 64-bit value so that every model fits.
using Kernel = std::function<uint64_t(const uint8_t* p, size_t length)>;

void runKernel(benchmark::State& state, bool available, const Kernel& kernel, size_t length) {
    if (!available) {
        state.SkipWithError("the processor has no such level");
        return;
    }
    const uint8_t* p = benchBuffer(0);
    cleanVectorState();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel(p, length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

struct Side {
    std::string name;
    bool available;
    Kernel kernel;
};

struct LevelCase {
    std::string crc;
    std::string level;
    std::vector<Side> sides;  // the project's first
};

// The per-level functions are called through a pointer, as the public entry does.
template <class Fn>
Fn opaque(Fn fn) {
    benchmark::DoNotOptimize(fn);
    return fn;
}

std::vector<LevelCase> levelCases() {
    const bool sse42 = WcomHwCrc32c::available();
    std::vector<LevelCase> cases;
    const struct {
        Level level;
        const char* name;
    } levels[] = {{Level::kNone, "none"}, {Level::kSse, "sse"}, {Level::kAvx2, "avx2"}, {Level::kAvx512, "avx512"}};
    // ISA-L's CRC-32C function for each level, its CRC-32 ones and its CRC-64 one.
    using Iscsi = unsigned int (*)(unsigned char*, int, unsigned int);
    using Gzip = uint32_t (*)(uint32_t, const unsigned char*, uint64_t);
    using Ecma = uint64_t (*)(uint64_t, const unsigned char*, uint64_t);
    const Iscsi iscsi[] = {crc32_iscsi_00, crc32_iscsi_01, crc32_iscsi_01, crc32_iscsi_by16_10};
    const char* iscsiNames[] = {"isal_00", "isal_01", "isal_01", "isal_by16_10"};
    using GzipSides = std::vector<std::pair<Gzip, const char*>>;
    const GzipSides gzip[] = {GzipSides(1, {[](uint32_t init, const unsigned char* buf, uint64_t len) {
                                                return crc32_gzip_refl_base(init, const_cast<uint8_t*>(buf), len);
                                            },
                                            "isal_base"}),
                              GzipSides{{crc32_gzip_refl_by8, "isal_by8"}, {crc32_gzip_refl_by8_02, "isal_by8_02"}},
                              GzipSides{{crc32_gzip_refl_by8, "isal_by8"}, {crc32_gzip_refl_by8_02, "isal_by8_02"}},
                              GzipSides(1, {crc32_gzip_refl_by16_10, "isal_by16_10"})};
    const std::pair<Ecma, const char*> ecma[] = {{crc64_ecma_refl_base, "isal_base"},
                                                 {crc64_ecma_refl_by8, "isal_by8"},
                                                 {crc64_ecma_refl_by8, "isal_by8"},
                                                 {crc64_ecma_refl_by16_10, "isal_by16_10"}};
    // ISA-L's 128-bit functions need PCLMULQDQ (and AVX for by8_02), the widest AVX-512 and VPCLMULQDQ.
    const bool isalHas[] = {sse42, processorHas(Level::kSse), processorHas(Level::kSse), processorHas(Level::kAvx512)};
    for (size_t i = 0; i < 4; ++i) {
        const Level level = levels[i].level;
        const bool has = processorHas(level);
        {
            LevelCase c{"crc32c", levels[i].name, {}};
            const auto update = has && sse42 ? opaque(WcomHwCrc32c::updateAt(level)) : nullptr;
            c.sides.push_back({"wcom", has && sse42,
                               [update](const uint8_t* p, size_t n) { return uint64_t{update(0xFFFFFFFFu, p, n)}; }});
            const Iscsi f = iscsi[i];
            c.sides.push_back({iscsiNames[i], isalHas[i], [f](const uint8_t* p, size_t n) {
                                   return uint64_t{f(const_cast<uint8_t*>(p), static_cast<int>(n), 0xFFFFFFFFu)};
                               }});
            cases.push_back(std::move(c));
        }
        {
            LevelCase c{"crc32", levels[i].name, {}};
            const auto update = has ? opaque(WcomCrc32::updateAt(level)) : nullptr;
            c.sides.push_back(
                {"wcom", has, [update](const uint8_t* p, size_t n) { return uint64_t{update(0xFFFFFFFFu, p, n)}; }});
            for (const auto& [f, name] : gzip[i]) {
                c.sides.push_back(
                    {name, isalHas[i], [f = f](const uint8_t* p, size_t n) { return uint64_t{f(0, p, n)}; }});
            }
            cases.push_back(std::move(c));
        }
        {
            LevelCase c{"crc64", levels[i].name, {}};
            const auto calc = has ? opaque(WcomCrc64::calcAt(level)) : nullptr;
            c.sides.push_back({"wcom", has, [calc](const uint8_t* p, size_t n) { return calc(0, p, n); }});
            const auto [f, name] = ecma[i];
            c.sides.push_back({name, isalHas[i], [f = f](const uint8_t* p, size_t n) { return f(0, p, n); }});
            cases.push_back(std::move(c));
        }
    }
    // The table form of CRC-32C, for processors without the CRC-32C instruction.
    cases.push_back(
        {"crc32c",
         "table",
         {{"wcom", true, [](const uint8_t* p, size_t n) { return uint64_t{WcomSwCrc32c::updateRegister(~0u, p, n)}; }},
          {"isal_base", true, [](const uint8_t* p, size_t n) {
               return uint64_t{crc32_iscsi_base(const_cast<uint8_t*>(p), static_cast<int>(n), ~0u)};
           }}}});
    return cases;
}

// Ours and the reference in turns over the same buffer (or, consecutive, over the next
// buffers of the region), the order swapped every other turn.
void runPair(benchmark::State& state, bool available, const Kernel& ours, const Kernel& reference, size_t length,
             bool consecutive) {
    if (!available) {
        state.SkipWithError("the processor has no such level");
        return;
    }
    const size_t calls = std::max<size_t>(1, (64 << 10) / length);
    size_t offset = 0;
    const auto turn = [&](const Kernel& kernel) {
        const uint8_t* p = benchBuffer(offset);
        const size_t step = consecutive ? length : 0;
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < calls; ++i) {
            benchmark::DoNotOptimize(kernel(p + i * step, length));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cleanVectorState();
        if (consecutive) {
            offset = offset + 2 * calls * length > kRegion ? 0 : offset + calls * length;
        }
        return seconds;
    };
    cleanVectorState();
    double oursTime = 0;
    double referenceTime = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = turn(oursFirst ? ours : reference);
        const double second = turn(oursFirst ? reference : ours);
        const double o = oursFirst ? first : second;
        const double r = oursFirst ? second : first;
        oursTime += o;
        referenceTime += r;
        ratios.push_back(r / o);
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(calls * length);
    state.counters["wcom_GBps"] = bytes / oursTime / 1e9;
    state.counters["ref_GBps"] = bytes / referenceTime / 1e9;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

// ---- The public entries over consecutive buffers.

struct Consecutive {
    size_t length;
    size_t offset = 0;
    const uint8_t* next() {
        const uint8_t* p = benchBuffer(offset);
        offset = offset + 2 * length > kRegion ? 0 : offset + length;
        return p;
    }
};

// One call of feed(p, n) per buffer, over consecutive buffers of the region.
template <class Feed>
void runConsecutive(benchmark::State& state, Feed feed) {
    Consecutive buffers{static_cast<size_t>(state.range(0))};
    cleanVectorState();
    for (auto _ : state) {
        feed(buffers.next(), buffers.length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void entryChecksumObject(benchmark::State& state, const std::shared_ptr<WcomChecksum>& sum) {
    runConsecutive(state, [&](const uint8_t* p, size_t n) { sum->update(p, static_cast<int>(n)); });
    benchmark::DoNotOptimize(sum->getValue());
}

void entryCrc32cWcom(benchmark::State& state) { entryChecksumObject(state, WcomChecksum::newCrc32c()); }

void entryCrc32cIsaL(benchmark::State& state) {
    unsigned int reg = 0xFFFFFFFFu;
    runConsecutive(state, [&](const uint8_t* p, size_t n) {
        reg = crc32_iscsi(const_cast<uint8_t*>(p), static_cast<int>(n), reg);
    });
    benchmark::DoNotOptimize(reg);
}

void entryCrc32Wcom(benchmark::State& state) { entryChecksumObject(state, WcomChecksum::newCrc32()); }

void entryCrc32IsaL(benchmark::State& state) {
    uint32_t crc = 0;
    runConsecutive(state, [&](const uint8_t* p, size_t n) { crc = crc32_gzip_refl(crc, p, n); });
    benchmark::DoNotOptimize(crc);
}

void entryCrc64Wcom(benchmark::State& state) {
    uint64_t crc = 0;
    runConsecutive(state, [&](const uint8_t* p, size_t n) { crc = WcomCrc64::CalcCrc(crc, p, n); });
    benchmark::DoNotOptimize(crc);
}

void entryCrc64IsaL(benchmark::State& state) {
    uint64_t crc = 0;
    runConsecutive(state, [&](const uint8_t* p, size_t n) { crc = crc64_ecma_refl(crc, p, n); });
    benchmark::DoNotOptimize(crc);
}

const bool kRegistered = [] {
    for (const int64_t bytes : {512, 4096, 64 << 10, 1 << 20}) {
        for (const LevelCase& c : levelCases()) {
            for (const Side& side : c.sides) {
                const std::string name =
                    "Level/" + c.crc + "/" + c.level + "/" + std::to_string(bytes) + "/" + side.name;
                benchmark::RegisterBenchmark(name.c_str(), [side, bytes](benchmark::State& state) {
                    runKernel(state, side.available, side.kernel, static_cast<size_t>(bytes));
                });
            }
        }
    }
    for (const int64_t bytes : {512, 4096, 64 << 10, 1 << 20}) {
        for (const LevelCase& c : levelCases()) {
            const Side& ours = c.sides.front();
            for (size_t i = 1; i < c.sides.size(); ++i) {
                const Side& reference = c.sides[i];
                for (const bool consecutive : {false, true}) {
                    if (consecutive && bytes != 512) {
                        continue;
                    }
                    const std::string name = "Pair/" + c.crc + "/" + c.level + "/" + std::to_string(bytes) +
                                             (consecutive ? "/consecutive/" : "/") + reference.name;
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [ours, reference, bytes, consecutive](benchmark::State& state) {
                                                     runPair(state, ours.available && reference.available, ours.kernel,
                                                             reference.kernel, static_cast<size_t>(bytes), consecutive);
                                                 });
                }
            }
        }
    }
    const std::pair<const char*, void (*)(benchmark::State&)> entries[] = {
        {"Entry/crc32c/wcom", entryCrc32cWcom}, {"Entry/crc32c/isal", entryCrc32cIsaL},
        {"Entry/crc32/wcom", entryCrc32Wcom},   {"Entry/crc32/isal", entryCrc32IsaL},
        {"Entry/crc64/wcom", entryCrc64Wcom},   {"Entry/crc64/isal", entryCrc64IsaL}};
    for (const auto& [name, fn] : entries) {
        benchmark::RegisterBenchmark(name, fn)->ArgName("bytes")->Arg(512)->Arg(4096)->Arg(1 << 20);
    }
    return true;
}();

}  // namespace
