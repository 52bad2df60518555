// The wide-table transport: the pool's reuse and pruning, the settings' bounds, and single
// exchanges against canned answers (statuses, header spelling, bounds, timeouts, TLS).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/AnswerHeadForms.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/ScriptedHttpPeer.h"
#include "testing/cpp/TestCertificates.h"
#include "wirax-cloud/core/qbx/coreimpl/http_client.h"
#include "wirax-cloud/core/qbx/tests/QbxCannedServer.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::CannedServer;

namespace {

HttpConfig Config(int maxConnections, bool keepAlive = true) {
    HttpConfig config;
    config.SetMaxConnections(maxConnections);
    config.SetEnableKeepAlive(keepAlive);
    return config;
}

std::string Answer(const std::string& statusLine, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

}  // namespace

TEST(QbxHttpPoolTest, SettingsRefuseOutOfRangeValuesAndKeepTheOldOne) {
    HttpConfig config;
    EXPECT_EQ(config.GetMaxConnections(), 5000);
    EXPECT_EQ(config.GetConnectTimeoutInMS(), 2000);
    EXPECT_EQ(config.GetRequestTimeoutInMS(), 10000);
    EXPECT_TRUE(config.GetEnableKeepAlive());
    EXPECT_EQ(qbxtest::ClientErrorOf([&] { config.SetMaxConnections(0); }), "MaxConnections should be larger than 0.");
    EXPECT_EQ(qbxtest::ClientErrorOf([&] { config.SetConnectTimeoutInMS(-1); }),
              "ConnectTimeoutInMS cannot be less than 0.");
    EXPECT_EQ(qbxtest::ClientErrorOf([&] { config.SetRequestTimeoutInMS(-1); }),
              "RequestTimeoutInMS cannot be less than 0.");
    EXPECT_EQ(config.GetMaxConnections(), 5000);
    EXPECT_EQ(config.GetRequestTimeoutInMS(), 10000);
    config.SetConnectTimeoutInMS(0);
    EXPECT_EQ(config.GetConnectTimeoutInMS(), 0);
}

TEST(QbxHttpPoolTest, ReusesTheLastReturnedConnectionResetAndStopsAtTheLimit) {
    HttpClient pool(Config(2));
    HttpConnection* first = pool.GetConnection();
    HttpConnection* second = pool.GetConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.GetConnection(), nullptr);
    first->SetURL("http://127.0.0.1:1/PutRow");
    first->SetRequestBody("body");
    first->AddRequestHeader("x-qbx-date", "d");
    pool.AddConnection(second);
    pool.AddConnection(first);
    HttpConnection* again = pool.GetConnection();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->GetURL().empty());
    EXPECT_TRUE(again->GetRequestBody().empty());
    EXPECT_TRUE(again->GetRequestHeaders().empty());
    EXPECT_EQ(again->GetResponseStatus(), 0);
    EXPECT_EQ(pool.GetConnection(), second);
    pool.AddConnection(again);
    pool.FreeConnection(second);
    EXPECT_EQ(pool.GetTotalConnections(), 1);
}

TEST(QbxHttpPoolTest, WithoutKeepAliveEveryReturnDestroysTheConnection) {
    HttpClient pool(Config(3, false));
    HttpConnection* first = pool.GetConnection();
    pool.AddConnection(first);
    EXPECT_EQ(pool.GetTotalConnections(), 0);
    EXPECT_EQ(pool.GetIdleConnections(), 0);
    HttpConnection* second = pool.GetConnection();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.GetTotalConnections(), 1);
    pool.AddConnection(second);
}

