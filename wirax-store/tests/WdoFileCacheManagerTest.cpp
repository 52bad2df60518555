// One reader's file range cache over the blob cache: which pieces are cached, serving a
// read from finished and running downloads, replacing pieces, failures and evictions, and
// that readers never see each other's bytes, checked over a counted in-memory source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"
#include "wirax-store/core/io/WdoFileCacheManager.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"
#include "wirax-store/tests/PrefetchTestSource.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;
using prefetch_testing::RecordingSink;
using Cache = WdoFileCacheManager;
using Range = WcomRange<int64_t>;
using Pieces = std::vector<std::pair<Range, int32_t>>;

constexpr int64_t kFile = 16384;

// The first offset at which `out` differs from data[start...], or -1.
int64_t fcFirstDifference(const std::string& out, const std::string& data, int64_t start) {
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != data[static_cast<size_t>(start) + i]) {
            return start + static_cast<int64_t>(i);
        }
    }
    return -1;
}

struct FcFixture {
    explicit FcFixture(uint32_t seed = 1, MemorySource::Mode mode = MemorySource::Mode::Ready,
                       std::shared_ptr<WdoCachedBlobManager> manager = nullptr,
                       std::chrono::milliseconds waitLimit = std::chrono::milliseconds(10000))
        : source(std::make_shared<MemorySource>(patternBytes(kFile, seed), mode)),
          manager(manager ? manager : std::make_shared<WdoCachedBlobManager>(1 << 30, std::nullopt, true, 1 << 20)),
          sink(std::make_shared<RecordingSink>()),
          cache(std::make_unique<Cache>(this->manager, std::make_shared<std::string>("stream-uuid"),
                                        std::make_shared<std::string>("file"), kFile, sink, waitLimit)) {}

    std::shared_ptr<MemorySource> source;
    std::shared_ptr<WdoCachedBlobManager> manager;
    std::shared_ptr<RecordingSink> sink;
    std::unique_ptr<Cache> cache;

    void submit(Range range) {
        auto lock = cache->acquireExclusive();
        auto ctx = std::make_shared<WdoHandleCtx>();
        cache->submitAsyncPrefetch(lock, ctx, source, range, nullptr);
        ASSERT_TRUE(ctx->isOk()) << range;
    }
    // fillWithCached over the range; the bytes are checked when the outcome is a hit.
    int fill(Range range, std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>()) {
        std::string out(static_cast<size_t>(range.length()), '\0');
        auto lock = cache->acquireExclusive();
        const int result = cache->fillWithCached(lock, ctx, range, out.data(), nullptr);
        if (result == Cache::Hit) {
            EXPECT_EQ(fcFirstDifference(out, source->data(), range.start), -1) << "bytes of " << range;
        }
        return result;
    }
    Pieces pieces() {
        auto lock = cache->acquireExclusive();
        return cache->getPieces(lock);
    }
};

std::string fcMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : "";
}

