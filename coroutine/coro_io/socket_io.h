#pragma once

#include <sys/socket.h>
#include <sys/uio.h>
#include <asio/connect.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/host_name_verification.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/async_io.h"

// Resolve, connect, TLS handshake, exact reads, delimiter reads and writes for tasks, each
// one async_io operation. IO failures are error codes, never exceptions. Streams, buffers
// and endpoint lists belong to the caller and must outlive the task.

// Coroutine frames instantiated with callers' local lambdas trip GCC's linkage check;
// the frames never leave the caller's translation unit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace coro_io {

using tcp_socket = asio::basic_stream_socket<asio::ip::tcp, asio::any_io_executor>;
using tls_stream = asio::ssl::stream<tcp_socket&>;
using io_result = std::pair<std::error_code, std::size_t>;
using resolve_result = std::pair<std::error_code, asio::ip::basic_resolver_iterator<asio::ip::tcp>>;

template <typename S>
concept coro_stream = std::is_same_v<S, tcp_socket> || std::is_same_v<S, tls_stream>;

// Looks up host and port (a number or a service name) on the executor's event loop.
inline fluxcoro::coro::Lazy<resolve_result> async_resolve(ExecutorWrapper* executor, tcp_socket& /*socket*/,
                                                          const std::string& host, const std::string& port) {
    asio::ip::basic_resolver<asio::ip::tcp, asio::any_io_executor> resolver(
        asio::any_io_executor(executor->context().get_executor()));
    co_return co_await async_io<resolve_result>(
        [&](auto&& handler) { resolver.async_resolve(host, port, std::forward<decltype(handler)>(handler)); },
        resolver);
}

// Connects to the first endpoint that accepts. A socket bound to a specific local address
// keeps that binding and tries each endpoint on itself; otherwise asio's range connect
// reopens the socket per endpoint.
inline fluxcoro::coro::Lazy<std::error_code> async_connect(tcp_socket& socket,
                                                           const std::vector<asio::ip::tcp::endpoint>& endpoints) {
    std::error_code ec;
    asio::ip::tcp::endpoint local;
    if (!socket.is_open()) {
        ec = asio::error::bad_descriptor;
    } else {
        local = socket.local_endpoint(ec);
    }
    bool bound = !ec && !(local.address().is_v4() && local.address().to_v4().is_unspecified());
    if (bound) {
        std::error_code result;
        bool first = true;
        for (const auto& endpoint : endpoints) {
            if (!first) {
                // A TCP socket whose connect failed cannot connect again (the kernel answers
                // ECONNABORTED): start over with a fresh socket bound to the same address.
                std::error_code rebind;
                socket.close(rebind);
                socket.open(local.protocol(), rebind);
                if (!rebind) {
                    socket.set_option(asio::socket_base::reuse_address(true), rebind);
                }
                if (!rebind) {
                    socket.bind(local, rebind);
                }
                if (rebind) {
                    co_return rebind;
                }
            }
            first = false;
            result = co_await async_io<std::error_code>(
                [&](auto&& handler) { socket.async_connect(endpoint, std::forward<decltype(handler)>(handler)); },
                socket);
            if (!result || result == std::errc::operation_canceled) {
                break;
            }
        }
        co_return result;
    }
    co_return co_await async_io<std::error_code>(
        [&](auto&& handler) { asio::async_connect(socket, endpoints, std::forward<decltype(handler)>(handler)); },
        socket);
}

// A client TLS context that verifies peer certificates against ca_file, or against the
// system's trust store when ca_file is empty.
inline asio::ssl::context make_tls_client_context(const std::string& ca_file = "") {
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    if (ca_file.empty()) {
        ctx.set_default_verify_paths();
    } else {
        ctx.load_verify_file(ca_file);
    }
    ctx.set_verify_mode(asio::ssl::verify_peer);
    return ctx;
}

// Before a client handshake: sends the exact host as SNI (names only; IP literals carry
// none) and makes the handshake fail unless the peer's certificate is valid for that host.
inline void verify_tls_host(tls_stream& stream, const std::string& host) {
    std::error_code ec;
    asio::ip::make_address(host, ec);
    if (ec) {
        SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    }
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(host));
}

inline fluxcoro::coro::Lazy<std::error_code> async_handshake(std::unique_ptr<tls_stream>& stream,
                                                             asio::ssl::stream_base::handshake_type type) {
    co_return co_await async_io<std::error_code>(
        [&](auto&& handler) { stream->async_handshake(type, std::forward<decltype(handler)>(handler)); }, *stream);
}

