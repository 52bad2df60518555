/*
 * Sends the same https requests to a local TLS service directly and with a CONNECT proxy named in
 * the environment, and requires both answers to agree member by member. The scripted peer answers
 * by path, send() flattens each response into a comparable Answer, and client() builds a client of
 * the transport under test. A second suite lets the proxy refuse the tunnel and checks the
 * failure's text and that the service saw no connection. Both fixtures share the static
 * certificates, which must exist before a client or a peer is built.
 */
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/cpp/ConnectProxy.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/ScriptedHttpPeer.h"
#include "testing/cpp/TestCertificates.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

// An https service reached through a proxy's CONNECT tunnel (https_proxy) answers exactly as
// it does directly: the proxy's own answer to the tunnel is never the request's.

namespace {

using wirax::testing::ConnectProxy;
using wirax::testing::ProxyEnvironment;
using wirax::testing::ScriptedHttpPeer;

// The chunks are 5 + 8 + 7 bytes, so no single chunk holds the body and a reader that stops early
// is noticed.
constexpr char kChunkedBody[] = "hello, chunked world";  // 20 bytes, in three chunks
constexpr char kLengthBody[] = "abcdefghijklmnopqrstuvwxyz";

// The service's answers, chosen by the request's path.
std::string serviceAnswer(const std::string& request) {
    // Every field ends in CRLF, so the callers append one more CRLF to close the head. The quotes
    // belong to the ETag's value.
    const std::string fields = "ETag: \"e-26\"\r\nx-kvy-hash-crc64ecma: 1234567890\r\n";
    // The space after the path makes this match the whole path. The chunk of size 0 ends the body
    // and leaves the connection usable.
    if (request.starts_with("GET /chunked ")) {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + fields +
               "\r\n5\r\nhello\r\n8\r\n, chunke\r\n7\r\nd world\r\n0\r\n\r\n";
    }
    // A HEAD answer announces 26 bytes but sends none; body bytes here would be read as the start
    // of the next answer on the kept connection.
    if (request.starts_with("HEAD ")) {
        return "HTTP/1.1 200 OK\r\nContent-Length: 26\r\n" + fields + "\r\n";
    }
    // Whatever was not matched above lands here, which is how /length gets its answer.
    return "HTTP/1.1 200 OK\r\nContent-Length: 26\r\n" + fields + "\r\n" + kLengthBody;
}

// The defaulted comparison covers every member, so two answers are equal only if their status
// text, buffer and fields agree too.
struct Answer {
    bool ok = false;
    std::string status;
    std::string body;
    std::string buffer;  // what the caller's buffer holds
    std::string etag;
    std::string length;
    std::string crc;
    bool operator==(const Answer&) const = default;
};

// gtest finds this operator through the namespace of Answer and prints both sides with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "ok" : "failed: " + a.status) << ", body \"" << a.body << "\", ETag " << a.etag
               << ", Content-Length " << a.length << ", CRC-64 " << a.crc;
}

