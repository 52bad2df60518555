#include "coroutine/coro_io/blocking_pool.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "coroutine/coro_io/async_io.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/thread_start.h"

namespace coro_io {

namespace {
bool& blocking_thread_flag() noexcept {
    thread_local bool blocking = false;
    return blocking;
}
}  // namespace

bool on_blocking_thread() noexcept { return blocking_thread_flag(); }

blocking_pool::blocking_pool(std::size_t threads)
    : context_(std::make_unique<asio::io_context>(static_cast<int>(std::max<std::size_t>(threads, 1)))),
      executor_(std::make_unique<ExecutorWrapper>(*context_, "blocking")),
      work_(std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(context_->get_executor())),
      size_(std::max<std::size_t>(threads, 1)) {}

blocking_pool::~blocking_pool() { stop(); }

std::error_code blocking_pool::start() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (started_ || stopped_) {
        return start_failure_;
    }
    started_ = true;
    threads_.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) {
        std::thread thread;
        if (const std::error_code failed = start_thread(thread, [context = context_.get()] {
                get_current() = context;
                blocking_thread_flag() = true;
                context->run();
            })) {
            // The pool works with the threads it has; with none, nothing it is given would
            // ever run, so it refuses every call with the reason.
            if (threads_.empty()) {
                start_failure_ = failed;
            }
            break;
        }
        threads_.push_back(std::move(thread));
    }
    return start_failure_;
}

std::error_code blocking_pool::start_failure() {
    std::lock_guard<std::mutex> guard(mutex_);
    return start_failure_;
}

void blocking_pool::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        work_.reset();
        context_->stop();
        threads.swap(threads_);
    }
    const bool own = get_current() == context_.get();
    for (auto& t : threads) {
        if (own || t.get_id() == std::this_thread::get_id()) {
            t.detach();
        } else {
            t.join();
        }
    }
}

namespace {
std::atomic<blocking_pool*> g_made{nullptr};
}  // namespace

blocking_pool& g_blocking_pool() {
    static blocking_pool* pool = [] {
        auto* p = new blocking_pool(std::max(2u * std::thread::hardware_concurrency(), 8u));
        if (process_pools_stopped()) {
            p->stop();
        } else {
            static_cast<void>(p->start());  // a failure is kept: run_blocking reports it
            std::atexit([] { stop_process_pools(); });
        }
        g_made.store(p, std::memory_order_release);
        return p;
    }();
    return *pool;
}

void stop_blocking_pool() {
    // Only a pool that was made: the stop must not create one.
    if (blocking_pool* p = g_made.load(std::memory_order_acquire)) {
        p->stop();
    }
}

fluxcoro::coro::Lazy<fluxcoro::Try<void>> run_blocking(std::function<void()> fn) {
    blocking_pool& pool = g_blocking_pool();
    // A thread of the pool is there to block: work it hands on (a blocking transfer inside
    // blocking work the pool runs) runs on it, since a pool thread that waited for its own
    // queue would wait on itself.
    if (get_current() == &pool.context()) {
        fluxcoro::Try<void> done;
        try {
            fn();
        } catch (...) {
            done.setException(std::current_exception());
        }
        co_return done;
    }
    if (const std::error_code failed = pool.start_failure()) {
        co_return fluxcoro::Try<void>(
            std::make_exception_ptr(std::runtime_error(thread_start_failure("the blocking pool's threads", failed))));
    }
    co_return co_await post(std::move(fn), pool.context().get_executor());
}

}  // namespace coro_io
