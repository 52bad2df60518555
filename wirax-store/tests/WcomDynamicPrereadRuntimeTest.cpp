// The dynamic-block read-ahead's engine: how its window follows the requests, how ranges
// are cut into downloads, and what it submits, all checked by counts over an in-memory
// source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomDynamicPrereadRuntime.h"
#include "wirax-store/tests/PrefetchTestSource.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;
using prefetch_testing::RecordingSink;
using Runtime = WcomDynamicPrereadRuntime;
using Range = Runtime::Range;
using Options = std::unordered_map<std::string, std::string>;

constexpr int64_t MiB = 1048576;

// The options must be ones that fromOptions accepts, since *param is read even after the check has
// failed. The file length given to the engine is the size of the source's data, so end-of-file
// cases are set up by choosing that size.
std::shared_ptr<Runtime> makeRuntime(const std::shared_ptr<MemorySource>& source, const Options& options = {},
                                     const std::shared_ptr<RecordingSink>& sink = nullptr,
                                     const std::string& id = "reader-1") {
    auto param = Runtime::Param::fromOptions(options);
    EXPECT_TRUE(param.has_value()) << param.error();
    return std::make_shared<Runtime>(source, "f", static_cast<int64_t>(source->data().size()), *param, sink,
                                     std::make_shared<std::string>(id));
}

// The seed is fixed, so equal sizes give equal bytes. In the default Ready mode a download has
// finished by the time its submission returns, which lets tests read the fetch log straight after
// a call.
std::shared_ptr<MemorySource> source(int64_t size, MemorySource::Mode mode = MemorySource::Mode::Ready) {
    return std::make_shared<MemorySource>(patternBytes(static_cast<size_t>(size), 7), mode);
}

// A request as the read path passes it: the window adapts, then the request is the last.
void feed(Runtime& rt, Range r) {
    // The order matters: the window is judged by comparing r with the previous request, so storing
    // r first would compare it with itself.
    rt.updatePrefetchSize(r);
    rt.setLastRequest(r);
}

TEST(WcomDynamicPrereadRuntimeTest, WindowGrowsOnlyAfterEnoughSequentialBytes) {
    auto rt = makeRuntime(source(MiB));
    // 256 KiB reads from 0: the first is a seek; the window opens at 1 MiB read in
    // sequence, then doubles each time 0.9 of it (at least 1 MiB) has been read again.
    std::vector<int64_t> windows;
    // Read 1 is the seek and reads 2 to 5 make up 1 MiB, so the window opens at read 5. Four more
    // reads double it at read 9. For the 2 MiB window 0.9 is 1.8 MiB, or 7.2 reads, so the eighth
    // read, number 17, brings 4 MiB.
    for (int64_t i = 0; i < 4 + 4 + 8 + 1; ++i) {
        feed(*rt, {i * MiB / 4, (i + 1) * MiB / 4});
        windows.push_back(rt->getPrefetchSize());
    }
    std::vector<int64_t> expected(4, 0);
    expected.insert(expected.end(), 4, MiB);
    expected.insert(expected.end(), 8, 2 * MiB);
    expected.push_back(4 * MiB);
    EXPECT_EQ(windows, expected);
}

TEST(WcomDynamicPrereadRuntimeTest, SeekBoundsAreStrict) {
    struct Case {
        const char* name;
        Range next;  // after [10 MiB, 11 MiB) with the default seek range of 2 MiB
        bool sequential;
    };
    // Worked from the last request: 13 MiB is 2 MiB past its end at 11 MiB, which is already a
    // seek, and one byte less is not. Backwards the distance is taken from its start, 10 MiB, so 8
    // MiB is a seek and 8 MiB + 1 is not.
    const std::vector<Case> cases = {
        {"exactly the seek range after the end", {13 * MiB, 14 * MiB}, false},
        {"one byte closer", {13 * MiB - 1, 14 * MiB}, true},
        {"before the start, within the range", {8 * MiB + 1, 9 * MiB}, true},
        {"exactly the seek range before the start", {8 * MiB, 9 * MiB}, false},
    };
    for (const auto& c : cases) {
        // Without a cold start the window begins at the 1 MiB minimum, so three doublings give 8
        // MiB. The source may be smaller than the ranges used, because nothing is downloaded here.
        auto rt = makeRuntime(source(MiB), {{"coldStart", "0"}, {"seekIgnoreRange", std::to_string(2 * MiB)}});
        for (int i = 0; i < 3; ++i) {
            rt->increasePrefetchSize();
        }
        ASSERT_EQ(rt->getPrefetchSize(), 8 * MiB);
        // Set directly and not through feed, so that the window is still 8 MiB when the request
        // under test arrives.
        rt->setLastRequest({10 * MiB, 11 * MiB});
        rt->updatePrefetchSize(c.next);
        // Sequential: no step yet (below 0.9 of the window); a seek divides it by 4.
        EXPECT_EQ(rt->getPrefetchSize(), c.sequential ? 8 * MiB : 2 * MiB) << c.name;
    }
}