TEST(WdoFileCacheManagerTest, EnclosingPiecesAreWholeAndAnEmptyRangeAtABoundaryHasNone) {
    FcFixture f;
    f.submit({4000, 8000});
    auto lock = f.cache->acquireExclusive();
    struct Case {
        Range range;
        std::vector<Range> pieces;
    };
    const Case cases[] = {
        {{0, 10}, {{0, 4000}}},
        {{3999, 4001}, {{0, 4000}, {4000, 8000}}},
        {{5000, 9000}, {{4000, 8000}, {8000, kFile}}},
        {{4000, 4000}, {}},
        {{5000, 5000}, {{4000, 8000}}},
        {{0, kFile}, {{0, 4000}, {4000, 8000}, {8000, kFile}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.cache->getClosestEnclosingRanges(lock, c.range), c.pieces) << c.range;
    }
}

TEST(WdoFileCacheManagerTest, RegisteringOverPiecesDropsTheOverlappedBlobsWhole) {
    FcFixture f;
    f.submit({0, 6000});
    f.submit({4000, 8000});
    const Pieces expected = {{{0, 4000}, Cache::Uncached}, {{4000, 8000}, Cache::Registered}, {{8000, kFile}, 0}};
    EXPECT_EQ(f.pieces(), expected);
    EXPECT_EQ(f.manager->getTotalManagedSize(), 4000) << "the blob of [0,6000) was unregistered";
    EXPECT_EQ(f.fill({0, 10}), Cache::Miss);
    EXPECT_EQ(f.fill({4000, 8000}), Cache::Hit);
}

TEST(WdoFileCacheManagerTest, PendingDownloadsCountAsCachedOnlyWhenAsked) {
    FcFixture f(2, MemorySource::Mode::Manual);
    f.source->readyAt(0);
    f.submit({0, 4000});
    f.submit({4000, 8000});  // still running
    auto lock = f.cache->acquireExclusive();
    EXPECT_EQ(f.cache->calculateUncachedRanges(lock, {0, 12000}, true), (std::vector<Range>{{8000, kFile}}));
    EXPECT_EQ(f.cache->calculateUncachedRanges(lock, {0, 12000}, false),
              (std::vector<Range>{{4000, 8000}, {8000, kFile}}));
    lock.unlock();
    f.source->runAll();
}

TEST(WdoFileCacheManagerTest, MissIsAnsweredWithoutWaitingForAnyDownload) {
    FcFixture f(3, MemorySource::Mode::Manual, nullptr, std::chrono::milliseconds(60000));
    f.submit({4000, 8000});  // never finishes during the test
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(f.fill({0, 6000}), Cache::Miss);
    EXPECT_EQ(f.fill({100, 100}), Cache::Miss) << "an empty range inside an uncached piece";
    EXPECT_EQ(f.fill({4000, 4000}), Cache::Hit) << "an empty range at a boundary encloses nothing";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    f.source->runAll();
}

// The read waits for the running download without the cache's lock: the thread that
// finishes the download needs the lock first.
TEST(WdoFileCacheManagerTest, ReadOverAFinishedAndARunningDownloadWaitsWithoutTheLock) {
    FcFixture f(4, MemorySource::Mode::Manual, nullptr, std::chrono::milliseconds(5000));
    f.source->readyAt(0);
    f.submit({0, 4000});
    f.submit({4000, 8000});
    std::atomic<bool> lockTaken{false};
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto lock = f.cache->acquireExclusive();
        lockTaken = true;
        lock.unlock();
        f.source->runAll();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(f.fill({3000, 5000}), Cache::Hit);
    finisher.join();
    EXPECT_TRUE(lockTaken.load());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(f.source->count('t'), 2);
}

TEST(WdoFileCacheManagerTest, ReaderNeverWaitsBeyondTheWaitLimit) {
    FcFixture f(5, MemorySource::Mode::Manual, nullptr, std::chrono::milliseconds(100));
    f.submit({0, 4000});
    f.submit({4000, 8000});
    auto ctx = std::make_shared<WdoHandleCtx>();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(f.fill({0, 8000}, ctx), Cache::Retry);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "one limit for all pieces";
    EXPECT_EQ(ctx->getStatus()->code, 4117);
    EXPECT_EQ(f.pieces().front(), (std::pair<Range, int32_t>{{0, 4000}, Cache::Uncached}));
    f.source->runAll();
}

TEST(WdoFileCacheManagerTest, FailedDownloadIsDroppedAndItsFailureLeftForTheCaller) {
    FcFixture f(6);
    f.source->failAt(4000, "t");
    f.submit({0, 4000});
    f.submit({4000, 8000});
    LogCapture log;
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(f.fill({0, 8000}, ctx), Cache::Retry);
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_TRUE(log.contains("Got an unhealthy prefetch task on file file (prefetcherid: stream-uuid#"));
    EXPECT_TRUE(
        log.contains(" range [4000,8000)~4000, code 3005 msg injected failure at 4000 . Removing unhealthy "
                     "task from cached."))
        << log.text();
    const Pieces expected = {{{0, 4000}, Cache::Downgraded}, {{4000, 8000}, Cache::Uncached}, {{8000, kFile}, 0}};
    EXPECT_EQ(f.pieces(), expected);
    EXPECT_EQ(f.manager->getTotalManagedSize(), 4000);
}

TEST(WdoFileCacheManagerTest, ShortPageFailsItsPieceInsteadOfBeingReadPast) {
    FcFixture f(7);
    f.source->shortenTaskBuffersTo(4000);
    f.submit({0, 8000});
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(f.fill({0, 8000}, ctx), Cache::Retry);
    EXPECT_EQ(ctx->getStatus()->code, WdoCode::IOError);
}

TEST(WdoFileCacheManagerTest, EvictedBlobMakesItsPieceUncached) {
    auto manager = std::make_shared<WdoCachedBlobManager>(5000, std::nullopt, false, 0);
    FcFixture f(8, MemorySource::Mode::Ready, manager);
    f.submit({0, 4000});
    f.submit({4000, 8000});  // no room for both: the older blob goes
    EXPECT_EQ(f.fill({0, 100}), Cache::Evicted);
    EXPECT_EQ(f.pieces().front(), (std::pair<Range, int32_t>{{0, 4000}, Cache::Uncached}));
    EXPECT_EQ(f.fill({0, 100}), Cache::Miss);
    EXPECT_EQ(f.fill({4000, 8000}), Cache::Hit);
}

TEST(WdoFileCacheManagerTest, UsedUpPieceIsDowngradedAndStillServed) {
    FcFixture f(9);
    f.submit({0, 4000});
    EXPECT_EQ(f.fill({0, 4000}), Cache::Hit);
    EXPECT_EQ(f.pieces().front(), (std::pair<Range, int32_t>{{0, 4000}, Cache::Downgraded}));
    EXPECT_EQ(f.fill({1000, 2000}), Cache::Hit) << "from the second-chance pool";
    EXPECT_EQ(f.source->count('t'), 1);
}

TEST(WdoFileCacheManagerTest, NoDestinationStillWaitsAndRecordsTheUse) {
    FcFixture f(10);
    f.submit({0, 4000});
    auto lock = f.cache->acquireExclusive();
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(f.cache->fillWithCached(lock, ctx, {0, 4000}, nullptr, nullptr), Cache::Hit);
    EXPECT_EQ(f.cache->getPieces(lock).front().second, Cache::Downgraded) << "the touch was recorded";
}

TEST(WdoFileCacheManagerTest, FetchesAreCountedOnlyWhenSomethingIsFetched) {
    FcFixture f(11);
    auto lock = f.cache->acquireExclusive();
    auto ctx = std::make_shared<WdoHandleCtx>();
    f.cache->submitAsyncPrefetch(lock, ctx, f.source, {100, 100}, nullptr);
    EXPECT_EQ(f.cache->performSyncPrefetch(lock, ctx, f.source, {200, 100}, nullptr), nullptr);
    EXPECT_TRUE(ctx->isOk());
    EXPECT_TRUE(f.sink->updates().empty());
    EXPECT_EQ(f.cache->getPieces(lock).size(), 1u);

    f.cache->submitAsyncPrefetch(lock, ctx, f.source, {0, 4000}, nullptr);
    auto task = f.cache->performSyncPrefetch(lock, ctx, f.source, {4000, 6000}, nullptr);
    ASSERT_TRUE(ctx->isOk()) << fcMessage(ctx);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->isReady());
    EXPECT_EQ(f.sink->total(wdoMetricName(WdoMetric::PrefetchAsyncFetchCount)), 1);
    EXPECT_EQ(f.sink->total(wdoMetricName(WdoMetric::PrefetchAsyncFetchBytes)), 4000);
    EXPECT_EQ(f.sink->total(wdoMetricName(WdoMetric::StreamPrefetchAsyncFetchBytes)), 4000);
    EXPECT_EQ(f.sink->total(wdoMetricName(WdoMetric::PrefetchSyncFetchCount)), 1);
    EXPECT_EQ(f.sink->total(wdoMetricName(WdoMetric::StreamPrefetchSyncFetchBytes)), 2000);
    lock.unlock();
    EXPECT_EQ(f.fill({0, 6000}), Cache::Hit);
    EXPECT_EQ(f.source->fetches(), (std::vector<MemorySource::Fetch>{{'t', 0, 4000}, {'b', 4000, 2000}}));
}

