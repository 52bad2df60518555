#include "wirax-base/core/WcomCountdownEvent.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

void WcomCountdownEvent::signal(int n) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int count = count_.load(std::memory_order_relaxed);
    const int next = n >= count ? 0 : count - n;
    count_.store(next, std::memory_order_release);
    // A sleeper counts itself under the mutex before it checks the count, so none is missed.
    if (next == 0 && sleepers_ > 0) {
        ++wakeups_;
        zero_.notify_all();
    }
}

int WcomCountdownEvent::wait() {
    for (int look = 0; look < kLooksBeforeSleep; ++look) {
        if (isZero()) {
            return 0;
        }
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleepers_;
    zero_.wait(lock, [this] { return isZero(); });
    --sleepers_;
    return 0;
}

int WcomCountdownEvent::timedWait(const timespec& deadline) {
    using namespace std::chrono;
    // The clock counts nanoseconds in 64 bits, about 292 years either side of 1970: a
    // deadline beyond that cannot be converted (it would wrap), and is never reached, or
    // long past.
    constexpr int64_t kFarSeconds = duration_cast<seconds>(system_clock::duration::max()).count();
    if (deadline.tv_sec >= kFarSeconds) {
        return wait();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (deadline.tv_sec <= -kFarSeconds) {
        return isZero() ? 0 : ETIMEDOUT;
    }
    const auto until = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(deadline.tv_sec) + nanoseconds(deadline.tv_nsec)));
    ++sleepers_;
    const bool zero = zero_.wait_until(lock, until, [this] { return isZero(); });
    --sleepers_;
    return zero ? 0 : ETIMEDOUT;
}

bool WcomCountdownEvent::done() const { return isZero(); }

int WcomCountdownEvent::sleepers() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sleepers_;
}

uint64_t WcomCountdownEvent::wakeups() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return wakeups_;
}
