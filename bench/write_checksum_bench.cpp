// The checksums the write path computes, beside ISA-L over the same 64 MiB of bytes.
//
// WriteCrc64/<level>/<write bytes>: the running CRC-64 an object writer keeps over every
// write, one update per write over consecutive writes of the given size, at each
// carry-less-multiply level the processor has (0 tables, 1 128-bit, 2 256-bit, 3 512-bit)
// and through the dispatching entry (-1), beside ISA-L crc64_ecma_refl chained the same way.
//
// Crc64Of8MiB/<level>: the writer's CRC-64 entry over one 8 MiB buffer (one part), at each
// level as above, -1 the dispatching entry the writer calls, 4 the slicing-by-8 table form
// (CalcCrc with the flag), beside ISA-L crc64_ecma_refl over the same buffer (the reference,
// equal value checked first) and memcpy of the same 8 MiB into another buffer (the memory
// bandwidth ceiling). Goal: at least ISA-L's rate at the widest level the processor has.
//
// ChecksumFile/<write bytes>: the checksum file's big-endian CRC-32C per 512-byte chunk as the
// checksum file builder makes it from writes of the given size (a chunk cut by a write is
// carried to the next), beside ISA-L crc32_iscsi over each chunk of the same bytes storing
// the same sums. Both results are compared before timing.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/checksum/WfsChecksumFileBuilder.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/core/WcomCrcFold.h"

namespace {

constexpr size_t kWriteRegion = 64 << 20;
constexpr size_t kSumChunk = 512;

const std::vector<uint8_t>& writeRegion() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kWriteRegion);
        std::mt19937_64 gen(7);
        for (size_t i = 0; i < b.size(); i += 8) {
            const uint64_t v = gen();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

template <class Update>
uint64_t chainedWrites(size_t write, Update update) {
    const auto& b = writeRegion();
    uint64_t crc = 0;
    for (size_t at = 0; at < b.size(); at += write) crc = update(crc, b.data() + at, std::min(write, b.size() - at));
    return crc;
}

uint64_t isalCrc64(uint64_t crc, const uint8_t* p, size_t n) { return crc64_ecma_refl(crc, p, n); }

void BM_WriteCrc64(benchmark::State& state) {
    const auto levelArg = state.range(0);
    const auto write = static_cast<size_t>(state.range(1));
    WcomCrc64::Calc calc = &WcomCrc64::CalcCrc;
    if (levelArg >= 0) {
        const auto level = static_cast<WcomCrcFold::Level>(levelArg);
        if (static_cast<int>(WcomCrcFold::level()) < static_cast<int>(level)) {
            state.SkipWithError("the processor has no such level");
            return;
        }
        calc = WcomCrc64::calcAt(level);
    }
    auto update = [calc](uint64_t crc, const uint8_t* p, size_t n) { return calc(crc, p, n); };
    if (chainedWrites(write, update) != chainedWrites(write, isalCrc64)) {
        state.SkipWithError("CRC-64 differs from ISA-L's");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(chainedWrites(write, update));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWriteRegion));
}

void BM_IsaL_WriteCrc64(benchmark::State& state) {
    const auto write = static_cast<size_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(chainedWrites(write, isalCrc64));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWriteRegion));
}

constexpr size_t kOnePart = 8 << 20;

void BM_Crc64Of8MiB(benchmark::State& state) {
    const auto levelArg = state.range(0);
    WcomCrc64::Calc calc = &WcomCrc64::CalcCrc;
    if (levelArg == 4) {
        calc = [](uint64_t crc, const void* p, uint64_t n) { return WcomCrc64::CalcCrc(crc, p, n, true); };
    } else if (levelArg >= 0) {
        const auto level = static_cast<WcomCrcFold::Level>(levelArg);
        if (static_cast<int>(WcomCrcFold::level()) < static_cast<int>(level)) {
            state.SkipWithError("the processor has no such level");
            return;
        }
        calc = WcomCrc64::calcAt(level);
    }
    const uint8_t* part = writeRegion().data();
    if (calc(0, part, kOnePart) != crc64_ecma_refl(0, part, kOnePart)) {
        state.SkipWithError("CRC-64 differs from ISA-L's");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(calc(0, part, kOnePart));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kOnePart));
}

