// The block prefetchers and their download task: synchronous fetches, tasks on the
// coroutine road and on the download pool, admission at 20 queued tasks, the wait for a
// task's outcome, and the refusals that keep a download inside its page.
#include "wfs-client-nextarch/core/io/WfsBlockPrefetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace wfs_block_prefetcher_test {

using wfs_block_testing::bytesOf;

// A block in memory that counts its reads and fails or holds them on request.
class MemoryBlock : public WfsCloudBlockInter {
public:
    // The data is fixed at construction, so expected ranges can be cut from data() while tasks are
    // still reading.
    explicit MemoryBlock(std::string data) : data_(std::move(data)) {}

    std::shared_ptr<WfsStatus> init() override { return WfsStatus::OK(); }
    std::shared_ptr<WfsStatus> read(char* buffer, int64_t offset, int64_t length) override {
        // Counted before any failure or range check, so an unchanged count proves that a request
        // never reached the block, not merely that it failed there.
        ++reads;
        if (gate) gate->wait();
        if (failing) return WfsStatus::IOError("object went away");
        // The end may equal the size: on a block of 8,192 bytes, offset 4096 with length 4096 is
        // accepted and one byte more is not.
        if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(data_.size())) {
            return WfsStatus::InvalidArgument("out of range");
        }
        std::memcpy(buffer, data_.data() + offset, static_cast<size_t>(length));
        return WfsStatus::OK();
    }
    fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncRead(char* buffer, int64_t offset, int64_t length) override {
        // The coroutine calls the plain read without suspending, so both download roads share the
        // same counting, failures and range check.
        co_return read(buffer, offset, length);
    }
    std::shared_ptr<WfsStatus> pread(char* buffer, int64_t offset, int64_t length) override {
        return read(buffer, offset, length);
    }
    std::shared_ptr<WfsStatus> copyTo(const std::shared_ptr<std::string>&) override { return WfsStatus::OK(); }
    std::shared_ptr<WfsStatus> truncate(int64_t, int64_t) override { return WfsStatus::OK(); }

    const std::string& data() const { return data_; }
    // Atomic, because pool threads read the block while the test thread looks at the count.
    std::atomic<int> reads{0};
    std::atomic<bool> failing{false};
    std::shared_ptr<std::latch> gate;

private:
    std::string data_;
};

// Gives "" for a missing message, so the result can be streamed or searched without a null check.
std::string messageOf(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : "";
}

std::shared_ptr<WdoIOBuffer> bufferOf(int64_t length) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto buffer = WdoStoreCore::getInstance().getIOBufferService()->tryAcquire(ctx, length, nullptr);
    // A function that returns a value cannot use ASSERT, so a failed acquire is reported here and
    // the caller still gets whatever came back.
    EXPECT_TRUE(ctx->isOk() && buffer) << messageOf(ctx);
    return buffer;
}

std::string pageOf(const std::shared_ptr<WdoIOBuffer>& buffer, int64_t length) {
    // Uses a handle of its own, so looking at the page does not alter the status the test is
    // checking.
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto data = buffer->getPageData(ctx);
    // Cut to `length`, as the page may be longer than the range read into it. A shorter page gives
    // a shorter string, which then fails the comparison.
    return data ? std::string(data->view().substr(0, length)) : std::string();
}

std::shared_ptr<WfsStoreConfig> configWith(bool async) {
    auto config = std::make_shared<WfsStoreConfig>();
    // This flag alone decides the road: true for the coroutine road, false for the download pool.
    config->downloadAsyncEnable = async;
    return config;
}

std::shared_ptr<WfsLocatedBlock> locatedBlock(int64_t id) {
    auto block = std::make_shared<WfsLocatedBlock>();
    block->setBlockId(id);
    return block;
}

