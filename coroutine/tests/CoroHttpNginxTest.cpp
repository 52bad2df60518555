/*
 * Runs the HTTP client against an nginx peer on loopback, over plain and TLS connections, and
 * checks reuse, ranges, body limits, uploads, proxy tunnels and the connect timer. One peer and
 * its files serve the whole suite, while each test makes its own clients, so no connection passes
 * from test to test. Requests go through get or runOnClient, and the result's net_error tells a
 * failed exchange from an HTTP answer. The failures checked here carry status 404 too, so the
 * status alone can't tell them apart. Tests with their own proxy or silent peer destroy the client
 * before they join that peer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <asio/read_until.hpp>
#include <asio/write.hpp>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/tests/CoroHttpClientSupport.h"
#include "coroutine/tests/NginxPeer.h"

using coro_test::get;
using coro_test::headerOf;
using coro_test::patternText;
using coro_test::runOnClient;
using marlode::coro_http_client;
using marlode::http_method;
using marlode::req_content_type;
using marlode::req_context;

// Owns the peer shared by the suite and builds clients on the loop that PoolFixture provides. A
// test that needs another name or no CA starts from newClient and sets up the rest itself.
class CoroHttpNginx : public coro_test::PoolFixture {
protected:
    // Runs once, before the first test. The files are put in place before the server starts, and a
    // start error is kept for SetUp, which then fails each test with the server's own message.
    static void SetUpTestSuite() {
        nginx_ = std::make_unique<coro_test::NginxPeer>();
        small_ = patternText(4096);
        large_ = patternText(8 << 20, 11);
        nginx_->putFile("small.bin", small_);
        nginx_->putFile("large.bin", large_);
        // The tests get this page back chunked and with each zz turned into yy. The edit keeps the
        // length, so the body is 6 + 70000 + 2 = 70008 bytes both on disk and at the client.
        nginx_->putFile("sub/page.txt", "aazzbb" + std::string(70000, 'q') + "zz");
        // Answers for targets under close/ end with the connection closed, which
        // HeadRangeAndConnectionClose relies on.
        nginx_->putFile("close/x.txt", "closing");
        startError_ = nginx_->start();
    }
    static void TearDownTestSuite() { nginx_.reset(); }
    void SetUp() override {
        // A fatal failure leaves SetUp at once: PoolFixture::SetUp isn't reached, and googletest
        // skips the test body.
        ASSERT_TRUE(startError_.empty()) << startError_;
        PoolFixture::SetUp();
    }

    // The test owns the client and can destroy it early, which matters where a peer's thread runs
    // until the connection ends.
    std::unique_ptr<coro_http_client> newClient() {
        return std::make_unique<coro_http_client>(loop()->context().get_executor());
    }
    // A client that trusts the test CA for its first TLS connection.
    std::unique_ptr<coro_http_client> newTlsClient() {
        auto c = newClient();
        // The last argument is the name the server's certificate is checked against. It matches
        // the host that tlsUrl uses when none is given.
        EXPECT_TRUE(c->init_ssl(static_cast<int>(asio::ssl::verify_peer), nginx_->caFile(), "localhost"));
        return c;
    }

    static inline std::unique_ptr<coro_test::NginxPeer> nginx_;
    // Empty when the server started, otherwise the reason it didn't.
    static inline std::string startError_;
    static inline std::string small_;
    static inline std::string large_;
};

namespace {

// Writes content to a new temporary file and returns its path; the caller removes the file. The
// template is a writable array because mkstemp replaces the X's in place, and the return turns it
// into a path before the array goes out of scope.
std::filesystem::path writeUploadFile(const std::string& content) {
    char tmpl[] = "/tmp/coro_http_up_XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_EQ(static_cast<ssize_t>(content.size()), ::write(fd, content.data(), content.size()));
    ::close(fd);
    return tmpl;
}

}  // namespace

TEST_F(CoroHttpNginx, KeepAliveReusesOneConnectionAndRelativeTargets) {
    auto c = newClient();
    auto first = get(*c, nginx_->plainUrl("/small.bin"));
    ASSERT_FALSE(first.net_error) << first.net_error.message();
    EXPECT_EQ(200, first.status);
    EXPECT_EQ(small_, first.body);
    EXPECT_TRUE(first.at_end);
    // The server's X-Conn value marks the connection it answered on, so equal values in later
    // answers mean that no new connection was made.
    std::string conn = headerOf(first, "X-Conn");
    EXPECT_FALSE(c->has_closed());

    // A target without scheme and host goes to the server the client is already connected to.
    auto second = get(*c, "/small.bin?x=1");
    ASSERT_FALSE(second.net_error);
    EXPECT_EQ(small_, second.body);
    EXPECT_EQ(conn, headerOf(second, "X-Conn"));  // same connection on the server side

    auto missing = get(*c, "/none");
    // An error status is still a complete answer: net_error stays clear and the connection remains
    // usable.
    EXPECT_FALSE(missing.net_error);
    EXPECT_EQ(404, missing.status);
    EXPECT_EQ(conn, headerOf(missing, "X-Conn"));
}

TEST_F(CoroHttpNginx, HeadRangeAndConnectionClose) {
    auto c = newClient();
    // The answer to HEAD announces 4096 bytes and sends none, so the client has to end the
    // response at its head. If it waited for a body, this request would hang and the range request
    // on the same connection would never start.
    auto head = get(*c, nginx_->plainUrl("/small.bin"), {}, {}, http_method::HEAD);
    ASSERT_FALSE(head.net_error);
    EXPECT_EQ("4096", headerOf(head, "Content-Length"));
    EXPECT_TRUE(head.body.empty());

    // Both ends of a byte range count, so 10-19 is ten bytes, the same as substr(10, 10).
    auto range = get(*c, "/small.bin", {{"Host", "127.0.0.1"}, {"Range", "bytes=10-19"}});
    ASSERT_FALSE(range.net_error);
    EXPECT_EQ(206, range.status);
    EXPECT_EQ(small_.substr(10, 10), range.body);
    EXPECT_FALSE(c->has_closed());

    auto closing = get(*c, "/close/x.txt");
    ASSERT_FALSE(closing.net_error);
    EXPECT_EQ("closing", closing.body);
    // The body arrived whole, yet the client has already given up the connection by the time the
    // result is handed back.
    EXPECT_TRUE(c->has_closed());
    // The next request connects again.
    auto again = get(*c, nginx_->plainUrl("/small.bin"));
    EXPECT_FALSE(again.net_error);
    EXPECT_EQ(small_, again.body);
}

TEST_F(CoroHttpNginx, LargeBodiesIntoCallerBufferOrOwnMemory) {
    auto c = newClient();
    std::vector<char> buffer(large_.size());
    auto into = get(*c, nginx_->plainUrl("/large.bin"), {}, buffer);
    ASSERT_FALSE(into.net_error);
    // The same address shows that the result is a view of the caller's buffer and not a copy, so
    // buffer must outlive into.
    EXPECT_EQ(buffer.data(), into.body.data());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two texts of 8 MiB.
    EXPECT_TRUE(into.body == large_);

    // A buffer too small for the announced body fails the request before any of it is
    // read or held: the buffer is never written, and the connection is not kept.
    std::vector<char> small(100, '#');
    auto tooSmall = get(*c, "/large.bin", {}, small);
    EXPECT_EQ(marlode::make_error_code(marlode::head_fault::body_too_large), tooSmall.net_error)
        << tooSmall.net_error.message();
    EXPECT_EQ(std::vector<char>(100, '#'), small);
    // With the connection gone, a relative target has no server to go to, so the next request
    // gives the full URL.
    EXPECT_TRUE(c->has_closed());

    // Without a buffer the same body is read into the client's own memory.
    auto own = get(*c, nginx_->plainUrl("/large.bin"));
    ASSERT_FALSE(own.net_error);
    EXPECT_TRUE(own.body == large_);

    // A body larger than the client accepts in its own memory fails the request.
    c->set_max_body_size(1 << 20);
    // The limit is now 1 << 20 = 1048576 bytes, and the file's 8388608 bytes exceed it.
    auto refused = get(*c, "/large.bin");
    EXPECT_EQ(std::errc::message_size, refused.net_error);
    // The server has this file and didn't answer 404; the client sets that status beside net_error
    // when a request fails.
    EXPECT_EQ(404, refused.status);
    EXPECT_TRUE(c->has_closed());
}

TEST_F(CoroHttpNginx, ChunkedResponseThenReuse) {
    auto c = newClient();
    auto r = get(*c, nginx_->plainUrl("/sub/page.txt"));
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    // No length is announced for this page, so the client has to find the body's end from the
    // chunks.
    EXPECT_EQ("chunked", headerOf(r, "Transfer-Encoding"));
    EXPECT_EQ("aayybb" + std::string(70000, 'q') + "yy", r.body);
    EXPECT_TRUE(r.at_end);
    EXPECT_FALSE(c->has_closed());
    std::string conn = headerOf(r, "X-Conn");
    // This answer can be parsed only if the client consumed the chunked body to its last byte. A
    // leftover CR LF would stand in front of the next head.
    auto next = get(*c, "/small.bin");
    ASSERT_FALSE(next.net_error);
    EXPECT_EQ(small_, next.body);
    EXPECT_EQ(conn, headerOf(next, "X-Conn"));
}

TEST_F(CoroHttpNginx, TlsVerifiesTheExactHost) {
    auto c = newTlsClient();
    auto r = get(*c, nginx_->tlsUrl("/small.bin"));
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    EXPECT_EQ(small_, r.body);
    EXPECT_TRUE(c->tls_initialized());
    auto chunked = get(*c, "/sub/page.txt");
    ASSERT_FALSE(chunked.net_error);
    EXPECT_EQ(70008u, chunked.body.size());

    // The certificate names "localhost": "www.localhost" must not pass as it.
    auto other = newClient();
    ASSERT_TRUE(other->init_ssl(static_cast<int>(asio::ssl::verify_peer), nginx_->caFile(), "www.localhost"));
    // The fields of uri_t are views into the parsed text, so url has to live as long as u. Both,
    // and the endpoints passed by pointer, stay in scope until runOnClient returns.
    marlode::uri_t u;
    std::string url = nginx_->tlsUrl("/small.bin", "www.localhost");
    ASSERT_TRUE(u.parse_from(url.c_str()));
    std::vector<asio::ip::tcp::endpoint> endpoints{
        {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(nginx_->tlsPort())}};
    auto wrongName = runOnClient(*other, other->connect(u, &endpoints));
    EXPECT_TRUE(wrongName.net_error);
    EXPECT_EQ(404, wrongName.status);
    EXPECT_TRUE(other->has_closed());

    // Without the test CA the server is not trusted.
    auto untrusted = newClient();
    auto refused = get(*untrusted, nginx_->tlsUrl("/small.bin"));
    EXPECT_TRUE(refused.net_error);
    EXPECT_EQ(404, refused.status);
}

// The two numbers after the file name are offset and length, and a length of -1 runs to the end of
// the file: 4 and 6 send content.substr(4, 6), while 1 and -1 send content.substr(1). What the
// server stored is read back, so the checks cover the bytes that arrived and not just the status.
TEST_F(CoroHttpNginx, UploadsWithLengthAndChunked) {
    std::string content = patternText(3 << 20, 5);
    auto file = writeUploadFile(content);
    auto c = newClient();
    auto put = runOnClient(*c, c->async_upload(nginx_->plainUrl("/up/a.bin"), http_method::PUT, file.string(), 0, -1,
                                               req_content_type::none, {}));
    ASSERT_FALSE(put.net_error) << put.net_error.message();
    EXPECT_EQ(201, put.status);
    EXPECT_TRUE(nginx_->readFile("up/a.bin") == content);
    // The upload leaves no headers behind on the client that could leak into its next request.
    EXPECT_TRUE(c->request_headers().empty());

    auto part = runOnClient(*c, c->async_upload(nginx_->plainUrl("/up/b.bin"), http_method::PUT, file.string(), 4, 6,
                                                req_content_type::none, {}));
    ASSERT_FALSE(part.net_error);
    EXPECT_EQ(content.substr(4, 6), nginx_->readFile("up/b.bin"));

    // The chunked form takes no offset or length and sends the whole file.
    auto chunked = runOnClient(*c, c->async_upload_chunked(nginx_->plainUrl("/up/c.bin"), http_method::PUT,
                                                           file.string(), req_content_type::text, {}));
    ASSERT_FALSE(chunked.net_error) << chunked.net_error.message();
    EXPECT_TRUE(nginx_->readFile("up/c.bin") == content);

    auto tls = newTlsClient();
    auto tlsPut = runOnClient(*tls, tls->async_upload_chunked(nginx_->tlsUrl("/up/d.bin"), http_method::PUT,
                                                              file.string(), req_content_type::text, {}));
    ASSERT_FALSE(tlsPut.net_error) << tlsPut.net_error.message();
    EXPECT_TRUE(nginx_->readFile("up/d.bin") == content);
    // Runs on the client that has just sent a chunked body over TLS, so an upload with a length
    // follows a chunked one.
    auto tlsLen = runOnClient(*tls, tls->async_upload(nginx_->tlsUrl("/up/e.bin"), http_method::PUT, file.string(), 1,
                                                      -1, req_content_type::none, {}));
    ASSERT_FALSE(tlsLen.net_error) << tlsLen.net_error.message();
    EXPECT_TRUE(nginx_->readFile("up/e.bin") == content.substr(1));
    std::filesystem::remove(file);
}

TEST_F(CoroHttpNginx, UploadRefusalsSendNothing) {
    auto file = writeUploadFile("0123456789");
    auto c = newClient();
    // The file has ten bytes, so offset 11 lies past its end.
    auto beyond = runOnClient(*c, c->async_upload(nginx_->plainUrl("/up/x.bin"), http_method::PUT, file.string(), 11,
                                                  -1, req_content_type::none, {}));
    EXPECT_EQ(std::errc::invalid_argument, beyond.net_error);
    EXPECT_EQ(404, beyond.status);
    EXPECT_TRUE(c->has_closed());  // never connected

    auto missing = runOnClient(*c, c->async_upload(nginx_->plainUrl("/up/x.bin"), http_method::PUT, "/nonexistent/f", 0,
                                                   -1, req_content_type::none, {}));
    EXPECT_EQ(std::errc::no_such_file_or_directory, missing.net_error);

    // A range past the file's end: the head announced more than is sent, so the
    // connection is given up.
    auto shortFile = runOnClient(*c, c->async_upload(nginx_->plainUrl("/up/y.bin"), http_method::PUT, file.string(), 5,
                                                     50, req_content_type::none, {}));
    // Only 5 of the 50 bytes asked for exist after offset 5. On a kept connection the server would
    // take the next request for the rest of this body.
    EXPECT_EQ(std::errc::invalid_argument, shortFile.net_error);
    EXPECT_TRUE(c->has_closed());
    std::filesystem::remove(file);
}

namespace {

const std::string kTunnelEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";

// A proxy that answers one CONNECT for the expected authority (each of `answers` in a write
// of its own) and then relays bytes both ways to the target port until either side closes.
class TunnelProxy {
public:
    // serve is called from the constructor's body, when all members exist; the handler uses them
    // through this.
    explicit TunnelProxy(int targetPort, std::vector<std::string> answers = {kTunnelEstablished})
        : targetPort_(targetPort), answers_(std::move(answers)) {
        peer_.serve([this](asio::ip::tcp::socket& client) {
            asio::streambuf head;
            std::error_code ec;
            // read_until may take more than the head from the socket, and all it took is stored in
            // request_ and not relayed. This suits a client that waits for the proxy's answer
            // before it starts TLS.
            asio::read_until(client, head, "\r\n\r\n", ec);
            request_.assign(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
            asio::io_context io;
            asio::ip::tcp::socket upstream(io);
            // Comes before the answers, so the target is connected when the client's first tunnel
            // bytes arrive.
            upstream.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(targetPort_)}, ec);
            for (const std::string& answer : answers_) {
                asio::write(client, asio::buffer(answer), ec);
            }
            // Copies one direction until the source ends or either side fails, then shuts down the
            // destination's sending half. That passes the end on, which lets the pump of the other
            // direction finish too.
            auto pump = [](asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
                char buf[16384];
                std::error_code e;
                while (true) {
                    auto n = from.read_some(asio::buffer(buf), e);
                    if (e || asio::write(to, asio::buffer(buf, n), e) != n || e) {
                        break;
                    }
                }
                to.shutdown(asio::ip::tcp::socket::shutdown_send, e);
            };
            // Both pumps block, so one direction gets its own thread. It borrows the sockets and
            // pump by reference and has to be joined before they go out of scope.
            std::thread back([&] { pump(upstream, client); });
            pump(client, upstream);
            back.join();
        });
    }
    int port() const { return peer_.endpoint().port(); }
    // Waits for the handler, which runs until both directions have ended, so close the client
    // first.
    void join() { peer_.join(); }
    // The handler's thread fills this; read it after join().
    const std::string& request() const { return request_; }

private:
    int targetPort_;
    std::vector<std::string> answers_;
    coro_test::LoopbackPeer peer_;
    std::string request_;
};

}  // namespace

TEST_F(CoroHttpNginx, HttpsThroughAProxyUsesATunnel) {
    TunnelProxy proxy(nginx_->tlsPort());
    auto c = newTlsClient();
    coro_http_client::config conf;
    conf.proxy_host = "127.0.0.1";
    conf.proxy_port = std::to_string(proxy.port());
    conf.proxy_token = "tok";
    ASSERT_TRUE(c->init_config(conf));
    auto r = get(*c, nginx_->tlsUrl("/small.bin"));
    ASSERT_FALSE(r.net_error) << r.net_error.message();
    EXPECT_EQ(small_, r.body);
    c->close();
    c.reset();
    proxy.join();
    std::string authority = "localhost:" + std::to_string(nginx_->tlsPort());
    // Position 0 means that nothing was sent to the proxy ahead of the CONNECT line.
    EXPECT_EQ(0u, proxy.request().find("CONNECT " + authority + " HTTP/1.1\r\n")) << proxy.request();
    // The proxy's credentials go to the proxy with the CONNECT, never into the tunnel.
    EXPECT_NE(std::string::npos, proxy.request().find("Proxy-Authorization: Bearer tok\r\n"));
}

// Interim answers to the CONNECT, in writes of their own or in one with the final answer,
// are skipped like those to any request; 101 is no interim answer, and a tunnel that is not
// granted fails the request.
TEST_F(CoroHttpNginx, ATunnelSkipsInterimAnswersBeforeItsOwn) {
    const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string kHints = "HTTP/1.1 103 Early Hints\r\nLink: </small.bin>; rel=preload\r\n\r\n";
    // One run: what the proxy writes, one string for each write, and how the request should end.
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool opens;
        std::string refusal;  // the proxy's status when it refuses
    };
    const Case cases[] = {
        {"100 in its own write", {kContinue, kTunnelEstablished}, true, ""},
        {"100 and 103 in the final answer's write", {kContinue + kHints + kTunnelEstablished}, true, ""},
        {"103 twice, then the final answer", {kHints, kHints, kTunnelEstablished}, true, ""},
        {"101 is final", {"HTTP/1.1 101 Switching Protocols\r\n\r\n"}, false, "101"},
        {"100, then a refusal", {kContinue, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}, false, "407"},
        {"a refusal of the proxy's own", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, false, "403"},
        {"a proxy that cannot reach the service",
         {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"},
         false,
         "502"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A proxy serves one connection, so each case gets its own, with a fresh client.
        TunnelProxy proxy(nginx_->tlsPort(), c.answers);
        auto client = newTlsClient();
        coro_http_client::config conf;
        conf.proxy_host = "127.0.0.1";
        conf.proxy_port = std::to_string(proxy.port());
        ASSERT_TRUE(client->init_config(conf));
        auto r = get(*client, nginx_->tlsUrl("/small.bin"));
        if (c.opens) {
            EXPECT_FALSE(r.net_error) << r.net_error.message();
            EXPECT_EQ(200, r.status);
            EXPECT_EQ(small_, r.body);
            EXPECT_EQ(client->tunnel_refusal(), "");
        } else {
            EXPECT_TRUE(r.net_error);
            // The proxy's own status, such as 407, isn't the status of the request; it is found in
            // the text of tunnel_refusal.
            EXPECT_EQ(404, r.status);
            // The refusal is the proxy's, named with its status.
            EXPECT_EQ(client->tunnel_refusal(), "the proxy 127.0.0.1:" + std::to_string(proxy.port()) +
                                                    " refused the tunnel with HTTP " + c.refusal);
        }
        client->close();
        client.reset();
        proxy.join();
    }
}

TEST_F(CoroHttpNginx, ConnectTimerCoversTheTlsHandshake) {
    // Takes the TCP connection and reads what the client sends but writes nothing. Connecting
    // therefore succeeds and the handshake waits until the timer ends it.
    coro_test::LoopbackPeer silent;
    silent.serve([](asio::ip::tcp::socket& s) {
        char b[1024];
        std::error_code ec;
        // The loop ends when the client's side closes, so the client is destroyed before the peer
        // is joined.
        while (!ec) {
            s.read_some(asio::buffer(b), ec);  // never answers the handshake
        }
    });
    auto c = newTlsClient();
    c->set_connect_timeout(std::chrono::milliseconds(100));
    std::string url = "https://localhost:" + std::to_string(silent.endpoint().port()) + "/";
    auto r = runOnClient(*c, c->connect(url));
    EXPECT_EQ(marlode::make_error_code(marlode::http_errc::connect_timeout), r.net_error);
    EXPECT_EQ(404, r.status);
    EXPECT_TRUE(c->has_closed());
    c.reset();
    silent.join();
}
