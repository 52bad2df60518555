// The dynamic-block read-ahead's read path over an in-memory source: what each read
// fetches (counted by range and road), the fallbacks down to a direct fetch, and that
// readers get their own bytes under random seeks and from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrereadController.h"
#include "wirax-store/core/io/WcomPrereadControllerDynamicBlockImpl.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"
#include "wirax-store/tests/PrefetchTestSource.h"
#include "wirax-store/tests/StoreCoreScopes.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;
using prefetch_testing::RecordingSink;
using Impl = WcomPrereadControllerDynamicBlockImpl;
using Range = Impl::Range;
using Options = std::unordered_map<std::string, std::string>;
using Fetch = MemorySource::Fetch;

// The 64-bit type makes products such as 64 * MiB come out as 64-bit offsets without casts.
constexpr int64_t MiB = 1048576;

// Contents depend on size and seed, so a test that needs two distinguishable sources passes
// different seeds. Downloads need no help from the test unless another mode is given.
std::shared_ptr<MemorySource> source(int64_t size, uint32_t seed = 7,
                                     MemorySource::Mode mode = MemorySource::Mode::Ready) {
    return std::make_shared<MemorySource>(patternBytes(static_cast<size_t>(size), seed), mode);
}

// Builds a reader over the whole source. The factory refuses options without a file name, so one
// is added here; emplace leaves a name the caller has set alone.
std::shared_ptr<Impl> controller(const std::shared_ptr<MemorySource>& src, Options options = {},
                                 const std::shared_ptr<RecordingSink>& sink = nullptr) {
    options.emplace("fileName", "f");
    auto impl = Impl::factory(src, static_cast<int64_t>(src->data().size()), options, sink);
    // ASSERT macros return void and cannot be used in a function with a result, so a null reader
    // is reported here but still returned.
    EXPECT_NE(impl, nullptr);
    return impl;
}

// Reads through the controller into a fresh buffer; the bytes read, or "" on failure.
std::string readAt(Impl& c, int64_t offset, int64_t length, std::shared_ptr<WdoHandleCtx> ctx = nullptr) {
    if (!ctx) {
        ctx = std::make_shared<WdoHandleCtx>();
    }
    std::string out(static_cast<size_t>(length), '\0');
    c.read(ctx, offset, length, out.data());
    EXPECT_TRUE(ctx->isOk()) << offset << "~" << length << ": " << (ctx->getErrMsg() ? *ctx->getErrMsg() : "");
    // The empty string on failure also makes a caller's comparison with the expected bytes fail,
    // unless it expected none.
    return ctx->isOk() ? out : std::string();
}

