// The part-upload group with a scripted sender hook: the bound on unfinished parts in
// thread-pool mode and the writer's own fallback, the waiting order and what it reports,
// parts without an upload id or without a group, and the counting of unfinished parts.
#include "wirax-store/core/io/WdoPartUploadGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/WcomFixedThreadPool.h"

namespace {

std::shared_ptr<std::string> partText(const std::string& value) { return std::make_shared<std::string>(value); }

// A sender whose parts finish when the test says so; part numbers in `failing` fail.
struct ScriptedSender {
    std::mutex mutex;
    std::condition_variable cond;
    bool released = false;
    std::vector<int32_t> failing;
    std::atomic<int> sent{0};

    WdoPartUploadGroup::Sender hook() {
        return [this](std::shared_ptr<WdoPartUploadTask> task) -> fluxcoro::coro::Lazy<WdoPartSendResult> {
            {
                std::unique_lock<std::mutex> lock(mutex);
                cond.wait(lock, [this] { return released; });
            }
            ++sent;
            for (int32_t n : failing) {
                if (n == task->getPartNumber()) {
                    co_return WdoPartSendResult{4116, partText("part " + std::to_string(n) + " failed"), nullptr};
                }
            }
            co_return WdoPartSendResult{0, nullptr, partText("etag-" + std::to_string(task->getPartNumber()))};
        };
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        cond.notify_all();
    }
};

std::shared_ptr<WdoPartUploadGroup> poolGroup(ScriptedSender& sender, std::shared_ptr<WcomFixedThreadPool> pool,
                                              int32_t maxPending, int64_t fallbackMillis = 60000) {
    WdoPartUploadGroup::Settings settings;
    settings.async = false;
    settings.pool = std::move(pool);
    settings.maxPendingTasks = maxPending;
    settings.fallbackMillis = fallbackMillis;
    settings.partWaitMillis = 2000;
    return std::make_shared<WdoPartUploadGroup>(partText("kvy://b/obj"), settings, sender.hook());
}

std::shared_ptr<WdoPartUploadTask> taskOf(const std::shared_ptr<WdoPartUploadGroup>& group, int32_t number,
                                          std::shared_ptr<std::string> uploadId = partText("up-1")) {
    return std::make_shared<WdoPartUploadTask>(number, 100, std::move(uploadId), group);
}

std::shared_ptr<WcomFixedThreadPool> startedPool(int threads) {
    auto pool = std::make_shared<WcomFixedThreadPool>(partText("parts"), threads, 100);
    pool->start();
    return pool;
}

}  // namespace

TEST(WdoPartUploadGroup, ThePoolHoldsAtMostTheBoundOfUnfinishedPartsOfOneWriter) {
    ScriptedSender sender;
    auto pool = startedPool(4);
    auto group = poolGroup(sender, pool, 2);
    group->submitTask(taskOf(group, 1));
    group->submitTask(taskOf(group, 2));
    EXPECT_EQ(group->getUnfinishedTasks(), 2);
    // The third part waits for room; it gets in as soon as the earlier ones finish.
    std::atomic<bool> submitted{false};
    std::thread writer([&] {
        group->submitTask(taskOf(group, 3));
        submitted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(submitted.load());
    sender.release();
    writer.join();
    std::string message;
    EXPECT_TRUE(group->waitForTasksComplete(message)) << message;
    EXPECT_EQ(group->getUnfinishedTasks(), 0);
    for (const auto& task : group->getTasks()) {
        ASSERT_TRUE(task->getPartInfo());
        EXPECT_EQ(*task->getPartInfo()->etag, "etag-" + std::to_string(task->getPartNumber()));
        EXPECT_EQ(task->getPartInfo()->size, 100);
    }
    pool->stop();
}

TEST(WdoPartUploadGroup, AWriterKeptWaitingPastTheFallbackSendsThePartItself) {
    ScriptedSender sender;
    auto pool = startedPool(1);
    auto group = poolGroup(sender, pool, 1, 50);
    group->submitTask(taskOf(group, 1));  // holds the only worker until released
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sender.release();
    });
    const auto start = std::chrono::steady_clock::now();
    group->submitTask(taskOf(group, 2));
    // The fallback ran part 2 on this thread; it returned only after the sender let it go.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(group->getTasks()[1]->isSucceeded());
    releaser.join();
    std::string message;
    EXPECT_TRUE(group->waitForTasksComplete(message));
    pool->stop();
}

