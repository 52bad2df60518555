#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/Try.h"

// Threads for work that blocks (a transfer of a blocking HTTP library): one shared queue
// served by several threads, so one long call never holds up work queued behind it, and
// no event loop of the IO pools is ever blocked. Any thread.

namespace coro_io {

class blocking_pool {
public:
    explicit blocking_pool(std::size_t threads);
    ~blocking_pool();

    blocking_pool(const blocking_pool&) = delete;
    blocking_pool& operator=(const blocking_pool&) = delete;

    // Starts the threads; a thread that cannot start leaves the pool with those it has. The
    // reason is returned (and kept) only when none started: such a pool runs nothing.
    std::error_code start();
    std::error_code start_failure();
    // Abandons queued work and joins the threads (only marks the pool stopped when called
    // from one of them).
    void stop();

    ExecutorWrapper& executor() noexcept { return *executor_; }
    asio::io_context& context() noexcept { return *context_; }
    std::size_t size() const noexcept { return size_; }

private:
    std::unique_ptr<asio::io_context> context_;
    std::unique_ptr<ExecutorWrapper> executor_;
    std::shared_ptr<void> work_;
    std::vector<std::thread> threads_;
    std::size_t size_;
    std::mutex mutex_;
    bool started_ = false;
    bool stopped_ = false;
    std::error_code start_failure_;
};

// Whether the calling thread is a thread of a blocking pool: one that is there to block.
bool on_blocking_thread() noexcept;

// The process-wide blocking pool (twice the hardware concurrency, at least 8 threads),
// started on first use and ended with the other process-wide pools (stop_process_pools).
blocking_pool& g_blocking_pool();
void stop_blocking_pool();

// Runs fn on a thread of the process-wide blocking pool; the awaiting task resumes there
// with fn's outcome (an exception thrown by fn is kept in the Try). Awaited on a thread of
// that pool, fn runs at once on that thread. When the pool could not start any thread, fn
// does not run and the Try holds an error naming that.
fluxcoro::coro::Lazy<fluxcoro::Try<void>> run_blocking(std::function<void()> fn);

}  // namespace coro_io