TEST(WdoFileCacheManagerTest, FailedFetchesLeaveTheMapAsItWasWithTheirStatus) {
    FcFixture f(12);
    f.source->failAt(0, "b");
    auto lock = f.cache->acquireExclusive();
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(f.cache->performSyncPrefetch(lock, ctx, f.source, {0, 4000}, nullptr), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 3005);

    ctx = std::make_shared<WdoHandleCtx>();
    f.source->refuseSubmissions(true);
    f.cache->submitAsyncPrefetch(lock, ctx, f.source, {0, 4000}, nullptr);
    EXPECT_EQ(fcMessage(ctx), "Too many pending download tasks");

    ctx = std::make_shared<WdoHandleCtx>();
    f.cache->submitAsyncPrefetch(lock, ctx, f.source, {kFile - 10, kFile + 10}, nullptr);
    EXPECT_EQ(fcMessage(ctx), "Request out of range");
    EXPECT_EQ(f.cache->getPieces(lock), (Pieces{{{0, kFile}, Cache::Uncached}}));
    EXPECT_TRUE(f.sink->updates().empty());
}

TEST(WdoFileCacheManagerTest, DestroyingTheCacheSkipsQueuedDownloadsAndUnregistersEverything) {
    FcFixture f(13, MemorySource::Mode::Manual);
    f.source->readyAt(0);
    f.submit({0, 4000});
    f.submit({4000, 8000});
    ASSERT_EQ(f.manager->getTotalManagedSize(), 8000);
    f.cache.reset();
    EXPECT_EQ(f.manager->getTotalManagedSize(), 0);
    auto tasks = f.source->tasks();
    EXPECT_FALSE(tasks[0]->isSkip()) << "a finished download is left alone";
    EXPECT_TRUE(tasks[1]->isSkip());
}