// The source's own bytes for a range, the reference that reads are compared with. The range must
// start within the data, as substr throws beyond its end.
std::string expected(const MemorySource& src, int64_t offset, int64_t length) {
    return src.data().substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// Sets the log verbosity for a scope and puts the former level back at its end, so later tests do
// not inherit it.
class VerboseLog {
public:
    explicit VerboseLog(int level) : previous_(wcomlog::verbosity()) { wcomlog::setVerbosity(level); }
    ~VerboseLog() { wcomlog::setVerbosity(previous_); }

private:
    int previous_;
};

TEST(WcomPrereadControllerDynamicBlockTest, FactoryNeedsAFileNameAndSoundOptions) {
    auto src = source(MiB);
    // The options are otherwise empty, so this is the refusal for a missing file name.
    EXPECT_EQ(Impl::factory(src, MiB, {}, nullptr), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(Impl::factory(src, MiB, {{"fileName", "f"}, {"decreaseRate", "0"}}, nullptr), nullptr);
        // The log has to name the rejected option, since the caller gets nothing but a null
        // pointer.
        EXPECT_TRUE(log.contains("decreaseRate")) << log.text();
    }
    // Each reader has its own identity in the blob cache, also when readers share a
    // stream's sink (and so its uuid); without a sink the id is the controller's address.
    auto sink = std::make_shared<RecordingSink>("stream-uuid");
    // Two readers without a sink and two that share one. Holding all four alive matters: ids made
    // from addresses could repeat if one reader were destroyed before the next was built.
    const std::vector<std::shared_ptr<Impl>> readers = {controller(src), controller(src), controller(src, {}, sink),
                                                        controller(src, {}, sink)};
    EXPECT_NE(*readers[0]->getPrefetcherId(), *readers[1]->getPrefetcherId());
    EXPECT_EQ(*readers[2]->getPrefetcherId(), "stream-uuid");
    // All six pairs are compared. The id used in the blob cache is separate from the prefetcher
    // id, which readers 2 and 3 have in common.
    for (size_t i = 0; i < readers.size(); ++i) {
        for (size_t j = i + 1; j < readers.size(); ++j) {
            EXPECT_NE(*readers[i]->getRuntime()->getFileCacheManager()->getPrefetcherId(),
                      *readers[j]->getRuntime()->getFileCacheManager()->getPrefetcherId());
        }
    }
}

TEST(WcomPrereadControllerDynamicBlockTest, FrontPicksThisKindUnlessTheStreamAsksForFixedBlocks) {
    auto src = source(MiB);
    for (const char* version : {"", "default", "dynamic_block"}) {
        auto front = WcomPrereadController::factory(src, MiB, {{"fileName", "f"}, {"version", version}}, nullptr);
        ASSERT_NE(front, nullptr) << version;
        EXPECT_NE(std::dynamic_pointer_cast<Impl>(front->getImpl()), nullptr) << version;
        auto ctx = std::make_shared<WdoHandleCtx>();
        std::string out(10, '\0');
        front->read(ctx, 3, 10, out.data());
        EXPECT_EQ(out, expected(*src, 3, 10));
    }
    // A bad option for the dynamic kind comes through the front as null, not as a front without an
    // implementation.
    EXPECT_EQ(WcomPrereadController::factory(src, MiB, {{"fileName", "f"}, {"minDownloadBlock", "0"}}, nullptr),
              nullptr);
}

TEST(WcomPrereadControllerDynamicBlockTest, RequestsOutsideTheSourceAndAfterCloseAreRefused) {
    struct Case {
        int64_t offset;
        int64_t length;
        const char* refusal;  // null: read
    };
    const int64_t size = 3 * MiB;
    // The bounds are tested one step to each side. An empty read at the very end is allowed, but
    // one byte further it is refused despite its zero length. In the last case offset plus length
    // exceeds the 64-bit range, so a check that merely added them would overflow.
    const std::vector<Case> cases = {
        {size - 10, 10, nullptr},
        {size - 10, 11, "Request out of range"},
        {-1, 1, "Request out of range"},
        {0, -1, "Request out of range"},
        {size, 0, nullptr},
        {size + 1, 0, "Request out of range"},
        {1, std::numeric_limits<int64_t>::max(), "Request out of range"},
    };
    auto src = source(size);
    auto c = controller(src);
    for (const auto& k : cases) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        // The filler shows whether a refused read touched the caller's buffer.
        std::string out(16, 'x');
        c->read(ctx, k.offset, k.length, out.data());
        if (k.refusal == nullptr) {
            EXPECT_TRUE(ctx->isOk()) << k.offset << "~" << k.length;
            EXPECT_EQ(out.substr(0, static_cast<size_t>(k.length)), expected(*src, k.offset, k.length));
        } else {
            EXPECT_EQ(ctx->getStatus()->code, 1000) << k.offset << "~" << k.length;
            EXPECT_EQ(*ctx->getErrMsg(), k.refusal);
            EXPECT_EQ(out, std::string(16, 'x'));
        }
    }
    c->close();
    auto ctx = std::make_shared<WdoHandleCtx>();
    char byte = 'x';
    c->read(ctx, 0, 1, &byte);
    EXPECT_EQ(ctx->getStatus()->code, 1000);
    EXPECT_EQ(*ctx->getErrMsg(), "Prereader already closed");
    // Once closed, the reader reports -1 as its managed size, which cannot be confused with an
    // empty cache's 0.
    EXPECT_EQ(c->getCacheManagedSize(), -1);
}

