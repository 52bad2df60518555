#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <latch>

#include "wirax-base/core/WcomBackgroundTask.h"
#include "wirax-base/core/WcomExecutionQueue.h"
#include "wirax-base/core/WcomTaskRuntime.h"

// A process of its own: the concurrency setting must come before the pool, and shutdown
// ends the process-wide runtime.
TEST(WcomTaskRuntimeShutdownTest, ShutdownRunsEveryAcceptedTaskThenRefusesNewOnes) {
    ASSERT_FALSE(WcomTaskRuntime::setConcurrency(0));
    ASSERT_TRUE(WcomTaskRuntime::setConcurrency(2));
    auto& runtime = WcomTaskRuntime::instance();
    EXPECT_EQ(WcomTaskRuntime::getConcurrency(), 2);

    std::atomic<int> runs{0};
    std::latch leave(1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(runtime.post([&] { leave.wait(); }));
    }
    std::vector<std::shared_ptr<WcomBackgroundTask>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(runtime.start([&] { ++runs; }));
        ASSERT_TRUE(tasks.back());
    }
    auto queue = WcomExecutionQueue<std::function<void()>>::start([](std::function<void()>& run) { run(); });
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(queue->submit([&] { ++runs; }), 0);
    }
    leave.count_down();
    runtime.shutdown();
    EXPECT_EQ(runs.load(), 100);
    for (auto& task : tasks) {
        EXPECT_EQ(task->state(), WcomBackgroundTask::State::Done);
    }

    int error = 0;
    EXPECT_FALSE(runtime.start([&] { ++runs; }, &error));
    EXPECT_EQ(error, EAGAIN);
    EXPECT_FALSE(runtime.post([&] { ++runs; }));
    auto late = WcomExecutionQueue<std::function<void()>>::start([](std::function<void()>& run) { run(); });
    EXPECT_EQ(late->submit([&] { ++runs; }), EAGAIN);
    EXPECT_EQ(late->join(), 0);  // nothing left waiting
    EXPECT_EQ(runs.load(), 100);
}