TEST(WcomDynamicPrereadRuntimeTest, StepsDownAndUpStayWithinTheBounds) {
    {
        // A cold start begins at 0, so the first increase only opens the window at 1 MiB and the
        // second triples it. Going down, 3 MiB / 4 is 0.75 MiB, which is below the minimum.
        auto rt = makeRuntime(source(MiB), {{"increaseRate", "3"}});
        rt->increasePrefetchSize();
        rt->increasePrefetchSize();
        ASSERT_EQ(rt->getPrefetchSize(), 3 * MiB);
        rt->decreasePrefetchSize();
        EXPECT_EQ(rt->getPrefetchSize(), 0) << "below the minimum with a cold start: read-ahead off";
    }
    {
        // Here the window starts at 1 MiB, so one increase is enough for 3 MiB. The same 0.75 MiB
        // is now raised to the minimum instead of turning read-ahead off.
        auto rt = makeRuntime(source(MiB), {{"increaseRate", "3"}, {"coldStart", "0"}});
        rt->increasePrefetchSize();
        ASSERT_EQ(rt->getPrefetchSize(), 3 * MiB);
        rt->decreasePrefetchSize();
        EXPECT_EQ(rt->getPrefetchSize(), MiB);
    }
    {
        // The upper bound: doubling 200 MiB would give 400 MiB, which is cut to the default
        // maximum of 256 MiB.
        auto rt = makeRuntime(source(MiB), {{"minPrefetchSize", std::to_string(200 * MiB)}});
        rt->increasePrefetchSize();
        ASSERT_EQ(rt->getPrefetchSize(), 200 * MiB);
        rt->increasePrefetchSize();
        EXPECT_EQ(rt->getPrefetchSize(), 256 * MiB);
    }
}

TEST(WcomDynamicPrereadRuntimeTest, StampedeAvoidanceShrinksAndMayCapTheWindow) {
    struct Case {
        const char* mode;
        bool hard;
        int steps;            // increases before the stampede
        int64_t after;        // window right after
        int64_t regrown;      // window after three more increases
        const char* counter;  // the counter that got 1, or none
    };
    // These strings own the characters that the counter pointers in the cases refer to, so they
    // must outlive the table.
    const std::string unrecoverable = "wiraxsdk_prefetch_avoid_stampede_unrecoverable_count";
    const std::string recoverable = "wiraxsdk_prefetch_avoid_stampede_recoverable_count";
    // Four increases from a cold start give 1, 2, 4 and 8 MiB, and a stampede divides 8 by 4. Only
    // the unrecoverable mode with a hard stampede makes the 2 MiB a lasting cap; otherwise three
    // increases bring it to 16 MiB. In the last case the window is still 0 when the cap is set, so
    // read-ahead stays off.
    const std::vector<Case> cases = {
        {"unrecoverable", true, 4, 2 * MiB, 2 * MiB, unrecoverable.c_str()},
        {"unrecoverable", false, 4, 2 * MiB, 16 * MiB, recoverable.c_str()},
        {"recoverable", true, 4, 2 * MiB, 16 * MiB, recoverable.c_str()},
        {"off", true, 4, 8 * MiB, 64 * MiB, nullptr},
        {"unrecoverable", true, 0, 0, 0, unrecoverable.c_str()},
    };
    for (const auto& c : cases) {
        auto sink = std::make_shared<RecordingSink>();
        auto rt = makeRuntime(source(MiB), {{"avoidStampede", c.mode}}, sink);
        for (int i = 0; i < c.steps; ++i) {
            rt->increasePrefetchSize();
        }
        rt->avoidStampede(c.hard);
        EXPECT_EQ(rt->getPrefetchSize(), c.after) << c.mode << " hard " << c.hard;
        for (int i = 0; i < 3; ++i) {
            rt->increasePrefetchSize();
        }
        EXPECT_EQ(rt->getPrefetchSize(), c.regrown) << c.mode << " hard " << c.hard;
        // Both counters are summed so that a count on the wrong one shows too: with a total of 1
        // and the expected counter at 1, the other must be 0.
        EXPECT_EQ(sink->total(unrecoverable) + sink->total(recoverable), c.counter ? 1 : 0);
        if (c.counter) {
            EXPECT_EQ(sink->total(c.counter), 1) << c.mode << " hard " << c.hard;
        }
    }
}

