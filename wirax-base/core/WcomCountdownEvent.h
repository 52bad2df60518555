#pragma once

#include <condition_variable>
#include <ctime>
#include <mutex>

// A count that waiters block on until it reaches zero. signal() may be called more often
// than the count asks for: the extra signals are harmless. Any thread may use it.
class WcomCountdownEvent {
public:
    explicit WcomCountdownEvent(int initialCount = 1) : count_(initialCount) {}

    WcomCountdownEvent(const WcomCountdownEvent&) = delete;
    WcomCountdownEvent& operator=(const WcomCountdownEvent&) = delete;

    // Lowers the count by n (never below zero) and wakes the waiters when it reaches zero.
    void signal(int n = 1);
    // Blocks until the count is zero; returns 0.
    int wait();
    // As wait(), until the absolute wall-clock (CLOCK_REALTIME) deadline; returns 0, or
    // ETIMEDOUT when the deadline passed first.
    int timedWait(const timespec& deadline);
    bool done() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable zero_;
    int count_;
};
