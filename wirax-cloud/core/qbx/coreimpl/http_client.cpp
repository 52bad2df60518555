#include "wirax-cloud/core/qbx/coreimpl/http_client.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <vector>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/http_define.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomHeaderMap.h"
#include "wirax-base/core/WcomHostPort.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

bool CaseInsensitiveLess::operator()(const std::string& left, const std::string& right) const {
    const size_t common = std::min(left.size(), right.size());
    const int order = strncasecmp(left.data(), right.data(), common);
    return order != 0 ? order < 0 : left.size() < right.size();
}

void HttpConfig::SetMaxConnections(int maxConnections) {
    if (maxConnections <= 0) {
        throw QBXClientException("MaxConnections should be larger than 0.");
    }
    mMaxConnections = maxConnections;
}

void HttpConfig::SetConnectTimeoutInMS(int connectTimeoutInMS) {
    if (connectTimeoutInMS < 0) {
        throw QBXClientException("ConnectTimeoutInMS cannot be less than 0.");
    }
    mConnectTimeoutInMS = connectTimeoutInMS;
}

void HttpConfig::SetRequestTimeoutInMS(int requestTimeoutInMS) {
    if (requestTimeoutInMS < 0) {
        throw QBXClientException("RequestTimeoutInMS cannot be less than 0.");
    }
    mRequestTimeoutInMS = requestTimeoutInMS;
}

namespace {

struct ParsedUrl {
    bool https = false;
    std::string host;     // as the URL writes it (an IPv6 literal in brackets), for the Host field
    std::string address;  // the host as resolved and checked: an IPv6 literal without brackets
    std::string port;
    std::string target;
};

// "<scheme>://<host>:<port>/<path>", the form the request pipeline builds.
std::optional<ParsedUrl> ParseUrl(const std::string& url) {
    ParsedUrl parsed;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    parsed.https = scheme == "https";
    const size_t authorityStart = schemeEnd + 3;
    const size_t pathStart = url.find('/', authorityStart);
    const std::string authority = url.substr(authorityStart, pathStart - authorityStart);
    parsed.target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    std::optional<WcomHostPort> split = wcomSplitHostPort(authority);
    if (!split) {
        return std::nullopt;
    }
    parsed.host = std::move(split->host);
    parsed.port = split->port.value_or(parsed.https ? "443" : "80");
    parsed.address = std::string(wcomUnbracketedHost(parsed.host));
    if (parsed.address.empty() || parsed.port.empty()) {
        return std::nullopt;
    }
    return parsed;
}

bool HoldsLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

struct HttpConnection::Transport {
    asio::io_context ioc;
    std::optional<ssl::context> tlsContext;
    std::optional<beast::tcp_stream> plain;
    std::optional<ssl::stream<beast::tcp_stream>> tls;
    beast::flat_buffer buffer;
    ParsedUrl peer;
    tcp::resolver::results_type addresses;
    // scheme, host and port of the open socket, empty when none is open.
    std::string openPeer;

    beast::tcp_stream& Lowest() { return tls ? tls->next_layer() : *plain; }

    void Close() {
        if (tls) {
            error_code ignored;
            tls->next_layer().socket().close(ignored);
            tls.reset();
        }
        if (plain) {
            error_code ignored;
            plain->socket().close(ignored);
            plain.reset();
        }
        buffer.clear();
        openPeer.clear();
    }

