#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "wirax-base/core/WcomCoroutineController.h"
#include "wirax-base/core/WcomResourceManager.h"

using fluxcoro::coro::Lazy;
using namespace std::chrono_literals;

namespace {

// Parks tasks until the test releases them, one at a time, from any thread.
class TransferGate {
public:
    struct Awaiter {
        using DirectAwait = void;
        TransferGate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            std::lock_guard<std::mutex> lock(gate->mutex_);
            gate->parked_.push_back(h);
        }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    // Resumes the task parked index-th (in arrival order).
    void release(std::size_t index) {
        std::coroutine_handle<> h;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            h = parked_.at(index);
        }
        h.resume();
    }
    std::size_t parkedCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return parked_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::coroutine_handle<>> parked_;
};

Lazy<void> gatedTransfer(TransferGate& gate) { co_await gate.wait(); }
Lazy<void> failingTransfer() {
    throw std::runtime_error("transfer failed");
    co_return;
}

}  // namespace

TEST(WcomCoroutineController, DownloadsBeyondTheMarginAreSkipped) {
    WcomCoroutineController controller;
    controller.setLimit(2);
    TransferGate gate;
    auto keep = std::make_shared<int>(1);
    for (int i = 0; i < 13; ++i) {  // pending 0 .. 12 = limit + 10: all accepted
        EXPECT_TRUE(controller.download(gatedTransfer(gate), keep)) << i;
    }
    EXPECT_EQ(13, controller.getPendingCount());
    auto skipped = gatedTransfer(gate);
    EXPECT_FALSE(controller.download(std::move(skipped), keep));
    EXPECT_TRUE(static_cast<bool>(skipped));  // stays with the caller
    EXPECT_EQ(14, keep.use_count());          // the skipped call keeps nothing
    for (std::size_t i = 0; i < gate.parkedCount(); ++i) {
        gate.release(i);
    }
    EXPECT_EQ(0, controller.getPendingCount());
    EXPECT_EQ(1, keep.use_count());

    EXPECT_TRUE(controller.download(failingTransfer(), keep));  // a failure counts as finished
    EXPECT_EQ(0, controller.getPendingCount());
    Lazy<void> used;
    EXPECT_THROW(controller.download(std::move(used), keep), std::logic_error);
    EXPECT_EQ(0, controller.getPendingCount());
}

TEST(WcomCoroutineController, UploadsWaitOnlyForTheirOwnFile) {
    WcomCoroutineController controller;
    controller.setLimit(1);
    TransferGate gate;
    auto fileA = std::make_shared<WcomCoroutineController::FileLevelController>();
    auto fileB = std::make_shared<WcomCoroutineController::FileLevelController>();

    controller.upload(gatedTransfer(gate), nullptr, fileA);  // parked 0
    // File B has nothing in flight: it starts at once although the limit is reached.
    controller.upload(gatedTransfer(gate), nullptr, fileB);  // parked 1
    EXPECT_EQ(2, controller.getPendingCount());

    std::promise<void> started;
    std::thread waiter([&] {
        controller.upload(gatedTransfer(gate), nullptr, fileA);  // parked 2, after waiting
        started.set_value();
    });
    auto startedFuture = started.get_future();
    EXPECT_EQ(std::future_status::timeout, startedFuture.wait_for(100ms));
    gate.release(1);  // file B finishing does not wake the file-A upload
    EXPECT_EQ(std::future_status::timeout, startedFuture.wait_for(100ms));
    gate.release(0);  // file A's upload ends: nothing of A left in flight
    EXPECT_EQ(std::future_status::ready, startedFuture.wait_for(5s));
    waiter.join();
    EXPECT_EQ(1, fileA->pending.load());
    gate.release(2);
    EXPECT_EQ(0, controller.getPendingCount());
    EXPECT_EQ(0, fileA->pending.load());
}

TEST(WcomResourceManager, ControllersAreCreatedOnceWithTheConfiguredLimits) {
    auto& manager = WcomResourceManager::Instance();
    manager.init(WcomResourceManagerConf{7, 9, 1, 1, 1, 1});
    std::vector<std::shared_ptr<WcomCoroutineController>> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { seen[i] = manager.getDownloadCoroutineController(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto& s : seen) {
        EXPECT_EQ(seen[0], s);
    }
    EXPECT_EQ(9, seen[0]->getLimit());
    EXPECT_EQ(7, manager.getUploadCoroutineController()->getLimit());
    manager.init(WcomResourceManagerConf{1, 1, 1, 1, 1, 1});  // existing controllers keep theirs
    EXPECT_EQ(7, manager.getUploadCoroutineController()->getLimit());
}

#ifdef WCOM_RESOURCE_MANAGER_HAS_POOLS
namespace {
class ResourceManagerProbeTask : public WcomRunnable {
public:
    explicit ResourceManagerProbeTask(std::promise<void>& done) : done_(done) {}
    void doRun() override { done_.set_value(); }

private:
    std::promise<void>& done_;
};
}  // namespace

TEST(WcomResourceManager, PoolsAreSharedUntilResetAndOldPoolsKeepRunning) {
    auto& manager = WcomResourceManager::Instance();
    manager.init(WcomResourceManagerConf{7, 9, 2, 4, 2, 4});
    std::vector<std::shared_ptr<WcomFixedThreadPool>> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { seen[i] = manager.getUploadThreadPool(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto& s : seen) {
        EXPECT_EQ(seen[0], s);
    }
    auto oldPool = manager.getUploadThreadPool();
    auto download = manager.getDownloadThreadPool();
    EXPECT_NE(oldPool, download);
    manager.reset();
    auto newPool = manager.getUploadThreadPool();
    EXPECT_NE(oldPool, newPool);
    std::promise<void> done;
    oldPool->submit(std::make_shared<ResourceManagerProbeTask>(done));
    EXPECT_EQ(std::future_status::ready, done.get_future().wait_for(5s));
}
#endif
