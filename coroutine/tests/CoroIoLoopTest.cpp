#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "coroutine/coro_io/async_io.h"
#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/period_timer.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "coroutine/tests/CoroIoTestSupport.h"

using namespace std::chrono_literals;
using coro_test::DelayedCancel;
using coro_test::syncAwaitWithSignal;
using fluxcoro::Signal;
using fluxcoro::SignalType;
using fluxcoro::coro::Lazy;
using fluxcoro::coro::syncAwait;

class CoroIoLoop : public coro_test::PoolFixture {};

namespace {

template <typename F>
auto onLoop(coro_io::ExecutorWrapper* ex, F f) {
    std::promise<decltype(f())> p;
    ex->schedule([&] { p.set_value(f()); });
    return p.get_future().get();
}

auto elapsedSince(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start; }

}  // namespace

TEST(CoroIoPool, SizesRunStopAndRoundRobin) {
    auto before = coro_io::io_context_pool::total_thread_num();
    {
        coro_io::io_context_pool zero(0);
        EXPECT_EQ(1u, zero.pool_size());
        coro_io::io_context_pool two(2);
        coro_io::io_context_pool three(3);
        EXPECT_EQ(before + 6, coro_io::io_context_pool::total_thread_num());

        std::vector<coro_io::ExecutorWrapper*> seen;
        for (int i = 0; i < 5; ++i) {
            seen.push_back(three.next_executor());
        }
        EXPECT_EQ((std::vector<coro_io::ExecutorWrapper*>{three.executor(0), three.executor(1), three.executor(2),
                                                          three.executor(0), three.executor(1)}),
                  seen);

        // Never run: stop runs what was posted on the calling thread; a later run returns.
        bool ran = false;
        two.executor(1)->schedule([&] { ran = true; });
        two.stop();
        EXPECT_TRUE(ran);
        two.run();
    }
    coro_io::io_context_pool pool(2);
    std::thread runner([&] { pool.run(); });
    std::promise<void> running;
    pool.executor(0)->schedule([&] { running.set_value(); });
    running.get_future().wait();
    pool.run();   // a second run returns at once
    pool.stop();  // returns once every pool thread has ended
    runner.join();
}

namespace {

// The mapping of /proc/self/maps that holds `address`: its bounds and permissions, or an
// empty permission text when none does.
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    std::string permissions;
};

Mapping mappingOf(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Mapping m;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %7s", &m.start, &m.end, perms) == 3 &&
            m.start <= address && address < m.end) {
            m.permissions = perms;
            return m;
        }
    }
    return {};
}

// Uses about `bytes` of the calling thread's stack.
__attribute__((noinline)) int deepCall(std::size_t bytes) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(bytes);
    return bytes <= sizeof(frame) ? frame[0] : deepCall(bytes - sizeof(frame)) + frame[0];
}

}  // namespace

// The loop threads run on stacks of the process's default thread size, each above a page no
// thread may touch, and their stacks go with the pool.
TEST(CoroIoPool, LoopThreadsHaveDefaultStacksAboveAGuardThatGoWithThePool) {
    pthread_attr_t defaults;
    ASSERT_EQ(0, pthread_getattr_default_np(&defaults));
    std::size_t defaultSize = 0;
    pthread_attr_getstacksize(&defaults, &defaultSize);
    pthread_attr_destroy(&defaults);
    struct Stack {
        uintptr_t low = 0;
        std::size_t size = 0;
    };
    std::vector<Stack> stacks;
    {
        coro_io::io_context_pool pool(3);
        std::thread runner([&] { pool.run(); });
        for (std::size_t i = 0; i < pool.pool_size(); ++i) {
            stacks.push_back(onLoop(pool.executor(i), [] {
                pthread_attr_t attr;
                Stack stack;
                void* low = nullptr;
                if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                    pthread_attr_getstack(&attr, &low, &stack.size);
                    pthread_attr_destroy(&attr);
                }
                stack.low = reinterpret_cast<uintptr_t>(low);
                deepCall(1 << 20);  // a megabyte of frames is room a loop must have
                return stack;
            }));
        }
        for (const auto& stack : stacks) {
            EXPECT_GE(stack.size, defaultSize);
            EXPECT_EQ("rw-p", mappingOf(stack.low).permissions);
            EXPECT_EQ("---p", mappingOf(stack.low - 1).permissions) << "no guard page below a loop's stack";
        }
        pool.stop();
        runner.join();
    }
    for (const auto& stack : stacks) {
        const Mapping after = mappingOf(stack.low);
        EXPECT_FALSE(after.permissions == "rw-p" && after.end == stack.low + stack.size)
            << "a loop's stack outlived its pool";
    }
}