    // A kept socket that the peer closed, or on which bytes arrived unasked, cannot carry
    // another exchange; it is found here, before anything is written on it. Unasked bytes
    // may also wait in what the last exchange read ahead, or inside the TLS layer.
    bool OpenSocketIsStale() {
        if (buffer.size() != 0) {
            return true;
        }
        if (tls) {
            SSL* ssl = tls->native_handle();
            if (SSL_has_pending(ssl) == 1 || BIO_ctrl_pending(SSL_get_rbio(ssl)) != 0) {
                return true;
            }
        }
        char probe;
        const ssize_t got =
            ::recv(Lowest().socket().native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT | MSG_NOSIGNAL);
        return !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    template <typename Start>
    error_code Run(Start&& start) {
        error_code result = asio::error::would_block;
        start([&result](error_code ec, auto&&...) { result = ec; });
        ioc.restart();
        ioc.run();
        return result;
    }

    // Reads until the buffer holds a whole head (its empty line included), no further than
    // the head bound; headSize is then the head's length, or that of the bytes held when they
    // show a fault of a head before its end.
    template <typename Stream>
    error_code ReadHead(Stream& stream, std::size_t& headSize) {
        std::size_t scanned = 0;
        while (true) {
            const std::string_view held(static_cast<const char*>(buffer.data().data()), buffer.size());
            const auto scan = marlode::scan_answer_head(held, scanned);
            if (scan.end != std::string_view::npos || scan.fault != marlode::head_fault::none) {
                // A head that can never be whole (a line ended by a bare line feed) goes to the
                // reading as it stands, to be refused there at once.
                headSize = scan.fault != marlode::head_fault::none ? held.size() : scan.end;
                return {};
            }
            scanned = scan.scanned;
            if (held.size() >= kMaxResponseHeaderBytes) {
                return http::error::header_limit;
            }
            const auto region = buffer.prepare(std::min<std::size_t>(kMaxResponseHeaderBytes - held.size(), 16384));
            std::size_t got = 0;
            const error_code ec = Run([&](auto handler) {
                stream.async_read_some(region, [handler, &got](error_code e, std::size_t n) mutable {
                    got = n;
                    handler(e);
                });
            });
            buffer.commit(got);
            if (ec) {
                return ec;
            }
        }
    }
};

HttpConnection::HttpConnection(int connectTimeoutInMS, int requestTimeoutInMS, bool enableHttps)
    : mConnectTimeoutInMS(connectTimeoutInMS),
      mRequestTimeoutInMS(requestTimeoutInMS),
      mEnableHttps(enableHttps),
      mTransport(std::make_unique<Transport>()) {}

HttpConnection::~HttpConnection() { mTransport->Close(); }

void HttpConnection::AddRequestHeader(const std::string& name, const std::string& value) {
    mRequestHeaders[name] = value;
}

void HttpConnection::SetRequestHeaders(const std::map<std::string, std::string>& headers) {
    for (const auto& [name, value] : headers) {
        mRequestHeaders.emplace(name, value);
    }
}

void HttpConnection::Reset() {
    mResponseStatus = 0;
    mRequestHeaders.clear();
    mResponseHeaders.clear();
    mUrl.clear();
    mRequestBody.clear();
    mResponseBody.clear();
    mErrorText.clear();
    mChannelReady = false;
}

void HttpConnection::StringTrim(std::string* text) {
    if (text == nullptr) {
        return;
    }
    static const char* const kBlanks = " \r\n";
    const size_t first = text->find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        text->clear();
        return;
    }
    const size_t last = text->find_last_not_of(kBlanks);
    *text = text->substr(first, last - first + 1);
}

bool HttpConnection::InitChannel() {
    Transport& transport = *mTransport;
    std::optional<ParsedUrl> parsed = ParseUrl(mUrl);
    // The scheme of the URL must agree with the connection's TLS setting: a client made for
    // https never speaks in clear.
    if (!parsed || parsed->https != mEnableHttps) {
        return false;
    }
    try {
        tcp::resolver resolver(transport.ioc);
        transport.addresses = resolver.resolve(parsed->address, parsed->port);
    } catch (const std::exception&) {
        return false;
    }
    if (parsed->https && !transport.tlsContext) {
        try {
            transport.tlsContext.emplace(ssl::context::tls_client);
            transport.tlsContext->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                              ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                                              ssl::context::no_tlsv1_1);
            transport.tlsContext->set_default_verify_paths();
            transport.tlsContext->set_verify_mode(ssl::verify_peer);
        } catch (const std::exception&) {
            transport.tlsContext.reset();
            return false;
        }
    }
    const std::string peerKey = (parsed->https ? "https://" : "http://") + parsed->host + ":" + parsed->port;
    if (!transport.openPeer.empty() && transport.openPeer != peerKey) {
        transport.Close();
    }
    transport.peer = std::move(*parsed);
    ++mChannelInitCount;
    return true;
}

int32_t HttpConnection::Fail(int32_t status, const std::string& text) {
    mTransport->Close();
    mErrorText = text;
    mResponseStatus = status;
    LOG(WARNING) << " Failed to send request to " << WcomSecretMask::maskUrlSecrets(mUrl) << " Error " << text
                 << " code " << status;
    return status;
}

