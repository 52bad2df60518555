/*
 * Turns pthread_create's result into a std::error_code and formats such a code as one line of
 * text.
 */
#include "coroutine/coro_io/thread_start.h"

namespace coro_io {

std::error_code start_thread(pthread_t& thread, const pthread_attr_t* attributes, void* (*body)(void*),
                             void* argument) noexcept {
    // pthread_create returns its error number instead of setting errno, so rc is what gets
    // wrapped.
    const int rc = ::pthread_create(&thread, attributes, body, argument);
    return rc == 0 ? std::error_code() : std::error_code(rc, std::system_category());
}

std::string thread_start_failure(std::string_view what, const std::error_code& failed) {
    std::string text = "could not start ";
    text.append(what);
    text += ": ";
    text += failed.message();
    return text;
}

}  // namespace coro_io