TEST(CoroIoPool, ProcessWidePoolIsFixedByTheFirstCaller) {
    auto& a = coro_io::g_io_context_pool(4);
    auto& b = coro_io::g_io_context_pool(16);
    EXPECT_EQ(&a, &b);
    std::promise<bool> onPool;
    a.next_executor()->schedule([&] { onPool.set_value(coro_io::get_current() != nullptr); });
    EXPECT_TRUE(onPool.get_future().get());
    EXPECT_NE(&a, &coro_io::g_block_io_context_pool());
}

namespace {

std::size_t threadsOfThisProcess() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

// Starts and joins one thread, and waits until the process no longer lists it: a joined
// thread can stay listed for a moment after the join returns.
void startAndEndOneThread() {
    pid_t tid = 0;
    std::thread([&tid] { tid = gettid(); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

}  // namespace

TEST(CoroIoPoolDeathTest, StopEndsEveryProcessWideLoopBeforeExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh child: the pools start with work pending (a timer, a blocking call), and
    // the stop leaves no thread of theirs behind; a second stop and exit() are harmless.
    EXPECT_EXIT(
        {
            // A thread started and ended first, so that helper threads a runtime starts with
            // the first one (ThreadSanitizer's) are in the count before the pools start.
            startAndEndOneThread();
            const std::size_t before = threadsOfThisProcess();
            auto& network = coro_io::g_io_context_pool(3);
            auto& files = coro_io::g_block_io_context_pool(2);
            auto& blocking = coro_io::g_blocking_pool();
            // Every loop thread is up once each loop has run something.
            for (auto* pool : {&network, &files}) {
                for (std::size_t i = 0; i < pool->pool_size(); ++i) {
                    std::promise<void> ran;
                    pool->executor(i)->schedule([&ran] { ran.set_value(); });
                    ran.get_future().wait();
                }
            }
            network.next_executor()->schedule([] {}, std::chrono::microseconds(std::chrono::hours(1)));
            std::promise<void> entered;
            blocking.executor().schedule([&entered] {
                entered.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            });
            entered.get_future().wait();
            const bool grew = threadsOfThisProcess() >= before + 3 + 2 + blocking.size();
            coro_io::stop_process_pools();
            const bool back = threadsOfThisProcess() == before;
            coro_io::stop_process_pools();
            std::exit(grew && back && coro_io::process_pools_stopped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CoroIoLoop, WrapperSchedulesDispatchesAndChecksIn) {
    auto* ex = loop(0);
    EXPECT_FALSE(ex->currentThreadInExecutor());
    EXPECT_EQ(0u, ex->currentContextId());
    auto order = onLoop(ex, [&] {
        std::vector<int> o;
        ex->schedule([&] { o.push_back(3); }, 3);
        o.push_back(1);
        return o;
    });
    EXPECT_EQ((std::vector<int>{3, 1}), order);
    std::promise<std::vector<int>> posted;
    ex->schedule([&] {
        auto* o = new std::vector<int>;
        ex->schedule(
            [o, &posted] {
                o->push_back(8);
                posted.set_value(*o);
                delete o;
            },
            8);
        o->push_back(1);
    });
    EXPECT_EQ((std::vector<int>{1, 8}), posted.get_future().get());
    EXPECT_TRUE(onLoop(ex, [&] { return ex->currentThreadInExecutor() && ex->currentContextId() != 0; }));
    auto ctx = ex->checkout();
    std::promise<bool> checkedIn;
    loop(1)->checkin([&] { checkedIn.set_value(ex->currentThreadInExecutor()); }, ctx);
    EXPECT_TRUE(checkedIn.get_future().get());
}

TEST_F(CoroIoLoop, CancellableTimerRunsTheFunctionEarly) {
    auto* ex = loop(0);
    auto signal = Signal::create();
    fluxcoro::Slot slot(signal.get());
    {
        std::promise<void> ran;
        auto start = std::chrono::steady_clock::now();
        ex->schedule([&] { ran.set_value(); }, 5s, 7, &slot);
        std::this_thread::sleep_for(50ms);
        signal->raise(SignalType::Cancel);
        ran.get_future().wait();
        EXPECT_LT(elapsedSince(start), 2s);
    }
    {
        std::promise<void> ran;
        auto start = std::chrono::steady_clock::now();
        ex->schedule([&] { ran.set_value(); }, 5s, 7, &slot);  // already cancelled
        ran.get_future().wait();
        EXPECT_LT(elapsedSince(start), 1s);
    }
}

TEST_F(CoroIoLoop, TimerWaitsReportElapsedOrCutShort) {
    auto* ex = loop(0);
    EXPECT_TRUE(syncAwait(coro_io::sleep_for(0ms, ex)));
    EXPECT_TRUE(syncAwait(coro_io::sleep_for(-5ms, ex)));
    auto fresh = [&]() -> Lazy<bool> {
        coro_io::period_timer timer(ex);
        co_return co_await timer.async_await();
    };
    EXPECT_TRUE(syncAwait(fresh()));

    auto preCancelled = Signal::create();
    preCancelled->raise(SignalType::Cancel);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(syncAwaitWithSignal(coro_io::sleep_for(5000ms, ex), *preCancelled));
    EXPECT_LT(elapsedSince(start), 1s);

    auto signal = Signal::create();
    start = std::chrono::steady_clock::now();
    {
        DelayedCancel cancel(signal, 50ms);
        EXPECT_FALSE(syncAwaitWithSignal(coro_io::sleep_for(5000ms, ex), *signal));
    }
    EXPECT_LT(elapsedSince(start), 2s);

    // With an executor the task sleeps through the executor's delayed execution.
    auto withExecutor = [&]() -> Lazy<bool> { co_return co_await coro_io::sleep_for(30ms); };
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(syncAwait(std::move(withExecutor()).setEx(ex)));
    EXPECT_GE(elapsedSince(start), 30ms);
    auto cancelled = Signal::create();
    {
        DelayedCancel cancel(cancelled, 50ms);
        start = std::chrono::steady_clock::now();
        auto task = [&]() -> Lazy<bool> { co_return co_await coro_io::sleep_for(5000ms); };
        EXPECT_FALSE(syncAwaitWithSignal(std::move(task()).setEx(ex), *cancelled));
        EXPECT_LT(elapsedSince(start), 2s);
    }
    // No executor, a plain thread that syncAwait holds: the thread waits.
    EXPECT_TRUE(syncAwait(coro_io::sleep_for(10ms)));
}

TEST_F(CoroIoLoop, AsyncIoCancellationCases) {
    auto* ex = loop(0);
    asio::steady_timer timer(ex->context());
    auto wait = [&]() -> Lazy<std::pair<std::error_code, bool>> {
        auto ec = co_await coro_io::async_io<std::error_code>(
            [&](auto&& handler) { timer.async_wait(std::forward<decltype(handler)>(handler)); }, timer);
        co_return std::make_pair(ec, ex->currentThreadInExecutor());
    };

    // Already cancelled: generic operation_canceled, the timer untouched, on the loop thread.
    auto preCancelled = Signal::create();
    preCancelled->raise(SignalType::Cancel);
    timer.expires_after(10s);
    auto [ec, onLoopThread] = syncAwaitWithSignal(wait(), *preCancelled);
    EXPECT_EQ(std::make_error_code(std::errc::operation_canceled), ec);
    EXPECT_EQ(std::generic_category(), ec.category());
    EXPECT_TRUE(onLoopThread);

    // Cancelled while outstanding: asio's operation_aborted, well before expiry.
    auto signal = Signal::create();
    auto start = std::chrono::steady_clock::now();
    {
        DelayedCancel cancel(signal, 30ms);
        auto r = syncAwaitWithSignal(wait(), *signal);
        EXPECT_EQ(asio::error::operation_aborted, r.first);
        EXPECT_NE(std::generic_category(), r.first.category());
        EXPECT_EQ(ECANCELED, r.first.value());
    }
    EXPECT_LT(elapsedSince(start), 5s);

    // A cancel after completion finds nothing registered.
    auto late = Signal::create();
    timer.expires_after(1ms);
    EXPECT_FALSE(syncAwaitWithSignal(wait(), *late).first);
    late->raise(SignalType::Cancel);

    // Without a slot nothing can cancel the wait.
    timer.expires_after(20ms);
    EXPECT_FALSE(syncAwait(wait()).first);
}

TEST_F(CoroIoLoop, CancelRacingWithCompletionNeverOutlivesTheTask) {
    auto* ex = loop(0);
    for (int round = 0; round < 300; ++round) {
        auto timer = std::make_unique<asio::steady_timer>(ex->context());
        timer->expires_after(std::chrono::microseconds(round % 50));
        auto signal = Signal::create();
        std::thread raiser([signal, round] {
            std::this_thread::sleep_for(std::chrono::microseconds(round % 40));
            signal->raise(SignalType::Cancel);
        });
        auto task = coro_io::async_io<std::error_code>(
            [&](auto&& handler) { timer->async_wait(std::forward<decltype(handler)>(handler)); }, *timer);
        auto ec = syncAwaitWithSignal(std::move(task), *signal);
        EXPECT_TRUE(!ec || ec.value() == ECANCELED) << ec.message();
        // The task has finished: the IO object may go now, whatever the canceller does.
        timer.reset();
        raiser.join();
    }
}

TEST_F(CoroIoLoop, PostQueuesAndCarriesExceptions) {
    auto* ex = loop(0);
    auto asioEx = ex->context().get_executor();
    auto failing = syncAwait(coro_io::post([]() -> int { throw std::runtime_error("boom"); }, asioEx));
    EXPECT_TRUE(failing.hasError());
    EXPECT_EQ(5, syncAwait(coro_io::post([] { return 5; }, asioEx)).value());

    auto queuedEvenOnItsLoop = [&]() -> Lazy<std::vector<int>> {
        std::vector<int> order;
        co_await coro_io::post([&] { order.push_back(1); }, asioEx);
        co_return order;
    };
    std::promise<std::vector<int>> result;
    ex->schedule([&] {
        auto* order = new std::vector<int>;
        coro_io::post([order] { order->push_back(2); }, asioEx).start([&, order](auto&&) {
            result.set_value(*order);
            delete order;
        });
        order->push_back(1);
    });
    EXPECT_EQ((std::vector<int>{1, 2}), result.get_future().get());
    EXPECT_EQ((std::vector<int>{1}), syncAwait(queuedEvenOnItsLoop()));
}

TEST_F(CoroIoLoop, SyncAwaitOnTheLoopItNeedsFailsLoudly) {
    auto* ex = loop(0);
    auto message = onLoop(ex, [&]() -> std::string {
        try {
            syncAwait(coro_io::sleep_for(10ms, ex));
            return "no error";
        } catch (const std::logic_error& e) {
            return e.what();
        }
    });
    EXPECT_EQ(coro_io::detail::kBlockedLoopMessage, message);
    message = onLoop(ex, [&]() -> std::string {
        try {
            syncAwait(std::move(coro_io::sleep_for(10ms)).setEx(ex));
            return "no error";
        } catch (const std::logic_error& e) {
            return e.what();
        }
    });
    EXPECT_EQ("do not sync await in the same executor with Lazy", message);
    // Blocking one loop for work on another is allowed.
    EXPECT_TRUE(onLoop(ex, [&] { return syncAwait(coro_io::sleep_for(1ms, loop(1))); }));
}

// Work on the blocking pool that waits for a task of its own (a blocking call inside that
// work) pauses on its own thread: the pause needs no thread of the pool, so more such pauses
// at once than the pool has threads all end, and each task goes on where it paused.
TEST_F(CoroIoLoop, APauseInsideBlockingWorkWaitsOnItsThread) {
    const std::size_t works = 2 * coro_io::g_blocking_pool().size();
    std::atomic<std::size_t> resumedWhereTheyPaused{0};
    std::vector<Lazy<fluxcoro::Try<void>>> tasks;
    for (std::size_t i = 0; i < works; ++i) {
        tasks.push_back(coro_io::run_blocking([&resumedWhereTheyPaused] {
            const auto thread = std::this_thread::get_id();
            auto pause = [thread]() -> Lazy<bool> {
                const bool elapsed = co_await coro_io::sleep_for(20ms);
                co_return elapsed&& std::this_thread::get_id() == thread;
            };
            if (syncAwait(pause())) {
                ++resumedWhereTheyPaused;
            }
        }));
    }
    for (auto& outcome : syncAwait(fluxcoro::coro::collectAll(std::move(tasks)))) {
        ASSERT_FALSE(outcome.hasError());
        if (outcome.value().hasError()) {
            try {
                std::rethrow_exception(outcome.value().getException());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
    EXPECT_EQ(resumedWhereTheyPaused.load(), works);
}

// A pool started where the address space holds only some of its threads' stacks reports the
// error, ends the loops it started and returns from run(); a pool that fits starts. Each run
// is in a child process with the address space capped a little above what it already uses.
TEST(IoContextPoolStart, AFailedStartIsReportedAndEndsTheStartedLoops) {
    struct Case {
        std::size_t threads;
        bool fails;
    };
    for (const Case& c : {Case{1024, true}, Case{2, false}}) {
        SCOPED_TRACE(c.threads);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto pool = std::make_unique<coro_io::io_context_pool>(c.threads);
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t cap = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{128} << 20);
            const rlimit limit{cap, cap};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            std::thread launcher([&pool] { pool->run(); });
            const std::error_code failed = pool->start_result();
            if (!failed) pool->shutdown();
            launcher.join();  // run() has joined every loop thread it started
            _exit(static_cast<bool>(failed) == c.fails ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