// A context that already carries an error must stop the read before it fetches, moves the window
// or records the request, and the earlier error must survive.
TEST(WcomPrereadControllerDynamicBlockTest, DirtyContextLeavesEverythingUntouched) {
    auto src = source(3 * MiB);
    auto c = controller(src);
    // A first successful read gives the state something to lose: one fetch, and a last request to
    // compare with.
    readAt(*c, 0, 10);
    const auto fetched = src->fetches();
    const auto window = c->getRuntime()->getPrefetchSize();
    const auto last = c->getRuntime()->getLastRequest();

    auto ctx = std::make_shared<WdoHandleCtx>();
    ctx->setError(3005, "earlier failure");
    std::string out(10, 'x');
    // Offset 2.5 MiB lies outside the first block fetched above, so a read that went ahead would
    // show up as another fetch.
    c->read(ctx, 5 * MiB / 2, 10, out.data());
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_EQ(*ctx->getErrMsg(), "earlier failure");
    EXPECT_EQ(out, std::string(10, 'x'));
    EXPECT_EQ(src->fetches(), fetched);
    EXPECT_EQ(c->getRuntime()->getPrefetchSize(), window);
    EXPECT_EQ(c->getRuntime()->getLastRequest(), last);
}

TEST(WcomPrereadControllerDynamicBlockTest, FirstReadDownloadsTheAlignedRangeOnceAndLaterReadsHit) {
    struct Case {
        Range first;
        Range lastPrefetch;  // afterwards
    };
    // Both requests lie in the first MiB and cause the same download. They differ in whether the
    // download runs on past the request, as after [5,10), or stops with it.
    const std::vector<Case> cases = {
        {{5, 10}, {0, MiB}},
        // The download ends where the request ends: the request itself is the last range.
        {{MiB - 10, MiB}, {MiB - 10, MiB}},
    };
    for (const auto& k : cases) {
        auto src = source(3 * MiB);
        auto sink = std::make_shared<RecordingSink>();
        auto c = controller(src, {}, sink);
        EXPECT_EQ(readAt(*c, k.first.start, k.first.length()), expected(*src, k.first.start, k.first.length()));
        // Fetches are listed as road, offset and length, where 't' is a download made by a task.
        // The request is widened to the whole 1 MiB block.
        EXPECT_EQ(src->fetches(), (std::vector<Fetch>{{'t', 0, MiB}}));
        EXPECT_EQ(c->getRuntime()->getFileCacheManager()->getLastPrefetchRange(), k.lastPrefetch);
        // One read is no sequence yet, so the read-ahead window is still 0.
        EXPECT_EQ(c->getRuntime()->getPrefetchSize(), 0);

        // Bytes 100 to 299 lie inside the block that is already cached.
        EXPECT_EQ(readAt(*c, 100, 200), expected(*src, 100, 200));
        EXPECT_EQ(src->fetches().size(), 1u) << "served from the cache";
        // Only the second read counts as satisfied; the first had to wait for its download.
        EXPECT_EQ(sink->total("wiraxsdk_prefetch_satisfied_request_count"), 1);
        EXPECT_EQ(sink->total("wiraxsdk_prefetch_read_total_count"), 2);
        // This counts the bytes asked for and not those downloaded: 5 + 200 = 205 in the first
        // case, 10 + 200 = 210 in the second.
        EXPECT_EQ(sink->total("wiraxsdk_stream_read_total_bytes"), k.first.length() + 200);
    }
}

TEST(WcomPrereadControllerDynamicBlockTest, SequentialReadFetchesEveryByteOnceWithAGrowingWindow) {
    // The odd tail makes the last chunk short: 256 full chunks of 256 KiB, then one of 12345
    // bytes.
    const int64_t size = 64 * MiB + 12345;
    auto src = source(size);
    auto c = controller(src);
    const int64_t chunk = 256 * 1024;
    for (int64_t off = 0; off < size; off += chunk) {
        const auto len = std::min(chunk, size - off);
        ASSERT_EQ(readAt(*c, off, len), expected(*src, off, len)) << off;
    }
    int64_t fetchedBytes = 0;
    int64_t largest = 0;
    for (const auto& f : src->fetches()) {
        EXPECT_EQ(f.road, 't');
        fetchedBytes += f.length;
        largest = std::max(largest, f.length);
    }
    EXPECT_EQ(fetchedBytes, size) << "no byte is downloaded twice";
    // A correct total could still hide a gap that is made up by an overlap, so one byte at every
    // MiB boundary is checked as well.
    for (int64_t off = 0; off < size; off += MiB) {
        EXPECT_EQ(src->timesFetched(off, 1), 1) << off;
    }
    // Downloads grow with the window but are cut into pieces of at most 4 MiB.
    EXPECT_EQ(largest, 4 * MiB) << "the window grew to whole download pieces";
    // Downloading in 1 MiB blocks throughout would take 65 fetches, so fewer than 40 proves that
    // the pieces grew.
    EXPECT_LT(src->fetches().size(), 40u);
    EXPECT_GE(c->getRuntime()->getPrefetchSize(), 16 * MiB);
}

