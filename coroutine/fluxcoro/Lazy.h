#pragma once

#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "coroutine/fluxcoro/Executor.h"
#include "coroutine/fluxcoro/Signal.h"
#include "coroutine/fluxcoro/Try.h"

// Lazy<T>: the task type of the runtime. Calling a coroutine that returns Lazy<T> only
// creates a suspended frame; it runs when awaited, started with a callback, or run to
// completion by syncAwait. A frame is touched by one thread at a time and destroyed exactly
// once by its last owner (the Lazy, the awaiter, or the starter).

namespace fluxcoro::coro {

inline constexpr const char* kUsedLazyMessage =
    "Lazy do not have a coroutine_handle Maybe the allocation failed or you're using a used Lazy";

// Task-local record shared down a chain of awaited tasks; carries the cancellation slot.
class LazyLocalBase {
public:
    LazyLocalBase() = default;
    explicit LazyLocalBase(std::unique_ptr<Slot> slot) : slot_(std::move(slot)) {}
    virtual ~LazyLocalBase() = default;
    Slot* getSlot() const noexcept { return slot_.get(); }
    const char* typeTag = nullptr;

private:
    std::unique_ptr<Slot> slot_;
};

template <typename T>
class Lazy;
template <typename T>
class RescheduleLazy;

// Awaitables that complete at once with the awaiting task's executor or slot.
struct CurrentExecutorQuery {};
struct CurrentSlotQuery {};

// An awaitable that declares `using DirectAwait = void;` is awaited as is: it decides by
// itself on which thread the awaiting task continues. Others are wrapped so that a task
// with an executor comes back to it.
template <typename A>
concept DirectAwaitable = requires {
    typename std::remove_cvref_t<A>::DirectAwait;
};

namespace detail {

// Frame memory. A request's chain of tasks makes and frees a dozen frames, some larger than
// the C library keeps in its per-thread cache (those take its locked path and make it merge
// its small free blocks). Each thread therefore keeps a few freed frames of each size class
// (64-byte steps up to kMaxCachedFrame) for its next frames of that class; a frame may be
// freed on another thread than the one that made it. Whatever a thread keeps is freed when
// it ends. Null when out of memory.
inline constexpr std::size_t kMaxCachedFrame = 2048;
void* allocateFrame(std::size_t size) noexcept;
void freeFrame(void* frame, std::size_t size) noexcept;

// Frames are allocated without exceptions; a failed allocation gives an empty Lazy.
struct PromiseAllocator {
    static void* operator new(std::size_t size) noexcept { return allocateFrame(size); }
    static void operator delete(void* p, std::size_t size) noexcept { freeFrame(p, size); }
};

class ViaCoroutine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        Executor* executor = nullptr;
        Executor::Context context = nullptr;

        ViaCoroutine get_return_object() noexcept {
            return ViaCoroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                auto cont = p.continuation;
                if (p.executor != nullptr) {
                    // Touch nothing of this frame after checkin: the task may resume elsewhere
                    // and destroy it at once.
                    p.executor->checkin([cont]() { cont.resume(); }, p.context);
                    return std::noop_coroutine();
                }
                return cont;
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };

    explicit ViaCoroutine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    ViaCoroutine(ViaCoroutine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    ~ViaCoroutine() {
        if (handle_) {
            handle_.destroy();
        }
    }

    static ViaCoroutine create(Executor* ex) {
        auto via = makeFrame();
        via.handle_.promise().executor = ex;
        return via;
    }

    std::coroutine_handle<> wrap(std::coroutine_handle<> continuation) {
        auto& p = handle_.promise();
        p.continuation = continuation;
        if (p.executor != nullptr) {
            p.context = p.executor->checkout();
        }
        return handle_;
    }

    // The inner awaitable completed without suspending.
    void checkin() {
        auto& p = handle_.promise();
        if (p.executor != nullptr) {
            p.executor->checkin([]() {}, p.context);
        }
    }

private:
    static ViaCoroutine makeFrame() { co_return; }
    std::coroutine_handle<promise_type> handle_;
};

template <typename Awaiter>
class ViaAsyncAwaiter {
public:
    ViaAsyncAwaiter(Executor* ex, Awaiter a) : executor_(ex), inner_(std::move(a)) {}

    bool await_ready() { return inner_.await_ready(); }

    template <typename Handle>
    auto await_suspend(Handle h) {
        via_.emplace(ViaCoroutine::create(executor_));
        auto wrapped = via_->wrap(h);
        using R = decltype(inner_.await_suspend(wrapped));
        if constexpr (std::is_same_v<R, bool>) {
            bool suspended = inner_.await_suspend(wrapped);
            if (!suspended) {
                via_->checkin();
            }
            return suspended;
        } else {
            return inner_.await_suspend(wrapped);
        }
    }