TEST(QbxHttpPoolTest, PrunesAQuarterWhenMoreThanHalfStandIdle) {
    struct Case {
        int total;
        int returned;
        int idleAfter;
        int totalAfter;
    };
    // 4 lent, 3 back: 3 idle of 4 is more than half, one goes; the fourth back leaves 3 of 3
    // (not above 3, kept). 100 lent, 51 back: 25 go from the least recently returned end.
    for (const Case& c : {Case{4, 3, 2, 3}, Case{4, 4, 3, 3}, Case{100, 51, 26, 75}, Case{3, 3, 3, 3}}) {
        HttpClient pool(Config(1000));
        std::vector<HttpConnection*> lent;
        for (int i = 0; i < c.total; ++i) {
            lent.push_back(pool.GetConnection());
        }
        for (int i = 0; i < c.returned; ++i) {
            pool.AddConnection(lent[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(pool.GetIdleConnections(), c.idleAfter) << c.total << "/" << c.returned;
        EXPECT_EQ(pool.GetTotalConnections(), c.totalAfter) << c.total << "/" << c.returned;
        // The most recently returned stays; the pruned ones are the oldest returns.
        HttpConnection* again = pool.GetConnection();
        EXPECT_EQ(again, lent[static_cast<size_t>(c.returned - 1)]);
        pool.FreeConnection(again);
        for (int i = c.returned; i < c.total; ++i) {
            pool.FreeConnection(lent[static_cast<size_t>(i)]);
        }
    }
}

TEST(QbxHttpPoolTest, StringTrimRemovesBlanksAndLineBreaksButNotTabs) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : {Case{" \r\nname\r\n ", "name"}, Case{"\tv\t", "\tv\t"}, Case{" \r\n", ""}, Case{"", ""}}) {
        std::string text = c.in;
        HttpConnection::StringTrim(&text);
        EXPECT_EQ(text, c.out);
    }
    HttpConnection::StringTrim(nullptr);
}

TEST(QbxHttpPoolTest, ClassesAnswersAndKeepsTheErrorAnswersHeadersAndBody) {
    struct Case {
        std::string statusLine;
        int expected;
    };
    for (const Case& c : {Case{"204 No Content", 200}, Case{"200 OK", 200}, Case{"403 Forbidden", 403},
                          Case{"503 Service Unavailable", 503}}) {
        const std::string body = c.statusLine.starts_with("204") ? "" : "error-body";
        CannedServer server(Answer(c.statusLine, "X-Qbx-RequestId: r1\r\n", body));
        HttpConnection connection(2000, 5000, false);
        connection.SetURL(server.Url());
        connection.SetRequestBody("payload");
        EXPECT_EQ(connection.SendRequest(), c.expected) << c.statusLine;
        EXPECT_EQ(connection.GetResponseStatus(), c.expected);
        EXPECT_EQ(connection.GetResponseBody(), body);
        // Found by the lower-case name although the peer spelt it otherwise.
        ASSERT_EQ(connection.GetResponseHeaders().count("x-qbx-requestid"), 1u) << c.statusLine;
        EXPECT_EQ(connection.GetResponseHeaders().find("x-qbx-requestid")->second, "r1");
        EXPECT_EQ(connection.GetCurlMessage().empty(), c.expected == 200);
    }
}

TEST(QbxHttpPoolTest, AConnectTimeoutOfZeroLeavesOnlyTheRequestTimeout) {
    CannedServer server(Answer("200 OK", "", "ok"));
    HttpConnection connection(0, 2000, false);
    connection.SetURL(server.Url());
    EXPECT_EQ(connection.SendRequest(), 200);
}

TEST(QbxHttpPoolTest, TrimsResponseHeaderValuesAndKeepsTheFirstOfARepeatedName) {
    CannedServer server(Answer("200 OK", "x-qbx-traceinfo:  t1  \r\nX-QBX-TRACEINFO: t2\r\n", "ok"));
    HttpConnection connection(2000, 5000, false);
    connection.SetURL(server.Url());
    ASSERT_EQ(connection.SendRequest(), 200);
    EXPECT_EQ(connection.GetResponseHeaders().find("x-qbx-traceinfo")->second, "t1");
}

// A field that identifies the content (its digest, its tag) given twice with different values,
// in any spelling, is left out: the answer is read as one that carries none. Given twice with
// one value it stays, and any other field keeps its first value.
TEST(QbxHttpPoolTest, AnIdentifyingFieldGivenTwiceWithAnotherValueIsLeftOut) {
    const struct {
        const char* name;
        std::string fields;
        const char* field;
        const char* value;  // null when the field must be absent
    } cases[] = {
        {"digest twice, two values", "x-qbx-contentmd5: AAAA\r\nx-qbx-contentmd5: BBBB\r\n", "x-qbx-contentmd5",
         nullptr},
        {"digest in two spellings", "X-Qbx-ContentMD5: AAAA\r\nx-qbx-contentmd5: BBBB\r\n", "x-qbx-contentmd5",
         nullptr},
        {"tag thrice, the last as the first", "ETag: \"a\"\r\netag: \"b\"\r\nETag: \"a\"\r\n", "ETag", nullptr},
        {"digest twice, one value", "x-qbx-contentmd5: AAAA\r\nX-QBX-CONTENTMD5: AAAA\r\n", "x-qbx-contentmd5", "AAAA"},
        {"another field twice", "x-qbx-requestid: r1\r\nx-qbx-requestid: r2\r\n", "x-qbx-requestid", "r1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CannedServer server(Answer("200 OK", k.fields, "ok"));
        HttpConnection connection(2000, 5000, false);
        connection.SetURL(server.Url());
        ASSERT_EQ(connection.SendRequest(), 200);
        const auto& headers = connection.GetResponseHeaders();
        const auto found = headers.find(k.field);
        if (k.value == nullptr) {
            EXPECT_EQ(found, headers.end()) << found->second;
        } else {
            ASSERT_NE(found, headers.end());
            EXPECT_EQ(found->second, k.value);
        }
    }
}

// The body's length is read as every transport reads it: given twice with different values,
// or not in plain decimal digits, it fails the answer; given twice with one value it frames
// the body.
TEST(QbxHttpPoolTest, ALengthGivenTwiceOrNotInPlainDigitsFailsTheAnswer) {
    const struct {
        const char* name;
        std::string lengths;  // the Content-Length lines
        int32_t status;
    } cases[] = {
        {"two values", "Content-Length: 5\r\nContent-Length: 12\r\n", HttpConnection::kStatusBadAnswer},
        {"a sign", "Content-Length: +5\r\n", HttpConnection::kStatusBadAnswer},
        {"two numbers", "Content-Length: 5 5\r\n", HttpConnection::kStatusBadAnswer},
        {"a list of one value", "Content-Length: 5, 5\r\n", HttpConnection::kStatusBadAnswer},
        {"not digits", "Content-Length: 5x\r\n", HttpConnection::kStatusBadAnswer},
        {"negative", "Content-Length: -5\r\n", HttpConnection::kStatusBadAnswer},
        {"no value", "Content-Length:\r\n", HttpConnection::kStatusBadAnswer},
        {"one value twice", "Content-Length: 5\r\nContent-Length: 5\r\n", 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CannedServer server("HTTP/1.1 200 OK\r\n" + k.lengths + "\r\nhello-WRONG-", true);
        HttpConnection connection(2000, 2000, false);
        connection.SetURL(server.Url());
        EXPECT_EQ(connection.SendRequest(), k.status) << connection.GetCurlMessage();
        if (k.status == 200) {
            EXPECT_EQ(connection.GetResponseBody(), "hello");
        }
    }
}

// The wide-table transport reads a head through the one reading every transport shares: each
// form the others refuse fails the exchange as a bad answer naming what it was, and the
// socket is closed: the next request, on the same connection object, gets its own answer.
TEST(QbxHttpPoolTest, EveryFormOfAHeadIsTakenOrRefusedAsOnEveryTransport) {
    using wirax::testing::ScriptedHttpPeer;
    for (const auto& k : wirax::testing::answerHeadForms()) {
        for (const bool keepAlive : {false, true}) {
            SCOPED_TRACE(k.name + (keepAlive ? ", on a kept connection" : ", closing"));
            const std::string answer = k.answer(keepAlive);
            ScriptedHttpPeer peer([&](int n) {
                return ScriptedHttpPeer::Writes{
                    {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            });
            HttpConnection connection(2000, 3000, false);
            connection.SetURL("http://" + peer.endpoint() + "/GetRow");
            const int32_t status = connection.SendRequest();
            if (k.ok) {
                EXPECT_EQ(status, 200) << connection.GetCurlMessage();
                EXPECT_EQ(connection.GetResponseBody(), "hello");
            } else {
                EXPECT_EQ(status, HttpConnection::kStatusBadAnswer) << connection.GetCurlMessage();
                EXPECT_NE(connection.GetCurlMessage().find(k.words), std::string::npos) << connection.GetCurlMessage();
                EXPECT_NE(connection.GetResponseBody(), "hello-WRONG-");
            }
            if (!keepAlive) {
                continue;
            }
            connection.Reset();
            connection.SetURL("http://" + peer.endpoint() + "/GetRow");
            ASSERT_EQ(connection.SendRequest(), 200) << connection.GetCurlMessage();
            EXPECT_EQ(connection.GetResponseBody(), "answer-1");
            EXPECT_EQ(peer.requests(), 2);
            EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the socket of a refused head was kept";
        }
    }
}

// An IPv6 literal endpoint, written in brackets as a URL writes it, is reached, and its socket
// is kept for the next send.
TEST(QbxHttpPoolTest, AnIpv6LiteralEndpointIsReached) {
    using wirax::testing::ScriptedHttpPeer;
    ScriptedHttpPeer peer(
        [](int n) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("v6-" + std::to_string(n))}}; }, {},
        std::chrono::milliseconds(50), ScriptedHttpPeer::Loopback::V6);
    ASSERT_TRUE(peer.ok());
    HttpConnection connection(2000, 5000, false);
    for (int i = 0; i < 2; ++i) {
        connection.Reset();
        connection.SetURL("http://" + peer.endpoint() + "/PutRow");
        connection.SetRequestBody("payload");
        ASSERT_EQ(connection.SendRequest(), 200) << connection.GetCurlMessage();
        EXPECT_EQ(connection.GetResponseBody(), "v6-" + std::to_string(i));
    }
    EXPECT_EQ(peer.connections(), 1) << "the socket to the literal was kept";
}

TEST(QbxHttpPoolTest, TransportFailuresAreNegativeStatusesWithTheirText) {
    struct Case {
        const char* name;
        std::string answer;
        bool close;
        int delayMs;
        int32_t status;
    };
    const std::string tooLarge =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(HttpConnection::kMaxResponseBodyBytes + 1) +
        "\r\n\r\nabc";
    const std::string truncated = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly-part";
    for (const Case& c : {Case{"dropped", "", true, 0, HttpConnection::kStatusClosed},
                          Case{"truncated body", truncated, true, 0, HttpConnection::kStatusClosed},
                          // A head cut by the close is no answer, wherever the cut falls.
                          Case{"head cut inside a field name", "HTTP/1.1 200 OK\r\nContent-Len", true, 0,
                               HttpConnection::kStatusClosed},
                          Case{"head cut after a whole line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true, 0,
                               HttpConnection::kStatusClosed},
                          Case{"declared body above the bound", tooLarge, false, 0, HttpConnection::kStatusBadAnswer},
                          Case{"answer after the timeout", Answer("200 OK", "", "late"), false, 3000,
                               HttpConnection::kStatusTimedOut}}) {
        CannedServer server(c.answer, c.close, c.delayMs);
        HttpConnection connection(2000, 300, false);
        connection.SetURL(server.Url());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(connection.SendRequest(), c.status) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000)) << c.name;
        EXPECT_FALSE(connection.GetCurlMessage().empty()) << c.name;
        EXPECT_EQ(server.Requests(), 1) << c.name;  // sent once, never repeated by the transport
    }
}