TEST(WfsBlockPrefetcherTest, FetchesReadTheBlockOrReportItsFailure) {
    auto block = std::make_shared<MemoryBlock>(bytesOf(8192, 1));
    WfsDeltaBlockPrefetcher prefetcher(configWith(true), std::make_shared<std::string>("d"), block);
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::string out(1000, '\0');
    // The range is offset and length, so this reads bytes 500 to 1499 into the caller's memory.
    prefetcher.fetch(ctx, 500, 1000, out.data(), nullptr);
    ASSERT_TRUE(ctx->isOk()) << messageOf(ctx);
    EXPECT_EQ(out, block->data().substr(500, 1000));

    auto buffer = bufferOf(2000);
    prefetcher.bufferFetch(ctx, 4000, 2000, buffer, nullptr);
    ASSERT_TRUE(ctx->isOk()) << messageOf(ctx);
    EXPECT_EQ(pageOf(buffer, 2000), block->data().substr(4000, 2000));

    block->failing = true;
    // Both forms of fetch have to report a failed read alike: code 3005, with the block's own
    // message kept inside.
    for (bool intoBuffer : {false, true}) {
        SCOPED_TRACE(intoBuffer);
        // A new handle each time, so an error left by the previous round cannot pass for this one.
        ctx = std::make_shared<WdoHandleCtx>();
        if (intoBuffer) {
            prefetcher.bufferFetch(ctx, 0, 10, buffer, nullptr);
        } else {
            prefetcher.fetch(ctx, 0, 10, out.data(), nullptr);
        }
        EXPECT_EQ(ctx->getStatus()->code, 3005);
        EXPECT_NE(messageOf(ctx).find("object went away"), std::string::npos) << messageOf(ctx);
    }

    // A page shorter than the range is never read into.
    block->failing = false;
    // Taken after the reads above; the two refusals below must leave it unchanged.
    const int before = block->reads.load();
    ctx = std::make_shared<WdoHandleCtx>();
    prefetcher.bufferFetch(ctx, 0, 4096, bufferOf(100), nullptr);
    EXPECT_FALSE(ctx->isOk());
    ctx = std::make_shared<WdoHandleCtx>();
    // A missing buffer is a refused argument with code 1000, distinct from the 3005 of a failed
    // read.
    prefetcher.bufferFetch(ctx, 0, 10, nullptr, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 1000);
    EXPECT_EQ(block->reads.load(), before);
}

TEST(WfsBlockPrefetcherTest, TasksOnBothRoadsDeliverTheRange) {
    for (bool async : {true, false}) {
        SCOPED_TRACE(async ? "coroutine road" : "pool road");
        auto block = std::make_shared<MemoryBlock>(bytesOf(64 * 1024, 2));
        WfsDeltaBlockPrefetcher delta(configWith(async), std::make_shared<std::string>("gen2"), block);
        EXPECT_EQ(delta.isAsyncDownload(), async);
        // All eight tasks (64 KiB in steps of 8,192) are submitted before the first is collected,
        // so several downloads can be under way at once.
        std::vector<std::shared_ptr<WcomPrefetchTask>> tasks;
        for (int64_t offset = 0; offset < 64 * 1024; offset += 8192) {
            auto ctx = std::make_shared<WdoHandleCtx>();
            // submitPrefetchTask is given no buffer, unlike doSubmitTask, which the other tests
            // hand one; the page is obtained from the task afterwards.
            auto task = delta.submitPrefetchTask(ctx, offset, 8192, nullptr);
            ASSERT_TRUE(task) << messageOf(ctx);
            tasks.push_back(task);
        }
        for (const auto& task : tasks) {
            auto ctx = std::make_shared<WdoHandleCtx>();
            auto buffer = task->getBuffer(ctx, nullptr);
            ASSERT_TRUE(buffer) << messageOf(ctx);
            // The expected bytes are cut at the task's own offset, so a task that filled its page
            // from another range would be caught.
            EXPECT_EQ(pageOf(buffer, 8192), block->data().substr(task->getOffset(), 8192));
            EXPECT_EQ(task->getBuffer(ctx, nullptr), buffer) << "the same buffer on every call";
            EXPECT_TRUE(task->isReady());
        }
    }
}

TEST(WfsBlockPrefetcherTest, TaskOutcomesReachTheCollector) {
    auto block = std::make_shared<MemoryBlock>(bytesOf(4096, 3));
    block->failing = true;
    auto failed =
        std::make_shared<WfsBlockPrefetchTask>(bufferOf(100), std::make_shared<std::string>("f"), block, 0, 100);
    // Running the task on the test's own thread makes its outcome final before getBuffer is
    // called, with no timing involved.
    failed->doRun();
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Measures that a task which has already failed is answered at once instead of running into
    // the wait limit.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(failed->getBuffer(ctx, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "no wait for an ended task";
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_NE(messageOf(ctx).find("object went away"), std::string::npos) << messageOf(ctx);

    // A page shorter than the range fails the task and the block is never read.
    block->failing = false;
    // The failed read above has already been counted, so the checks below compare against this
    // value and not against 0.
    const int reads = block->reads.load();
    auto shortPage = std::make_shared<WfsBlockPrefetchTask>(bufferOf(100), nullptr, block, 0, 4096);
    shortPage->doRun();
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(shortPage->getBuffer(ctx, nullptr));
    // The page check fails the task with the same code as a failed read, so a collector tells the
    // two apart by the message.
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_NE(messageOf(ctx).find("buffer length is "), std::string::npos) << messageOf(ctx);
    EXPECT_EQ(block->reads.load(), reads);

    // A task that never runs ends its wait at the deadline; it is not cancelled.
    auto idle = std::make_shared<WfsBlockPrefetchTask>(bufferOf(100), nullptr, block, 0, 100);
    // Shortens the wait, so the test does not sit through the normal limit for a task that nobody
    // runs.
    idle->setWaitLimit(std::chrono::milliseconds(50));
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(idle->getBuffer(ctx, nullptr));
    // A timeout has its own code, 4117, so a caller can tell a task that is merely late from one
    // whose read failed with 3005.
    EXPECT_EQ(ctx->getStatus()->code, 4117);
    EXPECT_EQ(messageOf(ctx), "Wait for async read task timeout after 10 seconds");
    // The timeout ended only that one wait. The task still runs and fills its page, and a later
    // getBuffer with a new handle succeeds.
    idle->doRun();
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_TRUE(idle->getBuffer(ctx, nullptr)) << messageOf(ctx);
    // Running an ended task again must not touch the block: the count stays at one read more than
    // before, and a page already handed out is not written again.
    idle->doRun();
    EXPECT_EQ(block->reads.load(), reads + 1) << "a task reads once";
}

