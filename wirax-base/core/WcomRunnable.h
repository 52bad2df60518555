#pragma once

#include <atomic>

// A unit of work for WcomFixedThreadPool and the task groups that run tasks directly.
// The skip flag may be set from any thread to abandon a task that has not started: running
// a skipped task does nothing.
class WcomRunnable {
public:
    virtual ~WcomRunnable() = default;
    virtual void doRun() = 0;

    void setSkip(bool skip) { skip_.store(skip, std::memory_order_release); }
    bool isSkip() const { return skip_.load(std::memory_order_acquire); }

    // Calls doRun() unless the skip flag is set. Whatever doRun() throws is caught and
    // logged here: a failing task reports through its own status, and must not end the
    // thread (or the process) that runs it.
    void run();

private:
    std::atomic<bool> skip_{false};
};