    decltype(auto) await_resume() { return inner_.await_resume(); }

private:
    Executor* executor_;
    Awaiter inner_;
    std::optional<ViaCoroutine> via_;
};

template <typename A>
decltype(auto) getAwaiter(A&& a) {
    if constexpr (requires { std::forward<A>(a).operator co_await(); }) {
        return std::forward<A>(a).operator co_await();
    } else if constexpr (requires { operator co_await(std::forward<A>(a)); }) {
        return operator co_await(std::forward<A>(a));
    } else {
        return std::forward<A>(a);
    }
}

template <typename T>
struct ReadyAwaiter {
    T value;
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    T await_resume() noexcept { return value; }
};

template <typename T>
struct is_lazy : std::false_type {};
template <typename T>
struct is_lazy<Lazy<T>> : std::true_type {};

class LazyPromiseBase : public PromiseAllocator {
public:
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
            return h.promise().continuation_;
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }

    template <typename A>
    decltype(auto) await_transform(A&& awaitable) {
        using D = std::remove_cvref_t<A>;
        if constexpr (is_lazy<D>::value) {
            return std::forward<A>(awaitable).coAwait(executor_);
        } else if constexpr (std::is_same_v<D, CurrentExecutorQuery>) {
            return ReadyAwaiter<Executor*>{executor_};
        } else if constexpr (std::is_same_v<D, CurrentSlotQuery>) {
            return ReadyAwaiter<Slot*>{lazyLocal_ != nullptr ? lazyLocal_->getSlot() : nullptr};
        } else if constexpr (DirectAwaitable<D>) {
            return static_cast<A&&>(awaitable);
        } else {
            using AW = std::remove_cvref_t<decltype(getAwaiter(std::forward<A>(awaitable)))>;
            return ViaAsyncAwaiter<AW>(executor_, getAwaiter(std::forward<A>(awaitable)));
        }
    }

    std::coroutine_handle<> continuation_;
    Executor* executor_ = nullptr;
    LazyLocalBase* lazyLocal_ = nullptr;
};

template <typename T>
class LazyPromise : public LazyPromiseBase {
public:
    Lazy<T> get_return_object() noexcept;
    static Lazy<T> get_return_object_on_allocation_failure() noexcept;

    template <typename V>
    void return_value(V&& v) {
        result_.template emplace<1>(std::forward<V>(v));
    }
    void unhandled_exception() noexcept { result_.template emplace<2>(std::current_exception()); }

    bool hasError() const noexcept { return result_.index() == 2; }
    std::exception_ptr error() const noexcept { return std::get<2>(result_); }
    T takeValue() {
        if (result_.index() == 2) {
            std::rethrow_exception(std::get<2>(result_));
        }
        logicAssert(result_.index() == 1, "Try object is empty");
        return std::move(std::get<1>(result_));
    }
    Try<T> takeTry() {
        if (result_.index() == 2) {
            return Try<T>(std::get<2>(result_));
        }
        if (result_.index() == 1) {
            return Try<T>(std::move(std::get<1>(result_)));
        }
        return Try<T>();
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> result_;
};

template <>
class LazyPromise<void> : public LazyPromiseBase {
public:
    Lazy<void> get_return_object() noexcept;
    static Lazy<void> get_return_object_on_allocation_failure() noexcept;

    void return_void() noexcept {}
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    bool hasError() const noexcept { return error_ != nullptr; }
    std::exception_ptr error() const noexcept { return error_; }
    void takeValue() {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
    Try<void> takeTry() { return Try<void>(error_); }

private:
    std::exception_ptr error_;
};

// A starter whose callback threw stays suspended at its end while the exception unwinds
// to whoever resumed it; its frame cannot be freed then and is given up on purpose.
void abandonFrame(void* frame) noexcept;

// Fire-and-forget coroutine of start(): runs at once and frees its own frame at its end.
struct DetachedCoroutine {
    struct promise_type : PromiseAllocator {
        DetachedCoroutine get_return_object() noexcept { return {}; }
        static DetachedCoroutine get_return_object_on_allocation_failure() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() {
            abandonFrame(std::coroutine_handle<promise_type>::from_promise(*this).address());
            try {
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "find exception %s\n", e.what());
                std::fflush(stderr);
                throw;
            }
        }
    };
};

template <typename T, bool Reschedule>
class LazyAwaiterBase {
public:
    using Handle = std::coroutine_handle<LazyPromise<T>>;
    explicit LazyAwaiterBase(Handle h) : handle_(h) {}
    LazyAwaiterBase(LazyAwaiterBase&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    ~LazyAwaiterBase() {
        if (handle_) {
            handle_.destroy();
        }
    }

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    auto await_suspend(std::coroutine_handle<Promise> continuation) noexcept(!Reschedule) {
        auto& p = handle_.promise();
        p.continuation_ = continuation;
        if constexpr (std::is_base_of_v<LazyPromiseBase, Promise>) {
            if (p.lazyLocal_ == nullptr) {
                p.lazyLocal_ = continuation.promise().lazyLocal_;
            }
        }
        if constexpr (Reschedule) {
            Executor* ex = p.executor_;
            Handle h = handle_;
            ex->schedule([h]() { h.resume(); });
            return;
        } else {
            return std::coroutine_handle<>(handle_);
        }
    }

    // The value, with the exception of a failed task rethrown.
    T awaitResume() {
        if (handle_.promise().hasError()) {
            std::rethrow_exception(handle_.promise().error());
        }
        if constexpr (std::is_void_v<T>) {
            handle_.destroy();
            handle_ = nullptr;
        } else {
            T value = handle_.promise().takeValue();
            handle_.destroy();
            handle_ = nullptr;
            return value;
        }
    }

    Try<T> awaitResumeTry() noexcept {
        Try<T> t = handle_.promise().takeTry();
        handle_.destroy();
        handle_ = nullptr;
        return t;
    }

protected:
    Handle handle_;
};

template <typename T>
struct ValueAwaiter : LazyAwaiterBase<T, false> {
    using LazyAwaiterBase<T, false>::LazyAwaiterBase;
    using DirectAwait = void;
    T await_resume() { return this->awaitResume(); }
};

template <typename T, bool Reschedule>
struct TryAwaiter : LazyAwaiterBase<T, Reschedule> {
    using LazyAwaiterBase<T, Reschedule>::LazyAwaiterBase;
    Try<T> await_resume() noexcept { return this->awaitResumeTry(); }
};

template <typename T, bool Reschedule>
class LazyBase {
public:
    using promise_type = LazyPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using ValueType = T;

