#include "coroutine/coro_io/io_context_pool.h"

#include <pthread.h>
#include <sched.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <cstdio>
#include <thread>

namespace coro_io {

std::atomic<std::size_t> io_context_pool::total_thread_num_{0};

io_context_pool::io_context_pool(std::size_t pool_size, bool cpu_affinity) : cpu_affinity_(cpu_affinity) {
    if (pool_size == 0) {
        pool_size = 1;
    }
    total_thread_num_ += pool_size;
    for (std::size_t i = 0; i < pool_size; ++i) {
        auto context = std::make_shared<asio::io_context>(1);
        work_.push_back(std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
            context->get_executor()));
        executors_.push_back(std::make_unique<ExecutorWrapper>(*context));
        io_contexts_.push_back(std::move(context));
    }
}

io_context_pool::~io_context_pool() {
    if (!work_.empty()) {
        stop();
    }
}

void io_context_pool::run() {
    bool expected = false;
    if (!has_run_or_stop_.compare_exchange_strong(expected, true)) {
        return;
    }
    std::vector<std::shared_ptr<std::thread>> threads;
    for (std::size_t i = 0; i < io_contexts_.size(); ++i) {
        auto context = io_contexts_[i];
        threads.push_back(std::make_shared<std::thread>([context] {
            get_current() = context.get();
            context->run();
        }));
        if (cpu_affinity_) {
            cpu_set_t cpuset;
            CPU_ZERO(&cpuset);
            if (i < 1024) {
                CPU_SET(i, &cpuset);
            }
            int rc = pthread_setaffinity_np(threads.back()->native_handle(), sizeof(cpu_set_t), &cpuset);
            if (rc != 0) {
                std::fprintf(stderr, "Error calling pthread_setaffinity_np: %d\n", rc);
            }
        }
    }
    for (auto& t : threads) {
        t->join();
    }
    promise_.set_value();
}

void io_context_pool::stop() {
    std::call_once(flag_, [this] {
        bool expected = false;
        bool neverRan = has_run_or_stop_.compare_exchange_strong(expected, true);
        work_.clear();
        if (neverRan) {
            for (auto& context : io_contexts_) {
                context->run();
            }
            return;
        }
        promise_.get_future().wait();
    });
}

ExecutorWrapper* io_context_pool::next_executor() {
    return executors_[next_.fetch_add(1, std::memory_order_relaxed) % executors_.size()].get();
}

namespace {

std::shared_ptr<io_context_pool> startDetached(unsigned pool_size) {
    auto pool = std::make_shared<io_context_pool>(pool_size);
    std::thread([pool] { pool->run(); }).detach();
    return pool;
}

}  // namespace

io_context_pool& g_io_context_pool(unsigned pool_size) {
    static std::shared_ptr<io_context_pool> pool = startDetached(pool_size);
    return *pool;
}

io_context_pool& g_block_io_context_pool(unsigned pool_size) {
    static std::shared_ptr<io_context_pool> pool = startDetached(pool_size);
    return *pool;
}

std::shared_ptr<io_context_pool> create_io_context_pool(unsigned pool_size) { return startDetached(pool_size); }

}  // namespace coro_io