// Two readers given the same stream id over different data, with identical ranges: each
// reads only its own bytes, even after one reader's blob was demoted and the other
// registered the same range.
TEST(WdoFileCacheManagerTest, ReadersWithOneStreamIdNeverServeEachOthersBytes) {
    auto manager = std::make_shared<WdoCachedBlobManager>(1 << 30, std::nullopt, true, 1 << 20);
    FcFixture a(21, MemorySource::Mode::Ready, manager);
    FcFixture b(22, MemorySource::Mode::Ready, manager);
    ASSERT_NE(a.source->data(), b.source->data());
    EXPECT_NE(*a.cache->getPrefetcherId(), *b.cache->getPrefetcherId());

    a.submit({0, 4000});
    EXPECT_EQ(a.fill({0, 4000}), Cache::Hit);  // used up: a's blob is demoted
    b.submit({0, 4000});
    b.submit({4000, 8000});
    EXPECT_EQ(a.fill({0, 4000}), Cache::Hit) << "a's own demoted blob, not b's";
    EXPECT_EQ(b.fill({0, 8000}), Cache::Hit);
    EXPECT_EQ(a.fill({4000, 8000}), Cache::Miss) << "b's piece is not a's";

    a.submit({4000, 8000});
    {
        auto lock = b.cache->acquireExclusive();
        b.cache->clearAll(lock);
    }
    EXPECT_EQ(a.fill({4000, 8000}), Cache::Hit) << "b's clearing left a's blobs alone";
    EXPECT_EQ(b.fill({0, 4000}), Cache::Miss);
}

// Several threads read one file through one cache, prefetching what is missing and falling
// back to the source, while downloads finish on a pool.
TEST(WdoFileCacheManagerTest, ConcurrentReadersOfOneCacheReadTheRightBytes) {
    FcFixture f(30, MemorySource::Mode::Pool);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&f, t] {
            std::mt19937_64 random(t);
            for (int i = 0; i < 200; ++i) {
                const int64_t start = static_cast<int64_t>(random() % kFile);
                const int64_t end = std::min<int64_t>(kFile, start + 1 + static_cast<int64_t>(random() % 3000));
                const Range r{start, end};
                std::string out(static_cast<size_t>(r.length()), '\0');
                auto ctx = std::make_shared<WdoHandleCtx>();
                auto lock = f.cache->acquireExclusive();
                for (const auto& piece : f.cache->calculateUncachedRanges(lock, r, true)) {
                    const Range aligned{piece.start / 1000 * 1000,
                                        std::min<int64_t>(kFile, (piece.end + 999) / 1000 * 1000)};
                    f.cache->submitAsyncPrefetch(lock, ctx, f.source, piece.length() > 0 ? piece : aligned, nullptr);
                    ctx->clear();
                }
                if (f.cache->fillWithCached(lock, ctx, r, out.data(), nullptr) != Cache::Hit) {
                    ctx->clear();
                    lock.unlock();
                    f.source->fetch(ctx, r.start, r.length(), out.data(), nullptr);
                }
                ASSERT_TRUE(ctx->isOk()) << fcMessage(ctx);
                ASSERT_EQ(fcFirstDifference(out, f.source->data(), r.start), -1) << r;
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
}

}  // namespace
