#pragma once

#include <condition_variable>
#include <cstddef>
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
    std::mutex mutex;
    std::condition_variable cond;
    std::size_t count = 0;
    Try<T> result;
    {
        detail::SyncAwaitDepthGuard guard;
        lazy.start([&](Try<T>&& t) {
            result = std::move(t);
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            cond.notify_one();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return count > 0; });
        --count;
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
