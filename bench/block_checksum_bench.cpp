// Block checksum work beside ISA-L crc32_iscsi over the same 128 MiB block: verifying the
// block chunk by chunk against its 262,144 stored CRC-32Cs, and composing the block's
// CRC-32C from those chunk CRCs alone (which must be cheaper than reading the data again).
// Also MD5-of-MD5 over the 1 MiB of chunk CRCs, to set beside `openssl speed md5`.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockChecksum.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wirax-base/core/WcomCrcFold.h"
#include "wirax-base/core/WcomHwCrc32c.h"

namespace {

constexpr int64_t kBlockBytes = 128LL << 20;
constexpr int32_t kChunk = 512;

struct Block {
    std::vector<uint8_t> data;
    std::string sums;  // big-endian CRC-32C per chunk, as in the meta file
};

const Block& block() {
    static const Block b = [] {
        Block blk;
        blk.data.resize(kBlockBytes);
        std::mt19937_64 gen(42);
        for (size_t i = 0; i < blk.data.size(); i += 8) {
            const uint64_t v = gen();
            std::memcpy(blk.data.data() + i, &v, 8);
        }
        // The stored sums come from ISA-L, so the verifier is checked against it too.
        for (int64_t off = 0; off < kBlockBytes; off += kChunk) {
            const uint32_t crc = ~crc32_iscsi(blk.data.data() + off, kChunk, 0xFFFFFFFFu);
            blk.sums += *WfsCrcUtil::intToBytes(crc);
        }
        return blk;
    }();
    return b;
}

void BM_VerifyChunkedSums(benchmark::State& state) {
    const Block& b = block();
    auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, kChunk);
    for (auto _ : state) {
        auto status = sum->verifyChunkedSums(reinterpret_cast<const char*>(b.data.data()), kBlockBytes, b.sums.data(),
                                             static_cast<int64_t>(b.sums.size()), "bench", 0);
        if (!status->ok()) {
            state.SkipWithError("verification failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_IsaL_Crc32Iscsi(benchmark::State& state) {
    const Block& b = block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_iscsi(const_cast<uint8_t*>(b.data.data()), kBlockBytes, 0xFFFFFFFFu));
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_CompositeCrcFromChunkCrcs(benchmark::State& state) {
    const Block& b = block();
    const uint32_t direct = ~crc32_iscsi(const_cast<uint8_t*>(b.data.data()), kBlockBytes, 0xFFFFFFFFu);
    WfsBlockChecksum checksum(kChunk, 1);
    for (auto _ : state) {
        std::shared_ptr<std::string> out;
        if (checksum.computeCompositeCrc(b.sums.data(), static_cast<int64_t>(b.sums.size()), kBlockBytes, out) != 0 ||
            WfsCrcUtil::readInt(out->data(), 0) != direct) {
            state.SkipWithError("composite CRC differs from the CRC-32C of the bytes");
            break;
        }
    }
    // Block bytes covered per second, comparable with the two above.
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_Md5OfMd5Over1MiBOfCrcs(benchmark::State& state) {
    const Block& b = block();
    WfsBlockChecksum checksum(kChunk, 1);
    for (auto _ : state) {
        std::shared_ptr<std::string> blockMd5;
        checksum.computeMd5Crc(b.sums.data(), static_cast<int64_t>(b.sums.size()), blockMd5);
        std::stringstream md5s;
        md5s << *blockMd5;
        std::shared_ptr<std::string> out;
        checksum.makeMd5CrcResult(md5s, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.sums.size()));
}

// The chunk CRC-32Cs alone over the first `bytes` of the block (1 MiB stays in cache).
void BM_ChunkValues(benchmark::State& state) {
    const Block& b = block();
    const auto bytes = static_cast<size_t>(state.range(0));
    std::vector<uint32_t> values(bytes / kChunk);
    for (auto _ : state) {
        WcomHwCrc32c::chunkValues(b.data.data(), bytes, kChunk, values.data());
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The chunk-folding kernel of one level (the argument: 2 for 256-bit, 3 for 512-bit
// carry-less multiply) over the whole block, to show each beside ISA-L on one machine.
void BM_ChunkFoldAtLevel(benchmark::State& state) {
    const auto level = static_cast<WcomCrcFold::Level>(state.range(0));
    if (!WcomCrcFold::foldsChunks(level) || static_cast<int>(WcomCrcFold::level()) < static_cast<int>(level)) {
        state.SkipWithError("the processor has no such level");
        return;
    }
    constexpr auto kKeys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);
    const Block& b = block();
    std::vector<uint32_t> values(kBlockBytes / kChunk);
    for (auto _ : state) {
        WcomCrcFold::chunkValues32c(level, kKeys, b.data.data(), kChunk, values.size(), values.data());
        benchmark::DoNotOptimize(values.data());
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != WfsCrcUtil::readInt(b.sums.data(), static_cast<int64_t>(4 * i))) {
            state.SkipWithError("a chunk's value differs from ISA-L's");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_IsaL_Crc32IscsiPerChunk(benchmark::State& state) {
    const Block& b = block();
    const auto bytes = static_cast<size_t>(state.range(0));
    std::vector<uint32_t> values(bytes / kChunk);
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = crc32_iscsi(const_cast<uint8_t*>(b.data.data()) + i * kChunk, kChunk, 0xFFFFFFFFu);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void minOfRepetitions(benchmark::internal::Benchmark* bm) {
    bm->Unit(benchmark::kMillisecond);
    bm->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_VerifyChunkedSums)->Apply(minOfRepetitions);
BENCHMARK(BM_IsaL_Crc32Iscsi)->Apply(minOfRepetitions);
BENCHMARK(BM_CompositeCrcFromChunkCrcs)->Apply(minOfRepetitions);
BENCHMARK(BM_Md5OfMd5Over1MiBOfCrcs)->Apply(minOfRepetitions);
BENCHMARK(BM_ChunkValues)->Apply(minOfRepetitions)->Arg(1 << 20)->Arg(kBlockBytes);
BENCHMARK(BM_ChunkFoldAtLevel)
    ->Apply(minOfRepetitions)
    ->Arg(static_cast<int>(WcomCrcFold::Level::kAvx2))
    ->Arg(static_cast<int>(WcomCrcFold::Level::kAvx512));
BENCHMARK(BM_IsaL_Crc32IscsiPerChunk)->Apply(minOfRepetitions)->Arg(1 << 20)->Arg(kBlockBytes);

}  // namespace
