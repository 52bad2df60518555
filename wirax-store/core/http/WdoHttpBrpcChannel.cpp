#include "wirax-store/core/http/WdoHttpBrpcChannel.h"

#include <poll.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <mutex>
#include <optional>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/http_define.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomHostPort.h"

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// Boost.Asio cannot share a translation unit with the standalone asio of the coroutine
// runtime, so this file is kept out of unity batches (see the folder's CMakeLists.txt).
namespace wdo_beast_detail {

struct BeastConnection {
    boost::asio::io_context ioc;
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;
    bool reused = false;
};

struct BeastEndpoint {
    std::string host;
    tcp::resolver::results_type addresses;
    std::mutex mutex;
    std::vector<std::unique_ptr<BeastConnection>> idle;
};

template <typename Start>
boost::system::error_code beastRun(BeastConnection& conn, Start&& start) {
    boost::system::error_code result = boost::asio::error::would_block;
    start([&result](boost::system::error_code ec, auto&&...) { result = ec; });
    conn.ioc.restart();
    conn.ioc.run();
    return result;
}

// Whether bytes wait on an idle connection: what it read ahead, or anything on its socket
// (a peer's close counts too). Between requests nobody asked for them; a connection with
// them is out of step and must not carry another request.
bool beastHasUnreadBytes(BeastConnection& conn) {
    if (conn.buffer.size() != 0) {
        return true;
    }
    pollfd polled{conn.stream.socket().native_handle(), POLLIN, 0};
    return ::poll(&polled, 1, 0) != 0;  // readable, hung up, or not a socket any more
}

// Reads until the buffer holds a whole head (its empty line included), no further than the
// head bound; headSize is then the head's length, or that of the bytes held when they show
// a fault of a head before its end.
boost::system::error_code beastReadHead(BeastConnection& conn, std::size_t& headSize) {
    std::size_t scanned = 0;
    while (true) {
        const std::string_view held(static_cast<const char*>(conn.buffer.data().data()), conn.buffer.size());
        const auto scan = marlode::scan_answer_head(held, scanned);
        if (scan.end != std::string_view::npos || scan.fault != marlode::head_fault::none) {
            // A head that can never be whole (a line ended by a bare line feed) goes to the
            // reading as it stands, to be refused there at once.
            headSize = scan.fault != marlode::head_fault::none ? held.size() : scan.end;
            return {};
        }
        scanned = scan.scanned;
        if (held.size() >= marlode::kMaxAnswerHeadBytes) {
            return http::error::header_limit;
        }
        const auto region =
            conn.buffer.prepare(std::min<std::size_t>(marlode::kMaxAnswerHeadBytes - held.size(), 16384));
        std::size_t got = 0;
        const auto ec = beastRun(conn, [&](auto handler) {
            conn.stream.async_read_some(region, [handler, &got](boost::system::error_code e, std::size_t n) mutable {
                got = n;
                handler(e);
            });
        });
        conn.buffer.commit(got);
        if (ec) {
            return ec;
        }
    }
}

bool beastIsStale(const boost::system::error_code& ec) {
    return ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
           ec == boost::asio::error::connection_reset || ec == boost::asio::error::broken_pipe;
}

}  // namespace wdo_beast_detail

using namespace wdo_beast_detail;

struct WdoHttpBrpcChannel::Impl {
    std::vector<std::unique_ptr<BeastEndpoint>> endpoints;
    std::atomic<size_t> next{0};
};

