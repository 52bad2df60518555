// Cost of the task machinery against the plain forms it replaces:
// a co_await of a ready child task vs a plain call, and a syncAwait round trip vs a
// std::promise/std::future round trip.
#include <benchmark/benchmark.h>

#include <future>

#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/SyncAwait.h"

namespace {

__attribute__((noinline)) int plainChild(int v) {
    benchmark::DoNotOptimize(v);
    return v + 1;
}

fluxcoro::coro::Lazy<int> readyChild(int v) { co_return v + 1; }

void BM_PlainFunctionCall(benchmark::State& state) {
    int v = 0;
    for (auto _ : state) {
        v = plainChild(v);
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_PlainFunctionCall);

void BM_CoAwaitReadyChildTask(benchmark::State& state) {
    auto loop = [&]() -> fluxcoro::coro::Lazy<int> {
        int v = 0;
        for (auto _ : state) {
            v = co_await readyChild(v);
        }
        co_return v;
    };
    benchmark::DoNotOptimize(fluxcoro::coro::syncAwait(loop()));
}
BENCHMARK(BM_CoAwaitReadyChildTask);

void BM_PromiseFutureRoundTrip(benchmark::State& state) {
    int v = 0;
    for (auto _ : state) {
        std::promise<int> p;
        auto f = p.get_future();
        p.set_value(v + 1);
        v = f.get();
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_PromiseFutureRoundTrip);

void BM_SyncAwaitRoundTrip(benchmark::State& state) {
    int v = 0;
    for (auto _ : state) {
        v = fluxcoro::coro::syncAwait(readyChild(v));
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_SyncAwaitRoundTrip);

}  // namespace
