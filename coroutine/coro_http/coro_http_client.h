#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <asio/dispatch.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/streambuf.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <openssl/x509.h>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/body_codec.h"
#include "coroutine/coro_http/http_define.h"
#include "coroutine/coro_http/http_error.h"
#include "coroutine/coro_http/http_parser.h"
#include "coroutine/coro_http/uri_t.h"
#include "coroutine/coro_io/ExecutorWrapper.h"
#include "coroutine/coro_io/caller_io.h"
#include "coroutine/coro_io/coro_file.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/period_timer.h"
#include "coroutine/coro_io/sendfile.h"
#include "coroutine/coro_io/socket_io.h"
#include "coroutine/fluxcoro/Lazy.h"

// An HTTP/1.1 client over one connection (TCP, optionally TLS), driven by tasks on one
// event loop. One request at a time; the connection is kept between requests when the
// response allows it. A proxy is used in absolute form for http and through a CONNECT
// tunnel for https. Response heads and bodies held in memory are bounded.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

namespace marlode {

using coro_io::io_result;

// A request's body and its content type; body_sink, when set, also receives a chunked,
// multipart or ranged response body.
template <typename Body>
struct req_context {
    req_content_type content_type = req_content_type::none;
    std::string extra_headers;
    Body body{};
    coro_io::coro_file* body_sink = nullptr;

    req_context() = default;
    req_context(req_content_type type, std::string extra, Body b, coro_io::coro_file* sink = nullptr)
        : content_type(type), extra_headers(std::move(extra)), body(std::move(b)), body_sink(sink) {}
    req_context(req_context&& o) noexcept
        : content_type(o.content_type),
          extra_headers(std::move(o.extra_headers)),
          body(std::move(o.body)),
          body_sink(o.body_sink) {}
    req_context& operator=(req_context&&) noexcept = default;
};

enum class upload_type_t { with_length = 0, chunked = 1 };

template <typename T>
class multipart_reader_t;

class coro_http_client {
public:
    // Largest response head; a longer one fails the request as a head too large.
    static constexpr std::size_t kMaxHeadSize = kMaxAnswerHeadBytes;
    // Largest body kept in the client's memory unless changed: the bound every transport
    // holds an answer read whole to.
    static constexpr int64_t kDefaultMaxBodySize = static_cast<int64_t>(kMaxAnswerBodyBytes);

    struct config {
        std::optional<std::chrono::steady_clock::duration> connect_timeout_duration;
        std::optional<std::chrono::steady_clock::duration> request_timeout_duration;
        std::string websocket_key;
        uint64_t max_piece_size = 0;
        std::string proxy_host;
        std::string proxy_port;
        std::string proxy_user;
        std::string proxy_password;
        std::string proxy_token;
        bool tcp_no_delay = false;
        bool use_tls = false;
    };

    struct socket_t {
        explicit socket_t(asio::io_context::executor_type ex) : tcp_socket(asio::any_io_executor(ex)) {}
        coro_io::tcp_socket tcp_socket;
        std::atomic<bool> closed{true};
        std::atomic<bool> timed_out{false};
        // Counts the connects and requests whose bound has ended: an expiry of an earlier one
        // that was already on its way when it ended closes nothing.
        std::atomic<uint64_t> bounds_ended{0};
        // On coro_io::parked_context while a synchronous caller works on it.
        bool parked = false;
        asio::streambuf head_buffer;
        asio::streambuf body_buffer;
        std::unique_ptr<coro_io::tls_stream> tls_stream;
        // The loop the TLS layer's own two timers belong to: the socket's when the layer was
        // made (see rehome_tls_layer).
        const asio::execution_context* tls_home = nullptr;
    };

    // The file and the folder the environment names as the default trust store (OpenSSL's
    // own variables); a name that is not set differs from one set empty.
    struct trust_names {
        std::optional<std::string> file;
        std::optional<std::string> dir;
        bool operator==(const trust_names&) const = default;
    };

    // A TLS context for clients that verify peers against the default trust store, made on
    // first use and then shared (a client pool hands one to all its clients). The default
    // store is the one the environment names when a context is made; a connect after those
    // names changed gets a context made anew, so no new connection is verified against a
    // store the process no longer names. Connections already made keep the context they
    // were verified with. The names are read once, under the lock, and the context is made
    // from exactly those names: the context recorded under some names trusts what they name.
    struct tls_context_slot {
        std::shared_ptr<asio::ssl::context> get() {
            std::lock_guard<std::mutex> guard(mutex);
            trust_names names = read_trust_names();
            if (after_names_read) {
                after_names_read();
            }
            if (!context || names != made_for) {
                context = make_default_tls_context(names);
                made_for = std::move(names);
            }
            return context;
        }
        std::mutex mutex;
        std::shared_ptr<asio::ssl::context> context;
        trust_names made_for;
        // Runs, under the lock, between reading the names and making the context (a test
        // changes the environment there).
        std::function<void()> after_names_read;
    };

    void share_tls_context(std::shared_ptr<tls_context_slot> slot) { tls_slot_ = std::move(slot); }
    // The TLS context of the current connection; empty before TLS is set up.
    const std::shared_ptr<asio::ssl::context>& tls_context() const { return tls_context_; }

    // Whether a connect failed because the peer's certificate (or its name) was not
    // accepted: trying again cannot succeed.
    static bool is_certificate_error(const std::error_code& ec) {
        return ec.category() == asio::error::get_ssl_category() &&
               ERR_GET_REASON(static_cast<unsigned long>(static_cast<unsigned int>(ec.value()))) ==
                   SSL_R_CERTIFICATE_VERIFY_FAILED;
    }

    // Why the proxy would not open the latest connect's tunnel, naming the proxy and its
    // status ("the proxy h:p refused the tunnel with HTTP 407"); empty when it did, or when
    // no tunnel was asked for. The connect itself failed with connection_refused.
    const std::string& tunnel_refusal() const { return tunnel_refusal_; }

    // Bytes of the peer's answer received since the current request started writing.
    std::size_t response_bytes() const { return received_bytes_; }

    explicit coro_http_client(asio::io_context::executor_type executor)
        : executor_wrapper_(std::in_place, asio::query(executor, asio::execution::context)),
          timer_(&*executor_wrapper_),
          socket_(std::make_shared<socket_t>(executor)),
          head_buffer_(socket_->head_buffer),
          body_buffer_(socket_->body_buffer),
          create_time_(std::chrono::steady_clock::now()) {}

    ~coro_http_client() { close(); }

    coro_http_client(const coro_http_client&) = delete;
    coro_http_client& operator=(const coro_http_client&) = delete;

    bool init_config(const config& conf) {
        if (conf.connect_timeout_duration) {
            connect_timeout_duration_ = *conf.connect_timeout_duration;
        }
        if (conf.request_timeout_duration) {
            request_timeout_duration_ = *conf.request_timeout_duration;
        }
        if (!conf.websocket_key.empty()) {
            websocket_key_ = conf.websocket_key;
        }
        if (conf.max_piece_size != 0) {
            max_piece_size_ = conf.max_piece_size;
        }
        if (!conf.proxy_host.empty()) {
            proxy_host_ = conf.proxy_host;
            proxy_port_ = conf.proxy_port;
        }
        if (!conf.proxy_user.empty()) {
            proxy_user_ = conf.proxy_user;
            proxy_password_ = conf.proxy_password;
        }
        if (!conf.proxy_token.empty()) {
            proxy_token_ = conf.proxy_token;
        }
        if (conf.tcp_no_delay) {
            tcp_no_delay_ = true;
        }
        tls_by_default_ = conf.use_tls;
        config_ = conf;
        return true;
    }

    static bool has_schema(std::string_view u) {
        return u.starts_with("http://") || u.starts_with("https://") || u.starts_with("ws://") ||
               u.starts_with("wss://");
    }

    // --- accessors --------------------------------------------------------------
    coro_io::ExecutorWrapper& get_executor() { return *executor_wrapper_; }
    const config& get_config() const { return config_; }
    bool has_closed() const { return socket_->closed.load(); }
    // Whether bytes wait on an idle connection: in what the client read ahead, inside the
    // TLS layer, or on the socket (a peer's close counts too). Between requests nobody asked
    // for them, so the connection is out of step and must not carry another request.
    bool has_unread_bytes() {
        if (head_buffer_.size() != 0 || body_buffer_.size() != 0) {
            return true;
        }
        if (socket_->tls_stream) {
            SSL* ssl = socket_->tls_stream->native_handle();
            if (SSL_has_pending(ssl) == 1 || BIO_ctrl_pending(SSL_get_rbio(ssl)) != 0) {
                return true;
            }
        }
        pollfd polled{socket_->tcp_socket.native_handle(), POLLIN, 0};
        return ::poll(&polled, 1, 0) != 0;  // readable, hung up, or not a socket any more
    }
    bool timed_out() const { return socket_->timed_out.load(); }
    std::chrono::steady_clock::time_point create_time() const { return create_time_; }
    const std::string& host() const { return host_; }
    const std::string& port() const { return port_; }
    void add_header(std::string name, std::string value) { request_headers_[std::move(name)] = std::move(value); }
    const std::unordered_map<std::string, std::string>& request_headers() const { return request_headers_; }
    void set_max_body_size(int64_t size) { max_body_size_ = size; }
    int64_t max_body_size() const { return max_body_size_; }
    uint64_t max_piece_size() const { return max_piece_size_; }
    bool tls_initialized() const { return tls_initialized_; }
    void set_connect_timeout(std::chrono::steady_clock::duration d) { connect_timeout_duration_ = d; }
    void set_request_timeout(std::chrono::steady_clock::duration d) { request_timeout_duration_ = d; }