TEST(WcomPrereadControllerDynamicBlockTest, EvictedBlobIsFetchedAgainAndCapsTheWindow) {
    auto src = source(3 * MiB);
    auto sink = std::make_shared<RecordingSink>();
    auto c = controller(src, {}, sink);
    readAt(*c, 0, 10);
    auto runtime = c->getRuntime();
    // The blob is removed behind the range cache's back, which still lists [0, 1 MiB) as present.
    // The locator has to match in all three parts: cache id, file name and range.
    runtime->getOrInitBlobManager()->unregisterBlob(
        WdoCachedBlobLocator{runtime->getFileCacheManager()->getPrefetcherId(), runtime->getFileName(), Range{0, MiB}});

    // The eviction line is only looked for at this raised verbosity, set before the read that
    // should write it.
    VerboseLog verbose(2);
    LogCapture log;
    // Bytes 20 to 49 fall in the removed block, so the reader must notice the loss and download
    // the block again instead of trusting its range list.
    EXPECT_EQ(readAt(*c, 20, 30), expected(*src, 20, 30));
    EXPECT_EQ(src->fetches(), (std::vector<Fetch>{{'t', 0, MiB}, {'t', 0, MiB}}));
    EXPECT_TRUE(log.contains("first try evicted")) << log.text();
    EXPECT_EQ(sink->total("wiraxsdk_prefetch_avoid_stampede_unrecoverable_count"), 1);
    // The limit takes the value the window had when the loss was noticed.
    EXPECT_EQ(runtime->getParam().maxPrefetchSize, 0) << "the window was 0, so read-ahead stays off for good";
}

// A failed download is retried synchronously for the same aligned block, and if that fails too,
// the request alone is fetched straight into the read. Only a failure of this last step reaches
// the caller.
TEST(WcomPrereadControllerDynamicBlockTest, FailedDownloadFallsBackToSyncThenDirectFetch) {
    struct Case {
        const char* name;
        Range read;
        bool shortTaskPages;  // downloads fail: their pages are shorter than their ranges
        // Offsets at which a fetch fails, matched against the fetch's start. In the second case
        // the retry starts at MiB and fails, while the direct fetch starts at MiB + 5 and gets
        // through.
        std::vector<int64_t> failAt;
        // The expected attempts in order, failed ones included: 't' by a task, 'b' the synchronous
        // retry, 'f' the direct fetch. Short pages leave no 't' entry, because the page check
        // comes before the source is asked.
        std::vector<Fetch> fetches;
        int failedCode;  // 0: the read succeeds
    };
    const std::vector<Case> cases = {
        {"the sync retry reads it", {MiB + 5, MiB + 10}, true, {}, {{'b', MiB, MiB}}, 0},
        {"the sync retry fails too", {MiB + 5, MiB + 10}, true, {MiB}, {{'b', MiB, MiB}, {'f', MiB + 5, 5}}, 0},
        {"the direct fetch fails: its status is the read's",
         {MiB, MiB + 10},
         false,
         {MiB},
         {{'t', MiB, MiB}, {'b', MiB, MiB}, {'f', MiB, 10}},
         3005},
    };
    for (const auto& k : cases) {
        auto src = source(3 * MiB);
        if (k.shortTaskPages) {
            src->shortenTaskBuffersTo(10);
        }
        for (auto at : k.failAt) {
            src->failAt(at);
        }
        auto sink = std::make_shared<RecordingSink>();
        auto c = controller(src, {}, sink);
        auto ctx = std::make_shared<WdoHandleCtx>();
        std::string out(static_cast<size_t>(k.read.length()), 'x');
        c->read(ctx, k.read.start, k.read.length(), out.data());
        EXPECT_EQ(src->fetches(), k.fetches) << k.name;
        EXPECT_EQ(ctx->getStatus()->code, k.failedCode) << k.name;
        if (k.failedCode == 0) {
            EXPECT_EQ(out, expected(*src, k.read.start, k.read.length())) << k.name;
        }
        // The counter moves when the direct fetch was used, whether or not that fetch succeeded.
        EXPECT_EQ(sink->total("wiraxsdk_prefetch_fallback_nocache_count"), k.fetches.back().road == 'f' ? 1 : 0)
            << k.name;
    }
}