TEST(WfsBlockPrefetcherTest, BadRangesAreRefusedNotRun) {
    auto block = std::make_shared<MemoryBlock>(bytesOf(4096, 4));
    WfsDeltaBlockPrefetcher prefetcher(configWith(false), std::make_shared<std::string>("d"), block);
    struct Case {
        int64_t offset, length;
    };
    // A negative offset, an empty range and a negative length; zero counts as invalid, too.
    for (auto c : {Case{-1, 10}, Case{0, 0}, Case{10, -4}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "~" + std::to_string(c.length));
        // A capture per case, so a line logged for an earlier range cannot satisfy this check.
        LogCapture log;
        auto ctx = std::make_shared<WdoHandleCtx>();
        // The prefetcher refuses at submission: no task comes back and the handle carries the
        // error.
        EXPECT_FALSE(prefetcher.doSubmitTask(ctx, bufferOf(16), c.offset, c.length, nullptr));
        EXPECT_FALSE(ctx->isOk());
        EXPECT_TRUE(log.contains("Bug: invalid input, offset " + std::to_string(c.offset) + ", length " +
                                 std::to_string(c.length)))
            << log.text();

        // Built directly, the task bypasses the prefetcher's check, so it has to refuse the range
        // by itself.
        auto task = std::make_shared<WfsBlockPrefetchTask>(bufferOf(16), nullptr, block, c.offset, c.length);
        EXPECT_TRUE(task->isReady()) << "built failed, it never reads";
        // Running it all the same must neither read nor turn the failure into a success.
        task->doRun();
        ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(task->getBuffer(ctx, nullptr));
        EXPECT_EQ(ctx->getStatus()->code, 3005);
    }
    EXPECT_EQ(block->reads.load(), 0);
}

TEST(WfsBlockPrefetcherTest, NormalPrefetcherNamesItsTasksByBlockId) {
    // The verbosity is shared by the whole process, so the old value is kept and put back below.
    const int verbosity = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    LogCapture log;
    auto block = std::make_shared<MemoryBlock>(bytesOf(8192, 7));
    WfsNormalBlockPrefetcher prefetcher(configWith(false), locatedBlock(1001), block);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto task = prefetcher.doSubmitTask(ctx, bufferOf(4096), 512, 4096, nullptr);
    ASSERT_TRUE(task) << messageOf(ctx);
    // Waits for the download, so the line logged when the task starts is already there when the
    // log is searched.
    auto buffer = task->getBuffer(ctx, nullptr);
    // Put back before the buffer is checked, so a failure there does not leave the raised level to
    // later tests.
    wcomlog::setVerbosity(verbosity);
    ASSERT_TRUE(buffer) << messageOf(ctx);
    EXPECT_EQ(pageOf(buffer, 4096), block->data().substr(512, 4096));
    // The range prints as offset~length, not as start and end: [512~4096] covers bytes 512 to
    // 4607.
    EXPECT_TRUE(log.contains("Submit cloud block download task Kvy Read Task 1001 range [512~4096]")) << log.text();
    EXPECT_TRUE(log.contains("Start pre-read task Kvy Read Task 1001 range [512~4096]")) << log.text();
}