    // --- URLs -------------------------------------------------------------------
    template <typename S>
    std::pair<bool, uri_t> handle_uri(resp_data& data, const S& url) {
        // Into the text the connection keeps: its room serves the next request's URL too.
        url_text_.assign(std::string_view(url));
        uri_t u;
        if (!u.parse_from(url_text_.c_str())) {
            data.net_error = std::make_error_code(std::errc::protocol_error);
            data.status = 404;
            return {false, uri_t{}};
        }
        construct_proxy_uri(u);
        return {true, u};
    }

    // Through a proxy a plain-http request names its whole URL; an https request goes
    // through a CONNECT tunnel and keeps its path.
    void construct_proxy_uri(uri_t& uri) {
        proxy_absolute_form_ = false;
        if (proxy_host_.empty() || proxy_port_.empty() || uri.secure) {
            return;
        }
        proxy_request_uri_.clear();
        proxy_request_uri_ += uri.scheme;
        proxy_request_uri_ += "://";
        proxy_request_uri_ += uri.host;
        proxy_request_uri_ += ':';
        proxy_request_uri_ += uri.get_port();
        proxy_request_uri_ += uri.path.empty() ? std::string_view("/") : uri.path;
        uri.path = proxy_request_uri_;
        proxy_absolute_form_ = true;
    }

    // --- connection ---------------------------------------------------------------
    fluxcoro::coro::Lazy<resp_data> connect(const uri_t& uri, std::vector<asio::ip::tcp::endpoint>* endpoints) {
        std::vector<asio::ip::tcp::endpoint> own;
        std::vector<asio::ip::tcp::endpoint>& list = endpoints != nullptr ? *endpoints : own;
        if (reset_on_connect_) {
            reset();
        } else {
            reset_on_connect_ = true;
        }
        timer_guard guard(this, connect_timeout_duration_, "connect timer");
        socket_->timed_out = false;
        host_header_ = host_with_port(uri);
        bool via_proxy = !proxy_host_.empty();
        host_ = via_proxy ? proxy_host_ : std::string(uri.bare_host());
        port_ = via_proxy ? proxy_port_ : uri.get_port();
        auto& sock = socket_->tcp_socket;
        if (list.empty()) {
            auto [ec, it] = co_await coro_io::async_resolve(&*executor_wrapper_, sock, host_, port_);
            if (ec) {
                co_return fail(ec);
            }
            for (decltype(it) end; it != end; ++it) {
                list.push_back(it->endpoint());
            }
            if (list.empty()) {
                co_return fail(std::make_error_code(std::errc::not_connected));
            }
        }
        if (auto ec = co_await coro_io::async_connect(sock, list); ec) {
            co_return fail(ec);
        }
        if (socket_->timed_out) {
            co_return fail(make_error_code(http_errc::connect_timeout));
        }
        if (tcp_no_delay_) {
            std::error_code ec;
            sock.set_option(asio::ip::tcp::no_delay(true), ec);
            if (ec) {
                co_return fail(ec);
            }
        }
        if (uri.secure) {
            if (via_proxy) {
                if (auto ec = co_await open_tunnel(uri); ec) {
                    co_return fail(ec);
                }
            }
            if (!tls_initialized_) {
                if (!init_ssl(static_cast<int>(asio::ssl::verify_peer), "", std::string(uri.bare_host()))) {
                    co_return fail(std::make_error_code(std::errc::invalid_argument));
                }
            }
            if (auto ec = co_await handle_shake(); ec) {
                co_return fail(ec);
            }
        }
        socket_->closed = false;
        co_return resp_data{};
    }

    fluxcoro::coro::Lazy<resp_data> connect(std::string url,
                                            std::vector<asio::ip::tcp::endpoint>* endpoints = nullptr) {
        if (!has_schema(url)) {
            url = (tls_by_default_ ? "https://" : "http://") + url;
        }
        resp_data data;
        auto [ok, u] = handle_uri(data, url);
        if (!ok) {
            co_return data;
        }
        if (u.scheme == "ws" || u.scheme == "wss") {
            if (websocket_key_.empty()) {
                websocket_key_ = "bWFybG9kZS13cy1rZXkxMg==";
            }
            request_headers_["Upgrade"] = "websocket";
            request_headers_["Connection"] = "Upgrade";
            request_headers_["Sec-WebSocket-Key"] = websocket_key_;
            request_headers_["Sec-WebSocket-Version"] = "13";
            co_return co_await async_request(url, http_method::GET, req_context<std::string>{});
        }
        data = co_await connect(u, endpoints);
        if (socket_->timed_out) {
            data.net_error = make_error_code(http_errc::connect_timeout);
            data.status = 404;
        } else if (!data.net_error) {
            data.status = 200;
        }
        co_return data;
    }

    fluxcoro::coro::Lazy<bool> reconnect(resp_data& data, uri_t uri) {
        data = co_await connect(uri, nullptr);
        if (socket_->timed_out) {
            data.net_error = make_error_code(http_errc::connect_timeout);
            data.status = 404;
        }
        co_return !data.net_error;
    }

    void reset() {
        if (!socket_->closed) {
            close_socket(*socket_);
        }
        auto& s = socket_->tcp_socket;
        std::error_code ec;
        s.close(ec);
        s = coro_io::tcp_socket(asio::any_io_executor(executor_wrapper_->context().get_executor()));
        socket_->parked = false;
        socket_->closed = true;
        if (tls_initialized_) {
            socket_->tls_stream.reset();
            tls_initialized_ = false;
        }
        head_buffer_.consume(head_buffer_.size());
        body_buffer_.consume(body_buffer_.size());
        chunk_body_.clear();
    }

    // Closes the connection on its event loop; callable from any thread.
    void close() {
        if (!socket_ || socket_->closed) {
            return;
        }
        if (runs_here()) {
            // The task that uses the connection runs here and waits on no loop: closing it
            // now means no other borrower can get it from the pool still open.
            close_socket(*socket_);
            return;
        }
        asio::dispatch(executor_wrapper_->context().get_executor(), [s = socket_]() { close_socket(*s); });
    }

    static void close_socket(socket_t& s) {
        std::error_code ec;
        s.tcp_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        s.tcp_socket.close(ec);
        s.closed = true;
    }

