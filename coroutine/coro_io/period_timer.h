#pragma once

#include <asio/steady_timer.hpp>
#include <chrono>
#include <system_error>
#include <thread>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/async_io.h"
#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/sync_call.h"
#include "coroutine/fluxcoro/Sleep.h"
#include "coroutine/fluxcoro/SyncAwait.h"

// Timers for tasks. Waits report a bool instead of throwing: true when the time elapsed,
// false when the wait was cut short (cancel, new expiry, destruction, Cancel on the slot).

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

class period_timer : public asio::steady_timer {
public:
    explicit period_timer(ExecutorWrapper* executor)
        : asio::steady_timer(asio::any_io_executor(executor->context().get_executor())) {}

    fluxcoro::coro::Lazy<bool> async_await() noexcept {
        auto ec = co_await async_io<std::error_code>(
            [this](auto&& handler) { this->async_wait(std::forward<decltype(handler)>(handler)); }, *this);
        co_return !ec;
    }
};

// Waits d on a timer of the executor's event loop.
inline fluxcoro::coro::Lazy<bool> sleep_for(std::chrono::milliseconds d, ExecutorWrapper* executor) {
    period_timer timer(executor);
    timer.expires_after(d);
    co_return co_await timer.async_await();
}

// Waits d on the awaiting task's executor; without one, a thread that syncAwait holds for
// the task and that may block waits d itself; otherwise the wait is on the calling thread's
// event loop, or the process-wide pool.
inline fluxcoro::coro::Lazy<bool> sleep_for(std::chrono::milliseconds d) {
    fluxcoro::Executor* ex = co_await fluxcoro::coro::CurrentExecutorQuery{};
    if (ex != nullptr) {
        try {
            co_await fluxcoro::coro::sleep(d, 7);
        } catch (const fluxcoro::SignalException&) {
            co_return false;
        }
        co_return true;
    }
    // A caller's own thread or a blocking pool's, held in syncAwait until this task ends,
    // waits for nothing else meanwhile, so the plain wait costs nothing. A timer on the pool's
    // loop instead needs a thread of that pool to fire it, and each of them may be held the
    // same way: the guard refuses such a wait, and the pool could not end it. The task goes
    // on from here after the wait too, so what it sends next goes out from where it waited.
    if (held_thread_may_block()) {
        if (d.count() > 0) {
            std::this_thread::sleep_for(d);
        }
        co_return true;
    }
    if (asio::io_context* current = get_current(); current != nullptr) {
        ExecutorWrapper wrapper(*current);
        co_return co_await sleep_for(d, &wrapper);
    }
    co_return co_await sleep_for(d, g_io_context_pool(default_pool_size()).next_executor());
}

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
