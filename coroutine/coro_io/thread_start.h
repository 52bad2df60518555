#pragma once

#include <pthread.h>

#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

// Every thread of the program and its libraries starts here. A thread the system cannot
// give (the address space or the process's thread limit is spent) comes back as an error of
// the service that asked for it, never as an exception that ends the process: the service
// either goes on with the threads it has or fails with thread_start_failure's text, which
// names what could not start and why. Any thread.

namespace coro_io {

// Starts `body` on a new thread held by `thread`, which must hold none. On failure `thread`
// stays empty and the system's reason is returned.
template <typename Body>
[[nodiscard]] std::error_code start_thread(std::thread& thread, Body&& body) noexcept {
    try {
        thread = std::thread(std::forward<Body>(body));
        return {};
    } catch (const std::system_error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    } catch (...) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
}

// The same for a thread that needs its own attributes (a stack the caller mapped): the
// reason pthread_create gave, empty when the thread runs.
[[nodiscard]] std::error_code start_thread(pthread_t& thread, const pthread_attr_t* attributes, void* (*body)(void*),
                                           void* argument) noexcept;

// "could not start <what>: <reason>", the error text of a service whose thread did not start.
std::string thread_start_failure(std::string_view what, const std::error_code& failed);

}  // namespace coro_io