std::shared_ptr<WdoHttpBrpcChannel> WdoHttpBrpcChannel::create(const std::vector<std::string>& pieces,
                                                               std::string* unresolved) {
    auto impl = std::make_unique<Impl>();
    for (const auto& piece : pieces) {
        WcomFastUrl url(piece);
        if (!url.isValid() || url.getHost().empty() || url.getScheme() != "http") {
            VLOG(99) << "Failed to init sub channel for " << piece << ", ret=-1";
            continue;
        }
        const int port = url.getPort() > 0 ? url.getPort() : 80;
        try {
            boost::asio::io_context ioc;
            tcp::resolver resolver(ioc);
            auto endpoint = std::make_unique<BeastEndpoint>();
            endpoint->addresses =
                resolver.resolve(std::string(wcomUnbracketedHost(url.getHost())), std::to_string(port));
            endpoint->host = url.getHost();
            impl->endpoints.push_back(std::move(endpoint));
            VLOG(99) << "Successfully add sub channel for " << piece;
        } catch (const boost::system::system_error& e) {
            VLOG(99) << "Failed to init sub channel for " << piece << ", ret=" << e.what();
            const auto& category = e.code().category();
            if (unresolved != nullptr && (category == boost::asio::error::get_netdb_category() ||
                                          category == boost::asio::error::get_addrinfo_category())) {
                *unresolved = url.getHost() + ": " + e.code().message();
            }
        } catch (const std::exception& e) {
            VLOG(99) << "Failed to init sub channel for " << piece << ", ret=" << e.what();
        }
    }
    if (impl->endpoints.empty()) {
        return nullptr;
    }
    return std::make_shared<WdoHttpBrpcChannel>(std::move(impl));
}

WdoHttpBrpcChannel::WdoHttpBrpcChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WdoHttpBrpcChannel::~WdoHttpBrpcChannel() = default;

