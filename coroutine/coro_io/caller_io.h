#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

#include "coroutine/coro_io/socket_io.h"
#include "coroutine/coro_io/sync_call.h"

// Socket work done on a synchronous caller's thread (see sync_call.h): plain TCP reads and
// writes that wait in poll, bounded by the request's deadline, instead of on an event loop.

namespace coro_io {

using io_deadline = std::chrono::steady_clock::time_point;

namespace detail {

// Waits until fd is ready for events; timed_out once the deadline has passed.
inline std::error_code wait_ready(int fd, short events, io_deadline deadline) {
    while (true) {
        int wait_ms = -1;
        if (deadline != io_deadline::max()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return asio::error::timed_out;
            }
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            wait_ms = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
        }
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, wait_ms);
        if (r > 0) {
            return {};  // readiness, an error or a hang-up: the next call on the socket tells which
        }
        if (r < 0 && errno != EINTR) {
            return std::error_code(errno, asio::error::get_system_category());
        }
    }
}

}  // namespace detail

// Reads at least one byte (end of stream: eof), waiting on this thread.
inline io_result read_some_here(tcp_socket& socket, asio::mutable_buffer region, io_deadline deadline) {
    if (!socket.is_open()) {
        return {asio::error::bad_descriptor, 0};
    }
    if (region.size() == 0) {
        return {std::error_code{}, 0};
    }
    const int fd = socket.native_handle();
    while (true) {
        const ssize_t n = ::recv(fd, region.data(), region.size(), MSG_DONTWAIT);
        if (n > 0) {
            return {std::error_code{}, static_cast<std::size_t>(n)};
        }
        if (n == 0) {
            return {asio::error::eof, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return {std::error_code(errno, asio::error::get_system_category()), 0};
        }
        if (auto ec = detail::wait_ready(fd, POLLIN, deadline)) {
            return {ec, 0};
        }
    }
}

// Reads exactly size bytes (at most the region's size).
inline io_result read_exact_here(tcp_socket& socket, asio::mutable_buffer region, std::size_t size,
                                 io_deadline deadline) {
    size = std::min(size, region.size());
    std::size_t done = 0;
    while (done < size) {
        auto [ec, n] =
            read_some_here(socket, asio::buffer(static_cast<char*>(region.data()) + done, size - done), deadline);
        done += n;
        if (ec) {
            return {ec, done};
        }
    }
    return {std::error_code{}, done};
}

// Writes every byte of the buffers, waiting on this thread while the socket takes no more.
template <typename Buffers>
io_result write_all_here(tcp_socket& socket, const Buffers& buffers, io_deadline deadline) {
    if (!socket.is_open()) {
        return {asio::error::bad_descriptor, 0};
    }
    std::size_t total = 0;
    std::size_t written = 0;
    std::error_code ec = detail::write_now(socket, buffers, written);
    total += written;
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
        return {ec, total};
    }
    auto rest = detail::buffers_after(buffers, written);
    while (true) {
        if (auto wait = detail::wait_ready(socket.native_handle(), POLLOUT, deadline)) {
            return {wait, total};
        }
        written = 0;
        ec = detail::write_now(socket, rest, written);
        total += written;
        if (ec != asio::error::would_block && ec != asio::error::try_again) {
            return {ec, total};
        }
        rest = detail::buffers_after(rest, written);
    }
}

}  // namespace coro_io