void BM_IsaL_Crc64Of8MiB(benchmark::State& state) {
    const uint8_t* part = writeRegion().data();
    for (auto _ : state) benchmark::DoNotOptimize(crc64_ecma_refl(0, part, kOnePart));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kOnePart));
}

void BM_Memcpy8MiB(benchmark::State& state) {
    const uint8_t* part = writeRegion().data();
    std::vector<uint8_t> target(kOnePart);
    for (auto _ : state) {
        std::memcpy(target.data(), part, kOnePart);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kOnePart));
}

// The checksum file of the whole region, built from writes of `write` bytes.
void buildChecksumFile(size_t write, std::string& out) {
    const auto& b = writeRegion();
    out.clear();
    WfsChecksumFileBuilder builder;
    const WfsChecksumFileBuilder::Sink sink = [&out](const char* bytes, int64_t length) {
        out.append(bytes, static_cast<size_t>(length));
        return true;
    };
    for (size_t at = 0; at < b.size(); at += write) {
        builder.write(reinterpret_cast<const char*>(b.data()) + at,
                      static_cast<int64_t>(std::min(write, b.size() - at)), sink);
    }
    builder.drain(sink);
}

// The same sums by ISA-L, after the same 7-byte header.
void isalChecksumFile(std::string& out, const std::string& header) {
    const auto& b = writeRegion();
    out.assign(header);
    out.resize(header.size() + 4 * (b.size() / kSumChunk));
    char* sums = out.data() + header.size();
    for (size_t at = 0; at < b.size(); at += kSumChunk, sums += 4) {
        const uint32_t crc = ~crc32_iscsi(const_cast<uint8_t*>(b.data() + at), kSumChunk, 0xFFFFFFFFu);
        sums[0] = static_cast<char>(crc >> 24);
        sums[1] = static_cast<char>(crc >> 16);
        sums[2] = static_cast<char>(crc >> 8);
        sums[3] = static_cast<char>(crc);
    }
}

void BM_ChecksumFile(benchmark::State& state) {
    const auto write = static_cast<size_t>(state.range(0));
    std::string built;
    std::string reference;
    built.reserve(kWriteRegion / 128 + 64);
    buildChecksumFile(write, built);
    isalChecksumFile(reference, built.substr(0, 7));
    if (built != reference) {
        state.SkipWithError("checksum file differs from ISA-L's sums");
        return;
    }
    for (auto _ : state) {
        buildChecksumFile(write, built);
        benchmark::DoNotOptimize(built.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWriteRegion));
}

void BM_IsaL_ChecksumFile(benchmark::State& state) {
    std::string out;
    const std::string header(7, '\0');
    for (auto _ : state) {
        isalChecksumFile(out, header);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWriteRegion));
}

constexpr int64_t kWriteSizes[] = {1000, 4096, 65536, 1 << 20};

void crc64Args(benchmark::internal::Benchmark* b) {
    for (int64_t level : {-1, 0, 1, 2, 3}) {
        for (int64_t write : kWriteSizes) b->Args({level, write});
    }
}

void writeSizeArgs(benchmark::internal::Benchmark* b) {
    for (int64_t write : kWriteSizes) b->Arg(write);
}

}  // namespace

BENCHMARK(BM_WriteCrc64)->Apply(crc64Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsaL_WriteCrc64)->Apply(writeSizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc64Of8MiB)->DenseRange(-1, 4)->ArgName("level")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsaL_Crc64Of8MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy8MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumFile)->Apply(writeSizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsaL_ChecksumFile)->Unit(benchmark::kMillisecond);
