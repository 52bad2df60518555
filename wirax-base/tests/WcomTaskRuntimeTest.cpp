#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include "wirax-base/core/WcomBackgroundTask.h"
#include "wirax-base/core/WcomCountdownEvent.h"
#include "wirax-base/core/WcomExecutionQueue.h"
#include "wirax-base/core/WcomTaskRuntime.h"
#include "wirax-base/tests/BusyWorkers.h"
#include "wirax-base/tests/LoggingTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> gChildSkipsLeakCheck{false};
}  // namespace

// The leak check at a process's exit, asked first. A child forked after the pool's workers
// ran holds the blocks cached in their thread-local storage, which no thread of the child
// can reach: the check would name them (it warns that it cannot stop threads it never had).
// Only such a child turns it off; its exit still runs every exit handler.
extern "C" int __lsan_is_turned_off() { return gChildSkipsLeakCheck.load() ? 1 : 0; }
#endif

namespace wcom_task_runtime_test {

timespec inMs(int64_t ms) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t nsec = now.tv_nsec + ms * 1000000;
    now.tv_sec += nsec / 1000000000;
    nsec %= 1000000000;
    if (nsec < 0) {
        nsec += 1000000000;
        --now.tv_sec;
    }
    now.tv_nsec = nsec;
    return now;
}

TEST(WcomCountdownEventTest, WaitsForTheCountAndToleratesExtraSignals) {
    WcomCountdownEvent event(2);
    event.signal(1);
    EXPECT_FALSE(event.done());
    EXPECT_EQ(event.timedWait(inMs(10)), ETIMEDOUT);
    event.signal(5);
    EXPECT_TRUE(event.done());
    EXPECT_EQ(event.wait(), 0);
    event.signal(1);
    EXPECT_EQ(event.timedWait(inMs(-1000)), 0);  // already zero: a past deadline does not matter
}

TEST(WcomCountdownEventTest, TimedWaitWakesOnSignalFromAnotherThread) {
    WcomCountdownEvent event(1);
    std::thread signaller([&] { event.signal(1); });
    EXPECT_EQ(event.timedWait(inMs(10000)), 0);
    signaller.join();
    WcomCountdownEvent never(1);
    EXPECT_EQ(never.timedWait(inMs(-5)), ETIMEDOUT);
}

// Reaching zero wakes only waiters that sleep, once, whichever wait they sleep in; an event
// nobody sleeps on sends no wake-up at all (each would be a needless hand-off per call).
TEST(WcomCountdownEventTest, WakesOnlyWaitersThatSleep) {
    WcomCountdownEvent alone(1);
    alone.signal(1);
    EXPECT_EQ(alone.wait(), 0);
    EXPECT_EQ(alone.wakeups(), 0u);

    const std::vector<std::pair<const char*, std::function<int(WcomCountdownEvent&)>>> waits = {
        {"wait", [](WcomCountdownEvent& e) { return e.wait(); }},
        {"timedWait", [](WcomCountdownEvent& e) { return e.timedWait(inMs(60000)); }},
    };
    for (const auto& [name, waitOn] : waits) {
        SCOPED_TRACE(name);
        WcomCountdownEvent event(2);
        std::atomic<int> waited{-1};
        std::thread waiter([&, waitOn = waitOn] { waited = waitOn(event); });
        while (event.sleepers() == 0) {
            std::this_thread::yield();
        }
        event.signal(1);
        EXPECT_EQ(event.wakeups(), 0u) << "a count not yet zero woke the sleeper";
        event.signal(1);
        waiter.join();
        event.signal(1);
        EXPECT_EQ(waited, 0);
        EXPECT_EQ(event.wakeups(), 1u);
        EXPECT_EQ(event.sleepers(), 0);
    }
}

