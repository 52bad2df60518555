#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

// A count that waiters block on until it reaches zero. signal() may be called more often
// than the count asks for: the extra signals are harmless. Any thread may use it.
//
// Most waits are for a short task on another thread (a queued stream call), so wait() looks
// at the count a few times, yielding between looks, before it goes to sleep: a waiter that
// sleeps costs a wake-up and a thread hand-off on every call. signal() wakes waiters only
// when one sleeps.
class WcomCountdownEvent {
public:
    // How often wait() looks at the count before it sleeps.
    static constexpr int kLooksBeforeSleep = 16;

    explicit WcomCountdownEvent(int initialCount = 1) : count_(initialCount) {}

    WcomCountdownEvent(const WcomCountdownEvent&) = delete;
    WcomCountdownEvent& operator=(const WcomCountdownEvent&) = delete;

    // Lowers the count by n (never below zero) and wakes the sleeping waiters when it
    // reaches zero.
    void signal(int n = 1);
    // Blocks until the count is zero; returns 0.
    int wait();
    // As wait(), until the absolute wall-clock (CLOCK_REALTIME) deadline; returns 0, or
    // ETIMEDOUT when the deadline passed first. It sleeps at once, without looking first.
    int timedWait(const timespec& deadline);
    bool done() const;

    // Waiters asleep now, and the wake-ups signal() has sent them so far.
    int sleepers() const;
    uint64_t wakeups() const;

private:
    bool isZero() const { return count_.load(std::memory_order_acquire) == 0; }

    mutable std::mutex mutex_;
    std::condition_variable zero_;
    // Changed only under mutex_; read without it by the looks of wait() and by done().
    std::atomic<int> count_;
    int sleepers_ = 0;
    uint64_t wakeups_ = 0;
};
