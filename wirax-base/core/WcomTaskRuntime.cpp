#include "wirax-base/core/WcomTaskRuntime.h"

#include <cerrno>
#include <shared_mutex>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "wirax-base/core/WcomBackgroundTask.h"

namespace {

std::atomic<int> gConcurrency{WcomTaskRuntime::kDefaultConcurrency};
std::atomic<bool> gPoolMade{false};

void runGuarded(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // A task's exception ends the task, not the worker (and not the process).
    }
}

}  // namespace

struct WcomTaskRuntime::Pool {
    explicit Pool(int workers) : threads(static_cast<std::size_t>(workers)) {}
    asio::thread_pool threads;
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
}

WcomTaskRuntime::~WcomTaskRuntime() { shutdown(); }

bool WcomTaskRuntime::post(std::function<void()> job) {
    if (!job) {
        return false;
    }
    std::shared_lock<std::shared_mutex> gate(pool_->gate);
    if (shutdown_.load(std::memory_order_acquire)) {
        return false;
    }
    asio::post(pool_->threads, [job = std::move(job)]() { runGuarded(job); });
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

void WcomTaskRuntime::shutdown() {
    std::lock_guard<std::mutex> once(shutdownMutex_);
    {
        std::unique_lock<std::shared_mutex> gate(pool_->gate);
        if (shutdown_.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
    }
    // join() without stop(): every handler already posted runs before the workers exit.
    pool_->threads.join();
}
