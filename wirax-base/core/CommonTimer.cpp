#include "wirax-base/core/CommonTimer.h"

#include <cstdio>

CommonTimer::CommonTimer() : start_(now()) {}

CommonTimer::TimePoint CommonTimer::now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

CommonTimer::TimePoint CommonTimer::reset() {
    start_ = now();
    return start_;
}

int64_t CommonTimer::elapsedMilli() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start_).count();
}

int64_t CommonTimer::elapsedMicro() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(now() - start_).count();
}

std::string CommonTimer::elapsed2() const {
    const double millis = std::chrono::duration<double, std::milli>(now() - start_).count();
    char text[64];
    std::snprintf(text, sizeof(text), "%fMS", millis);
    return text;
}

std::shared_ptr<std::string> CommonTimer::elapsed() const { return std::make_shared<std::string>(elapsed2()); }

double CommonTimer::diff(TimePoint a, TimePoint b) { return std::chrono::duration<double>(b - a).count(); }

int64_t CommonTimer::currentTimeMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t CommonTimer::currentTimeMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<std::string> CommonTimer::currentTime() {
    const time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char buffer[32];
    if (::ctime_r(&seconds, buffer) == nullptr) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(buffer);
}

std::shared_ptr<std::string> CommonTimer::currentTime(const char* format) { return formatTime(format, now()); }

std::shared_ptr<std::string> CommonTimer::formatTime(const char* format, TimePoint timePoint) {
    const time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(timePoint));
    struct tm local {};
    char buffer[50];
    if (format == nullptr || ::localtime_r(&seconds, &local) == nullptr) {
        return std::make_shared<std::string>();
    }
    const size_t length = std::strftime(buffer, sizeof(buffer), format, &local);
    return std::make_shared<std::string>(buffer, length);
}

int64_t currentTimeMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t currentTimeMicros() { return CommonTimer::currentTimeMicros(); }

const struct tm* fast_localtime_r(time_t when) {
    thread_local bool filled = false;
    thread_local time_t cachedSecond = 0;
    thread_local struct tm cached {};
    if (!filled || when != cachedSecond) {
        ::localtime_r(&when, &cached);
        cachedSecond = when;
        filled = true;
    }
    return &cached;
}
