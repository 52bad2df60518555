/*
 * Lets a worker's begin() and a caller's stop() compete for a task through one compare-and-swap
 * from Pending, so at most one of them wins. The mutex orders the final state change against
 * joiners going to sleep.
 */
#include "wirax-base/core/WcomBackgroundTask.h"

#include <cerrno>

int WcomBackgroundTask::stop() {
    State expected = State::Pending;
    if (state_.compare_exchange_strong(expected, State::Stopped, std::memory_order_acq_rel)) {
        // Taken before the notify so that a joiner between its check and its sleep cannot miss the
        // wake-up.
        std::lock_guard<std::mutex> guard(mutex_);
        ended_.notify_all();
        return 0;
    }
    return expected == State::Running ? EBUSY : EINVAL;
}

void WcomBackgroundTask::join() {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] {
        const State state = state_.load(std::memory_order_acquire);
        return state == State::Done || state == State::Stopped;
    });
}

bool WcomBackgroundTask::begin() {
    State expected = State::Pending;
    return state_.compare_exchange_strong(expected, State::Running, std::memory_order_acq_rel);
}

void WcomBackgroundTask::finish() {
    std::lock_guard<std::mutex> guard(mutex_);
    state_.store(State::Done, std::memory_order_release);
    ended_.notify_all();
}