class WdoHttpProxyTunnelTest : public ::testing::TestWithParam<WdoHttpLibType> {
protected:
    static void SetUpTestSuite() {
        certs_ = new wirax::testing::ScratchDir("wirax-proxy-tunnel");
        // The error is kept rather than asserted here, so that SetUp can fail each test with its
        // text. The name must be localhost, as the tests' URLs use it.
        certError_ = wirax::testing::makeTestCertificates(certs_->path(), "DNS:localhost");
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(certError_, "");
        // The default transport's trust.
        setenv("SSL_CERT_FILE", (*certs_ / "ca.pem").c_str(), 1);
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // The retry count is the total number of attempts: with 5 the refusal test sees five CONNECTs,
    // with 1 a single one. The default of 1 keeps a retry from hiding a failure.
    std::shared_ptr<WdoHttpClient> client(int retryCount = 1) {
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(retryCount);
        options->setRetryInterval(20);
        options->setTimeout(5000);
        // Trust is given in two ways, by this option and by SSL_CERT_FILE, because the transports
        // do not all read it from the same place.
        options->setString("https.ca.file", *certs_ / "ca.pem");
        options->setEnableHttps(true);  // the channel transport hands https to curl
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        EXPECT_TRUE(ctx->isOk());
        return c;
    }

    // A service over TLS for "localhost", answering by path.
    static std::unique_ptr<ScriptedHttpPeer> service() {
        // The handler writes nothing for any request; the refusal test needs only the port and the
        // connection count.
        auto peer =
            std::make_unique<ScriptedHttpPeer>([](int) { return ScriptedHttpPeer::Writes{}; },
                                               ScriptedHttpPeer::Tls{*certs_ / "server.pem", *certs_ / "server.key"});
        return peer;
    }

    // A buffer of 0 leaves the body to the response; any other size gives the request a caller's
    // buffer of that many bytes.
    static Answer send(WdoHttpClient& c, const std::string& url, WdoHttpMethod method, size_t buffer) {
        auto r = std::make_shared<WdoHttpRequest>();
        r->setUrl(std::make_shared<std::string>(url));
        r->setMethod(method);
        // The filler exposes bytes that were not written: 20 body bytes in a buffer of 26 would
        // leave six '#' at the end.
        std::string into(buffer, '#');
        // The view points into the local string, which therefore must not be resized and must
        // outlive sendRequest.
        if (buffer != 0) {
            r->setRespBodyView(std::span<char>(into.data(), into.size()));
        }
        auto response = std::make_shared<WdoHttpResponse>();
        c.sendRequest(r, response);
        Answer a;
        a.ok = response->isOk();
        a.status = response->getStatus()->toString();
        if (a.ok) {
            // The bytes are copied because the view may point into the local buffer, which ends
            // with this function.
            a.body = std::string(response->getBodyView().data(), response->getBodyView().size());
        }
        a.buffer = into;
        // A null header and an empty one both become an empty string, so Answers can be compared
        // without null checks.
        auto field = [&](const char* name) {
            auto v = response->getHeader(name);
            return v ? *v : std::string();
        };
        a.etag = field("ETag");
        a.length = field("Content-Length");
        a.crc = field("x-kvy-hash-crc64ecma");
        return a;
    }

    static inline wirax::testing::ScratchDir* certs_ = nullptr;
    static inline std::string certError_;
};

// Each request first on a connection of its own (the one that opens the tunnel), then on the
// kept one: chunked and length-framed GETs into memory and into a buffer of the body's
// size, and a HEAD with its fields.
TEST_P(WdoHttpProxyTunnelTest, TheServicesAnswerIsTheSameDirectlyAndThroughATunnel) {
    const struct {
        const char* name;
        const char* path;
        WdoHttpMethod method;
        size_t buffer;
        std::string body;
    } cases[] = {
        {"a chunked GET into memory", "/chunked", GET, 0, kChunkedBody},
        {"a chunked GET into a buffer", "/chunked", GET, 20, kChunkedBody},
        {"a length-framed GET into memory", "/length", GET, 0, kLengthBody},
        {"a length-framed GET into a buffer", "/length", GET, 26, kLengthBody},
        {"a HEAD", "/object", HEAD, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Answer> direct;
        std::vector<Answer> proxied;
        for (const bool viaProxy : {false, true}) {
            // A service of its own for each: no connection of another case is kept to it.
            std::atomic<ScriptedHttpPeer*> peer{nullptr};
            // The handler needs the peer's own record of requests, but is passed to its
            // constructor before the peer exists. It reads the pointer when called, and the
            // pointer is set before the first request goes out.
            ScriptedHttpPeer own(
                [&](int) { return ScriptedHttpPeer::Writes{{serviceAnswer(peer.load()->received().back())}}; },
                ScriptedHttpPeer::Tls{*certs_ / "server.pem", *certs_ / "server.key"});
            peer = &own;
            ASSERT_TRUE(own.ok());
            const std::string url = "https://localhost:" + std::to_string(own.port()) + k.path;
            ConnectProxy proxy;
            // The optional stays empty on the direct turn, so that turn runs without a proxy
            // environment of its own.
            std::optional<ProxyEnvironment> environment;
            if (viaProxy) {
                environment.emplace(proxy.url());
            }
            auto c = client();
            auto& answers = viaProxy ? proxied : direct;
            // Both requests go through one client, so index 0 is the answer on the new connection
            // and index 1 the one on the kept connection.
            answers.push_back(send(*c, url, k.method, k.buffer));
            answers.push_back(send(*c, url, k.method, k.buffer));
            EXPECT_EQ(own.requests(), 2);
            EXPECT_EQ(own.connections(), 1) << "the second request was not sent on the kept connection";
            if (viaProxy) {
                // The default transport takes no proxy from the environment.
                const int tunnels = GetParam() == WDO_HTTP_LIB_CORO ? 0 : 1;
                // Two requests need only one tunnel, as the second reuses the connection inside
                // it.
                EXPECT_EQ(proxy.tunnels(), tunnels);
                // This has to stop the test on a mismatch, because connects()[0] is read next.
                ASSERT_EQ(proxy.connects().size(), static_cast<size_t>(tunnels));
                if (tunnels != 0) {
                    EXPECT_TRUE(proxy.connects()[0].starts_with("CONNECT localhost:" + std::to_string(own.port()) +
                                                                " HTTP/1.1\r\n"))
                        << proxy.connects()[0];
                }
            }
        }
        // The direct answers are checked against known values first; the proxied ones then need
        // only equal them. Content-Length is compared just between the two, since the chunked
        // answer sends none.
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "the connection's first request" : "on the kept connection");
            EXPECT_TRUE(direct[i].ok) << direct[i];
            EXPECT_EQ(direct[i].body, k.body);
            EXPECT_EQ(direct[i].buffer, k.buffer != 0 ? k.body : "");
            EXPECT_EQ(direct[i].etag, "\"e-26\"");
            EXPECT_EQ(direct[i].crc, "1234567890");
            EXPECT_EQ(proxied[i], direct[i]);
        }
    }
}

