#pragma once

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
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

    void run();
    void stop();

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
    std::atomic<bool> has_run_or_stop_{false};
    std::once_flag flag_;
    bool cpu_affinity_;
    static std::atomic<std::size_t> total_thread_num_;
};

// The process-wide pool for network IO; its size is fixed by the first caller. Started
// on first use and never stopped.
io_context_pool& g_io_context_pool(unsigned pool_size = std::thread::hardware_concurrency());
// The process-wide pool for blocking file work.
io_context_pool& g_block_io_context_pool(unsigned pool_size = std::thread::hardware_concurrency());
// A new private pool, run by a detached thread holding a reference.
std::shared_ptr<io_context_pool> create_io_context_pool(unsigned pool_size = std::thread::hardware_concurrency());

}  // namespace coro_io
