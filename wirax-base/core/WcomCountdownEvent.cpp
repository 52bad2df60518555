#include "wirax-base/core/WcomCountdownEvent.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

void WcomCountdownEvent::signal(int n) {
    std::lock_guard<std::mutex> guard(mutex_);
    count_ = n >= count_ ? 0 : count_ - n;
    if (count_ == 0) {
        zero_.notify_all();
    }
}

int WcomCountdownEvent::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    zero_.wait(lock, [this] { return count_ == 0; });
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
        return count_ == 0 ? 0 : ETIMEDOUT;
    }
    const auto until = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(deadline.tv_sec) + nanoseconds(deadline.tv_nsec)));
    return zero_.wait_until(lock, until, [this] { return count_ == 0; }) ? 0 : ETIMEDOUT;
}

bool WcomCountdownEvent::done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_ == 0;
}