TEST(WdoPartUploadGroup, WaitingReportsTheFirstFailedPartInHandOverOrder) {
    ScriptedSender sender;
    sender.failing = {3, 4};
    sender.release();
    auto pool = startedPool(2);
    auto group = poolGroup(sender, pool, 10);
    for (int32_t n = 1; n <= 5; ++n) group->submitTask(taskOf(group, n));
    for (const auto& task : group->getTasks()) task->waitFor(2000);
    EXPECT_TRUE(group->anyTaskFailed());
    std::string message;
    EXPECT_FALSE(group->waitForTasksComplete(message));
    EXPECT_EQ(message, "part 3 failed");
    ASSERT_TRUE(group->firstFailedTask());
    EXPECT_EQ(group->firstFailedTask()->getPartNumber(), 3);
    EXPECT_EQ(group->firstFailedTask()->getErrorCode(), 4116);
    EXPECT_FALSE(group->firstFailedTask()->getPartInfo());
    pool->stop();
}

TEST(WdoPartUploadGroup, APartThatNeverEndsTimesOutNamingItsNumberAndPath) {
    ScriptedSender sender;  // never released
    auto pool = startedPool(1);
    WdoPartUploadGroup::Settings settings;
    settings.async = false;
    settings.pool = pool;
    settings.partWaitMillis = 50;
    auto group = std::make_shared<WdoPartUploadGroup>(partText("kvy://b/obj"), settings, sender.hook());
    group->submitTask(taskOf(group, 7));
    std::string message;
    EXPECT_FALSE(group->waitForTasksComplete(message));
    EXPECT_EQ(message, "Wait upload timeout for part number 7 for kvy path kvy://b/obj");
    sender.release();
    pool->stop();
}

TEST(WdoPartUploadGroup, PartsWithoutUploadIdOrWithoutGroupFailWithACode) {
    ScriptedSender sender;
    sender.release();
    auto group = poolGroup(sender, nullptr, 10);
    // Without a pool the writer sends each part itself.
    for (const auto& id : {std::shared_ptr<std::string>(), partText("")}) {
        auto task = taskOf(group, 1, id);
        group->submitTask(task);
        EXPECT_EQ(task->getErrorCode(), WdoPartUploadTask::kNoUploadId);
        EXPECT_FALSE(task->isSucceeded());
        EXPECT_FALSE(task->getPartInfo());
    }
    EXPECT_EQ(sender.sent.load(), 0);
    EXPECT_TRUE(group->anyTaskFailed());
    std::string message;
    EXPECT_FALSE(group->waitForTasksComplete(message));
    EXPECT_EQ(message, "Failed to upload part, uploadId could not be null.");

    auto orphan = taskOf(group, 2);
    group.reset();
    orphan->doRun();
    EXPECT_EQ(orphan->getErrorCode(), WdoPartUploadTask::kGroupReleased);
    EXPECT_EQ(*orphan->getErrorMessage(), "Task group has already been released");
    EXPECT_FALSE(orphan->waitFor(0));
}

TEST(WdoPartUploadGroup, APartHandedOverAgainCountsAsUnfinished) {
    ScriptedSender sender;
    sender.release();
    auto group = poolGroup(sender, nullptr, 10);
    group->submitTask(taskOf(group, 1));
    group->submitTask(taskOf(group, 2));
    EXPECT_EQ(group->getUnfinishedTasks(), 0);
    auto pool = startedPool(1);
    ScriptedSender held;
    auto pooled = poolGroup(held, pool, 10);
    pooled->submitTask(taskOf(pooled, 1));
    pooled->submitTask(taskOf(pooled, 2));
    pooled->submitTask(taskOf(pooled, 3));
    EXPECT_EQ(pooled->getUnfinishedTasks(), 3);
    held.release();
    std::string message;
    EXPECT_TRUE(pooled->waitForTasksComplete(message));
    EXPECT_EQ(pooled->getUnfinishedTasks(), 0);
    pool->stop();
}
