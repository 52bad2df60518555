#include "coroutine/coro_io/io_context_pool.h"

#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/coro_io/thread_start.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

namespace coro_io {

std::atomic<std::size_t> io_context_pool::total_thread_num_{0};

io_context_pool::io_context_pool(std::size_t pool_size, bool cpu_affinity)
    : done_(promise_.get_future().share()),
      started_(started_promise_.get_future().share()),
      cpu_affinity_(cpu_affinity) {
    if (pool_size == 0) {
        pool_size = 1;
    }
    total_thread_num_ += pool_size;
    for (std::size_t i = 0; i < pool_size; ++i) {
        auto context = std::make_shared<asio::io_context>(1);
        work_.push_back(
            std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(context->get_executor()));
        executors_.push_back(std::make_unique<ExecutorWrapper>(*context));
        io_contexts_.push_back(std::move(context));
    }
}

io_context_pool::~io_context_pool() {
    if (!work_.empty()) {
        stop();
    }
    // A pool shut down from one of its own loops may be destroyed before run() has joined
    // that loop's thread: its stack then stays mapped.
    if (stacks_ != nullptr && done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ::munmap(stacks_, stacks_bytes_);
    }
}

namespace {

void* run_loop(void* arg) {
    std::shared_ptr<asio::io_context> context(std::move(*static_cast<std::shared_ptr<asio::io_context>*>(arg)));
    delete static_cast<std::shared_ptr<asio::io_context>*>(arg);
    try {
        get_current() = context.get();
        context->run();
    } catch (...) {
        std::terminate();  // as for an exception leaving a std::thread
    }
    return nullptr;
}

}  // namespace

// The loop threads run on stacks of one mapping made here, each above a guard page, with
// the size and guard of the process's default thread attributes. The C library frees the
// unused part of a stack it mapped itself when its thread ends (one madvise each), and with
// the process's other threads running that makes every processor they ran on flush its
// address translations, once per ending thread; a stack the program gave it is left alone,
// and the mapping goes at once, with the pool.
void io_context_pool::run() {
    bool expected = false;
    if (!has_run_or_stop_.compare_exchange_strong(expected, true)) {
        return;
    }
    const std::size_t count = io_contexts_.size();
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t stack_size = 8u << 20;
    std::size_t guard_size = page;
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_getstacksize(&defaults, &stack_size);
        ::pthread_attr_getguardsize(&defaults, &guard_size);
        ::pthread_attr_destroy(&defaults);
    }
    const auto round_up = [page](std::size_t n) { return (n + page - 1) / page * page; };
    stack_size = round_up(std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN));
    guard_size = round_up(guard_size);
    const std::size_t slot = guard_size + stack_size;
    void* stacks =
        ::mmap(nullptr, slot * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks != MAP_FAILED) {
        for (std::size_t i = 0; guard_size != 0 && i < count; ++i) {
            if (::mprotect(static_cast<char*>(stacks) + i * slot, guard_size, PROT_NONE) != 0) {
                ::munmap(stacks, slot * count);
                stacks = MAP_FAILED;  // the threads get stacks of the C library instead
                break;
            }
        }
    }
    if (stacks != MAP_FAILED) {
        stacks_ = stacks;
        stacks_bytes_ = slot * count;
    }
    std::vector<pthread_t> threads;
    threads.reserve(count);
    std::error_code failed;
    for (std::size_t i = 0; i < count; ++i) {
        pthread_attr_t attr;
        pthread_attr_t* given = nullptr;
        if (stacks_ != nullptr && ::pthread_attr_init(&attr) == 0) {
            if (::pthread_attr_setstack(&attr, static_cast<char*>(stacks_) + i * slot + guard_size, stack_size) == 0) {
                given = &attr;
            } else {
                ::pthread_attr_destroy(&attr);
            }
        }
        auto* context = new std::shared_ptr<asio::io_context>(io_contexts_[i]);
        pthread_t thread;
        const std::error_code rc = start_thread(thread, given, run_loop, context);
        if (given != nullptr) {
            ::pthread_attr_destroy(given);
        }
        if (rc) {
            delete context;
            failed = rc;
            break;
        }
        threads.push_back(thread);
        if (cpu_affinity_) {
            cpu_set_t cpuset;
            CPU_ZERO(&cpuset);
            if (i < 1024) {
                CPU_SET(i, &cpuset);
            }
            int affinity = pthread_setaffinity_np(thread, sizeof(cpu_set_t), &cpuset);
            if (affinity != 0) {
                std::fprintf(stderr, "Error calling pthread_setaffinity_np: %d\n", affinity);
            }
        }
    }
    if (failed) {
        // The loops that started end at once (a stop ends a loop even with work kept).
        for (auto& context : io_contexts_) {
            context->stop();
        }
    }
    started_promise_.set_value(failed);
    for (auto thread : threads) {
        ::pthread_join(thread, nullptr);
    }
    promise_.set_value();
}