    // A TLS context that verifies the peer against ca_file (or the default trust store)
    // and a stream that sends the exact host as SNI and checks the certificate names it.
    bool init_ssl(int verify_mode, const std::string& base_path, const std::string& cert_file,
                  const std::string& sni_hostname) {
        if (tls_initialized_) {
            return true;
        }
        if ((verify_mode & asio::ssl::verify_peer) != 0 && sni_hostname.empty()) {
            return false;
        }
        try {
            if (base_path.empty() && cert_file.empty() && tls_slot_ &&
                verify_mode == static_cast<int>(asio::ssl::verify_peer)) {
                tls_context_ = tls_slot_->get();
            } else {
                std::filesystem::path f = std::filesystem::path(base_path) / cert_file;
                std::error_code fec;
                if ((!base_path.empty() || !cert_file.empty()) && !std::filesystem::exists(f, fec)) {
                    return false;
                }
                tls_context_ = make_tls_context(base_path.empty() && cert_file.empty() ? "" : f.string());
                tls_context_->set_verify_mode(verify_mode);
            }
            socket_->tls_stream = std::make_unique<coro_io::tls_stream>(socket_->tcp_socket, *tls_context_);
            socket_->tls_home = &loop_of(socket_->tcp_socket);
            if (!sni_hostname.empty()) {
                coro_io::verify_tls_host(*socket_->tls_stream, sni_hostname);
                socket_->tls_stream->set_verify_mode(verify_mode);
            }
            tls_initialized_ = true;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool init_ssl(int verify_mode, std::string full_path, const std::string& sni_hostname) {
        if (full_path.empty()) {
            return init_ssl(verify_mode, "", "", sni_hostname);
        }
        auto slash = full_path.rfind('/');
        if (slash == std::string::npos) {
            return init_ssl(verify_mode, "", full_path, sni_hostname);
        }
        return init_ssl(verify_mode, full_path.substr(0, slash), full_path.substr(slash + 1), sni_hostname);
    }

    fluxcoro::coro::Lazy<std::error_code> handle_shake() {
        if (!tls_initialized_) {
            if (!init_ssl(static_cast<int>(asio::ssl::verify_peer), "", host_)) {
                co_return std::make_error_code(std::errc::invalid_argument);
            }
        }
        if (!socket_->tls_stream) {
            co_return std::make_error_code(std::errc::not_a_stream);
        }
        co_return co_await coro_io::async_handshake(socket_->tls_stream, asio::ssl::stream_base::client);
    }

    // Bounds one connect or request in time; the guard's end disarms the bound. A request
    // whose socket work is done on a synchronous caller's thread (may_run_here) is bounded
    // by a deadline that the caller's waits honour; the event-loop timer, which closes the
    // connection when it fires, is armed only once the work moves to a loop.
    class timer_guard {
    public:
        timer_guard(coro_http_client* client, std::chrono::steady_clock::duration duration, std::string name,
                    bool may_run_here = false)
            : client_(client), duration_(duration) {
            client_->socket_->timed_out = false;
            client_->timer_name_ = std::move(name);
            client_->timer_wanted_ = duration_.count() >= 0;
            client_->timer_armed_ = false;
            client_->timer_duration_ = duration_;
            client_->io_deadline_ = coro_io::io_deadline::max();
            if (client_->timer_wanted_) {
                const auto now = std::chrono::steady_clock::now();
                if (duration_ < coro_io::io_deadline::max() - now) {
                    client_->io_deadline_ = now + duration_;
                }
            }
            if (!may_run_here || !client_->runs_here()) {
                client_->arm_timer();
            }
        }
        ~timer_guard() {
            if (client_->timer_armed_ && duration_.count() > 0 && !client_->socket_->timed_out) {
                // An expiry that cancel no longer reaches (due in the same turn of the loop
                // as the work's end) finds this count moved on and leaves the connection,
                // which its next borrower, maybe on another loop, may be using by then.
                client_->socket_->bounds_ended.fetch_add(1, std::memory_order_acq_rel);
                client_->timer_.cancel();
            }
            client_->timer_wanted_ = false;
            client_->timer_armed_ = false;
            client_->io_deadline_ = coro_io::io_deadline::max();
        }
        timer_guard(const timer_guard&) = delete;
        timer_guard& operator=(const timer_guard&) = delete;

    private:
        coro_http_client* client_;
        std::chrono::steady_clock::duration duration_;
    };

    // Whether this step of the current request may do its socket work on the calling thread:
    // never once the event-loop timer is armed, since its expiry closes the socket on the loop.
    // The IO steps also keep a task that can be cancelled (one of several run side by side) on
    // the loop: a cancel reaches only work waiting there, and the caller's thread must not
    // wait out one such task before the next one starts. Each IO step reads its slot in a
    // statement of its own before testing runs_here(): GCC 12 compiled a co_await in the right
    // operand of && so that the task never resumed when the left operand was false.
    bool runs_here() const noexcept { return !tls_initialized_ && !timer_armed_ && coro_io::caller_io_active(); }

    // Whether an IO step with this slot does its socket work here; if so, the connection
    // first leaves its event loop's poller (see coro_io::parked_context), so that the
    // answer arriving on it does not wake the loop.
    bool step_here(const fluxcoro::Slot* slot) {
        if (slot != nullptr || !runs_here()) {
            return false;
        }
        if (!socket_->parked && socket_->tcp_socket.is_open()) {
            // Unmoved (the descriptor stays on its loop) the step still works, only dearer.
            if (!coro_io::move_socket(socket_->tcp_socket,
                                      asio::any_io_executor(coro_io::parked_context().get_executor()))) {
                socket_->parked = true;
            } else if (!socket_->tcp_socket.is_open()) {
                socket_->parked = true;  // closed on its way: bound to the parked loop now
            }
        }
        return true;
    }

    // Brings a parked connection back to its event loop before work waits there. A socket
    // that cannot be moved is replaced by a closed one of the loop, so that the work fails
    // at once instead of waiting on a loop that no thread runs.
    void unpark_socket() {
        if (!socket_->parked) {
            return;
        }
        socket_->parked = false;
        auto& s = socket_->tcp_socket;
        const asio::any_io_executor loop(executor_wrapper_->context().get_executor());
        if (s.is_open() && !coro_io::move_socket(s, loop)) {
            return;
        }
        if (s.get_executor() != loop) {
            std::error_code ec;
            s.close(ec);
            s = coro_io::tcp_socket(loop);
            socket_->closed = true;
        }
    }

    // Hands an idle connection over to another event loop, so that the task running there
    // that borrows it sends, reads its answer and is woken on its own thread: the socket's
    // descriptor leaves the old loop's poller for the new one's (the connection itself is
    // untouched), and the request timer and the executor become the new loop's. Only
    // between requests, by the client's one holder, and only to a loop that lives as long
    // as the old one (both of one pool). A parked socket stays parked and goes to the new
    // loop when work first waits there. The TLS layer is made again over the moved socket
    // (see rehome_tls_layer). False when the socket or its TLS layer could not be moved;
    // the connection is then closed.
    bool move_to_loop(asio::io_context& loop) {
        if (&executor_wrapper_->context() == &loop) {
            return true;
        }
        const asio::any_io_executor to(loop.get_executor());
        auto& s = socket_->tcp_socket;
        if (!socket_->parked) {
            if (!s.is_open()) {
                s = coro_io::tcp_socket(to);
            } else if (coro_io::move_socket(s, to) || !s.is_open()) {
                close_socket(*socket_);
                return false;
            }
        }
        if (!rehome_tls_layer()) {
            close_socket(*socket_);
            return false;
        }
        executor_wrapper_.emplace(loop);
        timer_ = coro_io::period_timer(&*executor_wrapper_);
        return true;
    }

    static const asio::execution_context& loop_of(coro_io::tcp_socket& s) {
        return asio::query(s.get_executor(), asio::execution::context_as<asio::execution_context&>);
    }

    // A TLS layer makes two timers on the loop its socket had when it was made (they only
    // order a read and a write running at once, which this client never starts). They must
    // not outlive that loop: a connection moved to another loop is freed by that loop, which
    // may be torn down after the first. So the layer is made again over the socket where it
    // is now, taking over the session itself (the SSL object), whose handshake is done; the
    // host check, needed only by a handshake, goes with the old layer (a later handshake is
    // refused). The parked loop is never torn down: a layer whose timers are there stays.
    // Only between requests, with nothing read or to be written waiting inside the layer
    // (bytes there would be lost): false otherwise.
    bool rehome_tls_layer() {
        auto& layer = socket_->tls_stream;
        if (!layer) {
            return true;
        }
        const asio::execution_context* here = &loop_of(socket_->tcp_socket);
        if (socket_->tls_home == here || socket_->tls_home == &coro_io::parked_context()) {
            return true;
        }
        SSL* ssl = layer->native_handle();
        BIO* bio = SSL_get_rbio(ssl);
        if (SSL_has_pending(ssl) == 1 ||
            (bio != nullptr && (BIO_ctrl_pending(bio) != 0 || BIO_ctrl_wpending(bio) != 0))) {
            return false;
        }
        if (SSL_up_ref(ssl) != 1) {
            return false;
        }
        // The new layer takes the reference and gives the session a pipe of its own; the old
        // one then frees its pipe and drops its reference.
        layer = std::make_unique<coro_io::tls_stream>(socket_->tcp_socket, ssl);
        socket_->tls_home = here;
        return true;
    }

    // Arms the event-loop timer of the current connect or request, for the time it has left,
    // before its work first goes through an event loop.
    void arm_timer() {
        unpark_socket();
        if (!timer_wanted_ || timer_armed_) {
            return;
        }
        timer_armed_ = true;
        auto left = timer_duration_;
        if (io_deadline_ != coro_io::io_deadline::max()) {
            left = std::max(io_deadline_ - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(1));
        }
        timeout(timer_, left, timer_name_).start([](auto&&) {});
    }

    // The outcome of socket work done here: a deadline that passed ends the connection,
    // as the event-loop timer does.
    io_result settle_here(io_result r) {
        if (r.first == asio::error::timed_out && io_deadline_ != coro_io::io_deadline::max() &&
            std::chrono::steady_clock::now() >= io_deadline_) {
            socket_->timed_out = true;
            close_socket(*socket_);
        }
        return r;
    }

    fluxcoro::coro::Lazy<bool> timeout(coro_io::period_timer& timer, std::chrono::steady_clock::duration duration,
                                       std::string /*name*/) {
        std::weak_ptr<socket_t> weak = socket_;
        const uint64_t bound = socket_->bounds_ended.load(std::memory_order_acquire);
        auto now = std::chrono::steady_clock::now();
        auto limit = std::chrono::steady_clock::time_point::max() - now;
        timer.expires_at(duration > limit ? std::chrono::steady_clock::time_point::max() : now + duration);
        bool expired = co_await timer.async_await();
        if (!expired) {
            co_return false;
        }
        auto s = weak.lock();
        if (!s || s->bounds_ended.load(std::memory_order_acquire) != bound) {
            co_return false;  // the connection is gone, or its work ended in time
        }
        s->timed_out = true;
        close_socket(*s);
        co_return true;
    }

    // --- request heads --------------------------------------------------------------
    template <typename Context>
    std::string build_request_header(const uri_t& uri, http_method method, const Context& ctx, bool is_chunked,
                                     std::unordered_map<std::string, std::string> headers) {
        std::string head;
        write_request_header(head, uri, method, ctx, is_chunked, std::move(headers));
        return head;
    }

    // The request head into `head`, which it replaces.
    template <typename Context>
    void write_request_header(std::string& head, const uri_t& uri, http_method method, const Context& ctx,
                              bool is_chunked, std::unordered_map<std::string, std::string> headers) {
        head.clear();
        head.reserve(512);
        head += method_name(method);
        head += ' ';
        head += uri.path.empty() ? std::string_view("/") : uri.path;
        if (!uri.query.empty()) {
            head += '?';
            head += uri.query;
        }
        if (!headers.empty()) {
            request_headers_ = std::move(headers);
            head += " HTTP/1.1\r\n";
        } else if (!request_headers_.contains("Host")) {
            // The port goes with the host unless it is the scheme's default. A target
            // without a host, sent on the open connection, names the host it was opened to.
            if (!uri.host.empty()) {
                host_header_ = host_with_port(uri);
            }
            head += " HTTP/1.1\r\nHost:";
            head += host_header_;
            head += CRCF;
        } else {
            head += " HTTP/1.1\r\n";
        }
        if (auto type = content_type_str(ctx.content_type); !type.empty()) {
            request_headers_["Content-Type"] = std::string(type);
        }
        // Whether the request names its own Connection and Content-Length (exact names, as
        // the map's look-up would find them) is told on the way rather than looked up after.
        bool has_connection = false;
        bool has_content_length = false;
        for (const auto& [name, value] : request_headers_) {
            head += name;
            head += ": ";
            head += value;
            head += CRCF;
            if (name.size() == 10 && name == "Connection") {
                has_connection = true;
            } else if (name.size() == 14 && name == "Content-Length") {
                has_content_length = true;
            }
        }
        if (!has_connection) {
            head += "Connection: keep-alive\r\n";
        }
        // Proxy credentials go only to the proxy: on requests it receives in absolute
        // form, never into a tunnel to the origin.
        if (proxy_absolute_form_) {
            head += proxy_authorization_lines();
        }
        if (!ctx.extra_headers.empty()) {
            head += ctx.extra_headers;
        }
        if (!has_content_length && !is_chunked &&
            (!ctx.body.empty() || ((method == http_method::POST || method == http_method::PUT) &&
                                   ctx.content_type != req_content_type::multipart))) {
            head += "Content-Length: ";
            head += std::to_string(ctx.body.size());
            head += CRCF;
        }
        head += CRCF;
    }

    // --- requests ----------------------------------------------------------------------
    template <typename Url, typename Body>
    fluxcoro::coro::Lazy<resp_data> async_request(Url url, http_method method, req_context<Body> ctx,
                                                  std::unordered_map<std::string, std::string> headers = {},
                                                  std::span<char> out_buf = {}) {
        chunk_body_.clear();
        body_text_.clear();
        out_buffer_ = out_buf;
        header_guard hguard(this);
        resp_data data;
        std::error_code ec;
        std::size_t size = 0;
        bool keep_alive = true;
        uri_t u;
        std::string_view target(url);
        if (socket_->closed || (!target.empty() && target.front() != '/')) {
            // A URL with its scheme is parsed where it is copied to; only one without is
            // made whole first.
            auto [ok, parsed] =
                has_schema(target) ? handle_uri(data, target)
                                   : handle_uri(data, (tls_by_default_ ? "https://" : "http://") + std::string(target));
            if (!ok) {
                co_return data;
            }
            u = parsed;
        } else {
            url_text_.assign(target);
            u.path = url_text_;
        }
        if (!headers_are_valid(headers)) {
            data.net_error = std::make_error_code(std::errc::invalid_argument);
            data.status = 404;
            co_return data;
        }
        if (socket_->closed) {
            data = co_await connect(u, nullptr);
            if (data.status != 0) {
                co_return data;
            }
        }
        // The head goes into the text the connection keeps for it: one request at a time
        // writes there, and it is rewritten whole for each. It holds the request's
        // credentials (Authorization, a security token), so its bytes are wiped once written:
        // an idle connection keeps only the room.
        std::string& head = request_head_;
        write_request_header(head, u, method, ctx, false, std::move(headers));
        received_bytes_ = 0;
        {
            timer_guard guard(this, request_timeout_duration_, "request timer", true);
            if (!ctx.body.empty()) {
                std::vector<asio::const_buffer> bufs{asio::buffer(head),
                                                     asio::buffer(ctx.body.data(), ctx.body.size())};
                std::tie(ec, size) = co_await async_write(bufs);
            } else {
                std::tie(ec, size) = co_await async_write(asio::buffer(head));
            }
            std::fill(head.begin(), head.end(), '\0');
            head.clear();
            if (!ec) {
                answer_awaited_ = true;
                data = co_await handle_read(ec, size, keep_alive, std::move(ctx), method);
                answer_awaited_ = false;
            } else if (peer_closed_while_writing(ec)) {
                data = co_await read_early_answer(ec, keep_alive, std::move(ctx), method);
            }
        }
        finish(data, ec, keep_alive);
        co_return data;
    }

    // Whether a write failed because the peer closed the connection (or reset it).
    static bool peer_closed_while_writing(const std::error_code& ec) {
        const auto& category = ec.category();
        const bool system_like = category == std::system_category() || category == std::generic_category() ||
                                 category == asio::error::get_system_category();
        return system_like && (ec.value() == EPIPE || ec.value() == ECONNRESET);
    }

    // After a write the peer's close cut short: a peer may give its final answer before it has
    // read the whole request (a 413 for a body too large, a 411) and close, and that answer,
    // already on its way, is the request's. It is read and the connection is not kept; when
    // no whole answer is there, the write's failure stands (ec) and the answer is empty.
    template <typename Body>
    fluxcoro::coro::Lazy<resp_data> read_early_answer(std::error_code& ec, bool& keep_alive, req_context<Body> ctx,
                                                      http_method method) {
        const std::error_code write_failure = ec;
        std::size_t size = 0;
        answer_awaited_ = true;
        resp_data data = co_await handle_read(ec, size, keep_alive, std::move(ctx), method);
        answer_awaited_ = false;
        if (ec) {
            ec = write_failure;
            co_return resp_data{};
        }
        keep_alive = false;
        co_return data;
    }

    template <typename Body>
    fluxcoro::coro::Lazy<resp_data> handle_read(std::error_code& ec, std::size_t& size, bool& keep_alive,
                                                req_context<Body> ctx, http_method method) {
        resp_data data;
        const bool upgrade_asked = request_headers_.contains("Upgrade");
        status_kind kind = status_kind::success;
        while (true) {
            std::tie(ec, size) = co_await read_head_bounded(head_buffer_, kMaxHeadSize);
            if (ec == std::errc::message_size) {
                head_buffer_.consume(head_buffer_.size());
                ec = make_error_code(head_fault::head_too_large);
            }
            if (ec) {
                co_return data;
            }
            ec = handle_header(data, parser_, size);
            if (ec) {
                co_return data;
            }
            // Interim answers precede the real one on the same connection.
            kind = status_kind_of(data.status, upgrade_asked);
            if (kind != status_kind::interim) {
                break;
            }
        }
        if (kind == status_kind::protocol_error) {
            // No answer to this request: what follows on the connection cannot be framed,
            // and it is closed rather than read as the next request's answer.
            head_buffer_.consume(head_buffer_.size());
            keep_alive = false;
            co_return data;
        }
        keep_alive = parser_.keep_alive();
        if (method == http_method::HEAD || data.status == 204 || data.status == 304 || kind == status_kind::upgrade) {
            co_return data;
        }
        // A body the request cannot take fails it before any memory is taken for it.
        body_bound_ = answer_body_bound(false, data.status, out_buffer_.size());
        if (const auto fault = head_reading_.finish(body_bound_); fault != head_fault::none) {
            head_buffer_.consume(head_buffer_.size());
            keep_alive = false;
            ec = make_error_code(fault);
            co_return data;
        }
        // A ranges response may go to the body sink; it does not keep a connection the
        // server said it closes.
        bool is_ranges = !parser_.get_header_value("Accept-Ranges").empty();
        if (parser_.is_chunked() || parser_.is_multipart()) {
            bool chunked = parser_.is_chunked();
            // Chunks are gathered in the client's own memory (at most the body bound), then
            // handed to the caller's buffer as a body of another framing is.
            const std::span<char> caller_buffer = out_buffer_;
            out_buffer_ = {};
            // A length next to a chunked coding is a framing conflict: do not reuse. A
            // server that said it closes the connection is taken at its word.
            keep_alive = parser_.keep_alive() && !(chunked && parser_.has_content_length());
            move_head_to_body();
            if (chunked) {
                ec = co_await handle_chunked(data, ctx);
            } else {
                ec = co_await handle_multipart(data, ctx);
            }
            if (!ec && body_buffer_.size() != 0) {
                body_buffer_.consume(body_buffer_.size());
                keep_alive = false;
            }
            if (!chunk_body_.empty()) {
                data.body = chunk_body_;
                if (!ec && chunk_body_.size() <= caller_buffer.size()) {
                    std::memcpy(caller_buffer.data(), chunk_body_.data(), chunk_body_.size());
                    data.body = std::string_view(caller_buffer.data(), chunk_body_.size());
                }
            }
            co_return data;
        }
        if (parser_.has_transfer_encoding() || (!parser_.has_content_length())) {
            // The body ends where the connection does.
            keep_alive = false;
            ec = co_await read_to_close(data);
            co_return data;
        }
        auto content_length = static_cast<std::size_t>(parser_.body_len());
        if (!out_buffer_.empty() && out_buffer_.size() < content_length) {
            out_buffer_ = {};
        }
        if (out_buffer_.empty() && static_cast<int64_t>(content_length) > max_body_size_) {
            head_buffer_.consume(head_buffer_.size());
            ec = std::make_error_code(std::errc::message_size);
            co_return data;
        }
        char* dest = nullptr;
        if (!out_buffer_.empty()) {
            dest = out_buffer_.data();
        } else {
            detail::resize(body_text_, content_length);
            dest = body_text_.data();
        }
        std::size_t buffered = head_buffer_.size();
        if (buffered >= content_length) {
            if (content_length != 0) {
                std::memcpy(dest, head_buffer_.data().data(), content_length);
                head_buffer_.consume(content_length);
            }
        } else {
            if (buffered != 0) {
                std::memcpy(dest, head_buffer_.data().data(), buffered);
                head_buffer_.consume(buffered);
            }
            auto region = asio::buffer(dest + buffered, content_length - buffered);
            std::tie(ec, size) = co_await read_body_exact(region, content_length - buffered);
            if (ec) {
                co_return data;
            }
        }
        data.body = std::string_view(dest, content_length);
        data.at_end = head_buffer_.size() == 0;
        if (!data.at_end) {
            // Bytes the response did not announce: the connection is out of step.
            head_buffer_.consume(head_buffer_.size());
            keep_alive = false;
        }
        if (is_ranges && ctx.body_sink != nullptr && content_length != 0) {
            auto [wec, n] = co_await ctx.body_sink->async_write(data.body);
            (void)n;
            if (wec) {
                data.net_error = wec;
                data.body = {};
            }
        }
        co_return data;
    }

    std::error_code handle_header(resp_data& data, http_parser& parser, std::size_t head_size) {
        // The parsed views must outlive the buffer's next read: the head is parsed in a copy.
        head_text_.assign(static_cast<const char*>(head_buffer_.data().data()), head_size);
        head_buffer_.consume(head_size);
        // Every transport takes or refuses a head's forms by the one reading; the parser
        // then gives the fields' views.
        if (const auto fault = head_reading_.read_head(head_text_, UINT64_MAX); fault != head_fault::none) {
            head_buffer_.consume(head_buffer_.size());
            return make_error_code(fault);
        }
        int n = parser.parse_response(head_text_.data(), head_text_.size(), 0);
        if (n < 0) {
            head_buffer_.consume(head_buffer_.size());
            return std::make_error_code(std::errc::protocol_error);
        }
        if (parser.body_len() < 0) {
            head_buffer_.consume(head_buffer_.size());
            return std::make_error_code(std::errc::invalid_argument);
        }
        data.headers = std::span<http_header>(parser.headers(), parser.header_count());
        data.status = parser.status();
        return {};
    }

    // --- chunked and multipart bodies -------------------------------------------------
    template <typename Body>
    fluxcoro::coro::Lazy<std::error_code> handle_chunked(resp_data& data, req_context<Body>& ctx) {
        int64_t total = 0;
        while (true) {
            auto [ec, line_len] = co_await read_until_bounded(body_buffer_, CRCF, kMaxHeadSize);
            if (ec) {
                co_return ec;
            }
            std::string_view line(static_cast<const char*>(body_buffer_.data().data()), line_len);
            // A body sent past what the request can take fails as it is read, before the
            // chunk is held.
            const auto announced = read_chunk_size(line, body_bound_ - static_cast<uint64_t>(total));
            const int64_t size = announced.size;
            body_buffer_.consume(line_len);
            if (size < 0) {
                co_return std::make_error_code(std::errc::invalid_argument);
            }
            if (announced.too_large) {
                co_return make_error_code(head_fault::body_too_large);
            }
            if (size == 0) {
                // Trailer fields up to the empty line.
                while (true) {
                    auto [tec, tlen] = co_await read_until_bounded(body_buffer_, CRCF, kMaxHeadSize);
                    if (tec) {
                        co_return tec;
                    }
                    body_buffer_.consume(tlen);
                    if (tlen == 2) {
                        break;
                    }
                }
                data.at_end = true;
                co_return std::error_code{};
            }
            total += size;
            if (total > max_body_size_ || size > max_body_size_) {
                co_return std::make_error_code(std::errc::message_size);
            }
            auto need = static_cast<std::size_t>(size) + 2;
            if (body_buffer_.size() < need) {
                auto [rec, n] = co_await async_read(body_buffer_, need - body_buffer_.size());
                (void)n;
                if (rec) {
                    co_return rec;
                }
            }
            std::string_view chunk(static_cast<const char*>(body_buffer_.data().data()), need);
            if (chunk.substr(static_cast<std::size_t>(size)) != CRCF) {
                co_return std::make_error_code(std::errc::protocol_error);
            }
            chunk.remove_suffix(2);
            if (ctx.body_sink != nullptr) {
                total -= size;  // written out, not held
                auto [wec, n] = co_await ctx.body_sink->async_write(chunk);
                (void)n;
                if (wec) {
                    co_return wec;
                }
            } else {
                chunk_body_.append(chunk);
            }
            body_buffer_.consume(need);
        }
    }

    template <typename Body>
    fluxcoro::coro::Lazy<std::error_code> handle_multipart(resp_data& /*data*/, req_context<Body>& ctx) {
        std::string boundary(parser_.get_boundary());
        // Dependent on Body so that the reader, defined below the client, is complete here.
        using client_t = std::enable_if_t<sizeof(Body) != 0, coro_http_client>;
        multipart_reader_t<client_t> reader(this);
        while (true) {
            part_head_t head = co_await reader.read_part_head(boundary);
            if (head.error) {
                co_return head.error;
            }
            chunked_result part = co_await reader.read_part_body(boundary);
            if (ctx.body_sink != nullptr) {
                auto [wec, n] = co_await ctx.body_sink->async_write(part.data);
                (void)n;
                if (wec) {
                    co_return wec;
                }
            } else {
                if (chunk_body_.size() + part.data.size() > static_cast<std::size_t>(max_body_size_)) {
                    co_return std::make_error_code(std::errc::message_size);
                }
                chunk_body_.append(part.data);
            }
            if (part.error) {
                co_return part.error;
            }
            if (part.last) {
                co_return std::error_code{};
            }
        }
    }

    struct chunked_result {
        std::error_code error;
        bool last = false;
        std::string_view data;
    };

    // --- uploads ----------------------------------------------------------------------
    template <typename S = std::string_view, typename Source = std::string_view>
    fluxcoro::coro::Lazy<resp_data> async_upload(std::string_view url, http_method method, std::string_view source,
                                                 unsigned long offset, long content_length,
                                                 req_content_type content_type,
                                                 std::unordered_map<std::string, std::string> headers) {
        co_return co_await async_upload_impl<upload_type_t::with_length>(url, method, std::string(source), content_type,
                                                                         std::move(headers), offset, content_length);
    }

    template <typename S = std::string_view, typename Source = std::string>
    fluxcoro::coro::Lazy<resp_data> async_upload_chunked(std::string_view url, http_method method, std::string source,
                                                         req_content_type content_type,
                                                         std::unordered_map<std::string, std::string> headers) {
        co_return co_await async_upload_impl<upload_type_t::chunked>(url, method, std::move(source), content_type,
                                                                     std::move(headers), 0, -1);
    }

    template <upload_type_t Type>
    fluxcoro::coro::Lazy<resp_data> async_upload_impl(std::string_view url, http_method method, std::string source,
                                                      req_content_type content_type,
                                                      std::unordered_map<std::string, std::string> headers,
                                                      unsigned long offset, long content_length) {
        std::error_code ec;
        bool keep_alive = true;
        resp_data data;
        req_context<std::string> ctx(content_type, "", "");
        out_buffer_ = {};
        chunk_body_.clear();
        header_guard hguard(this);
        std::string full(url);
        if (!has_schema(full)) {
            full = (tls_by_default_ ? "https://" : "http://") + full;
        }
        auto [ok, u] = handle_uri(data, full);
        if (!ok) {
            co_return data;
        }
        if (!std::filesystem::exists(source)) {
            co_return fail_record(std::make_error_code(std::errc::no_such_file_or_directory));
        }
        if (!headers_are_valid(headers)) {
            co_return fail_record(std::make_error_code(std::errc::invalid_argument));
        }
        if constexpr (Type == upload_type_t::with_length) {
            content_length = handle_upload_header_with_length(data, source, headers, offset, content_length);
            if (data.status != 0) {
                co_return data;
            }
        } else {
            if (!headers.empty()) {
                headers.try_emplace("Transfer-Encoding", "chunked");
            } else {
                request_headers_["Transfer-Encoding"] = "chunked";
            }
        }
        std::string head = build_request_header(u, method, ctx, true, std::move(headers));
        if (socket_->closed) {
            if (!co_await reconnect(data, u)) {
                co_return data;
            }
        }
        received_bytes_ = 0;
        {
            timer_guard guard(this, request_timeout_duration_, "request timer");
            std::size_t size = 0;
            std::tie(ec, size) = co_await async_write(asio::buffer(head));
            if (!ec) {
                if constexpr (Type == upload_type_t::with_length) {
                    if (tls_initialized_) {
                        co_await send_file_copy_with_length(source, ec, content_length, offset);
                    } else {
                        co_await send_file_no_copy_with_length(source, ec, content_length, offset);
                    }
                } else {
                    if (tls_initialized_) {
                        co_await send_file_copy_with_chunked(source, ec);
                    } else {
                        co_await send_file_no_copy_with_chunked(source, ec);
                    }
                }
            }
            if (!ec) {
                data = co_await handle_read(ec, size, keep_alive, std::move(ctx), http_method::POST);
            } else if (peer_closed_while_writing(ec)) {
                data = co_await read_early_answer(ec, keep_alive, std::move(ctx), http_method::POST);
            } else {
                data = resp_data{};
            }
        }
        if (ec) {
            handle_upload_timeout_error(ec);
            close_socket(*socket_);
            data.net_error = ec;
            data.status = 404;
            co_return data;
        }
        if (!keep_alive) {
            close_socket(*socket_);
        }
        co_return data;
    }

    long handle_upload_header_with_length(resp_data& data, const std::string& source,
                                          std::unordered_map<std::string, std::string>& headers, unsigned long offset,
                                          long content_length) {
        if (content_length < 0) {
            auto file_size = static_cast<long>(std::filesystem::file_size(source));
            content_length = file_size - static_cast<long>(offset);
            if (content_length < 0) {
                data = fail_record(std::make_error_code(std::errc::invalid_argument));
                return content_length;
            }
        }
        std::string text = std::to_string(content_length);
        if (!headers.empty()) {
            headers.try_emplace("Content-Length", text);
        } else {
            request_headers_["Content-Length"] = text;
        }
        return content_length;
    }

    void handle_upload_timeout_error(std::error_code& ec) {
        if (socket_->timed_out) {
            ec = make_error_code(http_errc::request_timeout);
        }
    }

    fluxcoro::coro::Lazy<void> send_file_no_copy_with_length(const std::string& source, std::error_code& ec,
                                                             unsigned long length, unsigned long offset) {
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ec = std::make_error_code(std::errc::bad_file_descriptor);
            co_return;
        }
        auto [sec, sent] =
            co_await coro_io::async_sendfile(socket_->tcp_socket, fd, static_cast<int64_t>(offset), length);
        ec = sec;
        if (!ec && sent != length) {
            ec = std::make_error_code(std::errc::invalid_argument);
        }
        ::close(fd);
    }

    fluxcoro::coro::Lazy<void> send_file_copy_with_length(const std::string& source, std::error_code& ec,
                                                          unsigned long length, unsigned long offset) {
        if (length == 0) {
            co_return;
        }
        std::string piece;
        detail::resize(piece, std::min<uint64_t>(max_piece_size_, length));
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ec = std::make_error_code(std::errc::bad_file_descriptor);
            co_return;
        }
        auto pos = static_cast<off_t>(offset);
        while (length > 0) {
            std::size_t want = std::min<std::size_t>(piece.size(), length);
            auto [rec, n] = co_await read_file_piece(fd, piece.data(), want, pos);
            if (rec) {
                ec = rec;
                break;
            }
            length -= n;
            pos += static_cast<off_t>(n);
            if (n < want && length > 0) {
                ec = std::make_error_code(std::errc::invalid_argument);
                break;
            }
            std::size_t written = 0;
            std::tie(ec, written) = co_await async_write(asio::buffer(piece.data(), n));
            if (ec) {
                break;
            }
        }
        ::close(fd);
    }