int32_t HttpConnection::SendRequest() {
    mResponseHeaders.clear();
    mResponseBody.clear();
    for (const auto& [name, value] : mRequestHeaders) {
        if (name.empty() || HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
            return Fail(kStatusBadRequest, "Request header holds a line break or NUL.");
        }
    }
    if (!mChannelReady) {
        if (!InitChannel()) {
            LOG(WARNING) << "Channel init failed " << WcomSecretMask::maskUrlSecrets(mUrl);
            return kStatusChannelInitFailed;
        }
        mChannelReady = true;
    }
    Transport& transport = *mTransport;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(mRequestTimeoutInMS);

    if (!transport.openPeer.empty() && transport.OpenSocketIsStale()) {
        transport.Close();
    }
    if (transport.openPeer.empty()) {
        // A connect timeout of 0 sets no bound of its own: the request timeout still holds.
        const int connectMs =
            mConnectTimeoutInMS > 0 ? std::min(mConnectTimeoutInMS, mRequestTimeoutInMS) : mRequestTimeoutInMS;
        const auto connectBy = start + std::chrono::milliseconds(connectMs);
        beast::tcp_stream* stream = nullptr;
        if (transport.peer.https) {
            transport.tls.emplace(transport.ioc, *transport.tlsContext);
            stream = &transport.tls->next_layer();
        } else {
            transport.plain.emplace(transport.ioc);
            stream = &*transport.plain;
        }
        stream->expires_at(connectBy);
        error_code ec = transport.Run([&](auto handler) { stream->async_connect(transport.addresses, handler); });
        if (ec) {
            return Fail(ec == beast::error::timeout ? kStatusTimedOut : kStatusConnectFailed,
                        "Connect failed: " + ec.message());
        }
        if (transport.peer.https) {
            // The peer's certificate must chain to a trusted root and name the exact host;
            // SNI carries that host (IP literals are sent without SNI, as TLS requires).
            const std::string& host = transport.peer.address;
            if (!IsIpLiteral(host) && SSL_set_tlsext_host_name(transport.tls->native_handle(), host.c_str()) != 1) {
                return Fail(kStatusTlsFailed, "TLS setup failed.");
            }
            transport.tls->set_verify_mode(ssl::verify_peer);
            transport.tls->set_verify_callback(ssl::host_name_verification(host));
            ec =
                transport.Run([&](auto handler) { transport.tls->async_handshake(ssl::stream_base::client, handler); });
            if (ec) {
                return Fail(ec == beast::error::timeout ? kStatusTimedOut : kStatusTlsFailed,
                            "TLS handshake failed: " + ec.message());
            }
        }
        transport.openPeer =
            (transport.peer.https ? "https://" : "http://") + transport.peer.host + ":" + transport.peer.port;
    }

    http::request<http::string_body> request{http::verb::post, transport.peer.target, 11};
    for (const auto& [name, value] : mRequestHeaders) {
        request.set(name, value);
    }
    request.set(http::field::user_agent, kUserAgentValue);
    const bool defaultPort = transport.peer.port == (transport.peer.https ? "443" : "80");
    request.set(http::field::host, defaultPort ? transport.peer.host : transport.peer.host + ":" + transport.peer.port);
    request.keep_alive(true);
    request.body() = mRequestBody;
    request.prepare_payload();

    // One parser per head: an interim answer (100 Continue, 103 Early Hints) is a whole
    // message of its own, and the final answer follows it on the same socket.
    std::optional<http::response_parser<http::string_body>> parser;
    transport.Lowest().expires_at(deadline);
    // Each head is read raw first and taken or refused by the shared reading (the parser
    // would join folded lines and take forms the other transports refuse), so that a declared
    // body above the bound is refused before any of it is read.
    marlode::answer_head_reading head;
    auto exchange = [&](auto& stream) {
        error_code result = transport.Run([&](auto handler) { http::async_write(stream, request, handler); });
        while (!result) {
            parser.emplace();
            std::size_t headSize = 0;
            result = transport.ReadHead(stream, headSize);
            if (result) {
                break;
            }
            const auto status = head.read_head(
                std::string_view(static_cast<const char*>(transport.buffer.data().data()), headSize), UINT64_MAX);
            if (status != marlode::head_fault::none ||
                head.finish(marlode::answer_body_bound(false, head.status())) != marlode::head_fault::none) {
                return result;  // the caller names the fault and closes the connection
            }
            parser->header_limit(kMaxResponseHeaderBytes);
            parser->body_limit(kMaxResponseBodyBytes);
            result = transport.Run(
                [&](auto handler) { http::async_read_header(stream, transport.buffer, *parser, handler); });
            if (result || marlode::status_kind_of(static_cast<int>(parser->get().result_int())) !=
                              marlode::status_kind::interim) {
                break;
            }
        }
        if (!result && marlode::status_kind_of(static_cast<int>(parser->get().result_int())) ==
                           marlode::status_kind::protocol_error) {
            return result;  // no answer to read: the caller closes the connection
        }
        if (!result && !parser->is_done()) {
            result = transport.Run([&](auto handler) { http::async_read(stream, transport.buffer, *parser, handler); });
        }
        return result;
    };
    const error_code ec = transport.tls ? exchange(*transport.tls) : exchange(*transport.plain);
    if (ec == beast::error::timeout) {
        return Fail(kStatusTimedOut, "Request timed out.");
    }
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
        const auto fault =
            ec == http::error::header_limit ? marlode::head_fault::head_too_large : marlode::head_fault::body_too_large;
        return Fail(kStatusBadAnswer, "Answer too large: " + marlode::unreadable_answer_text(fault) + ".");
    }
    if (head.fault() != marlode::head_fault::none) {
        return Fail(kStatusBadAnswer, "Exchange failed: " + marlode::unreadable_answer_text(head.fault()) + ".");
    }
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
        return Fail(kStatusClosed, "Connection closed before the whole answer arrived.");
    }
    if (ec) {
        return Fail(kStatusBadAnswer, "Exchange failed: " + ec.message());
    }

    if (const unsigned code = parser->get().result_int();
        marlode::status_kind_of(static_cast<int>(code)) == marlode::status_kind::protocol_error) {
        // A 101 unasked for, or a status outside 100..599, answers nothing: whether the
        // service acted on the request is unknown, and the connection is out of step.
        return Fail(kStatusBadAnswer,
                    "Answer with HTTP status " + std::to_string(code) + ", which is no final answer to the request.");
    }
    http::response<http::string_body> response = parser->release();
    if (!response.keep_alive()) {
        transport.Close();
    }
    // A repeated name keeps its first value; a field that identifies the content given twice
    // with different values is left out: neither value can be believed.
    std::vector<std::string> conflicting;
    for (const auto& field : response) {
        std::string name(field.name_string());
        std::string value(field.value());
        StringTrim(&name);
        StringTrim(&value);
        const auto [it, inserted] = mResponseHeaders.emplace(name, value);
        if (!inserted && it->second != value && wcomFieldIdentifiesObject(name)) {
            conflicting.push_back(std::move(name));
        }
    }
    for (const auto& name : conflicting) {
        mResponseHeaders.erase(name);
    }
    mResponseBody = std::move(response.body());
    const int code = static_cast<int>(response.result_int());
    int32_t status = 200;
    if (marlode::status_kind_of(code) != marlode::status_kind::success) {
        status = code;
        mErrorText = "HTTP/1.1 " + std::to_string(code) + " " + std::string(response.reason());
        LOG(WARNING) << " Failed to send request to " << WcomSecretMask::maskUrlSecrets(mUrl) << " Error " << mErrorText
                     << " code " << status;
    }
    mResponseStatus = status;
    return status;
}

