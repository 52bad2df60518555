#pragma once

#include <sys/ioctl.h>
#include <sys/sendfile.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "coroutine/coro_io/async_io.h"
#include "coroutine/coro_io/socket_io.h"

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

// Sends [offset, offset + size) of in_fd over the socket with sendfile, 64 KiB per call,
// waiting for writability when the socket buffer is full. A file shorter than the range
// ends early with success and the count sent; the caller compares it with size.
inline fluxcoro::coro::Lazy<std::pair<std::error_code, std::size_t>> async_sendfile(tcp_socket& socket, int in_fd,
                                                                                    int64_t offset,
                                                                                    std::size_t size) noexcept {
    std::error_code ec;
    std::size_t remaining = size;
    if (!socket.native_non_blocking()) {
        if (!socket.is_open()) {
            co_return std::make_pair(std::error_code(EBADF, std::system_category()), std::size_t{0});
        }
        int on = 1;
        if (::ioctl(socket.native_handle(), FIONBIO, &on) != 0) {
            co_return std::make_pair(std::error_code(errno, std::system_category()), std::size_t{0});
        }
        socket.native_non_blocking(true, ec);
        ec.clear();
    }
    off_t off = static_cast<off_t>(offset);
    while (true) {
        ssize_t n;
        do {
            errno = 0;
            n = ::sendfile(socket.native_handle(), in_fd, &off, remaining < 65536 ? remaining : 65536);
            if (n < 0) {
                ec = std::error_code(errno, std::system_category());
            } else {
                ec.clear();
                remaining -= static_cast<std::size_t>(n);
            }
        } while (ec.value() == EINTR);
        if (ec.value() == EAGAIN) {
            ec = co_await async_io<std::error_code>(
                [&](auto&& handler) {
                    socket.async_wait(asio::socket_base::wait_write, std::forward<decltype(handler)>(handler));
                },
                socket);
        }
        if (ec) {
            co_return std::make_pair(ec, size - remaining);
        }
        if (n == 0) {
            co_return std::make_pair(std::error_code(), size - remaining);
        }
        if (remaining == 0) {
            co_return std::make_pair(std::error_code(), size);
        }
    }
}

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