TEST(WcomPrereadControllerDynamicBlockTest, MemoryShortReadGoesStraightToTheSource) {
    // The blob cache is made by the first reader after the scope from the memory pool:
    // 8 MiB x 0.8 x (1 - 0.5) = 3355443 bytes here.
    BlobCacheScope cache(8 * MiB);
    auto src = source(8 * MiB);
    auto sink = std::make_shared<RecordingSink>();
    auto c = controller(src, {{"cacheCapacityOverhead", "0.5"}}, sink);
    // The cache is created once and then shared, so one made earlier with another size would void
    // the figures below; the test stops here in that case.
    ASSERT_EQ(c->getRuntime()->getOrInitBlobManager()->getConfiguredCapacity(), 3355443)
        << "the cache was not made from this pool";
    // 4 MiB is 4194304 bytes, more than the entire cache of 3355443, so no eviction could make
    // room and the read has to bypass the cache.
    EXPECT_EQ(readAt(*c, 0, 4 * MiB), expected(*src, 0, 4 * MiB));
    EXPECT_EQ(src->fetches(), (std::vector<Fetch>{{'f', 0, 4 * MiB}}));
    // This one read raises the counter by two.
    EXPECT_EQ(sink->total("wiraxsdk_prefetch_fallback_mem_insufficient_count"), 2);
    // The next request needs a single 1 MiB block, which fits, so the bypass applies to one read
    // and does not switch caching off.
    EXPECT_EQ(readAt(*c, 5 * MiB, 10), expected(*src, 5 * MiB, 10));
    EXPECT_EQ(src->fetches().back(), (Fetch{'t', 5 * MiB, MiB})) << "a request that fits is cached again";
}

TEST(WcomPrereadControllerDynamicBlockTest, ReaderThatPushesOthersOutOfTheCacheCapsItsWindow) {
    // A blob cache of 3355443 bytes (see above): three 1 MiB blobs of reader a fill it.
    BlobCacheScope cache(8 * MiB);
    auto srcA = source(4 * MiB, 1);
    auto srcB = source(4 * MiB, 2);
    auto sinkA = std::make_shared<RecordingSink>("a");
    auto sinkB = std::make_shared<RecordingSink>("b");
    // Reader a has to come first: the cache takes its size from the first reader's overhead
    // option, and b gives none.
    auto a = controller(srcA, {{"cacheCapacityOverhead", "0.5"}}, sinkA);
    auto b = controller(srcB, {}, sinkB);
    ASSERT_EQ(a->getRuntime()->getOrInitBlobManager()->getConfiguredCapacity(), 3355443)
        << "the cache was not made from this pool";
    // Each read brings in one block. The three take 3145728 bytes and leave 209715 free, too
    // little for a fourth.
    for (int64_t off : {0 * MiB, 1 * MiB, 2 * MiB}) {
        EXPECT_EQ(readAt(*a, off, 10), expected(*srcA, off, 10));
    }
    EXPECT_EQ(srcA->count('t'), 3);

    // b's block needs 1048576 bytes, so one of a's blobs has to go.
    EXPECT_EQ(readAt(*b, 5, 10), expected(*srcB, 5, 10));
    // The loss is charged to the reader that caused it, and its window, still 0, becomes its
    // limit.
    EXPECT_EQ(sinkB->total("wiraxsdk_prefetch_avoid_stampede_unrecoverable_count"), 1);
    EXPECT_EQ(b->getRuntime()->getParam().maxPrefetchSize, 0) << "b's read-ahead stays off";
    // Checked before a reads again, so that it shows the effect of b's read alone.
    EXPECT_EQ(sinkA->total("wiraxsdk_prefetch_avoid_stampede_unrecoverable_count"), 0);
    // a's oldest blob made the room: reading it again downloads it again.
    EXPECT_EQ(readAt(*a, 20, 10), expected(*srcA, 20, 10));
    EXPECT_EQ(srcA->timesFetched(0, MiB), 2);
}

