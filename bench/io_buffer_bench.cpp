// Acquire and release of pooled IO pages beside plain malloc/free of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

// The service lives across iterations, so what one iteration gives back is there for the next. The
// buffer goes out of scope at the end of the loop body, which puts its release inside the timed
// part.
void BM_IOBufferAcquireRelease(benchmark::State& state) {
    const auto size = static_cast<int64_t>(state.range(0));
    auto service = std::make_shared<WdoIOBufferService>();
    auto ctx = std::make_shared<WdoHandleCtx>();
    for (auto _ : state) {
        auto buffer = service->acquire(ctx, size, nullptr);
        benchmark::DoNotOptimize(buffer->write(ctx, "x", 1));
    }
}
BENCHMARK(BM_IOBufferAcquireRelease)->Arg(1 << 20)->Arg(8 << 20);

// Writes a single byte, as the pooled side does, so neither pays for filling the whole block.
void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        char* p = static_cast<char*>(std::malloc(size));
        p[0] = 'x';
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_MallocFree)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace
