#pragma once

#include <utility>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/fluxcoro/SyncAwait.h"

// Synchronous calls on the caller's thread. A thread that blocks until its one request is
// answered gains nothing from handing the socket work to an event loop and being woken when
// it is done: that costs two thread switches per request. Inside a caller_io_scope, the task
// that syncAwait runs inline on the caller's thread reads and writes plain TCP sockets
// itself and waits for them in poll, bounded by the request's deadline. Anything else (a
// connect, TLS, a task that has moved to an event loop) goes through the loops as before.

namespace coro_io {

namespace detail {
bool& caller_io_flag() noexcept;
}  // namespace detail

// Marks the calling thread as one that waits for its own task; see sync_call.
class caller_io_scope {
public:
    caller_io_scope() noexcept : previous_(detail::caller_io_flag()) { detail::caller_io_flag() = true; }
    ~caller_io_scope() { detail::caller_io_flag() = previous_; }
    caller_io_scope(const caller_io_scope&) = delete;
    caller_io_scope& operator=(const caller_io_scope&) = delete;

private:
    bool previous_;
};

// Whether socket work may be done right here: a synchronous caller is running its own
// task inline, off every event loop. Tasks started by several requests at once on one
// thread (collectAll) are not run under a scope, so that they still overlap.
inline bool caller_io_active() noexcept {
    return detail::caller_io_flag() && fluxcoro::coro::detail::syncAwaitDepth() > 0 && get_current() == nullptr;
}

// Runs one request's task to its end, doing its plain socket work on the calling thread.
template <typename Task>
auto sync_call(Task&& task) {
    caller_io_scope scope;
    return fluxcoro::coro::syncAwait(std::forward<Task>(task));
}

// Whether the calling thread is held in syncAwait for the task running inline on it and may
// block meanwhile: a caller's own thread or a blocking pool's, never an event loop's.
inline bool held_thread_may_block() noexcept {
    return fluxcoro::coro::detail::syncAwaitDepth() > 0 && (get_current() == nullptr || on_blocking_thread());
}

// Awaits `task` without leaving the calling thread when that thread is held for the awaiting
// task and may block: it waits for `task` itself. Awaited as usual, work that ends on an
// event loop (a key fetch) would carry the awaiting task there, and a blocking send it makes
// next would wait for a blocking-pool thread, while every one of them may be held the same
// way for a task of its own.
template <typename T>
fluxcoro::coro::Lazy<T> await_in_place(fluxcoro::coro::Lazy<T> task) {
    fluxcoro::Executor* ex = co_await fluxcoro::coro::CurrentExecutorQuery{};
    if (ex == nullptr && held_thread_may_block()) {
        co_return fluxcoro::coro::syncAwait(std::move(task));
    }
    co_return co_await std::move(task);
}

}  // namespace coro_io
