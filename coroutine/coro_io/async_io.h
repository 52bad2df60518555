#pragma once

#include <asio/dispatch.hpp>
#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <coroutine>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

#include "coroutine/coro_io/SyncAwaitGuard.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/Signal.h"
#include "coroutine/fluxcoro/Try.h"

// The bridge from asio's callback operations to tasks. async_io starts exactly one asio
// operation on one IO object and resumes the awaiting task from its completion handler, on
// the IO object's event-loop thread. With a cancellation slot, a Cancel cancels the IO
// object; a small state machine orders that cancel against start and completion so that at
// most one cancel runs and the task never finishes while a cancel still uses the IO object.

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

template <typename Arg, typename Derived>
class callback_awaitor_base {
public:
    class awaitor_handler {
    public:
        explicit awaitor_handler(Derived* obj) noexcept : obj_(obj) {}

        // Stores only the error part of the value (the already-cancelled completion).
        void set_error(std::error_code ec) const { obj_->set_error_impl(ec); }

        template <typename... Args>
        void set_value(Args&&... args) const {
            obj_->set_value_impl(std::forward<Args>(args)...);
        }
        void resume() const { obj_->coro_.resume(); }
        template <typename... Args>
        void set_value_then_resume(Args&&... args) const {
            set_value(std::forward<Args>(args)...);
            resume();
        }

    private:
        Derived* obj_;
    };

    template <typename Op>
    class callback_awaitor_impl {
    public:
        using DirectAwait = void;
        callback_awaitor_impl(Derived& awaitor, Op& op) noexcept : awaitor_(awaitor), op_(op) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            awaitor_.coro_ = handle;
            // The operation may complete and resume the waiting task on another thread at
            // once: nothing of this object is touched after op_ returns.
            op_(awaitor_handler(&awaitor_));
        }
        decltype(auto) await_resume() noexcept {
            if constexpr (std::is_void_v<Arg>) {
                return;
            } else {
                return std::move(awaitor_.arg_);
            }
        }

    private:
        Derived& awaitor_;
        Op& op_;
    };

    template <typename Op>
    callback_awaitor_impl<Op> await_resume(Op& op) noexcept {
        return callback_awaitor_impl<Op>(static_cast<Derived&>(*this), op);
    }

protected:
    std::coroutine_handle<> coro_;
};

template <typename Arg>
class callback_awaitor : public callback_awaitor_base<Arg, callback_awaitor<Arg>> {
    friend class callback_awaitor_base<Arg, callback_awaitor<Arg>>;

public:
    Arg& value() noexcept { return arg_; }

private:
    template <typename First, typename... Rest>
    void set_value_impl(First&& first, Rest&&... rest) {
        if constexpr (std::is_same_v<Arg, std::error_code>) {
            arg_ = std::forward<First>(first);
        } else if constexpr (sizeof...(Rest) >= 1 && requires {
                                 arg_.first;
                                 arg_.second;
                             }) {
            arg_.first = std::forward<First>(first);
            setSecond(std::forward<Rest>(rest)...);
        } else {
            arg_ = Arg(std::forward<First>(first));
        }
    }
    void set_error_impl(std::error_code ec) {
        if constexpr (std::is_same_v<Arg, std::error_code>) {
            arg_ = ec;
        } else {
            arg_.first = ec;
        }
    }
    template <typename S, typename... Ignored>
    void setSecond(S&& s, Ignored&&...) {
        arg_.second = std::forward<S>(s);
    }

    Arg arg_{};
};

template <>
class callback_awaitor<void> : public callback_awaitor_base<void, callback_awaitor<void>> {
    friend class callback_awaitor_base<void, callback_awaitor<void>>;

private:
    void set_value_impl() noexcept {}
};

namespace detail {

// What cancels each kind of IO object; errors of the cancel itself are ignored.
template <typename IO>
void cancel_io(IO& io) {
    if constexpr (requires(std::error_code & ec) { io.next_layer().cancel(ec); }) {
        std::error_code ec;
        io.next_layer().cancel(ec);
    } else if constexpr (requires(std::error_code & ec) { io.cancel(ec); }) {
        std::error_code ec;
        io.cancel(ec);
    } else {
        try {
            io.cancel();
        } catch (...) {
        }
    }
}

template <typename Executor>
const asio::execution_context* loop_of(const Executor& ex) {
    return &static_cast<const asio::execution_context&>(asio::query(ex, asio::execution::context));
}

// 0 nothing yet; 1 started, or a cancel came before the start; 2 a cancel is running on the
// IO object; 3 finished (cancel done, or the task closed the door to later cancels).
using cancel_state = std::shared_ptr<std::atomic<int>>;

// Runs the cancel action on the IO object's own loop (asio objects are not thread-safe),
// then marks the state finished.
template <typename IO, typename Executor>
void run_cancel(IO& io, const Executor& ex, const cancel_state& state) {
    asio::dispatch(ex, [&io, state] {
        cancel_io(io);
        state->store(3, std::memory_order_release);
    });
}

}  // namespace detail