TEST(WcomPrereadControllerDynamicBlockTest, TwoReadersOverDifferentDataNeverShareBytes) {
    // Same file name, same stream sink, identical ranges: only the data differs.
    auto sink = std::make_shared<RecordingSink>("one-stream");
    auto srcA = source(8 * MiB, 1);
    auto srcB = source(8 * MiB, 2);
    // With equal data a mix-up between the two readers would go unnoticed, so the test depends on
    // this difference.
    ASSERT_NE(srcA->data(), srcB->data());
    auto a = controller(srcA, {}, sink);
    auto b = controller(srcB, {}, sink);
    // The fixed seed repeats the same sequence of requests on every run.
    std::mt19937_64 random(11);
    for (int i = 0; i < 200; ++i) {
        const int64_t off = static_cast<int64_t>(random() % (8 * MiB));
        // Lengths run from 1 byte to 300 KiB and are cut at the end of the source. Any offset
        // drawn is below 8 MiB, so at least one byte remains.
        const int64_t len = std::min<int64_t>(static_cast<int64_t>(random() % (300 * 1024)) + 1, 8 * MiB - off);
        ASSERT_EQ(readAt(*a, off, len), expected(*srcA, off, len)) << i;
        // b asks for the very range a has just cached; a blob looked up by file name and range
        // alone would hand it a's bytes.
        ASSERT_EQ(readAt(*b, off, len), expected(*srcB, off, len)) << i;
    }
    // The random reads may miss some blocks, so a last pass covers every one of them for both
    // readers.
    for (int64_t off = 0; off < 8 * MiB; off += MiB) {
        ASSERT_EQ(readAt(*a, off, MiB), expected(*srcA, off, MiB));
        ASSERT_EQ(readAt(*b, off, MiB), expected(*srcB, off, MiB));
    }
}

