#pragma once

#include <cerrno>
#include <chrono>
#include <coroutine>
#include <ctime>

#include "coroutine/fluxcoro/Lazy.h"

namespace fluxcoro::coro {

namespace detail {
struct SleepAwaiter {
    using DirectAwait = void;
    Executor* executor;
    std::chrono::milliseconds delay;
    uint64_t hint;
    Slot* slot;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        executor->schedule([h]() { h.resume(); }, std::chrono::duration_cast<Executor::Duration>(delay), hint, slot);
    }
    void await_resume() noexcept {}
};
}  // namespace detail

// Finishes after delay through the executor's delayed execution; a Cancel raised on the
// task's slot ends it early with SignalException "fluxcoro's timer is canceled!".
inline Lazy<void> sleep(Executor* ex, std::chrono::milliseconds delay, uint64_t hint = 7) {
    Slot* slot = co_await CurrentSlotQuery{};
    if (slot == nullptr || !slot->canceled()) {
        co_await detail::SleepAwaiter{ex, delay, hint, slot};
    }
    signalHelper{SignalType::Cancel}.checkHasCanceled(slot, "fluxcoro's timer is canceled!");
}

// Sleeps on the awaiting task's executor; without one, blocks the thread.
inline Lazy<void> sleep(std::chrono::milliseconds delay, uint64_t hint = 7) {
    Executor* ex = co_await CurrentExecutorQuery{};
    if (ex != nullptr) {
        co_await sleep(ex, delay, hint);
        co_return;
    }
    if (delay.count() > 0) {
        timespec req{static_cast<time_t>(delay.count() / 1000), static_cast<long>(delay.count() % 1000) * 1000000L};
        timespec rem{};
        while (nanosleep(&req, &rem) != 0 && errno == EINTR) {
            req = rem;
        }
    }
}

}  // namespace fluxcoro::coro