HttpClient::HttpClient(const HttpConfig& config) : mConfig(config) {}

HttpClient::~HttpClient() {
    for (HttpConnection* connection : mIdle) {
        delete connection;
    }
}

HttpConnection* HttpClient::GetConnection() {
    HttpConnection* reused = nullptr;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mConfig.GetEnableKeepAlive() || mIdle.empty()) {
            return NewConnection();
        }
        reused = mIdle.front();
        mIdle.pop_front();
    }
    // Once off the list the connection is this caller's alone: it is reset outside the lock.
    reused->Reset();
    return reused;
}

HttpConnection* HttpClient::NewConnection() {
    if (mTotal >= mConfig.GetMaxConnections()) {
        return nullptr;
    }
    auto* connection =
        new HttpConnection(mConfig.GetConnectTimeoutInMS(), mConfig.GetRequestTimeoutInMS(), mConfig.getEnableHttps());
    ++mTotal;
    return connection;
}

void HttpClient::AddConnection(HttpConnection* connection) {
    if (connection == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(mMutex);
    if (!mConfig.GetEnableKeepAlive()) {
        delete connection;
        --mTotal;
        return;
    }
    mIdle.push_front(connection);
    const int32_t total = mTotal;
    if (total / 2 < static_cast<int32_t>(mIdle.size()) && total > 3) {
        for (int32_t i = 0; i < total / 4 && !mIdle.empty(); ++i) {
            delete mIdle.back();
            mIdle.pop_back();
            --mTotal;
        }
    }
}

void HttpClient::FreeConnection(HttpConnection* connection) {
    if (connection == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(mMutex);
    delete connection;
    --mTotal;
}

int HttpClient::GetTotalConnections() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mTotal;
}

int HttpClient::GetIdleConnections() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return static_cast<int>(mIdle.size());
}

}  // namespace tavlon::lorvane
