// The read-ahead's cache-hit paths beside a plain memcpy of the same bytes: a read served
// from the fixed-block controller's held block, and one served by the file range cache
// from a finished download registered with the blob cache.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrereadControllerFixedBlockImpl.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"
#include "wirax-store/core/io/WdoFileCacheManager.h"
#include "wirax-store/tests/PrefetchTestSource.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;

// Compares three ways of delivering the same bytes: a plain copy, a controller read and a range
// cache fill. Each copies from offset 4096 of a patterned source into a buffer allocated before
// the loop, in sizes of 4 KiB, 64 KiB and 1 MiB. The largest ends at byte 1,052,672, well inside
// the first block of 8,388,608 bytes, so no read crosses a block boundary.
constexpr int64_t kBlock = 8 << 20;

void BM_Memcpy(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    const std::string source = patternBytes(kBlock, 1);
    std::string out(size, '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), source.data() + 4096, size);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so the copy cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_FixedBlockHeldBlockRead(benchmark::State& state) {
    const auto size = state.range(0);
    // The source is two blocks long, while the timed reads stay in the first.
    auto source = std::make_shared<MemorySource>(patternBytes(2 * kBlock, 1));
    auto controller = WcomPrereadControllerFixedBlockImpl::factory(
        source, 2 * kBlock, {{"bufferSize", std::to_string(kBlock)}, {"maxPrereadCnt", "0"}}, nullptr);
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::string out(static_cast<size_t>(size), '\0');
    controller->read(ctx, 0, 1, out.data());  // the block is now held
    for (auto _ : state) {
        controller->read(ctx, 4096, size, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The context is checked once after the loop, which keeps the check out of the timed work.
    if (!ctx->isOk()) {
        state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_FixedBlockHeldBlockRead)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_RangeCacheHit(benchmark::State& state) {
    const auto size = state.range(0);
    auto source = std::make_shared<MemorySource>(patternBytes(kBlock, 1));
    // The braces make the shifted value 64 bits wide; shifting a 32-bit int by 32 would be
    // undefined.
    auto manager = std::make_shared<WdoCachedBlobManager>(int64_t{1} << 32, std::nullopt, false, 0);
    WdoFileCacheManager cache(manager, std::make_shared<std::string>("bench"), std::make_shared<std::string>("file"),
                              kBlock, nullptr);
    auto ctx = std::make_shared<WdoHandleCtx>();
    {
        // The inner scope ends this lock before the loop, where each iteration acquires its own.
        auto lock = cache.acquireExclusive();
        cache.submitAsyncPrefetch(lock, ctx, source, {0, kBlock}, nullptr);
    }
    std::string out(static_cast<size_t>(size), '\0');
    for (auto _ : state) {
        auto lock = cache.acquireExclusive();
        // The range is a start and an end, unlike the controller's offset and length: a 4 KiB read
        // is {4096, 8192}. Taking the lock is part of the measured cost.
        benchmark::DoNotOptimize(cache.fillWithCached(lock, ctx, {4096, 4096 + size}, out.data(), nullptr));
        benchmark::ClobberMemory();
    }
    if (!ctx->isOk()) {
        state.SkipWithError("fill failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_RangeCacheHit)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