    fluxcoro::coro::Lazy<void> send_file_no_copy_with_chunked(const std::string& source, std::error_code& ec) {
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ec = std::make_error_code(std::errc::bad_file_descriptor);
            co_return;
        }
        auto file_size = std::filesystem::file_size(source, ec);
        if (ec) {
            ::close(fd);
            co_return;
        }
        std::size_t written = 0;
        if (file_size == 0) {
            std::tie(ec, written) = co_await async_write(asio::buffer(std::string_view("0\r\n\r\n")));
            ::close(fd);
            co_return;
        }
        uint64_t pos = 0;
        uint64_t piece = std::min<uint64_t>(file_size, max_piece_size_);
        std::string line = hex_size(piece) + "\r\n";
        std::tie(ec, written) = co_await async_write(asio::buffer(line));
        while (!ec) {
            auto [sec, sent] =
                co_await coro_io::async_sendfile(socket_->tcp_socket, fd, static_cast<int64_t>(pos), piece);
            ec = sec;
            if (ec) {
                break;
            }
            if (sent != piece) {
                ec = std::make_error_code(std::errc::invalid_argument);
                break;
            }
            pos += sent;
            if (pos >= file_size) {
                std::tie(ec, written) = co_await async_write(asio::buffer(std::string_view("\r\n0\r\n\r\n")));
                break;
            }
            piece = std::min<uint64_t>(file_size - pos, max_piece_size_);
            line = "\r\n" + hex_size(piece) + "\r\n";
            std::tie(ec, written) = co_await async_write(asio::buffer(line));
        }
        ::close(fd);
    }