// Deadlines at the far ends of the clock keep their meaning: a wait for INT64_MAX ms (some
// 292 million years) is no wait that ended at once, and one as far in the past is over.
TEST(WcomCountdownEventTest, DeadlinesBeyondTheClocksRangeKeepTheirMeaning) {
    using namespace std::chrono_literals;
    const time_t now = inMs(0).tv_sec;
    const timespec far[] = {{now + INT64_MAX / 1000, 807000000}, {std::numeric_limits<time_t>::max(), 999999999}};
    for (const timespec& deadline : far) {
        WcomCountdownEvent event(1);
        std::thread signaller([&] {
            std::this_thread::sleep_for(50ms);
            event.signal(1);
        });
        EXPECT_EQ(event.timedWait(deadline), 0) << deadline.tv_sec;
        EXPECT_TRUE(event.done());
        signaller.join();
    }
    const timespec past[] = {{now + INT64_MIN / 1000, 193000000}, {std::numeric_limits<time_t>::min(), 0}};
    for (const timespec& deadline : past) {
        WcomCountdownEvent event(1);
        std::binary_semaphore returned(0);
        // A deadline misread as far ahead still ends, with the wrong answer.
        std::thread signaller([&] {
            if (!returned.try_acquire_for(5s)) event.signal(1);
        });
        EXPECT_EQ(event.timedWait(deadline), ETIMEDOUT) << deadline.tv_sec;
        returned.release();
        signaller.join();
    }
}

TEST(WcomTaskRuntimeTest, StartRunsTheBodyOnAWorker) {
    std::atomic<int> runs{0};
    std::thread::id worker;
    int error = -1;
    auto task = WcomTaskRuntime::instance().start(
        [&] {
            worker = std::this_thread::get_id();
            ++runs;
        },
        &error);
    ASSERT_TRUE(task);
    EXPECT_EQ(error, 0);
    task->join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(task->state(), WcomBackgroundTask::State::Done);
    EXPECT_EQ(task->stop(), EINVAL);  // ended
    EXPECT_FALSE(WcomTaskRuntime::instance().start(nullptr, &error));
    EXPECT_EQ(error, EINVAL);
}

TEST(WcomTaskRuntimeTest, StopKeepsAPendingTaskFromRunningAndLeavesARunningOneAlone) {
    std::atomic<int> runs{0};
    std::shared_ptr<WcomBackgroundTask> pending;
    {
        WcomBusyWorkers busy;
        pending = WcomTaskRuntime::instance().start([&] { ++runs; });
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->state(), WcomBackgroundTask::State::Pending);
        EXPECT_EQ(pending->stop(), 0);
        EXPECT_EQ(pending->stop(), EINVAL);  // stopped once
    }
    pending->join();  // returns although the body never ran

    std::latch entered(1);
    std::latch leave(1);
    auto running = WcomTaskRuntime::instance().start([&] {
        entered.count_down();
        leave.wait();
        ++runs;
    });
    entered.wait();
    EXPECT_EQ(running->stop(), EBUSY);
    leave.count_down();
    running->join();
    EXPECT_EQ(runs.load(), 1);  // only the running task's body
}