TEST(WcomPrereadControllerDynamicBlockTest, ConcurrentReadersWithRandomSeeksReadTheirOwnBytes) {
    // The size is no multiple of a block, which leaves a final block of 7 bytes for the readers to
    // run into.
    const int64_t size = 24 * MiB + 7;
    std::vector<std::shared_ptr<MemorySource>> sources = {source(size, 21, MemorySource::Mode::Pool),
                                                          source(size, 22, MemorySource::Mode::Pool)};
    auto sink = std::make_shared<RecordingSink>("shared-stream");
    std::vector<std::shared_ptr<Impl>> readers;
    for (int i = 0; i < 4; ++i) {
        // Readers 0 and 2 use the first source, 1 and 3 the second, and all share one sink. Blobs
        // could thus be confused both between equal and between different contents.
        readers.push_back(controller(sources[i % 2], {}, sink));
    }
    // Threads only count their mismatches, and the total is checked once all have ended; the
    // counter is atomic because four threads may add to it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is copied because the loop changes it while the thread runs. What is captured by
        // reference outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            std::mt19937_64 random(100 + i);
            int64_t off = 0;
            for (int n = 0; n < 150; ++n) {
                // Runs of sequential reads broken by seeks, so read-ahead is in flight.
                if (n % 10 == 0) {
                    off = static_cast<int64_t>(random() % size);
                }
                const int64_t len = std::min<int64_t>(static_cast<int64_t>(random() % (512 * 1024)) + 1, size - off);
                auto ctx = std::make_shared<WdoHandleCtx>();
                std::string out(static_cast<size_t>(len), '\0');
                readers[i]->read(ctx, off, len, out.data());
                if (!ctx->isOk() || out != expected(*sources[i % 2], off, len)) {
                    wrong++;
                }
                // Going back to 0 at the end keeps the offset below size, so the next length is at
                // least 1.
                off = off + len >= size ? 0 : off + len;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(WcomPrereadControllerDynamicBlockTest, RangeCacheLockIsFreeWhileAReadWaitsForItsDownload) {
    auto src = source(3 * MiB, 7, MemorySource::Mode::Manual);
    // The task's own wait is set to a minute, so it does not end the reader's wait while the lock
    // is being tried.
    src->setTaskWait(std::chrono::milliseconds(60000));
    auto c = controller(src);
    auto fileCache = c->getRuntime()->getFileCacheManager();
    std::string out(10, '\0');
    std::thread reader([&] {
        auto ctx = std::make_shared<WdoHandleCtx>();
        c->read(ctx, 5, 10, out.data());
        EXPECT_TRUE(ctx->isOk());
    });
    // A submission shows that the reader has got as far as its download, which stays pending in
    // Manual mode.
    while (src->submissions() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> locked{false};
    // The lock is taken from another thread because the reader is blocked in its read; it is
    // released when the lambda returns.
    std::thread other([&] {
        auto lock = fileCache->acquireExclusive();
        locked = true;
    });
    // The download is not run until the lock has been taken by someone else.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!locked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A plain EXPECT, since the download must still be run and both threads joined after a
    // failure.
    EXPECT_TRUE(locked.load()) << "the reader held the range cache's lock while it waited";
    // Must come before the joins: the reader is waiting for this download, and the other thread
    // might be waiting for the reader.
    src->runAll();
    other.join();
    reader.join();
    // The buffer is filled by the reader thread, so it may only be looked at after the join.
    EXPECT_EQ(out, expected(*src, 5, 10));
}

TEST(WcomPrereadControllerDynamicBlockTest, ReaderGivesUpOnADownloadThatNeverEnds) {
    // The download never runs and its task would wait a minute; the range cache stops
    // waiting at its own limit and the read falls back to a synchronous fetch.
    auto src = source(3 * MiB, 7, MemorySource::Mode::Manual);
    src->setTaskWait(std::chrono::milliseconds(60000));
    auto c = controller(src);
    EXPECT_EQ(readAt(*c, 5, 10), expected(*src, 5, 10));
    // The synchronous fetch takes the whole aligned block and not just the 10 bytes asked for. No
    // 't' entry appears, as the task never touched the source.
    EXPECT_EQ(src->fetches(), (std::vector<Fetch>{{'b', 0, MiB}}));
    EXPECT_EQ(src->tasks().size(), 1u);
    // The task was submitted once and never run, so the bytes cannot have come from it.
    EXPECT_EQ(src->tasks()[0]->runs(), 0);
}

TEST(WcomPrereadControllerDynamicBlockTest, CloseSkipsQueuedDownloadsAndReleasesTheBlobs) {
    auto src = source(64 * MiB);
    auto c = controller(src);
    auto blobs = c->getRuntime()->getOrInitBlobManager();
    // The blob manager may also hold other readers' blobs, so close is judged by a return to this
    // figure and not to 0.
    const auto before = blobs->getTotalManagedSize();
    // Both walks stop at the end of the file, so a controller that never grows its window or
    // never queues a read-ahead fails the test instead of reading past the end for ever.
    const int64_t size = 64 * MiB;
    int64_t off = 0;
    // Sequential reads let the window grow until it spans at least one full 4 MiB download piece.
    // The file is a multiple of 256 KiB, so no read crosses its end.
    while (c->getRuntime()->getPrefetchSize() < 4 * MiB && off < size) {
        readAt(*c, off, 256 * 1024);
        off += 256 * 1024;
    }
    ASSERT_GE(c->getRuntime()->getPrefetchSize(), 4 * MiB) << "the window did not grow over the whole file";
    // From here on new downloads are queued without running, while those already done stay
    // readable.
    src->setMode(MemorySource::Mode::Manual);
    // The count of tasks so far marks the point after which a new one must be a queued read-ahead.
    const auto ran = src->tasks().size();
    // Read on until a read-ahead is queued but not run.
    while (src->tasks().size() == ran && off < size) {
        readAt(*c, off, 256 * 1024);
        off += 256 * 1024;
    }
    ASSERT_GT(src->tasks().size(), ran) << "no read-ahead was queued before the end of the file";
    // Without blobs held at this point the comparison after close would prove nothing.
    EXPECT_GT(blobs->getTotalManagedSize(), before);
    c->close();
    EXPECT_EQ(blobs->getTotalManagedSize(), before);
    for (const auto& task : src->tasks()) {
        // Each task either ran exactly once before the switch of mode or was marked to be skipped
        // by close.
        EXPECT_TRUE(task->runs() == 1 || task->isSkip());
    }
    // The last task was queued in Manual mode and nothing ran it, so here only the skip mark will
    // do.
    EXPECT_TRUE(src->tasks().back()->isSkip());
}

}  // namespace
