#pragma once

#include <atomic>
#include <coroutine>
#include <mutex>

#include "coroutine/fluxcoro/Lazy.h"

// A lock-free, first-come-first-served mutex for tasks: a waiter suspends instead of
// blocking its thread, and the lock passes straight from holder to the oldest waiter.

namespace fluxcoro::coro {

class Mutex {
public:
    Mutex() noexcept : state_(unlockedMarker()) {}
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    class ScopedLockAwaiter {
    public:
        explicit ScopedLockAwaiter(Mutex& m) noexcept : mutex_(m) {}
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h) noexcept {
            handle_ = h;
            void* s = mutex_.state_.load(std::memory_order_acquire);
            while (true) {
                if (s == mutex_.unlockedMarker()) {
                    if (mutex_.state_.compare_exchange_weak(s, nullptr, std::memory_order_acquire)) {
                        return false;
                    }
                } else {
                    next_ = static_cast<ScopedLockAwaiter*>(s);
                    if (mutex_.state_.compare_exchange_weak(s, this, std::memory_order_release,
                                                            std::memory_order_acquire)) {
                        return true;
                    }
                }
            }
        }
        std::unique_lock<Mutex> await_resume() noexcept { return std::unique_lock<Mutex>(mutex_, std::adopt_lock); }

    private:
        friend class Mutex;
        Mutex& mutex_;
        std::coroutine_handle<> handle_;
        ScopedLockAwaiter* next_ = nullptr;
    };

    // co_await m.coScopedLock() yields a std::unique_lock that owns the mutex.
    ScopedLockAwaiter coScopedLock() noexcept { return ScopedLockAwaiter(*this); }

    // Takes the mutex only when it is free, without waiting.
    bool try_lock() noexcept {
        void* expected = unlockedMarker();
        return state_.compare_exchange_strong(expected, nullptr, std::memory_order_acquire);
    }

    // Hands the mutex to the oldest waiter, if any, and resumes it on this thread.
    void unlock() noexcept {
        ScopedLockAwaiter* next = waiters_;
        if (next != nullptr) {
            waiters_ = next->next_;
        } else {
            void* s = state_.load(std::memory_order_relaxed);
            if (s == nullptr && state_.compare_exchange_strong(s, unlockedMarker(), std::memory_order_release)) {
                return;
            }
            auto* stack = static_cast<ScopedLockAwaiter*>(state_.exchange(nullptr, std::memory_order_acquire));
            ScopedLockAwaiter* reversed = nullptr;
            while (stack != nullptr) {
                auto* n = stack->next_;
                stack->next_ = reversed;
                reversed = stack;
                stack = n;
            }
            next = reversed;
            waiters_ = next->next_;
        }
        next->handle_.resume();
    }

private:
    void* unlockedMarker() noexcept { return this; }

    std::atomic<void*> state_;
    ScopedLockAwaiter* waiters_ = nullptr;
};

}  // namespace fluxcoro::coro