TEST(WcomTaskRuntimeTest, AThrowingTaskEndsLikeOneThatReturned) {
    auto task = WcomTaskRuntime::instance().start([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(task);
    task->join();
    EXPECT_EQ(task->state(), WcomBackgroundTask::State::Done);
    std::atomic<bool> ran{false};
    auto next = WcomTaskRuntime::instance().start([&] { ran = true; });
    next->join();
    EXPECT_TRUE(ran);
}

// A child forked once the workers run has none of them: it refuses work no worker would
// ever run, and its normal exit neither joins nor waits for the parent's threads. The
// parent's pool goes on as before.
TEST(WcomTaskRuntimeTest, AForkedChildRefusesWorkAndEndsWithoutThePoolsWorkers) {
    auto warm = WcomTaskRuntime::instance().start([] {});
    ASSERT_TRUE(warm);
    warm->join();
    wcomtest::TempDir scratch;
    const auto run = wcomtest::runInChild(
        scratch.path(),
        [] {
#if defined(__SANITIZE_ADDRESS__)
            gChildSkipsLeakCheck = true;
#endif
            int error = 0;
            if (WcomTaskRuntime::instance().start([] {}, &error) != nullptr || error != EAGAIN) return 1;
            if (WcomTaskRuntime::instance().post([] {})) return 2;
            if (!WcomTaskRuntime::instance().shutdown()) return 3;
            return 0;  // std::exit runs the runtime's exit-time shutdown again
        },
        20);
    EXPECT_TRUE(run.exitedWith(0)) << wcomtest::describe(run);
    std::atomic<bool> ran{false};
    auto after = WcomTaskRuntime::instance().start([&] { ran = true; });
    ASSERT_TRUE(after);
    after->join();
    EXPECT_TRUE(ran);
}

using Queue = WcomExecutionQueue<std::function<void()>>;

TEST(WcomExecutionQueueTest, RunsEachStreamsTasksOneAtATimeInSubmissionOrder) {
    constexpr int kQueues = 4;
    constexpr int kTasks = 500;
    std::vector<std::shared_ptr<Queue>> queues;
    std::vector<std::vector<int>> seen(kQueues);
    std::vector<std::atomic<int>> inside(kQueues);
    std::atomic<int> overlaps{0};
    for (int q = 0; q < kQueues; ++q) {
        queues.push_back(Queue::start([](std::function<void()>& run) { run(); }));
    }
    std::vector<std::thread> submitters;
    for (int q = 0; q < kQueues; ++q) {
        submitters.emplace_back([&, q] {
            for (int i = 0; i < kTasks; ++i) {
                ASSERT_EQ(queues[q]->submit([&, q, i] {
                    if (inside[q].fetch_add(1) != 0) {
                        ++overlaps;
                    }
                    seen[q].push_back(i);
                    inside[q].fetch_sub(1);
                }),
                          0);
            }
        });
    }
    for (auto& t : submitters) {
        t.join();
    }
    for (int q = 0; q < kQueues; ++q) {
        EXPECT_EQ(queues[q]->join(), 0);
        ASSERT_EQ(seen[q].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) {
            ASSERT_EQ(seen[q][i], i) << "queue " << q;
        }
    }
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(WcomExecutionQueueTest, CancelTellsNotStartedRunningAndExecutedApart) {
    auto queue = Queue::start([](std::function<void()>& run) { run(); });
    std::latch entered(1);
    std::latch leave(1);
    std::atomic<int> skippedRuns{0};
    Queue::TaskHandle first;
    Queue::TaskHandle second;
    ASSERT_EQ(queue->submit(
                  [&] {
                      entered.count_down();
                      leave.wait();
                  },
                  &first),
              0);
    ASSERT_EQ(queue->submit([&] { ++skippedRuns; }, &second), 0);
    entered.wait();
    EXPECT_EQ(Queue::cancel(first), Queue::kRunning);
    EXPECT_EQ(Queue::cancel(second), Queue::kCancelled);
    EXPECT_EQ(Queue::cancel(second), Queue::kExecuted);
    leave.count_down();
    EXPECT_EQ(queue->join(), 0);
    EXPECT_EQ(Queue::cancel(first), Queue::kExecuted);
    EXPECT_EQ(Queue::cancel(Queue::TaskHandle()), Queue::kExecuted);
    EXPECT_EQ(skippedRuns.load(), 0);
}

TEST(WcomExecutionQueueTest, StopRunsWhatWasAcceptedAndRefusesTheRest) {
    auto queue = Queue::start([](std::function<void()>& run) { run(); });
    std::atomic<int> runs{0};
    std::latch leave(1);
    ASSERT_EQ(queue->submit([&] { leave.wait(); }), 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(queue->submit([&] { ++runs; }), 0);
    }
    EXPECT_TRUE(queue->stop());
    EXPECT_FALSE(queue->stop());
    EXPECT_EQ(queue->submit([&] { runs += 100; }), EINVAL);
    leave.count_down();
    EXPECT_EQ(queue->join(), 0);
    EXPECT_EQ(runs.load(), 10);
}

TEST(WcomExecutionQueueTest, ATaskOfTheQueueCannotJoinItsOwnQueue) {
    auto queue = Queue::start([](std::function<void()>& run) { run(); });
    std::atomic<int> joined{-1};
    std::atomic<bool> later{false};
    ASSERT_EQ(queue->submit([&] {
        queue->stop();
        joined = queue->join();
    }),
              0);
    EXPECT_EQ(queue->join(), 0);
    EXPECT_EQ(joined.load(), EDEADLK);
    EXPECT_FALSE(queue->inConsumer());
    EXPECT_EQ(queue->submit([&] { later = true; }), EINVAL);
    EXPECT_FALSE(later);
}

TEST(WcomTaskRuntimeTest, ConcurrencyIsFixedOnceThePoolExists) {
    WcomTaskRuntime::instance();
    EXPECT_FALSE(WcomTaskRuntime::setConcurrency(3));
    EXPECT_FALSE(WcomTaskRuntime::setConcurrency(0));
    EXPECT_EQ(WcomTaskRuntime::getConcurrency(), WcomTaskRuntime::kDefaultConcurrency);
}

}  // namespace wcom_task_runtime_test