// The transports that take the proxy from the environment.
class WdoHttpProxyRefusalTest : public WdoHttpProxyTunnelTest {};

// A tunnel the proxy refuses fails the request as a service that could not be reached,
// naming the proxy and its status: never as the service's own answer of that status. Nothing
// reaches the service; each attempt asks the proxy again.
TEST_P(WdoHttpProxyRefusalTest, ATunnelTheProxyRefusesFailsNamingTheProxyAndItsStatus) {
    // The refusals come with and without a body, so leftover proxy bytes would have a chance to
    // show up.
    const struct {
        int status;
        std::string answer;
    } cases[] = {
        {407,
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
         "Content-Length: 6\r\n\r\ndenied"},
        {403, "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nForbidden"},
        {502, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& k : cases) {
        for (const int retryCount : {5, 1}) {
            SCOPED_TRACE("HTTP " + std::to_string(k.status) + " at retry count " + std::to_string(retryCount));
            auto own = service();
            ConnectProxy proxy(k.answer);
            ProxyEnvironment environment(proxy.url());
            auto c = client(retryCount);
            const Answer a = send(*c, "https://localhost:" + std::to_string(own->port()) + "/object", GET, 0);
            EXPECT_FALSE(a.ok);
            EXPECT_NE(a.status.find("the proxy 127.0.0.1:" + std::to_string(proxy.port()) +
                                    " refused the tunnel with HTTP " + std::to_string(k.status)),
                      std::string::npos)
                << a.status;
            // The joined text is empty only if all three fields are: the 407's own Content-Length
            // would appear here as "6".
            EXPECT_EQ(a.etag + a.length + a.crc, "") << "the proxy's fields were taken as the answer's";
            EXPECT_EQ(own->connections(), 0);
            EXPECT_EQ(proxy.connects().size(), static_cast<size_t>(retryCount));
        }
    }
}

// The result becomes part of the test's name, which gtest wants unique within the suite and made
// of letters, digits and underscores.
std::string tunnelParamName(const ::testing::TestParamInfo<WdoHttpLibType>& info) {
    switch (info.param) {
        case WDO_HTTP_LIB_CURL:
            return "curl";
        case WDO_HTTP_LIB_BRPC:
            return "brpc";
        default:
            return "coro";
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpProxyTunnelTest,
                         ::testing::Values(WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC, WDO_HTTP_LIB_CORO), tunnelParamName);
INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpProxyRefusalTest, ::testing::Values(WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC),
                         tunnelParamName);

}  // namespace