    LazyBase() = default;
    explicit LazyBase(Handle h) noexcept : handle_(h) {}
    LazyBase(LazyBase&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    LazyBase& operator=(LazyBase&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    ~LazyBase() { reset(); }

    bool isReady() const noexcept { return handle_ && handle_.done(); }
    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

    Executor* getExecutor() const noexcept { return handle_ ? handle_.promise().executor_ : nullptr; }
    void setLazyLocal(LazyLocalBase* local) noexcept {
        if (handle_) {
            handle_.promise().lazyLocal_ = local;
        }
    }

    // Starts the task without awaiting it; callback(Try<T>) runs once on the thread that
    // finishes the task (before start returns when the task never suspends).
    template <typename F>
    void start(F&& callback) {
        logicAssert(static_cast<bool>(handle_), kUsedLazyMessage);
        if constexpr (Reschedule) {
            logicAssert(handle_.promise().executor_ != nullptr, "RescheduleLazy need executor");
        }
        launch(TryAwaiter<T, Reschedule>(std::exchange(handle_, nullptr)), std::forward<F>(callback));
    }

protected:
// The frame of a starter holds the caller's callback, often a local lambda; GCC flags
// such frames although they never leave this translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
    template <typename F>
    static DetachedCoroutine launch(TryAwaiter<T, Reschedule> awaiter, F callback) {
        callback(co_await std::move(awaiter));
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    void reset() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = nullptr;
        }
    }

    Handle handle_;
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Lazy : public detail::LazyBase<T, false> {
public:
    using Base = detail::LazyBase<T, false>;
    using Base::Base;

    // The awaiter for a task that runs on executor ex (which may be null).
    detail::ValueAwaiter<T> coAwait(Executor* ex) {
        logicAssert(static_cast<bool>(this->handle_), kUsedLazyMessage);
        this->handle_.promise().executor_ = ex;
        return detail::ValueAwaiter<T>(std::exchange(this->handle_, nullptr));
    }

    // Binds the task to ex; started, it first runs through ex->schedule.
    RescheduleLazy<T> via(Executor* ex) && {
        logicAssert(static_cast<bool>(this->handle_), kUsedLazyMessage);
        this->handle_.promise().executor_ = ex;
        return RescheduleLazy<T>(std::exchange(this->handle_, nullptr));
    }

    // Gives the task an executor without rescheduling its start.
    Lazy<T> setEx(Executor* ex) && {
        logicAssert(static_cast<bool>(this->handle_), kUsedLazyMessage);
        this->handle_.promise().executor_ = ex;
        return Lazy<T>(std::exchange(this->handle_, nullptr));
    }
};

template <typename T = void>
class [[nodiscard]] RescheduleLazy : public detail::LazyBase<T, true> {
public:
    using Base = detail::LazyBase<T, true>;
    using Base::Base;
};

namespace detail {
template <typename T>
Lazy<T> LazyPromise<T>::get_return_object() noexcept {
    return Lazy<T>(std::coroutine_handle<LazyPromise<T>>::from_promise(*this));
}
template <typename T>
Lazy<T> LazyPromise<T>::get_return_object_on_allocation_failure() noexcept {
    return Lazy<T>();
}
inline Lazy<void> LazyPromise<void>::get_return_object() noexcept {
    return Lazy<void>(std::coroutine_handle<LazyPromise<void>>::from_promise(*this));
}
inline Lazy<void> LazyPromise<void>::get_return_object_on_allocation_failure() noexcept { return Lazy<void>(); }
}  // namespace detail

}  // namespace fluxcoro::coro