    fluxcoro::coro::Lazy<void> send_file_copy_with_chunked(const std::string& source, std::error_code& ec) {
        std::string piece;
        detail::resize(piece, max_piece_size_);
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ec = std::make_error_code(std::errc::bad_file_descriptor);
            co_return;
        }
        off_t pos = 0;
        while (true) {
            auto [rec, n] = co_await read_file_piece(fd, piece.data(), piece.size(), pos);
            if (rec) {
                ec = rec;
                break;
            }
            pos += static_cast<off_t>(n);
            bool at_end = n < piece.size();
            std::string line = hex_size(n) + "\r\n";
            std::vector<asio::const_buffer> bufs;
            if (n > 0) {
                bufs.push_back(asio::buffer(line));
                bufs.push_back(asio::buffer(piece.data(), n));
                bufs.push_back(asio::buffer(CRCF.data(), CRCF.size()));
            }
            if (at_end) {
                bufs.push_back(asio::buffer(std::string_view("0\r\n\r\n")));
            }
            std::size_t written = 0;
            std::tie(ec, written) = co_await async_write(bufs);
            if (ec || at_end) {
                break;
            }
        }
        ::close(fd);
    }

    // --- IO wrappers ------------------------------------------------------------------
    fluxcoro::coro::Lazy<io_result> async_read_until(asio::streambuf& buf, std::string_view delim) {
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            co_return co_await read_until_bounded(buf, delim, buf.max_size());
        }
        arm_timer();
        std::size_t before = buf.size();
        io_result r;
        if (tls_initialized_) {
            r = co_await coro_io::async_read_until(*socket_->tls_stream, buf, delim);
        } else {
            r = co_await coro_io::async_read_until(socket_->tcp_socket, buf, delim);
        }
        received_bytes_ += buf.size() - std::min(before, buf.size());
        co_return r;
    }
    fluxcoro::coro::Lazy<io_result> async_read(asio::mutable_buffers_1 buf, std::size_t size) {
        io_result r;
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            r = settle_here(coro_io::read_exact_here(socket_->tcp_socket, buf, size, io_deadline_));
            received_bytes_ += r.second;
            co_return r;
        }
        arm_timer();
        if (tls_initialized_) {
            r = co_await coro_io::async_read(*socket_->tls_stream, buf, size);
        } else {
            r = co_await coro_io::async_read(socket_->tcp_socket, buf, size);
        }
        received_bytes_ += r.second;
        co_return r;
    }
    fluxcoro::coro::Lazy<io_result> async_read(asio::streambuf& buf, std::size_t size) {
        std::size_t before = buf.size();
        io_result r;
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            std::size_t done = 0;
            while (done < size) {
                auto region = buf.prepare(std::min<std::size_t>(size - done, 65536));
                auto [ec, n] = settle_here(coro_io::read_some_here(socket_->tcp_socket, region, io_deadline_));
                buf.commit(n);
                done += n;
                if (ec) {
                    r.first = ec;
                    break;
                }
            }
            r.second = done;
            received_bytes_ += buf.size() - std::min(before, buf.size());
            co_return r;
        }
        arm_timer();
        if (tls_initialized_) {
            r = co_await coro_io::async_read(*socket_->tls_stream, buf, size);
        } else {
            r = co_await coro_io::async_read(socket_->tcp_socket, buf, size);
        }
        received_bytes_ += buf.size() - std::min(before, buf.size());
        co_return r;
    }
    template <typename Buffers>
    fluxcoro::coro::Lazy<io_result> async_write(Buffers bufs) {
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            co_return settle_here(coro_io::write_all_here(socket_->tcp_socket, bufs, io_deadline_));
        }
        arm_timer();
        if (tls_initialized_) {
            co_return co_await coro_io::async_write(*socket_->tls_stream, std::move(bufs));
        }
        co_return co_await coro_io::async_write(socket_->tcp_socket, std::move(bufs));
    }

    // Reads until buf holds a whole answer head at its start, giving up with message_size once
    // buf holds limit bytes without one. The count ends just after the head's empty line; when
    // the bytes held show a head that can never be whole (a line ended by a bare line feed,
    // scan_answer_head), the read ends at once and the count is theirs, for the reading of
    // the head to refuse.
    fluxcoro::coro::Lazy<io_result> read_head_bounded(asio::streambuf& buf, std::size_t limit) {
        std::size_t from = 0;
        while (true) {
            std::string_view view(static_cast<const char*>(buf.data().data()), buf.size());
            const auto scan = scan_answer_head(view, from);
            if (scan.fault != head_fault::none) {
                co_return io_result{std::error_code{}, view.size()};
            }
            if (scan.end != std::string_view::npos) {
                co_return io_result{std::error_code{}, scan.end};
            }
            if (view.size() >= limit) {
                co_return io_result{std::make_error_code(std::errc::message_size), 0};
            }
            from = scan.scanned;
            auto region = buf.prepare(std::min<std::size_t>(limit - view.size(), 65536));
            auto [ec, n] = co_await read_some(region);
            if (ec) {
                co_return io_result{ec, 0};
            }
            buf.commit(n);
        }
    }

    // Reads until delim is in buf, giving up with message_size once buf holds limit bytes
    // without it. The count ends just after the delimiter.
    fluxcoro::coro::Lazy<io_result> read_until_bounded(asio::streambuf& buf, std::string_view delim,
                                                       std::size_t limit) {
        std::size_t from = 0;
        while (true) {
            std::string_view view(static_cast<const char*>(buf.data().data()), buf.size());
            auto pos = view.find(delim, from);
            if (pos != std::string_view::npos) {
                co_return io_result{std::error_code{}, pos + delim.size()};
            }
            if (view.size() >= limit) {
                co_return io_result{std::make_error_code(std::errc::message_size), 0};
            }
            from = view.size() >= delim.size() ? view.size() - delim.size() + 1 : 0;
            auto region = buf.prepare(std::min<std::size_t>(limit - view.size(), 65536));
            auto [ec, n] = co_await read_some(region);
            if (ec) {
                co_return io_result{ec, 0};
            }
            buf.commit(n);
        }
    }

