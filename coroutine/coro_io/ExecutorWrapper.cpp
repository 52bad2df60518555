/*
 * Maps the executor interface onto one asio loop: immediate work is posted or dispatched, delayed
 * work rides on a steady_timer owned by its own completion handler. A thread-local pointer tells
 * which loop the calling thread runs, and the identity queries rest on it. Cancelling a delayed
 * function only shortens its wait, since the timer handlers ignore the error code and call the
 * function anyway.
 */
#include "coroutine/coro_io/ExecutorWrapper.h"

#include <asio/dispatch.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <memory>

#include "coroutine/coro_io/SyncAwaitGuard.h"

namespace coro_io {

// Returned by reference so that a thread can record its loop here before running it.
asio::io_context*& get_current() noexcept {
    thread_local asio::io_context* current = nullptr;
    return current;
}

asio::io_context& parked_context() noexcept {
    static auto* context = new asio::io_context();
    return *context;
}

namespace detail {
bool& caller_io_flag() noexcept {
    thread_local bool active = false;
    return active;
}
}  // namespace detail

ExecutorWrapper::ExecutorWrapper(asio::io_context& context, std::string name)
    : fluxcoro::Executor(std::move(name)), context_(&context) {}

ExecutorWrapper::~ExecutorWrapper() = default;

bool ExecutorWrapper::schedule(Func func) {
    asio::post(context_->get_executor(), std::move(func));
    return true;
}

bool ExecutorWrapper::schedule(Func func, uint64_t hint) {
    // A hint of 7 may run func before this call returns, so the caller must tolerate re-entry; a
    // hint of 8 queues it.
    if (hint < 8) {
        asio::dispatch(context_->get_executor(), std::move(func));
    } else {
        asio::post(context_->get_executor(), std::move(func));
    }
    return true;
}

bool ExecutorWrapper::currentThreadInExecutor() const { return get_current() == context_; }

// Identifies the calling thread's loop, not this executor's; 0 when the thread has none.
size_t ExecutorWrapper::currentContextId() const { return reinterpret_cast<size_t>(get_current()); }

fluxcoro::Executor::Context ExecutorWrapper::checkout() { return context_; }

bool ExecutorWrapper::checkin(Func func, Context ctx) {
    // ctx must be a value from checkout(), as the cast is unchecked; null means this executor's
    // own loop.
    auto* target = ctx != nullptr ? static_cast<asio::io_context*>(ctx) : context_;
    asio::post(target->get_executor(), std::move(func));
    return true;
}

void ExecutorWrapper::schedule(Func func, Duration dur) {
    detail::refuseBlockedLoop(context_);
    auto timer = std::make_unique<asio::steady_timer>(*context_, dur);
    // The handler takes over the unique_ptr, but the timer stays at the same heap address, so this
    // reference remains valid for the call.
    auto& t = *timer;
    t.async_wait([func = std::move(func), timer = std::move(timer)](const std::error_code&) { func(); });
}

void ExecutorWrapper::schedule(Func func, Duration dur, uint64_t /*hint*/, fluxcoro::Slot* slot) {
    detail::refuseBlockedLoop(context_);
    struct TimerRecord {
        explicit TimerRecord(asio::io_context& c, Duration d) : timer(c, d) {}
        asio::steady_timer timer;
        // Set by both the arming code and the Cancel callback; whichever comes second sees true
        // and issues the cancel.
        std::atomic<bool> flag{false};
    };
    auto record = std::make_shared<TimerRecord>(*context_, dur);
    if (slot == nullptr) {
        record->timer.async_wait([func = std::move(func), record](const std::error_code&) { func(); });
        return;
    }
    bool registered = slot->emplace(fluxcoro::SignalType::Cancel, [record](fluxcoro::SignalType, fluxcoro::Signal*) {
        if (record->flag.exchange(true)) {
            // The wait is armed: cancel it. asio timers are not thread-safe, so the cancel
            // runs on the timer's own loop.
            asio::post(record->timer.get_executor(), [record] { record->timer.cancel(); });
        }
    });
    // The callback was not accepted, so a later Cancel could not reach the timer: func runs
    // without the delay. It is still intact because the callback captured only the record.
    if (!registered) {
        asio::dispatch(context_->get_executor(), std::move(func));
        return;
    }
    record->timer.async_wait([func = std::move(func), record](const std::error_code&) { func(); });
    // The flag is raised only after the wait is armed, since cancelling an idle timer would do
    // nothing. True here means a Cancel came earlier and left the work to this step.
    if (record->flag.exchange(true)) {
        asio::post(record->timer.get_executor(), [record] { record->timer.cancel(); });
    }
}

}  // namespace coro_io
