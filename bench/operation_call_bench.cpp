// The cost of running an operation call: 100,000 no-op calls each run on the caller's
// thread, started in the background and waited for, and queued on a stream and waited for.
// References: a direct virtual call, a submit to the same pool with a latch, and asio::post
// on a strand of a thread pool with a latch.
#include <benchmark/benchmark.h>

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <latch>
#include <memory>

#include "wirax-base/core/WcomTaskRuntime.h"
#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoIOOperationCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

// Times a call that only sets a flag through three ways of running it, with a plain function and
// two thread hand-offs as references. Every benchmark makes kCalls calls per iteration. Those that
// cross threads wait for one call before starting the next, so they measure the round trip and not
// how many calls can overlap. The call objects and contexts are built before the timed loop and
// reused, so their construction is outside the figures.
constexpr int kCalls = 100000;

class NoopCall : public WdoAsyncCall<NoopCall, WdoMkdirOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx>) override { result = true; }
};

// asyncExecute hands the queue a shared_ptr to the call itself, so the object must already be
// owned by a shared_ptr; on any other object shared_from_this throws std::bad_weak_ptr.
class NoopQueuedCall : public WdoIOOperationCall, public std::enable_shared_from_this<NoopQueuedCall> {
public:
    void execute(std::shared_ptr<WdoStoreHandleCtx>) override { result = true; }
    void asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override { submitToQueue(shared_from_this(), ctx); }
    bool result = false;
};

void BM_CallerThread(benchmark::State& state) {
    auto ctx = std::make_shared<WdoStoreHandleCtx>();
    auto call = std::make_shared<NoopCall>(std::make_shared<WdoMkdirOptions>());
    WdoOperationCall* base = call.get();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // execute takes the context by value, so each call also copies a shared_ptr, and that
            // reference counting is part of the figure.
            base->execute(ctx);
        }
        benchmark::DoNotOptimize(call->result);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// noinline and the memory clobber keep the compiler from merging the loop's identical stores into
// one.
[[gnu::noinline]] void directNoop(bool& result) {
    result = true;
    benchmark::ClobberMemory();
}

void BM_ReferenceDirectCall(benchmark::State& state) {
    bool result = false;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            directNoop(result);
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Background(benchmark::State& state) {
    auto ctx = std::make_shared<WdoStoreHandleCtx>();
    auto call = std::make_shared<NoopCall>(std::make_shared<WdoMkdirOptions>());
    call->handleCtx = ctx;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            call->asyncExecute(ctx);
            // The same call object is started again in the next pass, so it has to finish first.
            call->wait(ctx);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_QueuedOnAStream(benchmark::State& state) {
    auto io = std::make_shared<WdoIOContext>();
    auto ctx = std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
    auto call = std::make_shared<NoopQueuedCall>();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            call->asyncExecute(ctx);
            call->wait(ctx);
        }
    }
    io->stopQueue();
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ReferencePoolSubmitAndLatch(benchmark::State& state) {
    auto& runtime = WcomTaskRuntime::instance();
    bool flag = false;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            std::latch done(1);
            // The task refers to done and flag on this stack frame, so the wait below must come
            // before they go out of scope. The latch also orders the write to flag before wait
            // returns.
            runtime.post([&] {
                flag = true;
                done.count_down();
            });
            done.wait();
        }
        benchmark::DoNotOptimize(flag);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ReferenceAsioStrandPost(benchmark::State& state) {
    asio::thread_pool pool(WcomTaskRuntime::getConcurrency());
    // A strand runs its handlers one at a time, whatever the number of pool threads.
    auto strand = asio::make_strand(pool);
    bool flag = false;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            std::latch done(1);
            asio::post(strand, [&] {
                flag = true;
                done.count_down();
            });
            done.wait();
        }
        benchmark::DoNotOptimize(flag);
    }
    pool.join();
    state.SetItemsProcessed(state.iterations() * kCalls);
}

}  // namespace

// Real time is used because much of the work here happens on other threads. An iteration is
// 100,000 calls, so 1 ms shown means 10 ns per call.
BENCHMARK(BM_CallerThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceDirectCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Background)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedOnAStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferencePoolSubmitAndLatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceAsioStrandPost)->Unit(benchmark::kMillisecond)->UseRealTime();