private:
    template <typename T>
    friend class multipart_reader_t;

    // Empties the per-request headers at every end of a request.
    struct header_guard {
        explicit header_guard(coro_http_client* c) : client(c) {}
        ~header_guard() {
            if (!client->request_headers_.empty()) {
                client->request_headers_.clear();
            }
        }
        coro_http_client* client;
    };

    fluxcoro::coro::Lazy<io_result> read_some(asio::mutable_buffer region) {
        io_result r;
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            r = settle_here(coro_io::read_some_here(socket_->tcp_socket, region, io_deadline_,
                                                    std::exchange(answer_awaited_, false)));
            received_bytes_ += r.second;
            co_return r;
        }
        answer_awaited_ = false;
        arm_timer();
        if (tls_initialized_ && !tunnel_setup_) {
            auto& s = *socket_->tls_stream;
            r = co_await coro_io::async_io<io_result>(
                [&](auto&& handler) { s.async_read_some(region, std::forward<decltype(handler)>(handler)); }, s);
        } else {
            auto& s = socket_->tcp_socket;
            r = co_await coro_io::async_io<io_result>(
                [&](auto&& handler) { s.async_read_some(region, std::forward<decltype(handler)>(handler)); }, s);
        }
        received_bytes_ += r.second;
        co_return r;
    }

    // Exact read of a body straight into its destination, in steps of up to 4 MiB rather
    // than the usual 64 KiB: a large body then costs few event-loop round trips.
    fluxcoro::coro::Lazy<io_result> read_body_exact(asio::mutable_buffers_1 region, std::size_t size) {
        auto condition = [size](const std::error_code& ec, std::size_t done) -> std::size_t {
            return ec ? 0 : std::min<std::size_t>(size - done, std::size_t{4} << 20);
        };
        io_result r;
        fluxcoro::Slot* slot = co_await fluxcoro::coro::CurrentSlotQuery{};
        if (step_here(slot)) {
            r = settle_here(coro_io::read_exact_here(socket_->tcp_socket, region, size, io_deadline_));
            received_bytes_ += r.second;
            co_return r;
        }
        arm_timer();
        if (tls_initialized_) {
            auto& s = *socket_->tls_stream;
            r = co_await coro_io::async_io<io_result>(
                [&](auto&& handler) {
                    asio::async_read(s, region, condition, std::forward<decltype(handler)>(handler));
                },
                s);
        } else {
            auto& s = socket_->tcp_socket;
            r = co_await coro_io::async_io<io_result>(
                [&](auto&& handler) {
                    asio::async_read(s, region, condition, std::forward<decltype(handler)>(handler));
                },
                s);
        }
        received_bytes_ += r.second;
        co_return r;
    }

    // Reads what remains of a body that ends with the connection, into the client's own
    // memory (at most max_body_size bytes), then hands it to the caller's buffer if it fits.
    fluxcoro::coro::Lazy<std::error_code> read_to_close(resp_data& data) {
        body_text_.assign(static_cast<const char*>(head_buffer_.data().data()), head_buffer_.size());
        head_buffer_.consume(head_buffer_.size());
        while (true) {
            if (body_text_.size() > body_bound_) {
                co_return make_error_code(head_fault::body_too_large);
            }
            if (static_cast<int64_t>(body_text_.size()) > max_body_size_) {
                co_return std::make_error_code(std::errc::message_size);
            }
            std::size_t old = body_text_.size();
            detail::resize(body_text_, old + 65536);
            auto [ec, n] = co_await read_some(asio::buffer(body_text_.data() + old, 65536));
            body_text_.resize(old + n);
            if (ec == asio::error::eof) {
                break;
            }
            if (ec) {
                co_return ec;
            }
        }
        if (body_text_.size() > body_bound_) {
            co_return make_error_code(head_fault::body_too_large);
        }
        if (static_cast<int64_t>(body_text_.size()) > max_body_size_) {
            co_return std::make_error_code(std::errc::message_size);
        }
        if (!out_buffer_.empty() && out_buffer_.size() >= body_text_.size()) {
            std::memcpy(out_buffer_.data(), body_text_.data(), body_text_.size());
            data.body = std::string_view(out_buffer_.data(), body_text_.size());
        } else {
            data.body = body_text_;
        }
        data.at_end = true;
        co_return std::error_code{};
    }

    // Opens a tunnel through the proxy to the URL's host and port.
    fluxcoro::coro::Lazy<std::error_code> open_tunnel(const uri_t& uri) {
        tunnel_refusal_.clear();
        std::string authority = std::string(uri.host) + ":" + uri.get_port();
        std::string req =
            "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + proxy_authorization_lines() + "\r\n";
        auto [ec, n] = co_await coro_io::async_write(socket_->tcp_socket, asio::buffer(req));
        if (ec) {
            co_return ec;
        }
        // The proxy's answer comes in clear, before any TLS; interim answers before it are
        // skipped, as on any request.
        http_parser p;
        while (true) {
            tunnel_setup_ = true;
            std::tie(ec, n) = co_await read_head_bounded(head_buffer_, kMaxHeadSize);
            tunnel_setup_ = false;
            if (ec) {
                co_return ec;
            }
            p = http_parser{};
            const std::string_view head(static_cast<const char*>(head_buffer_.data().data()), n);
            if (head_reading_.read_head(head, UINT64_MAX) != head_fault::none ||
                p.parse_response(head.data(), head.size(), 0) < 0) {
                head_buffer_.consume(head_buffer_.size());
                co_return std::make_error_code(std::errc::protocol_error);
            }
            if (status_kind_of(p.status()) == status_kind::interim) {
                head_buffer_.consume(n);
                continue;
            }
            break;
        }
        // Nothing may follow the answer before the tunnel's own bytes begin.
        bool extra = head_buffer_.size() != n;
        head_buffer_.consume(head_buffer_.size());
        if (extra) {
            co_return std::make_error_code(std::errc::protocol_error);
        }
        if (status_kind_of(p.status()) != status_kind::success) {
            // The status is the proxy's: the request never reached its service.
            tunnel_refusal_ = "the proxy " + proxy_host_ + ":" + proxy_port_ + " refused the tunnel with HTTP " +
                              std::to_string(p.status());
            co_return std::make_error_code(std::errc::connection_refused);
        }
        co_return std::error_code{};
    }

    std::string proxy_authorization_lines() const {
        std::string lines;
        if (!proxy_user_.empty() && !proxy_password_.empty()) {
            lines += "Proxy-Authorization: Basic " + base64_encode(proxy_user_ + ":" + proxy_password_) + "\r\n";
        }
        if (!proxy_token_.empty()) {
            lines += "Proxy-Authorization: Bearer " + proxy_token_ + "\r\n";
        }
        return lines;
    }

    bool headers_are_valid(const std::unordered_map<std::string, std::string>& headers) const {
        for (const auto& [k, v] : headers) {
            if (!is_valid_header_field(k, v)) {
                return false;
            }
        }
        for (const auto& [k, v] : request_headers_) {
            if (!is_valid_header_field(k, v)) {
                return false;
            }
        }
        return true;
    }

    void move_head_to_body() {
        if (head_buffer_.size() != 0) {
            auto n = asio::buffer_copy(body_buffer_.prepare(head_buffer_.size()), head_buffer_.data());
            body_buffer_.commit(n);
            head_buffer_.consume(n);
        }
    }

    void finish(resp_data& data, std::error_code ec, bool keep_alive) {
        if (ec) {
            if (socket_->timed_out) {
                ec = make_error_code(http_errc::request_timeout);
            }
            close_socket(*socket_);
            data.net_error = ec;
            data.status = 404;
        } else if (!keep_alive) {
            close_socket(*socket_);
        }
    }

    // The Host field of a URL: its host, and its port unless that is the scheme's default.
    static std::string host_with_port(const uri_t& uri) {
        std::string h(uri.host);
        if (!uri.port.empty() && uri.port != (uri.secure ? "443" : "80")) {
            h += ':';
            h += uri.port;
        }
        return h;
    }

    // The default trust store's names as the environment gives them now: read here only.
    static trust_names read_trust_names() {
        trust_names names;
        if (const char* file = std::getenv(X509_get_default_cert_file_env())) {
            names.file = file;
        }
        if (const char* dir = std::getenv(X509_get_default_cert_dir_env())) {
            names.dir = dir;
        }
        return names;
    }

    // A client context with the protocol floor of this library, trusting ca_file or, when
    // it is empty, the default trust store. Throws when the file cannot be read.
    static std::shared_ptr<asio::ssl::context> make_tls_context(const std::string& ca_file) {
        if (ca_file.empty()) {
            return make_default_tls_context(read_trust_names());
        }
        auto context = make_bare_tls_context();
        context->load_verify_file(ca_file);
        return context;
    }

    // A client context trusting the default store that `names` give: the file and the folder
    // named, or the library's built-in ones for a name not set. The environment is not read
    // again here, so the context trusts what the names say. A file or folder that cannot be
    // read adds nothing, as with the library's own default.
    static std::shared_ptr<asio::ssl::context> make_default_tls_context(const trust_names& names) {
        auto context = make_bare_tls_context();
        X509_STORE* store = SSL_CTX_get_cert_store(context->native_handle());
        const std::string file = names.file.value_or(X509_get_default_cert_file());
        const std::string dir = names.dir.value_or(X509_get_default_cert_dir());
        if (X509_LOOKUP* by_file = X509_STORE_add_lookup(store, X509_LOOKUP_file()); by_file != nullptr) {
            X509_LOOKUP_load_file(by_file, file.c_str(), X509_FILETYPE_PEM);
        }
        if (X509_LOOKUP* by_dir = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
            by_dir != nullptr && !dir.empty()) {
            X509_LOOKUP_add_dir(by_dir, dir.c_str(), X509_FILETYPE_PEM);
        }
        ERR_clear_error();
        return context;
    }

    static std::shared_ptr<asio::ssl::context> make_bare_tls_context() {
        auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
        context->set_verify_mode(asio::ssl::verify_peer);
        return context;
    }

    static resp_data fail_record(std::error_code ec) {
        resp_data d;
        d.net_error = ec;
        d.status = 404;
        return d;
    }
    resp_data fail(std::error_code ec) { return fail_record(ec); }

    static std::string hex_size(uint64_t n) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof(buf), n, 16);
        return std::string(buf, r.ptr);
    }

    // One positional read of the file on the blocking-IO pool.
    fluxcoro::coro::Lazy<io_result> read_file_piece(int fd, char* data, std::size_t size, off_t pos) {
        auto* ex = coro_io::g_block_io_context_pool().next_executor();
        auto r = co_await coro_io::post(
            [fd, data, size, pos]() -> io_result {
                std::size_t done = 0;
                while (done < size) {
                    ssize_t n = ::pread(fd, data + done, size - done, pos + static_cast<off_t>(done));
                    if (n < 0) {
                        if (errno == EINTR) {
                            continue;
                        }
                        return {std::error_code(errno, std::system_category()), done};
                    }
                    if (n == 0) {
                        break;
                    }
                    done += static_cast<std::size_t>(n);
                }
                return {std::error_code{}, done};
            },
            ex->context().get_executor());
        // Back to the client's loop before touching the connection.
        co_await coro_io::post([] {}, executor_wrapper_->context().get_executor());
        co_return std::move(r).value();
    }

    http_parser parser_;
    answer_head_reading head_reading_;
    // What the body of the answer being read may take (answer_body_bound).
    uint64_t body_bound_ = kMaxAnswerBodyBytes;
    // Always set; replaced only when an idle connection moves to another loop.
    std::optional<coro_io::ExecutorWrapper> executor_wrapper_;
    coro_io::period_timer timer_;
    std::shared_ptr<socket_t> socket_;
    asio::streambuf& head_buffer_;
    asio::streambuf& body_buffer_;
    std::string head_text_;
    std::string request_head_;
    std::string body_text_;
    std::unordered_map<std::string, std::string> request_headers_;
    std::string url_text_;
    std::string host_header_;
    std::string proxy_request_uri_;
    bool proxy_absolute_form_ = false;
    bool tunnel_setup_ = false;
    std::string tunnel_refusal_;
    std::string proxy_host_;
    std::string proxy_port_;
    std::string proxy_user_;
    std::string proxy_password_;
    std::string proxy_token_;
    uint64_t max_piece_size_ = 1024 * 1024;
    std::string websocket_key_;
    std::string host_;
    std::string port_;
    std::shared_ptr<asio::ssl::context> tls_context_;
    std::shared_ptr<tls_context_slot> tls_slot_;
    std::size_t received_bytes_ = 0;
    // The request is sent and no byte of its answer read yet: a read here waits first.
    bool answer_awaited_ = false;
    bool tls_initialized_ = false;
    bool tls_by_default_ = false;
    std::chrono::steady_clock::duration connect_timeout_duration_ = std::chrono::seconds(30);
    std::chrono::steady_clock::duration request_timeout_duration_ = std::chrono::seconds(60);
    // The bound of the current connect or request (see timer_guard).
    coro_io::io_deadline io_deadline_ = coro_io::io_deadline::max();
    std::chrono::steady_clock::duration timer_duration_{};
    std::string timer_name_;
    bool timer_wanted_ = false;
    bool timer_armed_ = false;
    std::chrono::steady_clock::time_point create_time_;
    bool tcp_no_delay_ = true;
    std::string chunk_body_;
    std::span<char> out_buffer_;
    bool reset_on_connect_ = false;
    int64_t max_body_size_ = kDefaultMaxBodySize;
    config config_;
};

