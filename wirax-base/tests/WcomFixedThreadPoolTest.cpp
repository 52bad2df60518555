/*
 * Checks where and when WcomFixedThreadPool runs the tasks given to it. A submitted task either
 * waits in the queue for a worker or, when the queue is full or the pool has stopped, runs at once
 * on the submitting thread. Tests that need a known queue length submit before start() or hold a
 * worker at a PoolTestGate. stop() runs what is still queued before it returns, so counters are
 * mostly read after it, while PoolLogCapture collects the lines that the pool logs.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "wirax-base/core/WcomFixedThreadPool.h"

namespace {

// Adapts a callable to the task interface. Bodies often capture a test's locals by reference, so
// those locals must outlive the run, which stop(), the pool's destruction or a gate ensures.
class PoolTestTask : public WcomRunnable {
public:
    explicit PoolTestTask(std::function<void()> body) : body_(std::move(body)) {}
    void doRun() override { body_(); }

private:
    std::function<void()> body_;
};

std::shared_ptr<WcomRunnable> poolTask(std::function<void()> body) {
    return std::make_shared<PoolTestTask>(std::move(body));
}

// A one-shot gate that tasks can wait on, with a bounded wait so a fault fails the test
// instead of hanging it.
class PoolTestGate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cond_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before sleeping, so an open() that came first is not missed,
        // and spurious wake-ups are ignored. The result is false only if the gate is still closed
        // after 10 seconds.
        return cond_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool open_ = false;
};

// Collects the default logger's lines for the life of the object.
class PoolLogCapture {
public:
    // The sink keeps a reference to stream_, so the destructor puts the previous logger back
    // before the members are destroyed. Later log lines then cannot reach a stream that is gone.
    PoolLogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("pool-test", sink));
    }
    ~PoolLogCapture() { spdlog::set_default_logger(previous_); }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
};

// The pool is returned unstarted, which lets a test fill the queue with no worker taking tasks
// out. maxQueue bounds the waiting tasks; 0 and negative values have meanings of their own, tested
// below.
std::shared_ptr<WcomFixedThreadPool> makePool(int threads, int maxQueue) {
    return std::make_shared<WcomFixedThreadPool>(std::make_shared<std::string>("test"), threads, maxQueue);
}

TEST(WcomFixedThreadPoolTest, WorkersRunEveryTaskOffTheSubmittingThread) {
    // The bound of 1000 leaves room for all 200 tasks, so a full queue can never be the reason for
    // one running on the caller.
    auto pool = makePool(4, 1000);
    pool->start();
    std::atomic<int> ran{0};
    std::atomic<int> onCaller{0};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 200; ++i) {
        pool->submit(poolTask([&] {
            if (std::this_thread::get_id() == caller) ++onCaller;
            ++ran;
        }));
    }
    pool->stop();
    EXPECT_EQ(ran.load(), 200);
    EXPECT_EQ(onCaller.load(), 0);
}

TEST(WcomFixedThreadPoolTest, FullQueueRunsTheTaskOnTheCallerWithTheInfoLine) {
    PoolLogCapture log;
    auto pool = makePool(1, 2);  // not started yet: tasks wait in the queue
    std::atomic<int> ran{0};
    pool->submit(poolTask([&] { ++ran; }));
    pool->submit(poolTask([&] { ++ran; }));
    EXPECT_EQ(pool->getQueueSize(), 2);
    EXPECT_EQ(ran.load(), 0);

    // A plain variable is enough, because the task must have run on this thread before submit()
    // returns.
    std::thread::id ranOn;
    pool->submit(poolTask([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(pool->getQueueSize(), 2);
    EXPECT_NE(
        log.text().find("Too many pending tasks in queue which exceeds max queue size 2, will run in synchronize"),
        std::string::npos);

    // The overflowing task did not push out the two that were waiting: starting and stopping the
    // pool still runs both.
    pool->start();
    pool->stop();
    EXPECT_EQ(ran.load(), 2);
}

TEST(WcomFixedThreadPoolTest, QueueBoundOfZeroIsSynchronousAndNegativeIsUnbounded) {
    // With a bound of 0 the queue has no room for even one task, so submit() runs it directly
    // although two workers are idle.
    auto sync = makePool(2, 0);
    sync->start();
    std::thread::id ranOn;
    sync->submit(poolTask([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    sync->stop();

    auto unbounded = makePool(1, -1);
    std::atomic<int> ran{0};
    for (int i = 0; i < 500; ++i) {
        unbounded->submit(poolTask([&] { ++ran; }));
    }
    EXPECT_EQ(unbounded->getQueueSize(), 500);
    EXPECT_EQ(ran.load(), 0);
    unbounded->start();
    unbounded->stop();
    EXPECT_EQ(ran.load(), 500);
}

TEST(WcomFixedThreadPoolTest, SkippedTasksAreDroppedOnBothPaths) {
    auto pool = makePool(1, 1);
    std::atomic<int> ran{0};
    auto queued = poolTask([&] { ++ran; });
    pool->submit(queued);
    // The flag is set after the task was queued, so it has to be looked at when the task is taken
    // out, not only when it is submitted.
    queued->setSkip(true);  // abandoned while waiting
    auto direct = poolTask([&] { ++ran; });
    direct->setSkip(true);
    pool->submit(direct);  // queue full: would run on the caller
    pool->start();
    pool->stop();
    EXPECT_EQ(ran.load(), 0);
}

TEST(WcomFixedThreadPoolTest, AThrowingTaskNeitherEndsItsWorkerNorReachesTheCaller) {
    auto pool = makePool(1, 10);
    pool->start();
    std::atomic<int> ran{0};
    pool->submit(poolTask([] { throw std::runtime_error("boom"); }));
    // An int does not derive from std::exception, so catching only that type would let it escape
    // from the worker thread and end the process.
    pool->submit(poolTask([] { throw 42; }));
    // There is a single worker, so this task can only be counted if that worker survived both
    // throws.
    pool->submit(poolTask([&] { ++ran; }));
    auto syncPool = makePool(1, 0);
    EXPECT_NO_THROW(syncPool->submit(poolTask([] { throw std::runtime_error("boom"); })));
    pool->stop();
    EXPECT_EQ(ran.load(), 1);
}

TEST(WcomFixedThreadPoolTest, StopRunsEveryAcceptedTaskBeforeReturning) {
    auto pool = makePool(2, 100);
    pool->start();
    PoolTestGate gate;
    std::atomic<int> ran{0};
    // These two tasks occupy both workers, so the 20 that follow are still waiting when stop() is
    // called.
    for (int i = 0; i < 2; ++i) {
        pool->submit(poolTask([&] {
            gate.wait();
            ++ran;
        }));
    }
    for (int i = 0; i < 20; ++i) {
        pool->submit(poolTask([&] { ++ran; }));
    }
    // stop() blocks until the workers finish, so another thread has to open the gate while it
    // waits. The total is 2 held tasks plus 20 queued ones, 22.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open();
    });
    pool->stop();
    opener.join();
    EXPECT_EQ(ran.load(), 22);
    EXPECT_EQ(pool->getQueueSize(), 0);

    // Accepted after the stop: runs on the caller rather than waiting forever.
    bool late = false;
    pool->submit(poolTask([&] { late = true; }));
    EXPECT_TRUE(late);
}

TEST(WcomFixedThreadPoolTest, StoppingANeverStartedPoolRunsWhatWasQueuedAndLogsNothing) {
    PoolLogCapture log;
    auto pool = makePool(2, 10);
    std::atomic<int> ran{0};
    pool->submit(poolTask([&] { ++ran; }));
    // No worker ever existed, so the queued task has to be run by stop() itself. The repeated
    // stop() and the detach() must neither run it again nor log anything.
    pool->stop();
    pool->stop();
    pool->detach();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(log.text().find("Shutting down"), std::string::npos);
}

TEST(WcomFixedThreadPoolTest, StopLogsOnceAndASecondStopIsSilent) {
    PoolLogCapture log;
    auto pool = makePool(1, 10);
    pool->start();
    pool->stop();
    const std::string first = log.text();
    EXPECT_NE(first.find("Begin >> Shutting down test queue"), std::string::npos);
    EXPECT_NE(first.find("E-n-d >> Waiting for test threads to finish"), std::string::npos);
    pool->stop();
    // Comparing the whole text catches any extra line from the second stop, not just a repeat of
    // the two messages above.
    EXPECT_EQ(log.text(), first);
}

TEST(WcomFixedThreadPoolTest, QueueSizeCountsOnlyWaitingTasks) {
    auto pool = makePool(1, 10);
    pool->start();
    PoolTestGate started;
    PoolTestGate release;
    pool->submit(poolTask([&] {
        started.open();
        release.wait();
    }));
    // Waits until the worker has really taken the task. Before that it might still be in the
    // queue, and the size could be 1.
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(pool->getQueueSize(), 0);
    pool->submit(poolTask([] {}));
    EXPECT_EQ(pool->getQueueSize(), 1);
    release.open();
    pool->stop();
    EXPECT_EQ(pool->getQueueSize(), 0);
}

TEST(WcomFixedThreadPoolTest, DetachedOrUnstoppedPoolsMayBeDroppedSafely) {
    std::atomic<int> ran{0};
    {
        auto running = makePool(2, 10);
        running->start();
        running->submit(poolTask([&] { ++ran; }));
    }  // destroyed while running: stops and joins instead of ending the process
    // Read straight after the block with no other waiting, so the count is 1 only if destroying
    // the pool ran the task and waited for it.
    EXPECT_EQ(ran.load(), 1);

    PoolTestGate done;
    {
        auto detached = makePool(1, 10);
        detached->start();
        detached->detach();
        // A detached pool still accepts work. The gate is declared outside the block because the
        // task may finish after the pool object is gone.
        detached->submit(poolTask([&] {
            ++ran;
            done.open();
        }));
        detached->stop();  // returns without joining
    }
    EXPECT_TRUE(done.wait());

    // The last reference goes inside one of the pool's own tasks.
    PoolTestGate lastDone;
    auto self = makePool(1, 10);
    self->start();
    // holder keeps a second reference, so once self is reset, the reset inside the task destroys
    // the pool on one of its own workers. A thread cannot join itself, so the destruction must not
    // try to.
    auto holder = std::make_shared<std::shared_ptr<WcomFixedThreadPool>>(self);
    self->submit(poolTask([holder, &lastDone] {
        holder->reset();
        lastDone.open();
    }));
    self.reset();
    EXPECT_TRUE(lastDone.wait());
    EXPECT_EQ(ran.load(), 2);
}

// A pool whose threads do not all fit in what the process may still take runs with those
// it started, or, with none, on the submitting thread; it never ends the process. Each case
// runs in a child whose address space is capped at its use so far and 128 MiB.
TEST(WcomFixedThreadPoolTest, APoolThatCannotStartItsThreadsStillRunsEveryTask) {
    // At the common stack size of 8 MiB, 1024 threads would need 8 GiB of address space, far
    // beyond the 128 MiB of headroom. The case of 2 runs a small pool under the same cap.
    for (const int threads : {1024, 2}) {
        SCOPED_TRACE(threads);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            // The first number in statm is the total size in pages. With 5000 pages of 4096 bytes,
            // the cap is 20480000 + 134217728 = 154697728 bytes.
            const rlim_t cap = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{128} << 20);
            const rlimit limit{cap, cap};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            std::atomic<int> ran{0};
            {
                WcomFixedThreadPool pool(std::make_shared<std::string>("capped"), threads, 1000);
                pool.start();
                for (int i = 0; i < 100; ++i) {
                    pool.submit(poolTask([&ran] { ++ran; }));
                }
                pool.stop();
            }
            // _exit leaves the child without running the exit handlers and buffered output
            // inherited from the test program. Code 2 means that some tasks did not run, and 3
            // that the limit could not be set.
            _exit(ran.load() == 100 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WTERMSIG has a meaning only for a child ended by a signal, so it is read only after
        // WIFSIGNALED.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