TEST(WfsBlockPrefetcherTest, TasksPrintTheirNameAndRange) {
    LogCapture log;
    auto block = std::make_shared<MemoryBlock>(bytesOf(8192, 5));
    auto named =
        std::make_shared<WfsBlockPrefetchTask>(bufferOf(4096), std::make_shared<std::string>("1001"), block, 512, 4096);
    // A task without a name prints "<null>" in its place and must not dereference the missing
    // string.
    auto unnamed = std::make_shared<WfsBlockPrefetchTask>(bufferOf(8), nullptr, block, 0, 8);
    std::ostringstream out;
    out << *named << "|" << *unnamed;
    EXPECT_EQ(out.str(), "Kvy Read Task 1001 range [512~4096]|Kvy Read Task <null> range [0~8]");
}

// The download pool keeps at most 20 waiting prefetch tasks; beyond that a submission is
// refused at once, and the refusal is logged the first time and every hundredth time.
TEST(WfsBlockPrefetcherTest, PoolRoadAdmitsUpToTwentyQueuedTasks) {
    auto& manager = WcomResourceManager::Instance();
    // The counts below need a fresh pool in which one blocked task holds up all others. The
    // manager is a single shared instance, so it is set up again here and once more at the end.
    manager.reset();
    manager.init({200, 200, 5, 5, 1, 200});
    // Occupies a worker or a queue place until the latch opens.
    struct Holder : WcomRunnable {
        explicit Holder(std::shared_ptr<std::latch> l) : release(std::move(l)) {}
        void doRun() override { release->wait(); }
        std::shared_ptr<std::latch> release;
    };
    // One latch with a count of 1 serves all holders, so a single count_down lets all twenty go.
    auto release = std::make_shared<std::latch>(1);
    auto pool = manager.getDownloadThreadPool();
    // The first holder must have left the queue for a worker before the rest are added. Otherwise
    // it could be counted as queued and shift the numbers below by one.
    pool->submit(std::make_shared<Holder>(release));
    while (pool->getQueueSize() != 0) std::this_thread::yield();
    for (int i = 0; i < 19; ++i) pool->submit(std::make_shared<Holder>(release));

    auto block = std::make_shared<MemoryBlock>(bytesOf(4096, 6));
    WfsDeltaBlockPrefetcher delta(configWith(false), std::make_shared<std::string>("d"), block);
    auto ctx = std::make_shared<WdoHandleCtx>();
    // The check looks at the queue before adding the task: 19 waiting becomes 20, 20 becomes 21,
    // and only with 21 waiting is a submission refused.
    auto accepted = delta.doSubmitTask(ctx, bufferOf(4096), 0, 4096, nullptr);
    EXPECT_TRUE(accepted) << "19 queued: accepted";
    // Fatal, as everything below depends on the exact queue length.
    ASSERT_EQ(pool->getQueueSize(), 20);
    auto second = delta.doSubmitTask(ctx, bufferOf(4096), 0, 4096, nullptr);
    EXPECT_TRUE(second) << "20 queued: still accepted";
    ASSERT_EQ(pool->getQueueSize(), 21);

    std::string logged;
    // 201 refusals contain at least two logged ones wherever the count stood before. If the first
    // is logged, so are indexes 100 and 200; if the first logged one is index 63, the next is 163.
    for (int i = 0; i < 201; ++i) {
        LogCapture log;
        ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(delta.doSubmitTask(ctx, bufferOf(16), 0, 16, nullptr));
        EXPECT_EQ(ctx->getStatus()->code, 1000);
        EXPECT_EQ(messageOf(ctx), "Too many pending download tasks");
        // One letter per refusal, "L" for logged and "." for silent, so a failure prints the whole
        // pattern.
        logged += log.contains("Too many pending download tasks, pending 21") ? "L" : ".";
    }
    // The count is the class's: the first refusal of this test need not be the class's first,
    // but the logged ones are a hundred apart.
    std::vector<size_t> lines;
    for (size_t i = 0; i < logged.size(); ++i) {
        if (logged[i] == 'L') lines.push_back(i);
    }
    ASSERT_GE(lines.size(), 2u) << logged;
    // Checks only the distance between logged refusals, which does not depend on how many came
    // before this test.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i] - lines[i - 1], 100u) << logged;

    // Until this, the holders keep the worker and no accepted download can start, so it has to
    // come before getBuffer.
    release->count_down();
    ctx = std::make_shared<WdoHandleCtx>();
    // This task was accepted at the very edge of the limit and waits behind all the holders; its
    // page shows that accepted tasks do run.
    auto buffer = second->getBuffer(ctx, nullptr);
    ASSERT_TRUE(buffer) << messageOf(ctx);
    EXPECT_EQ(pageOf(buffer, 4096), block->data());
    // Gives the tests that follow a newly built pool in place of the one set up for this count.
    manager.reset();
    manager.init({200, 200, 5, 5, 5, 5});
}

}  // namespace wfs_block_prefetcher_test
