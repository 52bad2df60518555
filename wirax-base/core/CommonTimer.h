#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

// A stopwatch on the system clock, plus the clock readings and time formatting the rest
// of the system uses. Not shared between threads; the static functions are thread-safe.
class CommonTimer {
public:
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

    CommonTimer();

    static TimePoint now();
    TimePoint reset();
    int64_t elapsedMilli() const;
    int64_t elapsedMicro() const;
    // Elapsed milliseconds printed with "%f" and "MS" ("12.345678MS").
    std::string elapsed2() const;
    std::shared_ptr<std::string> elapsed() const;

    // b minus a, in seconds.
    static double diff(TimePoint a, TimePoint b);
    static int64_t currentTimeMillis();
    static int64_t currentTimeMicros();
    // ctime() of the current second (24 characters and a line feed); "" on failure.
    static std::shared_ptr<std::string> currentTime();
    static std::shared_ptr<std::string> currentTime(const char* format);
    // The time point's second in local time through strftime; "" when the result does
    // not fit in 49 characters.
    static std::shared_ptr<std::string> formatTime(const char* format, TimePoint timePoint);

private:
    TimePoint start_;
};

// Milliseconds and microseconds since the epoch.
int64_t currentTimeMillis();
int64_t currentTimeMicros();

// The local broken-down time of second `when`, converted at most once per second and
// thread; the result stays valid until the same thread's next call.
const struct tm* fast_localtime_r(time_t when);