// Reads exactly `size` bytes (at most the region's size) into the caller's region.
template <coro_stream Stream>
fluxcoro::coro::Lazy<io_result> async_read(Stream& stream, asio::mutable_buffers_1& buffer, std::size_t size) {
    co_return co_await async_io<io_result>(
        [&, size](auto&& handler) {
            asio::async_read(stream, buffer, asio::transfer_exactly(size), std::forward<decltype(handler)>(handler));
        },
        stream);
}

// Appends exactly `size` new bytes to the stream buffer.
template <coro_stream Stream>
fluxcoro::coro::Lazy<io_result> async_read(Stream& stream, asio::streambuf& buffer, std::size_t size) {
    co_return co_await async_io<io_result>(
        [&, size](auto&& handler) {
            asio::async_read(stream, buffer, asio::transfer_exactly(size), std::forward<decltype(handler)>(handler));
        },
        stream);
}

// Reads until the delimiter is in the buffer; the count ends just after it.
template <coro_stream Stream>
fluxcoro::coro::Lazy<io_result> async_read_until(Stream& stream, asio::streambuf& buffer, std::string_view delim) {
    co_return co_await async_io<io_result>(
        [&, delim](auto&& handler) {
            asio::async_read_until(stream, buffer, std::string(delim), std::forward<decltype(handler)>(handler));
        },
        stream);
}

namespace detail {

// Writes what the socket takes at once, without waiting; would_block when it takes no more.
// The send itself is told not to wait, so the socket's own blocking mode is left as it is:
// switching it off and on again around each write would cost two system calls a request.
template <typename Buffers>
std::error_code write_now(tcp_socket& socket, const Buffers& buffers, std::size_t& written) {
    written = 0;
    constexpr std::size_t kPieces = 16;
    std::array<iovec, kPieces> pieces{};
    auto next = asio::buffer_sequence_begin(buffers);
    const auto end = asio::buffer_sequence_end(buffers);
    asio::const_buffer current;  // what is left of the piece being written
    while (true) {
        std::size_t count = 0;
        if (current.size() > 0) {
            pieces[count++] = {const_cast<void*>(current.data()), current.size()};
        }
        for (auto it = next; it != end && count < kPieces; ++it) {
            const asio::const_buffer piece(*it);
            if (piece.size() > 0) {
                pieces[count++] = {const_cast<void*>(piece.data()), piece.size()};
            }
        }
        if (count == 0) {
            return {};
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::error_code(errno, asio::error::get_system_category());
        }
        written += static_cast<std::size_t>(sent);
        // Move past what was sent: first the rest of the current piece, then whole pieces.
        std::size_t left = static_cast<std::size_t>(sent);
        if (current.size() > 0) {
            const std::size_t used = std::min(left, current.size());
            current += used;
            left -= used;
        }
        while (current.size() == 0 && next != end) {
            const asio::const_buffer piece(*next);
            ++next;
            if (left >= piece.size()) {
                left -= piece.size();
                continue;
            }
            current = piece + left;
            left = 0;
        }
    }
}

// The bytes of the buffers after the first `skip`.
template <typename Buffers>
std::vector<asio::const_buffer> buffers_after(const Buffers& buffers, std::size_t skip) {
    std::vector<asio::const_buffer> rest;
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
        asio::const_buffer piece(*it);
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        rest.push_back(piece + skip);
        skip = 0;
    }
    return rest;
}

}  // namespace detail

// Writes every byte of the buffers (one region or a gather list). On a plain TCP socket,
// what the socket takes at once is written on the calling thread, and the task goes on
// there: a request written by a thread that waits for it is not handed to the event loop
// only to learn that the write is done. Only what the socket does not take at once waits on
// the event loop. A write that can be cancelled always goes through the event loop.
template <coro_stream Stream, typename Buffers>
requires std::is_same_v<Buffers, asio::const_buffers_1> || std::is_same_v<Buffers, asio::mutable_buffers_1> ||
    std::is_same_v<Buffers, std::vector<asio::const_buffer>>
        fluxcoro::coro::Lazy<io_result> async_write(Stream& stream, Buffers buffers) {
    if constexpr (std::is_same_v<Stream, tcp_socket>) {
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (slot == nullptr && stream.is_open()) {
            detail::refuseBlockedLoop(detail::loop_of(stream.get_executor()));
            std::size_t written = 0;
            const std::error_code ec = detail::write_now(stream, buffers, written);
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                co_return io_result(ec, written);
            }
            auto rest = detail::buffers_after(buffers, written);
            auto result = co_await async_io<io_result>(
                [&](auto&& handler) { asio::async_write(stream, rest, std::forward<decltype(handler)>(handler)); },
                stream);
            result.second += written;
            co_return result;
        }
    }
    co_return co_await async_io<io_result>(
        [&](auto&& handler) { asio::async_write(stream, buffers, std::forward<decltype(handler)>(handler)); }, stream);
}

}  // namespace coro_io

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
