#include "wirax-base/core/WcomTaskRuntime.h"

#include <pthread.h>

#include <cerrno>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomBackgroundTask.h"

namespace {

std::atomic<int> gConcurrency{WcomTaskRuntime::kDefaultConcurrency};
std::atomic<bool> gPoolMade{false};
// How many forks this process is down from the first process that loaded the runtime:
// each child adds one as it starts (no system call on the posting path).
std::atomic<unsigned> gForkGeneration{0};

unsigned forkGeneration() {
    static const bool counted = [] {
        ::pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    static_cast<void>(counted);
    return gForkGeneration.load(std::memory_order_relaxed);
}
// The runtime whose job the calling thread is running, if any.
thread_local const WcomTaskRuntime* tlsRunningFor = nullptr;

void runGuarded(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // A task's exception ends the task, not the worker (and not the process).
    }
}

}  // namespace

struct WcomTaskRuntime::Pool {
    explicit Pool(int workers) : queue(workers), keepRunning(asio::make_work_guard(queue)) {
        threads.reserve(static_cast<std::size_t>(workers));
        for (int i = 0; i < workers; ++i) {
            std::thread worker;
            if (const std::error_code failed = coro_io::start_thread(worker, [this] { queue.run(); })) {
                // The pool works with the workers it has; with none it takes no work at all.
                if (threads.empty()) {
                    noWorker = failed;
                }
                break;
            }
            threads.push_back(std::move(worker));
        }
    }
    // Every job accepted runs before the workers end (run() returns once no job is left).
    void drainAndJoin() {
        keepRunning.reset();
        for (auto& thread : threads) {
            thread.join();
        }
    }
    // The workers end after the job in hand; nobody waits for them, and none is left for the
    // process to join, since the thread ending the process may be one of them and another
    // may be busy for good.
    void stopAndLetGo() {
        queue.stop();
        for (auto& thread : threads) {
            thread.detach();
        }
    }
    // A child forked from the process has none of the workers, and their queue, locks and
    // thread handles are copies of the parent's in whatever state its threads left them.
    bool inMakingProcess() const { return forkGeneration() == madeIn; }
    const unsigned madeIn = forkGeneration();
    asio::io_context queue;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning;
    std::vector<std::thread> threads;
    std::error_code noWorker;  // why no worker started; empty when one did
    // Posting takes it shared; shutdown takes it exclusively, so no post slips in after the
    // pool started to join.
    std::shared_mutex gate;
};

WcomTaskRuntime& WcomTaskRuntime::instance() {
    static WcomTaskRuntime runtime;
    return runtime;
}

bool WcomTaskRuntime::setConcurrency(int workers) {
    if (workers < 1 || gPoolMade.load(std::memory_order_acquire)) {
        return false;
    }
    gConcurrency.store(workers, std::memory_order_release);
    return true;
}

int WcomTaskRuntime::getConcurrency() { return gConcurrency.load(std::memory_order_acquire); }

WcomTaskRuntime::WcomTaskRuntime() {
    gPoolMade.store(true, std::memory_order_release);
    pool_ = std::make_unique<Pool>(gConcurrency.load(std::memory_order_acquire));
    // Ended with the program's other background services, before main returns; made after
    // they ended, it takes no work at all: its workers are joined at once, so none is left
    // running, or joinable, when the runtime is destroyed. The runtime lives until exit.
    if (WcomBackgroundServices::add([this] { shutdown(); }) == 0) {
        shutdown();
    }
}

WcomTaskRuntime::~WcomTaskRuntime() {
    if (!pool_->inMakingProcess()) {
        // Ending a forked child: joining or stopping workers that are not in this process
        // would wait on, or join, the parent's threads. The pool is let go untouched.
        shutdown_.store(true, std::memory_order_release);
        static_cast<void>(pool_.release());
        return;
    }
    if (!onOwnWorker()) {
        shutdown();
        return;
    }
    // A task called exit(): the process is ending on this worker, which can never wait for
    // itself. New work is refused, the other workers stop after the job in hand and are
    // detached: the pool is let go with the process.
    {
        std::unique_lock<std::shared_mutex> gate(pool_->gate);
        shutdown_.store(true, std::memory_order_release);
    }
    pool_->stopAndLetGo();
    static_cast<void>(pool_.release());
}

std::error_code WcomTaskRuntime::workerFailure() const { return pool_->noWorker; }

bool WcomTaskRuntime::onOwnWorker() const { return tlsRunningFor == this; }

bool WcomTaskRuntime::post(std::function<void()> job) {
    if (!job || !pool_->inMakingProcess() || pool_->threads.empty()) {
        return false;  // in a forked child, or with no worker, nothing would ever run it
    }
    std::shared_lock<std::shared_mutex> gate(pool_->gate);
    if (shutdown_.load(std::memory_order_acquire)) {
        return false;
    }
    asio::post(pool_->queue, [this, job = std::move(job)]() {
        const WcomTaskRuntime* const outer = tlsRunningFor;
        tlsRunningFor = this;
        runGuarded(job);
        tlsRunningFor = outer;
    });
    return true;
}

std::shared_ptr<WcomBackgroundTask> WcomTaskRuntime::start(std::function<void()> body, int* error) {
    if (!body) {
        if (error) {
            *error = EINVAL;
        }
        return nullptr;
    }
    auto task = std::make_shared<WcomBackgroundTask>(nextId_.fetch_add(1, std::memory_order_relaxed));
    const bool accepted = post([task, body = std::move(body)]() {
        if (!task->begin()) {
            return;
        }
        runGuarded(body);
        task->finish();
    });
    if (!accepted) {
        if (error) {
            *error = EAGAIN;
        }
        return nullptr;
    }
    if (error) {
        *error = 0;
    }
    return task;
}

bool WcomTaskRuntime::shutdown() {
    // A worker would wait for every accepted job, its own among them: it never would return.
    if (onOwnWorker()) {
        return false;
    }
    if (!pool_->inMakingProcess()) {
        shutdown_.store(true, std::memory_order_release);
        return true;  // no worker of the pool is in this process: nothing runs, nothing to wait for
    }
    std::lock_guard<std::mutex> once(shutdownMutex_);
    {
        std::unique_lock<std::shared_mutex> gate(pool_->gate);
        if (shutdown_.exchange(true, std::memory_order_acq_rel)) {
            return true;
        }
    }
    pool_->drainAndJoin();
    return true;
}