template <typename R, typename Func, typename Executor>
struct post_helper {
    Executor executor;
    Func func;
    void operator()(typename callback_awaitor<fluxcoro::Try<R>>::awaitor_handler handler) {
        asio::post(executor, [handler, func = std::move(func)]() mutable {
            fluxcoro::Try<R> result;
            try {
                if constexpr (std::is_void_v<R>) {
                    func();
                } else {
                    result = fluxcoro::Try<R>(func());
                }
            } catch (const std::exception&) {
                result = fluxcoro::Try<R>(std::current_exception());
            }
            handler.set_value_then_resume(std::move(result));
        });
    }
};

// Runs func on an event loop (always queued, never inside the call) and finishes with its
// outcome; a throwing func gives a Try holding the exception.
template <typename Func, typename Executor>
fluxcoro::coro::Lazy<fluxcoro::Try<std::invoke_result_t<Func>>> post(Func func, Executor executor) {
    using R = std::invoke_result_t<Func>;
    detail::refuseBlockedLoop(detail::loop_of(executor));
    callback_awaitor<fluxcoro::Try<R>> awaitor;
    post_helper<R, Func, Executor> helper{std::move(executor), std::move(func)};
    co_return co_await awaitor.await_resume(helper);
}

// Awaits one asio operation started by io_func(handler) on io. The result is built from
// the completion's arguments. See the state comment above for cancellation.
template <typename R, typename Func, typename IO>
fluxcoro::coro::Lazy<R> async_io(Func io_func, IO& io) noexcept {
    callback_awaitor<R> awaitor;
    fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
    auto executor = io.get_executor();
    detail::refuseBlockedLoop(detail::loop_of(executor));
    if (slot == nullptr) {
        auto op = [&io_func](auto handler) {
            io_func(
                [handler](auto&&... args) { handler.set_value_then_resume(std::forward<decltype(args)>(args)...); });
        };
        co_return co_await awaitor.await_resume(op);
    }

    auto state = std::make_shared<std::atomic<int>>(0);
    bool canceled_before_start = false;
    auto start = [&](auto handler) {
        // Locals only after io_func: the task may already have finished elsewhere.
        detail::cancel_state my_state = state;
        IO* my_io = &io;
        auto my_executor = executor;
        canceled_before_start = !slot->emplace(
            fluxcoro::SignalType::Cancel, [my_io, my_executor, s = my_state](fluxcoro::SignalType, fluxcoro::Signal*) {
                int expected = 0;
                if (s->compare_exchange_strong(expected, 1)) {
                    return;  // not started: the start step cancels
                }
                if (expected == 1 && s->compare_exchange_strong(expected, 2)) {
                    detail::run_cancel(*my_io, my_executor, s);
                }
            });
        if (canceled_before_start) {
            asio::dispatch(my_executor, [handler] {
                handler.set_error(std::make_error_code(std::errc::operation_canceled));
                handler.resume();
            });
            return;
        }
        io_func([handler, slot](auto&&... args) {
            slot->clear(fluxcoro::SignalType::Cancel);
            handler.set_value_then_resume(std::forward<decltype(args)>(args)...);
        });
        int expected = 0;
        if (!my_state->compare_exchange_strong(expected, 1) && expected == 1) {
            if (my_state->compare_exchange_strong(expected, 2)) {
                detail::run_cancel(*my_io, my_executor, my_state);
            }
        }
    };
    co_await awaitor.await_resume(start);
    R result = std::move(awaitor.value());
    if (canceled_before_start) {
        co_return result;
    }
    int expected = 0;
    if (!state->compare_exchange_strong(expected, 3) && expected == 1) {
        state->compare_exchange_strong(expected, 3);
    }
    while (state->load(std::memory_order_acquire) == 2) {
        (void)co_await post([] {}, executor);
    }
    co_return result;
}

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