// Reads the parts of a multipart body from the client's buffers.
template <typename T>
class multipart_reader_t {
public:
    explicit multipart_reader_t(T* client)
        : client_(client), head_buf_(client->head_buffer_), body_buf_(client->body_buffer_) {}

    fluxcoro::coro::Lazy<part_head_t> read_part_head(std::string_view boundary) {
        part_head_t result;
        if (boundary.empty()) {
            result.error = std::make_error_code(std::errc::protocol_error);
            co_return result;
        }
        client_->move_head_to_body();
        while (true) {
            auto [ec, n] = co_await client_->read_until_bounded(body_buf_, CRCF, T::kMaxHeadSize);
            if (ec) {
                result.error = ec;
                client_->close();
                co_return result;
            }
            std::string_view line(static_cast<const char*>(body_buf_.data().data()), n);
            if (line == CRCF) {
                body_buf_.consume(n);
                co_return result;
            }
            if (line.front() != '-') {
                parse_part_head_line(line, result);
            }
            body_buf_.consume(n);
        }
    }

    fluxcoro::coro::Lazy<typename T::chunked_result> read_part_body(std::string_view boundary) {
        typename T::chunked_result result;
        auto limit = static_cast<std::size_t>(client_->max_body_size_) + boundary.size() + 4;
        auto [ec, n] = co_await client_->read_until_bounded(body_buf_, boundary, limit);
        if (ec) {
            result.error = ec;
            client_->close();
            co_return result;
        }
        if (n < boundary.size() + 4) {
            result.error = std::make_error_code(std::errc::protocol_error);
            client_->close();
            co_return result;
        }
        // The payload is copied out before the rest of the delimiter line is read.
        payload_.assign(static_cast<const char*>(body_buf_.data().data()), n - boundary.size() - 4);
        body_buf_.consume(n);
        auto [lec, ln] = co_await client_->read_until_bounded(body_buf_, CRCF, T::kMaxHeadSize);
        if (lec) {
            result.error = lec;
            client_->close();
            co_return result;
        }
        std::string_view rest(static_cast<const char*>(body_buf_.data().data()), ln);
        result.last = rest == "--\r\n";
        body_buf_.consume(ln);
        result.data = payload_;
        co_return result;
    }

private:
    T* client_;
    asio::streambuf& head_buf_;
    asio::streambuf& body_buf_;
    std::string payload_;
};

}  // namespace marlode

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
