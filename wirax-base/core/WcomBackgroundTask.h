#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The handle of one task started on the task runtime (WcomTaskRuntime::start). A task is
// pending until a worker takes it, then running, then done; stop() keeps a pending task
// from ever running. Any thread may use the handle.
class WcomBackgroundTask {
public:
    enum class State : int { Pending, Running, Done, Stopped };

    explicit WcomBackgroundTask(uint64_t id) : id_(id) {}

    WcomBackgroundTask(const WcomBackgroundTask&) = delete;
    WcomBackgroundTask& operator=(const WcomBackgroundTask&) = delete;

    uint64_t id() const { return id_; }
    State state() const { return state_.load(std::memory_order_acquire); }

    // 0 when a pending task was stopped (it will never run); EBUSY while it runs; EINVAL
    // once it has ended, been stopped before or was never accepted.
    int stop();
    // Blocks until the task has ended or was stopped.
    void join();

    // Used by the runtime: takes the task for running (false when it was stopped), then
    // marks it ended and wakes joiners.
    bool begin();
    void finish();

private:
    const uint64_t id_;
    std::atomic<State> state_{State::Pending};
    std::mutex mutex_;
    std::condition_variable ended_;
};