WdoHttpBrpcChannel::Result WdoHttpBrpcChannel::call(const Call& call) {
    Result result;
    BeastEndpoint& endpoint = *impl_->endpoints[impl_->next++ % impl_->endpoints.size()];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(call.timeoutMs, 1));

    http::request<http::span_body<const char>> request;
    request.method_string(call.method);
    request.target(call.target);
    request.version(11);
    for (const auto& [name, value] : call.headers) {
        request.set(name, value);
    }
    request.body() = beast::span<const char>(call.body.data(), call.body.size());
    if (!call.body.empty() || call.method == "PUT" || call.method == "POST") {
        request.content_length(call.body.size());
    }

    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<BeastConnection> conn;
        std::vector<std::unique_ptr<BeastConnection>> outOfStep;  // closed outside the lock
        {
            std::lock_guard<std::mutex> guard(endpoint.mutex);
            while (!conn && !endpoint.idle.empty()) {
                conn = std::move(endpoint.idle.back());
                endpoint.idle.pop_back();
                if (beastHasUnreadBytes(*conn)) {
                    outOfStep.push_back(std::move(conn));  // the next idle one, or a new one, is used
                }
            }
        }
        outOfStep.clear();
        if (!conn) {
            conn = std::make_unique<BeastConnection>();
            const auto connectBy =
                std::min(deadline, std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(std::max<int64_t>(call.connectTimeoutMs, 1)));
            conn->stream.expires_at(connectBy);
            auto ec = beastRun(*conn, [&](auto handler) { conn->stream.async_connect(endpoint.addresses, handler); });
            if (ec) {
                result.failure = ec == beast::error::timeout ? Failure::TIMEOUT : Failure::HOST_DOWN;
                result.errorText = "connect to " + endpoint.host + " failed: " + ec.message();
                return result;
            }
            conn->stream.socket().set_option(tcp::no_delay(true));
        }
        conn->stream.expires_at(deadline);
        auto ec = beastRun(*conn, [&](auto handler) { http::async_write(conn->stream, request, handler); });
        const bool writeCut = ec && beastIsStale(ec);
        if (ec && !writeCut) {
            result.failure = ec == beast::error::timeout ? Failure::TIMEOUT : Failure::OTHER;
            result.errorText = "write failed: " + ec.message();
            return result;
        }
        const auto writeFailure = ec;
        // One parser per head: an interim answer (100 Continue, 103 Early Hints) is a whole
        // message of its own, and the final answer follows it on the same connection. After a
        // write the peer's close cut short, its answer is read too: a peer may give its final
        // answer before it has read the whole request (a 413, a 411) and close.
        // Each head is read raw first and taken or refused by the shared reading (the parser
        // would join folded lines and take forms the other transports refuse); the parser
        // then reads the head from the buffer, with the body bound of what the request can take.
        std::optional<http::response_parser<http::string_body>> parser;
        marlode::answer_head_reading head;
        bool interimSeen = false;
        conn->buffer.clear();
        uint64_t bodyBound = marlode::kMaxAnswerBodyBytes;
        while (true) {
            parser.emplace();
            std::size_t headSize = 0;
            ec = beastReadHead(*conn, headSize);
            auto fault = marlode::head_fault::none;
            if (ec == http::error::header_limit) {
                fault = marlode::head_fault::head_too_large;
            } else if (!ec) {
                fault = head.read_head(std::string_view(static_cast<const char*>(conn->buffer.data().data()), headSize),
                                       UINT64_MAX);
                bodyBound = marlode::answer_body_bound(call.method == "HEAD", head.status(), call.callerBuffer);
                if (fault == marlode::head_fault::none) {
                    fault = head.finish(bodyBound);
                }
            }
            if (fault != marlode::head_fault::none) {
                // The connection is not kept.
                result.failure = Failure::OTHER;
                result.errorText = marlode::unreadable_answer_text(fault);
                return result;
            }
            if (ec) {
                break;
            }
            parser->header_limit(marlode::kMaxAnswerHeadBytes);
            parser->body_limit(bodyBound);
            if (call.method == "HEAD") {
                parser->skip(true);
            }
            ec = beastRun(*conn,
                          [&](auto handler) { http::async_read_header(conn->stream, conn->buffer, *parser, handler); });
            if (ec || marlode::status_kind_of(static_cast<int>(parser->get().result_int())) !=
                          marlode::status_kind::interim) {
                break;
            }
            interimSeen = true;
        }
        if (!ec && !parser->is_done()) {
            ec = beastRun(*conn, [&](auto handler) { http::async_read(conn->stream, conn->buffer, *parser, handler); });
        }
        if (ec == http::error::body_limit) {
            // A body sent past what the request can take, whatever its head announced.
            result.failure = Failure::OTHER;
            result.errorText = marlode::unreadable_answer_text(marlode::head_fault::body_too_large);
            return result;
        }
        if (ec) {
            const bool noAnswer = !interimSeen && !parser->got_some() && conn->buffer.size() == 0;
            if (conn->reused && noAnswer && (writeCut || beastIsStale(ec)) && round == 0) {
                // A stale keep-alive connection: closed before answering. The request, or a
                // part of it, may have reached the server, which may have acted on it: it is
                // sent again, and the result says so.
                result.sentAgain = true;
                continue;
            }
            result.failure = ec == beast::error::timeout ? Failure::TIMEOUT : Failure::OTHER;
            result.errorText = writeCut ? "write failed: " + writeFailure.message() : "read failed: " + ec.message();
            return result;
        }
        auto& response = parser->get();
        result.status = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            result.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        result.body = std::move(response.body());
        // After a head that answers nothing (a 101 unasked for, a status outside 100..599)
        // the connection is out of step: it is closed, never kept for the next request.
        const bool inStep = marlode::status_kind_of(result.status) != marlode::status_kind::protocol_error;
        if (!writeCut && inStep && response.keep_alive() && conn->buffer.size() == 0) {
            conn->reused = true;
            std::lock_guard<std::mutex> guard(endpoint.mutex);
            if (endpoint.idle.size() < call.maxIdlePerEndpoint) {
                endpoint.idle.push_back(std::move(conn));
            }
        }
        return result;
    }
    result.failure = Failure::OTHER;
    result.errorText = "connection closed by peer";
    return result;
}
