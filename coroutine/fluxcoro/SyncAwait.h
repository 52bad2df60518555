#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "coroutine/fluxcoro/Lazy.h"

// syncAwait: the bridge from plain threads into coroutine code. Runs one task to its end
// and blocks the calling thread meanwhile. Never call it on an event-loop thread that the
// task needs: a task bound to the calling thread's executor is refused at once, and IO that
// would have to complete on the blocked event loop fails with std::logic_error instead of
// deadlocking.

namespace fluxcoro::coro {

namespace detail {
// Depth of syncAwait calls running a task inline on this thread.
int& syncAwaitDepth() noexcept;

struct SyncAwaitDepthGuard {
    SyncAwaitDepthGuard() noexcept { ++syncAwaitDepth(); }
    ~SyncAwaitDepthGuard() { --syncAwaitDepth(); }
};
}  // namespace detail

template <typename T, bool R>
T syncAwait(detail::LazyBase<T, R>&& lazy) {
    logicAssert(static_cast<bool>(lazy), kUsedLazyMessage);
    Executor* ex = lazy.getExecutor();
    if (ex != nullptr && ex->currentThreadInExecutor()) {
        throw std::logic_error("do not sync await in the same executor with Lazy");
    }
    // The waiter's state lives on the heap, shared with the completion: the completion can
    // then wake the waiter after letting go of the mutex (a waiter woken while the mutex is
    // still held would only block again on it), without the state going away under it
    // once the waiter has seen the result and returned.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        Try<T> result;
    };
    auto waiter = std::make_shared<Waiter>();
    {
        detail::SyncAwaitDepthGuard guard;
        lazy.start([waiter](Try<T>&& t) {
            {
                std::lock_guard<std::mutex> lock(waiter->mutex);
                waiter->result = std::move(t);
                waiter->done = true;
            }
            waiter->cond.notify_one();
        });
    }
    Try<T> result;
    {
        std::unique_lock<std::mutex> lock(waiter->mutex);
        waiter->cond.wait(lock, [&] { return waiter->done; });
        result = std::move(waiter->result);
    }
    if constexpr (std::is_void_v<T>) {
        result.value();
    } else {
        return std::move(result).value();
    }
}

template <typename T, bool R>
T syncAwait(detail::LazyBase<T, R>& lazy) {
    return syncAwait(std::move(lazy));
}

// Runs the task on ex: its first resumption goes through ex->schedule.
template <typename T>
T syncAwait(Lazy<T>&& lazy, Executor* ex) {
    return syncAwait(std::move(lazy).via(ex));
}

}  // namespace fluxcoro::coro