void io_context_pool::fail_start(std::error_code failed) {
    bool expected = false;
    if (!has_run_or_stop_.compare_exchange_strong(expected, true)) {
        return;
    }
    work_.clear();
    for (auto& context : io_contexts_) {
        context->stop();
    }
    started_promise_.set_value(failed);
    promise_.set_value();
}

void io_context_pool::shutdown() {
    bool expected = false;
    bool neverRan = has_run_or_stop_.compare_exchange_strong(expected, true);
    work_.clear();
    for (auto& context : io_contexts_) {
        context->stop();
    }
    if (neverRan) {
        started_promise_.set_value({});
        return;
    }
    for (auto& context : io_contexts_) {
        if (get_current() == context.get()) {
            return;  // run() cannot join the thread that waits for it
        }
    }
    done_.wait();
}

void io_context_pool::stop() {
    std::call_once(flag_, [this] {
        bool expected = false;
        bool neverRan = has_run_or_stop_.compare_exchange_strong(expected, true);
        work_.clear();
        if (neverRan) {
            started_promise_.set_value({});
            for (auto& context : io_contexts_) {
                context->run();
            }
            return;
        }
        done_.wait();
    });
}

ExecutorWrapper* io_context_pool::next_executor() {
    return executors_[next_.fetch_add(1, std::memory_order_relaxed) % executors_.size()].get();
}

namespace {

std::shared_ptr<io_context_pool> startDetached(unsigned pool_size) {
    auto pool = std::make_shared<io_context_pool>(pool_size);
    std::thread runner;
    if (const std::error_code failed = start_thread(runner, [pool] { pool->run(); })) {
        pool->fail_start(failed);
    } else {
        runner.detach();
    }
    return pool;
}

// One process-wide pool: made and run on first use, ended by stop_process_pools. The
// pool is never freed (see the header); its launcher thread is joined at the stop.
struct process_pool {
    io_context_pool* pool = nullptr;
    std::thread launcher;
};

std::mutex g_process_mutex;
bool g_process_stopped = false;
bool g_atexit_registered = false;

void register_stop_at_exit() {
    if (!g_atexit_registered) {
        g_atexit_registered = true;
        std::atexit([] { stop_process_pools(); });
    }
}

io_context_pool* launch(process_pool& slot, unsigned pool_size) {
    std::lock_guard<std::mutex> guard(g_process_mutex);
    if (slot.pool == nullptr) {
        slot.pool = new io_context_pool(pool_size);
        if (g_process_stopped) {
            slot.pool->shutdown();  // after the stop nothing runs again
        } else {
            if (const std::error_code failed = start_thread(slot.launcher, [p = slot.pool] { p->run(); })) {
                slot.pool->fail_start(failed);
            }
            register_stop_at_exit();
        }
    }
    return slot.pool;
}

process_pool& network_pool() {
    static process_pool* slot = new process_pool();
    return *slot;
}

process_pool& block_pool() {
    static process_pool* slot = new process_pool();
    return *slot;
}

void end(process_pool& slot) {
    if (slot.pool == nullptr) {
        return;
    }
    slot.pool->shutdown();
    if (slot.launcher.joinable()) {
        if (get_current() == nullptr && slot.launcher.get_id() != std::this_thread::get_id()) {
            slot.launcher.join();
        } else {
            slot.launcher.detach();  // stopped from one of its own loops
        }
    }
}

}  // namespace

unsigned default_pool_size() noexcept {
    static const unsigned size = std::thread::hardware_concurrency();
    return size;
}

io_context_pool& g_io_context_pool(unsigned pool_size) {
    static io_context_pool* pool = launch(network_pool(), pool_size);
    return *pool;
}

io_context_pool& g_block_io_context_pool(unsigned pool_size) {
    static io_context_pool* pool = launch(block_pool(), pool_size);
    return *pool;
}

std::shared_ptr<io_context_pool> create_io_context_pool(unsigned pool_size) { return startDetached(pool_size); }

void start_process_pools() {
    // The pools themselves are made by their first user, who fixes their size (a store
    // front passes its configured executor count); the start only takes ownership of
    // their end.
    std::lock_guard<std::mutex> guard(g_process_mutex);
    register_stop_at_exit();
}

void stop_process_pools() {
    std::lock_guard<std::mutex> guard(g_process_mutex);
    if (g_process_stopped) {
        return;
    }
    g_process_stopped = true;
    end(network_pool());
    end(block_pool());
    stop_blocking_pool();
}

bool process_pools_stopped() noexcept {
    std::lock_guard<std::mutex> guard(g_process_mutex);
    return g_process_stopped;
}

}  // namespace coro_io