TEST(QbxHttpPoolTest, ConnectionRefusedAndUnusableUrlsAreTransportFailures) {
    int port = 0;
    {
        CannedServer gone("");
        port = gone.Port();
    }
    HttpConnection refused(500, 500, false);
    refused.SetURL("http://127.0.0.1:" + std::to_string(port) + "/PutRow");
    EXPECT_EQ(refused.SendRequest(), HttpConnection::kStatusConnectFailed);

    // An https client never sends in clear, and a URL it cannot read is no channel.
    for (const std::string& url : {std::string("http://127.0.0.1:1/PutRow"), std::string("ftp://h/x")}) {
        HttpConnection connection(500, 500, true);
        connection.SetURL(url);
        EXPECT_EQ(connection.SendRequest(), HttpConnection::kStatusChannelInitFailed) << url;
        EXPECT_EQ(connection.GetChannelInitCount(), 0);
    }
}

TEST(QbxHttpPoolTest, KeepsTheSocketAndChannelAcrossSendsAndSetsTheChannelUpAgainAfterReset) {
    CannedServer server(Answer("200 OK", "", "ok"));
    HttpClient pool(Config(4));
    HttpConnection* connection = pool.GetConnection();
    connection->SetURL(server.Url());
    ASSERT_EQ(connection->SendRequest(), 200);
    ASSERT_EQ(connection->SendRequest(), 200);
    EXPECT_EQ(connection->GetChannelInitCount(), 1);
    pool.AddConnection(connection);
    connection = pool.GetConnection();
    connection->SetURL(server.Url());
    ASSERT_EQ(connection->SendRequest(), 200);
    EXPECT_EQ(connection->GetChannelInitCount(), 2);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests(), 3);
    pool.AddConnection(connection);
}