TEST(WcomDynamicPrereadRuntimeTest, DownloadPiecesTileTheRange) {
    struct Case {
        Options options;
        Range range;
        std::vector<Range> pieces;
    };
    // With the default blocks of 1 to 4 MiB, a range of up to 4 MiB stays whole, and the last
    // piece may be larger than the others: 9 MiB goes as 2.5, 2.5 and 4. Four splits of 6 MiB give
    // 1.5 MiB each. Offsets aren't aligned here, so a range starting at 5 keeps its start, and an
    // empty range gives no piece.
    const std::vector<Case> cases = {
        {{}, {0, 3 * MiB}, {{0, 3 * MiB}}},
        {{}, {0, 6 * MiB}, {{0, 3 * MiB}, {3 * MiB, 6 * MiB}}},
        {{}, {0, 10 * MiB}, {{0, 3 * MiB}, {3 * MiB, 6 * MiB}, {6 * MiB, 10 * MiB}}},
        {{}, {0, 9 * MiB}, {{0, 2621440}, {2621440, 5242880}, {5242880, 9437184}}},
        {{}, {5, 5 + MiB / 2}, {{5, 5 + MiB / 2}}},
        {{}, {7, 7}, {}},
        {{{"downloadSplits", "4"}},
         {0, 6 * MiB},
         {{0, 1572864}, {1572864, 3145728}, {3145728, 4718592}, {4718592, 6 * MiB}}},
        // Shorter than the splits allow: cut from the start in minimum pieces, the tail whole.
        {{{"downloadSplits", "4"}}, {MiB, 4 * MiB}, {{MiB, 2 * MiB}, {2 * MiB, 3 * MiB}, {3 * MiB, 4 * MiB}}},
        {{{"downloadSplits", "4"}}, {0, 2 * MiB + 5}, {{0, MiB}, {MiB, 2 * MiB + 5}}},
    };
    for (const auto& c : cases) {
        auto rt = makeRuntime(source(MiB), c.options);
        EXPECT_EQ(rt->splitDownloadRange(c.range), c.pieces) << c.range;
    }
}

TEST(WcomDynamicPrereadRuntimeTest, AsyncFetchAlignsAndSubmitsOnlyWhatIsMissing) {
    // In Manual mode a submitted task stays unfinished until runAll, which keeps the first range
    // in flight while the later calls are made.
    auto src = source(3 * MiB, MemorySource::Mode::Manual);
    auto rt = makeRuntime(src);
    auto ctx = std::make_shared<WdoHandleCtx>();
    // asyncFetch takes the cache's exclusive lock as an argument, so the caller acquires it first
    // and holds it across the calls.
    auto lock = rt->getFileCacheManager()->acquireExclusive();

    // Five bytes are widened to the 1 MiB unit around them.
    EXPECT_EQ(rt->asyncFetch(lock, ctx, {5, 10}, false), (std::vector<Range>{{0, MiB}}));
    ASSERT_TRUE(ctx->isOk());
    // In flight counts as cached: nothing more goes out.
    EXPECT_EQ(rt->asyncFetch(lock, ctx, {100, 200}, false), std::vector<Range>{});
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(src->submissions(), 1);

    // The file ends at 3 MiB, so a range starting exactly there is already outside. Unlike the
    // fully cached range above, which also returns nothing, this one sets an error; callers have
    // to look at ctx to tell the two apart.
    EXPECT_EQ(rt->asyncFetch(lock, ctx, {3 * MiB, 3 * MiB + 1}, false), std::vector<Range>{});
    EXPECT_EQ(ctx->getStatus()->code, 1000);
    EXPECT_EQ(*ctx->getErrMsg(), "requesting range over end of file");
    EXPECT_EQ(src->submissions(), 1);
    // Finishes the pending download while the source, which the task holds by plain pointer, is
    // still alive.
    src->runAll();
}

