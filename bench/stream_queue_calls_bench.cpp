// Queued no-op calls on one object stream per second: the object store's file-length call
// on a stream without a reader (it answers -1 and touches nothing) queued on the stream's
// execution queue, 10,000 at a time and then waited for, and one at a time, each waited for.
// Reference: the same no-op posted to an asio strand of a pool of the runtime's size,
// batched and one at a time. Goal: within 2x of the strand.
#include <benchmark/benchmark.h>

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <latch>
#include <memory>
#include <vector>

#include "wirax-base/core/WcomTaskRuntime.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/io/WdcStreamStateCalls.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoIOOptionRecords.h"

namespace {

constexpr int kBatch = 10000;

std::shared_ptr<WdcStoreHandleCtx> streamHandle(const std::shared_ptr<WdcIOContext>& io) {
    return std::make_shared<WdcStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
}

void BM_QueuedStreamCallsBatched(benchmark::State& state) {
    auto io = std::make_shared<WdcIOContext>();
    auto ctx = streamHandle(io);
    std::vector<std::shared_ptr<WdcGetFileLengthCall>> calls;
    for (int i = 0; i < kBatch; ++i) {
        calls.push_back(std::make_shared<WdcGetFileLengthCall>(std::make_shared<WdoGetFileLengthOptions>()));
    }
    for (auto _ : state) {
        for (auto& call : calls) {
            call->asyncExecute(ctx);
        }
        calls.back()->wait(ctx);  // the queue runs in order: the last done means all done
    }
    io->stopQueue();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_QueuedStreamCallOneByOne(benchmark::State& state) {
    auto io = std::make_shared<WdcIOContext>();
    auto ctx = streamHandle(io);
    auto call = std::make_shared<WdcGetFileLengthCall>(std::make_shared<WdoGetFileLengthOptions>());
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            call->asyncExecute(ctx);
            call->wait(ctx);
        }
    }
    io->stopQueue();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ReferenceStrandBatched(benchmark::State& state) {
    asio::thread_pool pool(WcomTaskRuntime::getConcurrency());
    auto strand = asio::make_strand(pool);
    int64_t length = 0;
    for (auto _ : state) {
        std::latch done(1);
        for (int i = 0; i < kBatch; ++i) {
            asio::post(strand, [&, i] {
                length = -1;
                if (i == kBatch - 1) done.count_down();
            });
        }
        done.wait();
        benchmark::DoNotOptimize(length);
    }
    pool.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ReferenceStrandOneByOne(benchmark::State& state) {
    asio::thread_pool pool(WcomTaskRuntime::getConcurrency());
    auto strand = asio::make_strand(pool);
    int64_t length = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::latch done(1);
            asio::post(strand, [&] {
                length = -1;
                done.count_down();
            });
            done.wait();
        }
        benchmark::DoNotOptimize(length);
    }
    pool.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_QueuedStreamCallsBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceStrandBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedStreamCallOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceStrandOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();
