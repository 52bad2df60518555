#pragma once

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "coroutine/coro_io/ExecutorWrapper.h"

// A fixed set of asio event loops, each run by one thread of its own, with one
// ExecutorWrapper per loop. run() blocks while the pool runs; stop() ends it once.

namespace coro_io {

class io_context_pool {
public:
    explicit io_context_pool(std::size_t pool_size, bool cpu_affinity = false);
    ~io_context_pool();

    io_context_pool(const io_context_pool&) = delete;
    io_context_pool& operator=(const io_context_pool&) = delete;

    // Starts one thread per loop and blocks until the loops end. When a thread cannot be
    // started the pool ends the loops it started, joins their threads, keeps the error for
    // start_result() and returns.
    void run();
    // For a pool whose runner could not start (run() is never called): start_result() gives
    // `failed`, the loops never run and stop or shutdown return at once.
    void fail_start(std::error_code failed);
    void stop();
    // Ends the loops at once: queued handlers and pending timers are abandoned, and the
    // call waits until run() has joined its threads (it does not wait when made from one
    // of them). A pool that never ran is only marked stopped.
    void shutdown();

    // Waits until run() has started every loop thread or failed to, and gives the error of a
    // failed start (empty when every thread started, or when the pool stopped without
    // running).
    std::error_code start_result() const { return started_.get(); }

    // The executors in round-robin order.
    ExecutorWrapper* next_executor();
    std::size_t pool_size() const noexcept { return executors_.size(); }
    ExecutorWrapper* executor(std::size_t i) const { return executors_.at(i).get(); }

    static std::size_t total_thread_num() noexcept { return total_thread_num_.load(); }

private:
    std::vector<std::shared_ptr<asio::io_context>> io_contexts_;
    std::vector<std::unique_ptr<ExecutorWrapper>> executors_;
    std::vector<std::shared_ptr<void>> work_;
    std::atomic<std::size_t> next_{0};
    std::promise<void> promise_;
    std::shared_future<void> done_;  // of promise_; waited on by stop and shutdown
    std::promise<std::error_code> started_promise_;
    std::shared_future<std::error_code> started_;  // of started_promise_
    std::atomic<bool> has_run_or_stop_{false};
    std::once_flag flag_;
    bool cpu_affinity_;
    // The stacks of the loop threads, mapped by run() (see there); unmapped with the pool
    // once run() has joined the threads.
    void* stacks_ = nullptr;
    std::size_t stacks_bytes_ = 0;
    static std::atomic<std::size_t> total_thread_num_;
};

// The number of hardware threads, read once: asking the system opens and reads a file, and
// the pools below are looked up on every request.
unsigned default_pool_size() noexcept;

// The process-wide pool for network IO; its size is fixed by the first caller. Started
// by start_process_pools or on first use; ended by stop_process_pools.
io_context_pool& g_io_context_pool(unsigned pool_size = default_pool_size());
// The process-wide pool for blocking file work.
io_context_pool& g_block_io_context_pool(unsigned pool_size = default_pool_size());

// The process-wide loops are made by their first user and live until stop_process_pools:
// a program (and a test binary) calls start before it sends and stop before it returns
// from main, so that no event-loop thread still runs (a TLS set-up, a timer) while static
// objects and the TLS library are torn down. Start (and the first use of a pool) also
// registers the stop with atexit, for programs that end through exit(). The pools are
// never freed, so a late static destructor that names a loop finds it, stopped. Work
// queued after the stop never runs.
void start_process_pools();
void stop_process_pools();
bool process_pools_stopped() noexcept;

// Runs the process-wide pools for its own lifetime.
class process_pools_scope {
public:
    process_pools_scope() { start_process_pools(); }
    ~process_pools_scope() { stop_process_pools(); }
    process_pools_scope(const process_pools_scope&) = delete;
    process_pools_scope& operator=(const process_pools_scope&) = delete;
};
// A new private pool, run by a detached thread holding a reference.
std::shared_ptr<io_context_pool> create_io_context_pool(unsigned pool_size = default_pool_size());

}  // namespace coro_io