TEST(WcomDynamicPrereadRuntimeTest, AsyncFetchMergesGapsAndCutsAtTheForcedUnit) {
    auto src = source(8 * MiB, MemorySource::Mode::Manual);
    auto rt = makeRuntime(src, {{"forceSplitDownloadByAlign", std::to_string(MiB)}});
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto lock = rt->getFileCacheManager()->acquireExclusive();
    // Puts the middle unit in flight, so that the next request finds a hole on either side of it.
    ASSERT_EQ(rt->asyncFetch(lock, ctx, {MiB, 2 * MiB}, false), (std::vector<Range>{{MiB, 2 * MiB}}));
    // [0, 1 MiB) and [2 MiB, 4 MiB) are missing; the gap between them is one unit, so they
    // go as one range, cut at every unit.
    EXPECT_EQ(rt->asyncFetch(lock, ctx, {0, 4 * MiB - 3}, false),
              (std::vector<Range>{{0, MiB}, {MiB, 2 * MiB}, {2 * MiB, 3 * MiB}, {3 * MiB, 4 * MiB}}));
    EXPECT_TRUE(ctx->isOk());
    src->runAll();
}

// A source whose downloads run on the download coroutine controller, so the busy tests
// look at that controller's pending count and limit.
class CoroutineSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    // Changes just what the source reports about itself; its tasks still finish as the
    // MemorySource mode says.
    bool isAsyncDownload() const override { return true; }
};

// Sets the limit of the shared download controller relative to what is pending at construction: 0
// makes pending equal to the limit, -1 puts pending one above it. The controller is reached
// through a process-wide instance, so the old limit has to come back when the object ends.
class DownloadLimit {
public:
    explicit DownloadLimit(int64_t limit)
        : controller_(WcomResourceManager::Instance().getDownloadCoroutineController()),
          previous_(controller_->getLimit()) {
        controller_->setLimit(controller_->getPendingCount() + limit);
    }
    ~DownloadLimit() { controller_->setLimit(previous_); }

private:
    // Must stay declared before previous_, whose initializer reads the limit through it.
    std::shared_ptr<WcomCoroutineController> controller_;
    int64_t previous_;
};

TEST(WcomDynamicPrereadRuntimeTest, BusyDownloadsDropTheRestOrSendItInOnePiece) {
    const std::string busy = "wiraxsdk_prefetch_fallback_task_busy";
    {
        auto src = std::make_shared<CoroutineSource>(patternBytes(16 * MiB, 3));
        auto sink = std::make_shared<RecordingSink>();
        auto rt = makeRuntime(src, {}, sink);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto lock = rt->getFileCacheManager()->acquireExclusive();
        DownloadLimit full(0);  // pending == limit: busy for a fetch
        // With the last argument true, a busy pool doesn't lose the range: 10 MiB, which would
        // otherwise be cut into three pieces, goes out as a single download.
        EXPECT_EQ(rt->asyncFetch(lock, ctx, {0, 10 * MiB}, true), (std::vector<Range>{{0, 10 * MiB}}));
        EXPECT_TRUE(ctx->isOk());
        EXPECT_EQ(src->fetches(), (std::vector<MemorySource::Fetch>{{'t', 0, 10 * MiB}}));

        // With false the same busy state drops the range: nothing is returned or submitted, and
        // ctx carries the reason.
        EXPECT_EQ(rt->asyncFetch(lock, ctx, {10 * MiB, 16 * MiB}, false), std::vector<Range>{});
        EXPECT_EQ(*ctx->getErrMsg(), "Abandon some task due to busy download pool.");
        EXPECT_EQ(sink->total(busy), 2);
        EXPECT_EQ(src->submissions(), 1);
    }
    {
        // The read-ahead trigger is one step more patient: at the limit it still fires.
        auto src = std::make_shared<CoroutineSource>(patternBytes(64 * MiB, 3));
        auto sink = std::make_shared<RecordingSink>();
        auto rt = makeRuntime(src, {}, sink);
        // Two increases open a 2 MiB window. At window 0 the trigger would do nothing, and the
        // busy checks below would not be reached.
        rt->increasePrefetchSize();
        rt->increasePrefetchSize();
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto lock = rt->getFileCacheManager()->acquireExclusive();
        {
            // Pending is one above the limit, which is too much even for the trigger's own check.
            // The enclosing braces put the limit back before the next guard saves it.
            DownloadLimit over(-1);
            rt->maybeTriggerPrefetch(lock, ctx, rt->getFileCacheManager(), {0, 10});
            EXPECT_EQ(src->submissions(), 0);
            EXPECT_EQ(sink->total(busy), 2);
        }
        DownloadLimit at(0);
        rt->maybeTriggerPrefetch(lock, ctx, rt->getFileCacheManager(), {0, 10});
        EXPECT_EQ(src->submissions(), 0) << "a fetch at the limit is busy, so the window is dropped";
        EXPECT_EQ(sink->total(busy), 4);
    }
}

