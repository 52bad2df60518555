#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <asio/any_io_executor.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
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

// An event loop that no thread runs. Every socket an event loop holds is watched by that
// loop's poller, which wakes the loop's thread for each segment the socket receives even
// when no operation waits for it: a response read on the caller's thread would still cost
// the loop a wake-up (two thread switches) per segment. A connection the caller's thread
// works on is therefore moved here, where its readiness wakes nobody, and moved back to its
// own loop before any operation waits there. Never destroyed: clients that outlive static
// destruction may still hold sockets on it.
asio::io_context& parked_context() noexcept;

// Moves the socket's descriptor to the loop of `to`, the connection itself untouched.
// On failure the socket is either unchanged or closed (never left half moved).
inline std::error_code move_socket(tcp_socket& socket, const asio::any_io_executor& to) {
    std::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) {
        return ec;
    }
    const int fd = socket.release(ec);
    if (ec) {
        return ec;
    }
    tcp_socket moved(to);
    moved.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
    }
    socket = std::move(moved);
    return ec;
}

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

// Reads at least one byte (end of stream: eof), waiting on this thread. With `wait_first`
// (nothing can be there yet: the answer to a request just sent) the read starts with the
// wait, instead of with a read that would find nothing; a deadline that passes in that
// wait still leaves the read its one try.
inline io_result read_some_here(tcp_socket& socket, asio::mutable_buffer region, io_deadline deadline,
                                bool wait_first = false) {
    if (!socket.is_open()) {
        return {asio::error::bad_descriptor, 0};
    }
    if (region.size() == 0) {
        return {std::error_code{}, 0};
    }
    const int fd = socket.native_handle();
    if (wait_first) {
        if (auto ec = detail::wait_ready(fd, POLLIN, deadline); ec && ec != asio::error::timed_out) {
            return {ec, 0};
        }
    }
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

namespace detail {

// Sends what the socket takes at once; would_block once it takes no more. The buffers'
// bytes are gathered in groups of up to 16 per call.
template <typename Buffers>
std::error_code send_now(int fd, const Buffers& buffers, std::size_t& written) {
    constexpr std::size_t kGroup = 16;
    written = 0;
    auto it = asio::buffer_sequence_begin(buffers);
    const auto end = asio::buffer_sequence_end(buffers);
    std::size_t skip = 0;  // bytes of *it already sent
    while (it != end) {
        iovec iov[kGroup];
        std::size_t count = 0;
        std::size_t want = 0;
        auto at = it;
        for (std::size_t first_skip = skip; at != end && count < kGroup; ++at) {
            asio::const_buffer piece(*at);
            if (piece.size() <= first_skip) {
                first_skip -= piece.size();
                continue;
            }
            piece += first_skip;
            first_skip = 0;
            iov[count].iov_base = const_cast<void*>(piece.data());
            iov[count].iov_len = piece.size();
            want += piece.size();
            ++count;
        }
        if (count == 0) {
            return {};
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        const ssize_t n = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return asio::error::would_block;
            }
            return std::error_code(errno, asio::error::get_system_category());
        }
        written += static_cast<std::size_t>(n);
        // Step past what was sent.
        std::size_t sent = static_cast<std::size_t>(n) + skip;
        while (it != end && sent >= asio::const_buffer(*it).size()) {
            sent -= asio::const_buffer(*it).size();
            ++it;
        }
        skip = sent;
        if (static_cast<std::size_t>(n) < want) {
            return asio::error::would_block;  // the socket's buffer is full
        }
    }
    return {};
}

}  // namespace detail

// Writes every byte of the buffers, waiting on this thread while the socket takes no more.
template <typename Buffers>
io_result write_all_here(tcp_socket& socket, const Buffers& buffers, io_deadline deadline) {
    if (!socket.is_open()) {
        return {asio::error::bad_descriptor, 0};
    }
    const int fd = socket.native_handle();
    std::size_t total = 0;
    std::size_t written = 0;
    std::error_code ec = detail::send_now(fd, buffers, written);
    total += written;
    if (ec != asio::error::would_block) {
        return {ec, total};
    }
    auto rest = detail::buffers_after(buffers, written);
    while (true) {
        if (auto wait = detail::wait_ready(fd, POLLOUT, deadline)) {
            return {wait, total};
        }
        written = 0;
        ec = detail::send_now(fd, rest, written);
        total += written;
        if (ec != asio::error::would_block) {
            return {ec, total};
        }
        rest = detail::buffers_after(rest, written);
    }
}

}  // namespace coro_io