TEST(QbxHttpPoolTest, AKeptSocketThePeerClosedIsReplacedBeforeSending) {
    CannedServer server(Answer("200 OK", "", "ok"), true);
    HttpConnection connection(2000, 2000, false);
    connection.SetURL(server.Url());
    ASSERT_EQ(connection.SendRequest(), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(connection.SendRequest(), 200);
    EXPECT_EQ(server.Connections(), 2);
}

TEST(QbxHttpPoolTest, AnAnswerNobodyAskedForIsNeverTakenAsTheNextOnes) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("wirax-qbx-unasked");
    ASSERT_EQ(wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1"), "");
    const std::string first = ScriptedHttpPeer::answer("first");
    const std::string unasked = ScriptedHttpPeer::answer("unasked");
    const std::string proceed = ScriptedHttpPeer::interim("100 Continue");
    const std::string hints =
        ScriptedHttpPeer::interim("103 Early Hints", "Link: </a>; rel=preload\r\nx-interim: 1\r\n");
    // The server answers the first request twice; the unasked answer waits on the kept
    // socket, in what the connection already read, or inside the TLS layer. Every later
    // request must get its own answer, and a socket with nothing waiting on it is still
    // kept: three requests, two connections. An interim head before the first answer is
    // no answer: the request gets the final one, with none of the interim head's fields,
    // and the socket stays in step.
    const struct {
        const char* name;
        bool tls;
        ScriptedHttpPeer::Writes writes;
        int connections;
    } cases[] = {
        {"unasked answer arriving later", false, {{first}, {unasked}}, 2},
        {"unasked answer in the same segment", false, {{first, unasked}}, 2},
        {"unasked answer arriving later, over TLS", true, {{first}, {unasked}}, 2},
        {"unasked answer in a record of its own in the same segment, over TLS", true, {{first, unasked}}, 2},
        {"interim head alone, the answer in a later segment", false, {{proceed}, {first}}, 1},
        {"interim heads in the same segment as the answer", false, {{proceed, hints, first}}, 1},
        {"interim heads before a late answer", false, {{hints}, {proceed}, {}, {}, {}, {first}}, 1},
        {"interim head before an answer and an unasked one", false, {{hints, first}, {unasked}}, 2},
        {"interim head alone, the answer in a later segment, over TLS", true, {{hints}, {first}}, 1},
        {"interim head in a record of its own in the answer's segment, over TLS", true, {{hints, first}}, 1},
    };
    setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
    for (const auto& k : cases) {
        ScriptedHttpPeer peer(
            [writes = k.writes](int n) {
                return n == 0 ? writes
                              : ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            },
            k.tls ? ScriptedHttpPeer::Tls{certs / "server.pem", certs / "server.key"} : ScriptedHttpPeer::Tls{});
        ASSERT_TRUE(peer.ok()) << k.name;
        HttpConfig config = Config(4);
        config.setEnableHttps(k.tls);
        HttpClient pool(config);
        for (int i = 0; i < 3; ++i) {
            HttpConnection* connection = pool.GetConnection();
            ASSERT_NE(connection, nullptr);
            connection->SetURL((k.tls ? "https://" : "http://") + peer.endpoint() + "/PutRow");
            EXPECT_EQ(connection->SendRequest(), 200) << k.name << ", request " << i;
            EXPECT_EQ(connection->GetResponseBody(), i == 0 ? std::string("first") : "answer-" + std::to_string(i))
                << k.name << ", request " << i;
            EXPECT_EQ(connection->GetResponseHeaders().count("Link"), 0u) << k.name << ", request " << i;
            EXPECT_EQ(connection->GetResponseHeaders().count("x-interim"), 0u) << k.name << ", request " << i;
            pool.AddConnection(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // lets the unasked answer arrive
        }
        EXPECT_EQ(peer.requests(), 3) << k.name;
        EXPECT_EQ(peer.connections(), k.connections) << k.name;
    }
    unsetenv("SSL_CERT_FILE");
}

// A final head that answers nothing (a 101 to a request that asked for no upgrade, a status
// outside 100..599) fails the exchange as a bad answer, whose outcome is unknown, and the
// socket is closed: the answer nobody asked for behind it is never the next request's.
// Statuses in range keep their meaning, and the next request gets its own answer either way.
TEST(QbxHttpPoolTest, AFinalStatusOutsideTheAnswersFailsAndClosesTheSocket) {
    using wirax::testing::ScriptedHttpPeer;
    const std::string stale = ScriptedHttpPeer::answer("stale");
    const struct {
        const char* statusLine;
        int expected;
        bool protocolError;
    } cases[] = {
        {"101 Switching Protocols", HttpConnection::kStatusBadAnswer, true},
        {"600 Beyond", HttpConnection::kStatusBadAnswer, true},
        {"999 Beyond", HttpConnection::kStatusBadAnswer, true},
        {"099 Below", HttpConnection::kStatusBadAnswer, true},
        {"000 Zero", HttpConnection::kStatusBadAnswer, true},
        {"204 No Content", 200, false},
        {"299 Unknown Success", 200, false},
        {"300 Multiple Choices", 300, false},
        {"404 Not Found", 404, false},
        {"503 Service Unavailable", 503, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.statusLine);
        const std::string status = k.statusLine;
        const bool bodyless = status.starts_with("101") || status.starts_with("204");
        const std::string head = "HTTP/1.1 " + status + "\r\n" + (bodyless ? std::string() : "Content-Length: 4\r\n") +
                                 "Connection: keep-alive\r\n\r\n" + (bodyless ? "" : "body");
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                return ScriptedHttpPeer::Writes{{k.protocolError ? head + stale : head}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        HttpClient pool(Config(4));
        HttpConnection* connection = pool.GetConnection();
        ASSERT_NE(connection, nullptr);
        connection->SetURL("http://" + peer.endpoint() + "/PutRow");
        connection->SetRequestBody("payload");
        EXPECT_EQ(connection->SendRequest(), k.expected);
        pool.AddConnection(connection);
        connection = pool.GetConnection();
        connection->SetURL("http://" + peer.endpoint() + "/PutRow");
        EXPECT_EQ(connection->SendRequest(), 200);
        EXPECT_EQ(connection->GetResponseBody(), "answer-1");
        pool.AddConnection(connection);
        EXPECT_EQ(peer.requests(), 2);
        if (k.protocolError) {
            EXPECT_EQ(peer.connections(), 2) << "the socket of the head that answered nothing was kept";
        }
    }
}

// The same reading of a head holds whatever surrounds it: a 101 that names a protocol, a 101
// or a status above 599 behind an interim head, or one with a chunked body, is a bad answer
// and closes the socket; interim heads in a row are all skipped.
TEST(QbxHttpPoolTest, AHeadThatAnswersNothingFailsWhateverSurroundsIt) {
    using wirax::testing::ScriptedHttpPeer;
    const std::string stale = ScriptedHttpPeer::answer("stale");
    const struct {
        const char* name;
        std::string head;
        int expected;
    } cases[] = {
        {"101 naming an upgrade", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n",
         HttpConnection::kStatusBadAnswer},
        {"101 after a 100",
         ScriptedHttpPeer::interim("100 Continue") +
             "HTTP/1.1 101 Switching Protocols\r\nConnection: keep-alive\r\n\r\n",
         HttpConnection::kStatusBadAnswer},
        {"600 after a 103",
         ScriptedHttpPeer::interim("103 Early Hints", "Link: </a>\r\n") +
             "HTTP/1.1 600 Beyond\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\nbody",
         HttpConnection::kStatusBadAnswer},
        {"600 with a chunked body",
         "HTTP/1.1 600 Beyond\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n4\r\nbody\r\n0\r\n\r\n",
         HttpConnection::kStatusBadAnswer},
        {"interim heads in a row",
         ScriptedHttpPeer::interim("100 Continue") + ScriptedHttpPeer::interim("102 Processing") +
             ScriptedHttpPeer::interim("103 Early Hints") + ScriptedHttpPeer::answer("final"),
         200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const bool bad = k.expected != 200;
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                return ScriptedHttpPeer::Writes{{bad ? k.head + stale : k.head}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        HttpClient pool(Config(4));
        HttpConnection* connection = pool.GetConnection();
        ASSERT_NE(connection, nullptr);
        connection->SetURL("http://" + peer.endpoint() + "/PutRow");
        connection->SetRequestBody("payload");
        EXPECT_EQ(connection->SendRequest(), k.expected);
        if (!bad) {
            EXPECT_EQ(connection->GetResponseBody(), "final");
        }
        pool.AddConnection(connection);
        connection = pool.GetConnection();
        connection->SetURL("http://" + peer.endpoint() + "/PutRow");
        EXPECT_EQ(connection->SendRequest(), 200);
        EXPECT_EQ(connection->GetResponseBody(), "answer-1");
        pool.AddConnection(connection);
        EXPECT_EQ(peer.requests(), 2);
        if (bad) {
            EXPECT_EQ(peer.connections(), 2) << "the socket of the head that answered nothing was kept";
        }
    }
}

// A request goes out with the headers the pipeline set (what it signed) and only the
// transport's framing besides: Host, the agent, the body's length, Connection.
TEST(QbxHttpPoolTest, ARequestGoesWithExactlyTheHeadersItCarries) {
    wirax::testing::EmulatorProcess peer("emulator_base.py");
    ASSERT_EQ(peer.start(), "");
    HttpConnection connection(2000, 5000, false);
    connection.SetURL("http://" + peer.endpoint() + "/PutRow");
    connection.AddRequestHeader("x-qbx-date", "Tue, 29 Dec 2026 01:00:00 GMT");
    connection.AddRequestHeader("x-qbx-contentmd5", "bWQ1");
    connection.SetRequestBody("payload");
    ASSERT_EQ(connection.SendRequest(), 200) << connection.GetCurlMessage();
    const auto sent = peer.journal().withPath("/PutRow");
    ASSERT_EQ(sent.size(), 1u);
    std::set<std::string> names;
    for (const auto& [name, value] : sent[0].headers) {
        if (name != "connection") {  // hop by hop: the connection's, not the request's
            names.insert(name);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"content-length", "host", "user-agent", "x-qbx-contentmd5", "x-qbx-date"}));
}

TEST(QbxHttpPoolTest, RequestHeadersWithLineBreaksAreNeverSent) {
    CannedServer server(Answer("200 OK", "", "ok"));
    HttpConnection connection(2000, 2000, false);
    connection.SetURL(server.Url());
    connection.AddRequestHeader("x-qbx-instancename", "a\r\nInjected: yes");
    EXPECT_EQ(connection.SendRequest(), HttpConnection::kStatusBadRequest);
    EXPECT_EQ(server.Requests(), 0);
}

TEST(QbxHttpPoolTest, AddRequestHeaderReplacesAndSetRequestHeadersOnlyAdds) {
    HttpConnection connection(1, 1, false);
    connection.AddRequestHeader("a", "1");
    connection.AddRequestHeader("a", "2");
    connection.SetRequestHeaders({{"a", "3"}, {"b", "4"}});
    EXPECT_EQ(connection.GetRequestHeaders(), (std::map<std::string, std::string>{{"a", "2"}, {"b", "4"}}));
}

// HTTPS against the emulator with a certificate for "localhost" from a CA made here: the
// peer must chain to a trusted root and name the exact host asked for.
class QbxHttpTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<wirax::testing::ScratchDir>("wirax-qbx-tls");
        const std::string d = dir_->path();
        startError_ = wirax::testing::makeTestCertificates(d, "DNS:localhost");
        if (!startError_.empty()) {
            return;
        }
        emulator_ = std::make_unique<wirax::testing::EmulatorProcess>(
            "wide_table.py", std::vector<std::string>{"--tls-cert", d + "/server.pem", "--tls-key", d + "/server.key"});
        startError_ = emulator_->start();
    }
    static void TearDownTestSuite() {
        emulator_.reset();
        dir_.reset();
    }
    void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    static int32_t Send(const std::string& host) {
        HttpConnection connection(2000, 5000, true);
        connection.SetURL("https://" + host + ":" + std::to_string(emulator_->port()) + "/ListTable");
        return connection.SendRequest();
    }

    static inline std::unique_ptr<wirax::testing::ScratchDir> dir_;
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> emulator_;
    static inline std::string startError_;
};

TEST_F(QbxHttpTlsTest, VerifiesThePeersChainAndItsExactHostName) {
    setenv("SSL_CERT_FILE", (dir_->path() + "/ca.pem").c_str(), 1);
    // Trusted and named: the exchange happens (the emulator refuses the unsigned request).
    EXPECT_EQ(Send("localhost"), 400);
    // Trusted, but the certificate does not name 127.0.0.1.
    EXPECT_EQ(Send("127.0.0.1"), HttpConnection::kStatusTlsFailed);
    // Named, but from a CA nobody trusts.
    setenv("SSL_CERT_FILE", (dir_->path() + "/server.pem").c_str(), 1);
    EXPECT_EQ(Send("localhost"), HttpConnection::kStatusTlsFailed);
}
