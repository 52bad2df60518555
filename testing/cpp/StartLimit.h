#pragma once

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace wirax::testing {

// How long a test server (an emulator, nginx) may take to come up: 120 s unless the
// environment variable WIRAX_TEST_START_SECONDS names another whole number of seconds. A
// loaded machine running many suites at once can take far longer than an idle one, and a
// server that is up ends the wait at once.
inline int startLimitSeconds() {
    constexpr int kDefaultSeconds = 120;
    const char* text = std::getenv("WIRAX_TEST_START_SECONDS");
    if (text == nullptr) {
        return kDefaultSeconds;
    }
    int seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, seconds);
    return ec == std::errc() && ptr == end && seconds > 0 ? seconds : kDefaultSeconds;
}

}  // namespace wirax::testing