TEST(WcomDynamicPrereadRuntimeTest, TriggerFiresTheNextWindowOnlyNearTheEndOfTheLast) {
    // The odd 100 bytes put the end of the file off any block boundary, so the last window shows
    // whether its end is cut to the file size or aligned.
    auto src = source(5 * MiB + 100);
    auto sink = std::make_shared<RecordingSink>();
    auto rt = makeRuntime(src, {}, sink);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto fc = rt->getFileCacheManager();
    auto lock = fc->acquireExclusive();

    rt->maybeTriggerPrefetch(lock, ctx, fc, {0, 10});
    EXPECT_EQ(src->submissions(), 0) << "window 0: read-ahead is off";

    rt->increasePrefetchSize();
    rt->increasePrefetchSize();  // 2 MiB
    // Set by hand as if a window had just been fetched, so the next one has to start at 1 MiB.
    fc->setLastPrefetchRange({0, MiB});
    // A tenth of 2 MiB is 209715 whole bytes. This request ends 209717 bytes before the last
    // window's end and doesn't fire; the one below ends 209715 bytes before it and does.
    rt->maybeTriggerPrefetch(lock, ctx, fc, {0, MiB - 209716 - 1});
    EXPECT_EQ(src->submissions(), 0) << "still farther than a tenth of the window from its end";
    rt->maybeTriggerPrefetch(lock, ctx, fc, {0, MiB - 209715});
    EXPECT_EQ(src->fetches(), (std::vector<MemorySource::Fetch>{{'t', MiB, 3 * MiB - MiB}}));
    EXPECT_EQ(fc->getLastPrefetchRange(), (Range{MiB, 3 * MiB}));

    rt->increasePrefetchSize();  // 4 MiB: the window would pass the end and is cut there
    // The request ends where the last window ends, at 3 MiB. Adding 4 MiB gives 7 MiB, past the
    // end of the file, so the new window stops at 5 MiB + 100 without being aligned.
    rt->maybeTriggerPrefetch(lock, ctx, fc, {3 * MiB - 10, 3 * MiB});
    EXPECT_EQ(fc->getLastPrefetchRange(), (Range{3 * MiB, 5 * MiB + 100}));
    const auto submitted = src->submissions();
    // Only 90 bytes from the last window's end, near enough to fire, but a next window would begin
    // at the end of the file. That is no error, so ctx stays ok.
    rt->maybeTriggerPrefetch(lock, ctx, fc, {5 * MiB, 5 * MiB + 10});
    EXPECT_EQ(src->submissions(), submitted) << "the end of the file is inside the last window";
    EXPECT_TRUE(ctx->isOk());
}

TEST(WcomDynamicPrereadRuntimeTest, WindowThatAlignsDownToItsStartIsNotFired) {
    auto src = source(64 * MiB);
    // The small minimum makes the first opened window 4096 bytes, while ranges are still aligned
    // to the 1 MiB download block.
    auto rt = makeRuntime(src, {{"minPrefetchSize", "4096"}, {"minDownloadBlock", std::to_string(MiB)}});
    rt->increasePrefetchSize();  // 4096 bytes: last.end + 4096 aligns down to last.end
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto fc = rt->getFileCacheManager();
    auto lock = fc->acquireExclusive();
    fc->setLastPrefetchRange({0, MiB});
    // The request reaches the last window's end and the file goes on for 63 MiB, so neither
    // distance nor end of file holds the trigger back. 1 MiB + 4096 aligns down to 1 MiB, which
    // leaves an empty window.
    rt->maybeTriggerPrefetch(lock, ctx, fc, {MiB - 10, MiB});
    EXPECT_EQ(src->submissions(), 0);
    // The last range has to stay as it was; recording the empty window would lose the end from
    // which the next one is measured.
    EXPECT_EQ(fc->getLastPrefetchRange(), (Range{0, MiB}));
}

}  // namespace
