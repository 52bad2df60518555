#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "coroutine/coro_http/http_define.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "testing/cpp/AnswerHeadForms.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/LoopbackListener.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/ScriptedHttpPeer.h"
#include "testing/cpp/TestCertificates.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpBrpcChannelPool.h"
#include "wirax-store/core/http/WdoHttpBrpcClient.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpCoroClient.h"
#include "wirax-store/core/http/WdoHttpCurlClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

namespace {

using wirax::testing::ControlBody;

std::shared_ptr<std::string> unitStr(const char* text) { return text ? std::make_shared<std::string>(text) : nullptr; }

TEST(WdoHttpTransportUtilTest, UserAgentsOfEachTransport) {
    const struct {
        const char* module;
        const char* features;
        const char* extended;
        const char* curl;
        const char* brpc;
    } cases[] = {
        {nullptr, nullptr, nullptr, "GHX WiraxFS 6.14.0(curl)", "GHX WiraxFS 6.14.0(brpc)"},
        {nullptr, "a b", nullptr, "GHX WiraxFS 6.14.0(curl;a;b)", "GHX WiraxFS 6.14.0(brpc;a;b)"},
        {nullptr, "a  b", nullptr, "GHX WiraxFS 6.14.0(curl;a;;b)", "GHX WiraxFS 6.14.0(brpc;a;;b)"},
        {"X", nullptr, nullptr, "X(curl)", "X(brpc)"},
        {"X", "", "ext", "X(curl) ext", "X(brpc) ext"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WdoHttpCurlClient::getUserAgent(unitStr(c.module), unitStr(c.features), unitStr(c.extended)), c.curl);
        EXPECT_EQ(WdoHttpBrpcClient::getUserAgent(unitStr(c.module), unitStr(c.features), unitStr(c.extended)), c.brpc);
    }
    // The coroutine transport's rule skips empty words and adds nothing for blanks only.
    const std::string features = "a  b";
    const std::string blanks = "   ";
    EXPECT_EQ(WdoHttpTransportUtil::userAgent("coro_http", nullptr, &features, nullptr, false),
              "GHX WiraxFS 6.14.0(coro_http;a;b)");
    EXPECT_EQ(WdoHttpTransportUtil::userAgent("coro_http", nullptr, &blanks, nullptr, false), "GHX WiraxFS 6.14.0");
    EXPECT_EQ(WdoHttpTransportUtil::userAgentKey("User-Agent-Module"), 1);
    EXPECT_EQ(WdoHttpTransportUtil::userAgentKey("user-agent"), 0);
}

// A header that could end the line or the header block early, or a name that is no token
// of a header line, is refused; anything else in a value goes out as given.
TEST(WdoHttpTransportUtilTest, UnsafeHeadersAreRefused) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view name;
        std::string_view value;
        bool safe;
    };
    const Case cases[] = {
        {"x-kvy-date", "20261219T101010Z", true},
        {"Content-Type", "text/plain; charset=utf-8", true},
        {"x-kvy-meta-a", "tab\tvertical\vform\fhigh\xe6\x97\xa5: ok", true},
        {"x-kvy-meta-a", "", true},
        {"", "value", false},
        {"x:y", "v", false},
        {"x y", "v", false},
        {"x\ty", "v", false},
        {"x\ry", "v", false},
        {"x\ny", "v", false},
        {"x\0y"sv, "v", false},
        {"x", "a\rb", false},
        {"x", "a\nb", false},
        {"x", "a\0b"sv, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WdoHttpTransportUtil::isSafeHeader(c.name, c.value), c.safe)
            << "[" << c.name << "] [" << c.value << "]";
    }
}

// Every byte first, inside and last in a name: only the six that could end the name or the
// line early are refused; controls, DEL and non-ASCII bytes are no stop. In a value only
// CR, LF and NUL are.
TEST(WdoHttpTransportUtilTest, EachByteOfANameAndOfAValue) {
    const std::string_view nameStops("\0\t\n\r :", 6);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool stop = nameStops.find(c) != std::string_view::npos;
        for (const std::string& name :
             {std::string(1, c), std::string{c, 'a', 'b'}, std::string{'a', c, 'b'}, std::string{'a', 'b', c}}) {
            EXPECT_EQ(WdoHttpTransportUtil::isSafeHeader(name, "v"), !stop) << "name byte " << byte;
        }
    }
    struct Case {
        std::string_view value;
        bool safe;
    };
    using namespace std::string_view_literals;
    const Case values[] = {
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x1b\x1f"sv, true},
        {"\x7f\x80\x8a\x8d\xff"sv, true},
        {"\t"sv, true},
        {"a b: c"sv, true},
        {"\r"sv, false},
        {"\n"sv, false},
        {"\0"sv, false},
        {"0123456789abcde\r"sv, false},
        {"01234567\n89"sv, false},
        {"\x0b\x0c\x0e\x0f\x8d\x8a\x80\0"sv, false},
    };
    for (const auto& c : values) {
        EXPECT_EQ(WdoHttpTransportUtil::isSafeHeader("x", c.value), c.safe) << "[" << c.value << "]";
    }
}

TEST(WdoHttpTransportUtilTest, ProxySourceMatchesItsHostAndSubdomainsOnAnyPortUnlessItNamesOne) {
    struct Case {
        const char* name;
        const char* source;
        bool matches;
    };
    const Case cases[] = {
        {"a.example.com", "example.com", true},
        {"example.com", "example.com", true},
        {"anything", "*", true},
        {"anything:81", "*", true},
        {"badexample.com", "example.com", false},
        {"badexample.com:80", "example.com", false},
        // A source without a port: the host whatever its port.
        {"objects.example.test:8080", "example.test", true},
        {"objects.example.test:8080", "objects.example.test", true},
        {"example.test:1", "example.test", true},
        {"other.test:8080", "example.test", false},
        {"[::1]:8080", "[::1]", true},
        {"::1", "::1", true},
        // A source with a port: that port only.
        {"objects.example.test:8080", "objects.example.test:8080", true},
        {"a.objects.example.test:8080", "objects.example.test:8080", true},
        {"objects.example.test:8081", "objects.example.test:8080", false},
        {"objects.example.test", "objects.example.test:8080", false},
        {"[::1]:8081", "[::1]:8080", false},
        // An IPv6 literal names one host with or without its brackets, with or without a port.
        {"[::1]:8080", "::1", true},
        {"[::1]", "::1", true},
        {"::1", "[::1]", true},
        {"[::1]:8080", "[::1]:8080", true},
        {"[2001:db8::1]:443", "2001:db8::1", true},
        {"[2001:db8::1]:443", "[2001:db8::1]:443", true},
        {"[::2]:8080", "::1", false},
        {"[::1]:8080", "[::2]", false},
        {"[::1]:8080", "[::1]:8081", false},
        {"[::1]", "[::1]:8080", false},
        {"[2001:db8::1]:443", "db8::1", false},
        {"[::ffff:10.0.0.1]:80", "0.0.1", false},
        // IPv4 literals keep the host and port rules of names.
        {"127.0.0.1:9000", "127.0.0.1", true},
        {"127.0.0.1:9000", "127.0.0.1:9000", true},
        {"127.0.0.1:9001", "127.0.0.1:9000", false},
        {"127.0.0.2:9000", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WdoHttpTransportUtil::proxyMatches(c.name, c.source), c.matches) << c.name << " against " << c.source;
    }
}

TEST(WdoHttpTransportUtilTest, ProxyRuleTargetsAndStatusLines) {
    EXPECT_EQ(WdoHttpTransportUtil::proxyName("https://h:1", "h"), "h");
    EXPECT_EQ(WdoHttpTransportUtil::proxyName("h1,h2", "h"), "h1,h2");
    EXPECT_EQ(WdoHttpTransportUtil::requestTarget("http://h:1/a/b?x=1#f"), "/a/b?x=1");
    EXPECT_EQ(WdoHttpTransportUtil::requestTarget("http://h:1?x=1"), "/?x=1");
    EXPECT_EQ(WdoHttpTransportUtil::requestTarget("http://h"), "/");

    const struct {
        const char* text;
        int code;
    } lines[] = {{"HTTP/1.1 404 Not Found", 404}, {"", 4000},         {"no status", 4000},
                 {"HTTP/1.1 abc", 4000},          {"HTTP/1.1", 4000}, {"[E1] HTTP/1.1 503", 503}};
    for (const auto& l : lines) {
        EXPECT_EQ(WdoHttpCurlClient::parseHttpRetCode(l.text), l.code) << l.text;
        EXPECT_EQ(WdoHttpBrpcClient::parseHttpRetCode(l.text), l.code) << l.text;
    }
}

constexpr char kUnitEmulator[] = "emulator_base.py";
class WdoHttpTransportEmulatorTest : public wirax::testing::EmulatorSuite<kUnitEmulator> {
protected:
    std::shared_ptr<WdoHttpRequest> get(const std::string& path) {
        auto r = std::make_shared<WdoHttpRequest>();
        r->setUrl(std::make_shared<std::string>("http://" + emulator().endpoint() + path));
        return r;
    }
};

TEST_F(WdoHttpTransportEmulatorTest, CurlStoresHeadersAndMapsUnlistedStatuses) {
    ASSERT_TRUE(emulator().addFault(
        R"({"path": "/teapot", "status": 418, "body": "short", "reply_headers": {"ETag": "abc"}})"));
    WdoHttpCurlClient curl(std::make_shared<WdoHttpClientOptions>());
    auto response = std::make_shared<WdoHttpResponse>();
    curl.sendRequest(get("/teapot"), response);
    EXPECT_EQ(response->getStatus()->code, WdoCode::HttpOtherStatusBase + 418);
    EXPECT_EQ(response->getStatus()->toString(), "short ERROR_CODE : 50418");
    EXPECT_EQ(*response->getHeader("ETag"), "abc");
}

TEST_F(WdoHttpTransportEmulatorTest, ChannelMarksItselfForRebuildAfterUnlistedStatuses) {
    ASSERT_TRUE(emulator().addFault(R"({"path": "/s401", "status": 401, "count": -1})"));
    ASSERT_TRUE(emulator().addFault(R"({"path": "/s404", "status": 404, "count": -1})"));
    WdoHttpBrpcClient brpc(std::make_shared<WdoHttpClientOptions>());
    auto response = std::make_shared<WdoHttpResponse>();
    brpc.sendRequest(get("/s404"), response);
    EXPECT_EQ(response->getStatus()->code, 6404);
    EXPECT_FALSE(brpc.channelMarkedForReset());
    brpc.sendRequest(get("/s401"), response);
    EXPECT_EQ(response->getStatus()->code, 50401);
    EXPECT_TRUE(brpc.channelMarkedForReset());
    brpc.sendRequest(get("/ok"), response);
    EXPECT_TRUE(response->isOk());
    EXPECT_FALSE(brpc.channelMarkedForReset());
}

TEST_F(WdoHttpTransportEmulatorTest, ChannelProxyRuleAndFileBodies) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setProxySource(std::make_shared<std::string>("*"));
    WdoHttpBrpcClient noServices(options);
    auto response = std::make_shared<WdoHttpResponse>();
    noServices.sendRequest(get("/x"), response);
    EXPECT_EQ(response->getStatus()->code, 1001);
    EXPECT_EQ(response->getStatus()->toString(), "proxy source configured, but no matching proxy services");

    // The proxy services take the request (with its own URL and Host) instead of the root.
    options->setProxyServices(std::make_shared<std::string>(emulator().endpoint()));
    WdoHttpBrpcClient proxied(options);
    auto r = std::make_shared<WdoHttpRequest>();
    r->setUrl(std::make_shared<std::string>("http://unresolvable.invalid/proxied"));
    proxied.sendRequest(r, response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_NE(emulator().request("GET", "/__control/requests").body.find("unresolvable.invalid"), std::string::npos);

    WdoHttpBrpcClient plain(std::make_shared<WdoHttpClientOptions>());
    auto file = get("/file");
    file->setBodyWithLocalFile(std::make_shared<std::string>("/etc/hostname"), 1, 0);
    plain.sendRequest(file, response);
    EXPECT_EQ(response->getStatus()->code, 1001);
}

TEST_F(WdoHttpTransportEmulatorTest, ChannelResendsOnlyWhatAStaleConnectionLost) {
    WdoHttpBrpcClient brpc(std::make_shared<WdoHttpClientOptions>());
    auto response = std::make_shared<WdoHttpResponse>();
    brpc.sendRequest(get("/warm"), response);  // leaves a kept-alive connection in the pool
    ASSERT_TRUE(response->isOk());
    ASSERT_TRUE(emulator().addFault(R"({"path": "/lost", "drop": true})"));
    brpc.sendRequest(get("/lost"), response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();

    // The same loss on a fresh connection is reported, not re-sent.
    WdoHttpBrpcClient fresh(std::make_shared<WdoHttpClientOptions>());
    ASSERT_TRUE(emulator().addFault(R"({"path": "/lost-fresh", "drop": true})"));
    auto other = std::make_shared<WdoHttpRequest>();
    other->setUrl(
        std::make_shared<std::string>("http://localhost:" + std::to_string(emulator().port()) + "/lost-fresh"));
    fresh.sendRequest(other, response);
    EXPECT_EQ(response->getStatus()->code, 2000);
    EXPECT_EQ(emulator().journal().countPath("/lost-fresh"), 1u);
}

TEST(WdoHttpBrpcChannelPoolTest, CreationIsRetriedWithBackOffThenGivesUp) {
    auto& pool = WdoHttpBrpcChannelPool::getInstance();
    const int64_t savedCount = pool.retryCount;
    const int64_t savedInterval = pool.retryIntervalMs;
    pool.retryCount = 4;
    pool.retryIntervalMs = 10;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.getChannel("https://no-tls-channels.invalid", 4, false));  // 10 + 20 + 40 ms
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), 70);
    EXPECT_LT(took.count(), 1000);
    // A retry count of 0 is one attempt, as 1 is: the channel is built.
    EXPECT_TRUE(pool.getChannel("127.0.0.1:1", 0, false));
    auto channel = pool.getChannel("127.0.0.1:1, 127.0.0.1:2", 1, false);
    EXPECT_TRUE(channel);
    EXPECT_EQ(pool.getChannel("127.0.0.1:1, 127.0.0.1:2", 1, false).get(), channel.get());
    EXPECT_NE(pool.getChannel("127.0.0.1:1, 127.0.0.1:2", 1, true).get(), channel.get());
    pool.retryCount = savedCount;
    pool.retryIntervalMs = savedInterval;
}

}  // namespace

namespace {

class WdoHttpCoroTransportTest : public wirax::testing::EmulatorSuite<kUnitEmulator> {
protected:
    std::shared_ptr<WdoHttpRequest> get(const std::string& path) {
        auto r = std::make_shared<WdoHttpRequest>();
        r->setUrl(std::make_shared<std::string>("http://" + emulator().endpoint() + path));
        return r;
    }
    static std::shared_ptr<WdoHttpClientOptions> fastOptions() {
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setRetryCount(1);
        options->setRetryInterval(20);
        return options;
    }
};

TEST_F(WdoHttpCoroTransportTest, HelpersConvertSplitAndNameTheAgent) {
    EXPECT_EQ(http_method_convert(PUT), marlode::http_method::PUT);
    EXPECT_EQ(http_method_convert(static_cast<WdoHttpMethod>(9)), marlode::http_method::NIL);
    EXPECT_EQ(split(",a,,b,", ','), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_TRUE(split("", ',').empty());
    EXPECT_EQ(WdoHttpCoroClient::getUserAgent("", "", ""), "GHX WiraxFS 6.14.0(coro_http)");
    EXPECT_EQ(WdoHttpCoroClient::getUserAgent("M", "a  b", "x"), "M(coro_http;a;b) x");
    // The agent last made is kept per thread: another part, or none, makes another.
    EXPECT_EQ(WdoHttpCoroClient::getUserAgent("M", "a  b", "x"), "M(coro_http;a;b) x");
    EXPECT_EQ(WdoHttpCoroClient::getUserAgent("M", "a  b", ""), "M(coro_http;a;b)");
    EXPECT_EQ(WdoHttpCoroClient::getUserAgent("", "", ""), "GHX WiraxFS 6.14.0(coro_http)");

    auto r = get("/x");
    r->setHeader(std::make_shared<std::string>("USER-AGENT-MODULE"), std::make_shared<std::string>("Mod"));
    r->setHeader(std::make_shared<std::string>("Host"), std::make_shared<std::string>("mine"));
    auto cntl = prepare_cntl(nullptr, r);
    EXPECT_EQ(cntl->headers.count("USER-AGENT-MODULE"), 0u);
    EXPECT_EQ(cntl->headers["user-agent"], "Mod(coro_http)");
    EXPECT_EQ(cntl->headers["Host"], "mine");
}

TEST_F(WdoHttpCoroTransportTest, ProxyRuleAndHostLists) {
    auto options = fastOptions();
    options->setProxySource(std::make_shared<std::string>("example.com"));
    WdoHttpCoroClient noServices(options);
    auto response = std::make_shared<WdoHttpResponse>();
    auto r = std::make_shared<WdoHttpRequest>();
    r->setUrl(std::make_shared<std::string>("https://bucket.example.com/obj"));
    noServices.sendRequest(r, response);
    EXPECT_EQ(response->getStatus()->code, 1001);
    EXPECT_EQ(response->getStatus()->toString(), "proxy source configured, but no matching proxy services");

    // Both proxies are the emulator: the request keeps its own URL and Host.
    options->setProxyServices(std::make_shared<std::string>(emulator().endpoint() + "," + emulator().endpoint()));
    WdoHttpCoroClient proxied(options);
    auto plain = std::make_shared<WdoHttpRequest>();
    plain->setUrl(std::make_shared<std::string>("http://bucket.example.com/via-proxy"));
    proxied.sendRequest(plain, response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    const auto proxiedRequests = emulator().journal().withHeader("host", "bucket.example.com");
    ASSERT_EQ(proxiedRequests.size(), 1u) << emulator().journal().describe();
    EXPECT_EQ(proxiedRequests[0].path, "/via-proxy");

    // A root URL naming two hosts spreads requests over both pools.
    WdoHttpCoroClient spread(fastOptions());
    auto two = get("/two");
    two->setRootUrl(std::make_shared<std::string>(emulator().endpoint() + "," + emulator().endpoint()));
    spread.sendRequest(two, response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
}

TEST_F(WdoHttpCoroTransportTest, EachAnswerCarriesItsOwnHeadersOnly) {
    WdoHttpCoroClient coro(fastOptions());
    auto response = std::make_shared<WdoHttpResponse>();
    // Two answers in turn on the kept connection, with different headers.
    ASSERT_TRUE(emulator().addFault(
        R"({"path": "/first", "status": 200, "body": "1", "reply_headers": {"X-First": "one", "X-Both": "a"}})"));
    ASSERT_TRUE(emulator().addFault(
        R"({"path": "/second", "status": 200, "body": "2", "reply_headers": {"X-Both": "b", "X-Empty": ""}})"));
    coro.sendRequest(get("/first"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    const auto first = response->getHeader("X-First");
    EXPECT_EQ(*first, "one");
    EXPECT_EQ(*response->getHeader("X-Both"), "a");
    coro.sendRequest(get("/second"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(response->getHeaders().count("X-First"), 0u);
    EXPECT_EQ(*response->getHeader("X-Both"), "b");
    ASSERT_EQ(response->getHeaders().count("X-Empty"), 1u);
    EXPECT_EQ(*response->getHeader("X-Empty"), "");
    EXPECT_EQ(*first, "one");  // a value kept from the first answer is unchanged

    // A repeated name keeps its last value; names are kept as the server spelled them.
    ASSERT_TRUE(emulator().addFault(R"({"path": "/raw", "raw": "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Rep: 1\r\n)"
                                    R"(x-OdD-CaSe: v\r\nX-Rep: 2\r\n\r\nok"})"));
    coro.sendRequest(get("/raw"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(*response->getHeader("X-Rep"), "2");
    EXPECT_EQ(*response->getHeader("x-OdD-CaSe"), "v");
    EXPECT_EQ(response->getHeaders().count("X-Both"), 0u);
}

TEST_F(WdoHttpCoroTransportTest, OnlyAStaleConnectionIsSentToAgain) {
    WdoHttpCoroClient coro(fastOptions());
    auto response = std::make_shared<WdoHttpResponse>();
    coro.sendRequest(get("/warm"), response);  // leaves a kept-alive connection in the pool
    ASSERT_TRUE(response->isOk());
    ASSERT_TRUE(emulator().addFault(R"({"path": "/lost", "drop": true})"));
    coro.sendRequest(get("/lost"), response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(emulator().journal().countPath("/lost"), 2u);

    // A server that closes every connection: never more than five sends, then a request the
    // server took and did not answer (not one that could not be sent).
    ASSERT_TRUE(emulator().addFault(R"({"path": "/always-lost", "drop": true, "count": -1})"));
    coro.sendRequest(get("/always-lost"), response);
    EXPECT_EQ(response->getStatus()->code, 2000);
    EXPECT_EQ(response->getStatus()->toString(),
              "Connection closed with no answer to the request: http://" + emulator().endpoint() + "/always-lost");
    EXPECT_EQ(WdoHttpErrorMapping::failureOf(2000, response->getStatus()->toString()),
              WdoHttpErrorMapping::Failure::kNoAnswer);
    // The idle connection is sent to once more; the fresh one that follows is not.
    EXPECT_EQ(emulator().journal().countPath("/always-lost"), 2u);
}

TEST_F(WdoHttpCoroTransportTest, ChunkedUploadsGoAsPut) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wirax-chunked-" + std::to_string(getpid()))).string();
    std::ofstream(path) << "abc";
    WdoHttpCoroClient coro(fastOptions());
    auto r = get("/chunked");
    r->setMethod(POST);
    r->setChunkedUpload(true);
    r->setBodyWithLocalFile(std::make_shared<std::string>(path), 3, 0);
    auto response = std::make_shared<WdoHttpResponse>();
    coro.sendRequest(r, response);
    std::filesystem::remove(path);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    const auto journal = emulator().journal();
    const auto puts = journal.withPath("/chunked").withMethod("PUT");
    ASSERT_EQ(puts.size(), journal.countPath("/chunked")) << journal.describe();
    ASSERT_FALSE(puts.empty()) << journal.describe();
    EXPECT_EQ(puts[0].bodySize, 3);

    // A server that takes the upload and never answers: the request time-out ends it.
    std::ofstream(path) << "abc";
    auto options = fastOptions();
    options->setTimeout(300);
    WdoHttpCoroClient limited(options);
    ASSERT_TRUE(emulator().addFault(R"({"path": "/chunked-stall", "delay": 3})"));
    auto stalled = get("/chunked-stall");
    stalled->setChunkedUpload(true);
    stalled->setBodyWithLocalFile(std::make_shared<std::string>(path), 3, 0);
    const auto start = std::chrono::steady_clock::now();
    limited.sendRequest(stalled, response);
    std::filesystem::remove(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(response->getStatus()->code, 2002) << response->getStatus()->toString();
}

}  // namespace

namespace {

// What every transport does when the server may have acted on a request: it never sends
// it again on its own; what it does when a pooled connection turns out dead before the
// request reached anyone: it sends it again. Counted at the server.
class WdoHttpTransportResendTest : public wirax::testing::EmulatorSuite<kUnitEmulator>,
                                   public ::testing::WithParamInterface<WdoHttpLibType> {
protected:
    std::shared_ptr<WdoHttpClient> client() {
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(1);  // the facade's own retries stay out of the count
        options->setRetryInterval(20);
        options->setTimeout(3000);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        EXPECT_TRUE(ctx->isOk());
        return c;
    }
    std::shared_ptr<WdoHttpRequest> request(const std::string& path, WdoHttpMethod method = GET) {
        return request(emulator().endpoint(), path, method);
    }
    static std::shared_ptr<WdoHttpRequest> request(const std::string& endpoint, const std::string& path,
                                                   WdoHttpMethod method) {
        auto r = std::make_shared<WdoHttpRequest>();
        r->setUrl(std::make_shared<std::string>("http://" + endpoint + path));
        r->setMethod(method);
        return r;
    }
    size_t sends(const std::string& path) { return emulator().journal().countPath(path); }
};

TEST_P(WdoHttpTransportResendTest, RequestTheServerMayHaveActedOnIsSentOnce) {
    const struct {
        const char* path;
        WdoHttpMethod method;
        ControlBody fault;
    } cases[] = {
        // A fresh connection, closed after the server read the request.
        {"/fresh-drop", GET, ControlBody().set("drop", true)},
        // The answer's head and part of its body, then the end of the connection.
        {"/partial", POST,
         ControlBody().set("raw",
                           "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: keep-alive\r\n\r\n0123456789")},
    };
    // Connection pools are the process's, kept by host and port, and the suite's emulator
    // has been talked to by other tests: a connection they left idle would carry the first
    // request, and a kept connection that closes before any byte of an answer is one the
    // transport rightly sends to again. A server of this test's own has no connection in
    // any pool, so the first request goes on a fresh one.
    wirax::testing::EmulatorProcess own(kUnitEmulator);
    ASSERT_EQ(own.start(), "");
    auto c = client();
    for (const auto& k : cases) {
        ASSERT_TRUE(own.addFault(ControlBody(k.fault).set("path", k.path)));
        auto r = request(own.endpoint(), k.path, k.method);
        const std::string body = "create-once";
        r->setBodyView(body);
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(r, response);
        EXPECT_FALSE(response->isOk()) << k.path;
        EXPECT_EQ(own.journal().countPath(k.path), 1u) << k.path << ": " << response->getStatus()->toString();
    }
}

TEST_P(WdoHttpTransportResendTest, PooledConnectionResetWhileIdleIsSentAgain) {
    auto c = client();
    // The answer allows keep-alive; the server resets the connection right after it.
    ASSERT_TRUE(emulator().addFault(R"({"path": "/warm", "status": 200, "body": "ok", "reset": true})"));
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(request("/warm"), response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c->sendRequest(request("/after-reset"), response);
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(sends("/after-reset"), 1u);
}

// A kept connection that closes after the server read a request, with no answer, is one the
// transport sends the request again on its own. The server may have acted on the first send,
// so the request says that it went out again: a caller that reads a refusal of the resend
// must not take it for the answer to its only send. A request answered at its first send
// says nothing of the kind.
TEST_P(WdoHttpTransportResendTest, ARequestSentAgainOnItsOwnSaysSo) {
    const struct {
        const char* path;
        WdoHttpMethod method;
    } cases[] = {
        {"/lost-get", GET},
        // A body-less write, such as a server-side copy.
        {"/lost-put", PUT},
    };
    wirax::testing::EmulatorProcess own(kUnitEmulator);
    ASSERT_EQ(own.start(), "");
    auto c = client();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        auto warm = request(own.endpoint(), "/warm", GET);
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(warm, response);  // leaves a kept connection in the pool
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_FALSE(warm->isAnswerLost());
        ASSERT_TRUE(own.addFault(ControlBody().set("path", k.path).set("drop_answer", true)));
        auto lost = request(own.endpoint(), k.path, k.method);
        c->sendRequest(lost, response);
        EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(own.journal().countPath(k.path), 2u);
        EXPECT_TRUE(lost->isAnswerLost());
    }
}

// The same holds for writes with a body (a put-back's put, an append's or a complete's POST):
// a transport that sends one again on its own after its kept connection closed says so, and
// one that cannot send the body again fails the request rather than answer for it.
TEST_P(WdoHttpTransportResendTest, AWriteWithABodySentAgainOnItsOwnSaysSo) {
    const struct {
        const char* path;
        WdoHttpMethod method;
    } cases[] = {{"/lost-put-body", PUT}, {"/lost-post-body", POST}};
    wirax::testing::EmulatorProcess own(kUnitEmulator);
    ASSERT_EQ(own.start(), "");
    auto c = client();
    const std::string body = "the body of a write";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(own.endpoint(), "/warm", GET), response);  // leaves a kept connection
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        ASSERT_TRUE(own.addFault(ControlBody().set("path", k.path).set("drop_answer", true)));
        auto lost = request(own.endpoint(), k.path, k.method);
        lost->setBodyView(body);
        c->sendRequest(lost, response);
        const size_t sent = own.journal().countPath(k.path);
        if (sent > 1) {
            EXPECT_TRUE(lost->isAnswerLost()) << "sent " << sent << " times";
        } else {
            EXPECT_FALSE(response->isOk()) << "an answer nobody sent";
        }
    }
}

// A send leaves the request's headers as they were: a request signed again for a resend
// signs what the caller set, not a header the transport added (a second host header would
// break its signature).
TEST_P(WdoHttpTransportResendTest, SendingLeavesTheRequestsHeadersAsTheyWere) {
    auto c = client();
    auto r = request("/headers-kept", PUT);
    r->setHost(std::make_shared<std::string>(emulator().endpoint()));
    r->setHeader(std::make_shared<std::string>("x-kvy-meta-kept"), std::make_shared<std::string>("1"));
    auto response = std::make_shared<WdoHttpResponse>();
    c->sendRequest(r, response);
    ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
    std::vector<std::string> names;
    for (const auto& [name, value] : r->getHeaders()) names.push_back(name + "=" + (value ? *value : "<null>"));
    EXPECT_EQ(names, (std::vector<std::string>{"x-kvy-meta-kept=1"}));
    const auto sent = emulator().journal().withPath("/headers-kept");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Host").value_or(""), emulator().endpoint()) << "the host still goes on the wire";
}

TEST_P(WdoHttpTransportResendTest, AnAnswerNobodyAskedForIsNeverTakenAsTheNextOnes) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("wirax-unasked");
    ASSERT_EQ(wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1"), "");
    const std::string first = ScriptedHttpPeer::answer("first");
    const std::string unasked = ScriptedHttpPeer::answer("unasked");
    const std::string proceed = ScriptedHttpPeer::interim("100 Continue");
    const std::string hints =
        ScriptedHttpPeer::interim("103 Early Hints", "Link: </a>; rel=preload\r\nx-interim: 1\r\n");
    // The server answers the first request twice; the unasked answer waits on the kept
    // connection. Every later request must get its own answer, and a connection with
    // nothing waiting on it is still kept: three requests, two connections. An interim
    // head before the first answer is no answer: the request gets the final one, with
    // none of the interim head's fields, and the connection stays in step.
    const struct {
        const char* name;
        bool tls;  // only for the transports that speak TLS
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
    // The coroutine transport trusts the default store, which this names.
    setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
    for (const auto& k : cases) {
        if (k.tls && GetParam() == WDO_HTTP_LIB_BRPC) {
            continue;  // the channel speaks in clear only
        }
        ScriptedHttpPeer peer(
            [writes = k.writes](int n) {
                return n == 0 ? writes
                              : ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            },
            k.tls ? ScriptedHttpPeer::Tls{certs / "server.pem", certs / "server.key"} : ScriptedHttpPeer::Tls{});
        ASSERT_TRUE(peer.ok()) << k.name;
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(1);
        // Generous time-outs: the case checks which answer each request gets, not how fast.
        options->setTimeout(30000);
        options->setConnectionTimeout(30000);
        options->setString("https.ca.file", certs / "ca.pem");  // curl's own trust
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        ASSERT_TRUE(ctx->isOk());
        const std::string base = (k.tls ? "https://" : "http://") + peer.endpoint();
        for (int i = 0; i < 3; ++i) {
            auto r = std::make_shared<WdoHttpRequest>();
            r->setUrl(std::make_shared<std::string>(base + "/r" + std::to_string(i)));
            auto response = std::make_shared<WdoHttpResponse>();
            c->sendRequest(r, response);
            ASSERT_TRUE(response->isOk()) << k.name << ", request " << i << ": " << response->getStatus()->toString();
            EXPECT_EQ(*response->getBody(), i == 0 ? std::string("first") : "answer-" + std::to_string(i))
                << k.name << ", request " << i;
            for (const auto& [name, value] : response->getHeaders()) {
                EXPECT_NE(strcasecmp(name.c_str(), "link"), 0) << k.name << ", request " << i;
                EXPECT_NE(strcasecmp(name.c_str(), "x-interim"), 0) << k.name << ", request " << i;
            }
            // The next request goes out only once the peer has written all it had for this
            // one, the unasked answer included, so that it is waiting on the kept connection.
            for (int waited = 0; peer.answered() <= i && waited < 20000; waited += 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_GT(peer.answered(), i) << k.name << ", request " << i;
        }
        EXPECT_EQ(peer.requests(), 3) << k.name;
        EXPECT_EQ(peer.connections(), k.connections) << k.name;
    }
    unsetenv("SSL_CERT_FILE");
}

// A request goes out with the headers it carries (what it was signed with) and only the
// transport's framing besides: Host, the agent, the body's length, Connection. No Accept,
// no Content-Type and no Expect of a library's own: a signature over Content-Type (S3 V2
// signs it, empty when absent) would not match. The three POSTs are those of a multipart
// upload and a multi-object delete.
TEST_P(WdoHttpTransportResendTest, ARequestGoesWithExactlyTheHeadersItCarries) {
    const std::string large(4096, 'x');  // large enough for libcurl to ask for a 100-continue
    const struct {
        const char* path;
        WdoHttpMethod method;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool fromFile = false;
    } cases[] = {
        {"/exact/initiate?uploads", POST, "", {{"Date", "Tue, 29 Dec 2026 01:00:00 GMT"}, {"Authorization", "x"}}},
        {"/exact/complete?uploadId=u1",
         POST,
         "<CompleteMultipartUpload></CompleteMultipartUpload>",
         {{"Date", "Tue, 29 Dec 2026 01:00:00 GMT"}, {"Authorization", "x"}}},
        {"/exact/bucket?delete",
         POST,
         "<Delete><Object><Key>k</Key></Object></Delete>",
         {{"Content-MD5", "bWQ1"}, {"Content-Type", "application/xml"}, {"Authorization", "x"}}},
        {"/exact/large-post", POST, large, {{"Authorization", "x"}}},
        {"/exact/large-put", PUT, large, {{"Authorization", "x"}}},
        {"/exact/empty-put", PUT, "", {{"x-kvy-meta-a", "1"}}},
        // A value of blanks alone is still a header the request was signed with.
        {"/exact/blank-meta", PUT, "", {{"x-kvy-meta-blank", "  "}, {"x-amz-meta-tab", "\t"}}},
        {"/exact/get", GET, "", {{"Range", "bytes=0-1"}}},
        {"/exact/head", HEAD, "", {}},
        {"/exact/delete", DELETE, "", {{"Authorization", "x"}}},
        // Last: the channel hands file bodies, and every later request, to curl.
        {"/exact/file-put", PUT, "file-body", {{"Authorization", "x"}}, true},
    };
    wirax::testing::ScratchDir dir("wirax-exact-headers");
    const std::string file = dir / "body";
    std::ofstream(file) << "file-body";
    auto c = client();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        auto r = request(k.path, k.method);
        r->setHost(std::make_shared<std::string>(emulator().endpoint()));
        std::set<std::string> expected = {"host", "user-agent"};
        for (const auto& [name, value] : k.headers) {
            r->setHeader(std::make_shared<std::string>(name), std::make_shared<std::string>(value));
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            expected.insert(lower);
        }
        if (!k.body.empty() || k.method == PUT || k.method == POST) {
            expected.insert("content-length");
        }
        if (k.fromFile) {
            r->setBodyWithLocalFile(std::make_shared<std::string>(file), static_cast<int64_t>(k.body.size()), 0);
        } else {
            r->setBodyView(k.body);
        }
        const uint64_t mark = emulator().journal().mark();
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(r, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        const auto sent = emulator().journal().after(mark).withPath(k.path);
        ASSERT_EQ(sent.size(), 1u);
        std::set<std::string> names;
        for (const auto& [name, value] : sent[0].headers) {
            if (name != "connection") {  // hop by hop: the connection's, not the request's
                names.insert(name);
            }
        }
        EXPECT_EQ(names, expected);
    }
}

// A final head that answers nothing (a 101 to a request that asked for no upgrade, a status
// outside 100..599) fails the request, and the connection it came on is closed: bytes behind
// it (here an answer nobody asked for) are never the next request's answer. Statuses in range
// keep their meaning, and the next request gets its own answer either way.
TEST_P(WdoHttpTransportResendTest, AFinalStatusOutsideTheAnswersFailsAndClosesTheConnection) {
    using wirax::testing::ScriptedHttpPeer;
    const std::string stale = ScriptedHttpPeer::answer("stale");
    const struct {
        const char* statusLine;
        bool ok;
        int code;  // the store code, or 0 when only the failure is checked
        bool protocolError;
    } cases[] = {
        {"101 Switching Protocols", false, WdoCode::HttpFailure, true},
        {"600 Beyond", false, WdoCode::HttpFailure, true},
        {"999 Beyond", false, WdoCode::HttpFailure, true},
        {"099 Below", false, 0, true},
        {"000 Zero", false, 0, true},
        // A status is exactly three digits.
        {"200x OK", false, 0, true},
        {"2000 OK", false, 0, true},
        {"20 OK", false, 0, true},
        {"+20 OK", false, 0, true},
        {"204 No Content", true, 0, false},
        {"299 Unknown Success", true, 0, false},
        {"300 Multiple Choices", false, 0, false},
        {"404 Not Found", false, 6404, false},
        {"503 Service Unavailable", false, 6503, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.statusLine);
        const std::string status = k.statusLine;
        const bool bodyless = status.starts_with("101") || status.starts_with("204");
        const std::string head = "HTTP/1.1 " + status + "\r\n" + (bodyless ? std::string() : "Content-Length: 4\r\n") +
                                 "Connection: keep-alive\r\n\r\n" + (bodyless ? "" : "body");
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                // Behind a head that answers nothing, an answer nobody asked for.
                return ScriptedHttpPeer::Writes{{k.protocolError ? head + stale : head}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto put = request(peer.endpoint(), "/written", PUT);
        const std::string body = "payload";
        put->setBodyView(body);
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(put, response);
        EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
        if (k.code != 0) {
            EXPECT_EQ(response->getStatus()->code, k.code) << response->getStatus()->toString();
        }
        if (k.code == WdoCode::HttpFailure) {
            // Named as what it was, not as a time-out while waiting for more.
            EXPECT_NE(response->getStatus()->toString().find("HTTP status " + status.substr(0, 3)), std::string::npos)
                << response->getStatus()->toString();
        }
        auto next = request(peer.endpoint(), "/next", GET);
        c->sendRequest(next, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), "answer-1");
        EXPECT_EQ(peer.requests(), 2);
        if (k.protocolError) {
            EXPECT_EQ(peer.connections(), 2) << "the connection of the head that answered nothing was kept";
        }
    }
}

// An answer whose body length cannot be known for sure (two lengths that disagree, a length
// that is not plain decimal digits) fails the request, and its connection is closed: the
// bytes read up to a guessed end are no body, and the rest no next answer. The same length
// given twice is one length.
TEST_P(WdoHttpTransportResendTest, AnAnswerWhoseBodyLengthIsUncertainFailsAndClosesTheConnection) {
    using wirax::testing::ScriptedHttpPeer;
    const std::string stale = ScriptedHttpPeer::answer("stale");
    const struct {
        const char* name;
        std::string lengths;  // the Content-Length lines of the answer
        std::string body;
        bool ok;
    } cases[] = {
        {"two lengths, the second larger", "Content-Length: 5\r\nContent-Length: 12\r\n", "hello-WRONG-", false},
        {"two lengths, the second smaller", "Content-Length: 12\r\nContent-Length: 5\r\n", "hello-WRONG-", false},
        {"two lengths in other spellings", "Content-Length: 5\r\ncontent-length: 12\r\n", "hello-WRONG-", false},
        {"a signed length", "Content-Length: +5\r\n", "hello", false},
        {"two numbers in one field", "Content-Length: 5 5\r\n", "hello", false},
        {"a list of lengths", "Content-Length: 5, 5\r\n", "hello", false},
        {"a hexadecimal length", "Content-Length: 0x5\r\n", "hello", false},
        {"a negative length", "Content-Length: -5\r\n", "hello", false},
        {"the same length twice", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello", true},
        {"one length with blanks around it", "Content-Length:  5 \r\n", "hello", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string head = "HTTP/1.1 200 OK\r\n" + k.lengths + "Connection: keep-alive\r\n\r\n" + k.body;
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                // Behind an answer whose end is uncertain, an answer nobody asked for.
                return ScriptedHttpPeer::Writes{{k.ok ? head : head + stale}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/whole-object", GET), response);
        EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
        if (k.ok) {
            EXPECT_EQ(*response->getBody(), k.body);
        }
        auto next = request(peer.endpoint(), "/next", GET);
        c->sendRequest(next, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), "answer-1");
        EXPECT_EQ(peer.requests(), 2);
        EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the connection of the uncertain answer was kept";
    }
}

// A kept connection the server closes after it read a write, with no byte of an answer, is
// one a transport may send the write again on, whole, on a new connection; a write sent again
// says so. curl sends it again, from the start of its body, whatever holds the body.
TEST_P(WdoHttpTransportResendTest, AWriteOnAKeptConnectionTheServerClosedGoesOutAgainWhole) {
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir dir("wirax-closed-kept");
    const std::string file = dir / "body";
    std::ofstream(file) << "skipped|the body of a file write";
    const struct {
        const char* name;
        WdoHttpMethod method;
        bool fromFile;
        std::string body;
    } cases[] = {
        {"a put of bytes", PUT, false, "the body of a write"},
        {"a post of bytes", POST, false, "<CompleteMultipartUpload></CompleteMultipartUpload>"},
        {"a put of a file range", PUT, true, "the body of a file write"},
        {"a put of a large body", PUT, false, std::string(256 * 1024, 'b')},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedHttpPeer peer([](int n) {
            if (n == 1) {
                return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::hangUp()}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto response = std::make_shared<WdoHttpResponse>();
        auto warm = request(peer.endpoint(), "/warm", GET);
        c->sendRequest(warm, response);  // leaves a kept connection
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        auto write = request(peer.endpoint(), "/write", k.method);
        if (k.fromFile) {
            write->setBodyWithLocalFile(std::make_shared<std::string>(file), static_cast<int64_t>(k.body.size()),
                                        static_cast<int64_t>(std::string("skipped|").size()));
        } else {
            write->setBodyView(k.body);
        }
        c->sendRequest(write, response);
        if (GetParam() == WDO_HTTP_LIB_CURL) {
            EXPECT_EQ(peer.requests(), 3) << response->getStatus()->toString();
        }
        if (peer.requests() < 3) {
            EXPECT_FALSE(response->isOk()) << "an answer nobody sent";
            continue;
        }
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), "answer-2");
        EXPECT_TRUE(write->isAnswerLost()) << "sent again without saying so";
        EXPECT_FALSE(warm->isAnswerLost());
        EXPECT_EQ(peer.connections(), 2);
        const auto received = peer.received();
        ASSERT_EQ(received.size(), 3u);
        for (size_t i : {1u, 2u}) {
            const size_t headEnd = received[i].find("\r\n\r\n");
            ASSERT_NE(headEnd, std::string::npos);
            EXPECT_TRUE(received[i].substr(headEnd + 4) == k.body)
                << "send " << i << " of " << received[i].size() << " bytes";
        }
    }
}

// The same reading of a head holds whatever surrounds it: a 101 that names a protocol to
// switch to, a 101 or a status above 599 behind an interim head, on a HEAD, or with a chunked
// body, fails the request and closes its connection; interim heads in a row are all skipped.
TEST_P(WdoHttpTransportResendTest, AHeadThatAnswersNothingFailsWhateverSurroundsIt) {
    using wirax::testing::ScriptedHttpPeer;
    const std::string stale = ScriptedHttpPeer::answer("stale");
    const struct {
        const char* name;
        WdoHttpMethod method;
        std::string head;  // what the peer writes for the first request
        bool ok;
        const char* body;  // the answer's body when ok
    } cases[] = {
        {"101 naming an upgrade", PUT,
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n", false, ""},
        {"101 after a 100", PUT,
         ScriptedHttpPeer::interim("100 Continue") +
             "HTTP/1.1 101 Switching Protocols\r\nConnection: keep-alive\r\n\r\n",
         false, ""},
        {"600 after a 103", PUT,
         ScriptedHttpPeer::interim("103 Early Hints", "Link: </a>\r\n") +
             "HTTP/1.1 600 Beyond\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\nbody",
         false, ""},
        {"101 to a HEAD", HEAD, "HTTP/1.1 101 Switching Protocols\r\nConnection: keep-alive\r\n\r\n", false, ""},
        {"600 to a HEAD", HEAD, "HTTP/1.1 600 Beyond\r\nContent-Length: 4\r\nConnection: keep-alive\r\n\r\n", false,
         ""},
        {"600 with a chunked body", PUT,
         "HTTP/1.1 600 Beyond\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n4\r\nbody\r\n0\r\n\r\n",
         false, ""},
        {"interim heads in a row", PUT,
         ScriptedHttpPeer::interim("100 Continue") + ScriptedHttpPeer::interim("102 Processing") +
             ScriptedHttpPeer::interim("103 Early Hints") + ScriptedHttpPeer::answer("final"),
         true, "final"},
        {"a chunked success", PUT,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n5\r\nfinal\r\n0\r\n\r\n", true,
         "final"},
        // The head a GET would get, and no body.
        {"a chunked head to a HEAD", HEAD,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n", true, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                // Behind a head that answers nothing, an answer nobody asked for.
                return ScriptedHttpPeer::Writes{{k.ok ? k.head : k.head + stale}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto first = request(peer.endpoint(), "/first", k.method);
        const std::string body = "payload";
        if (k.method == PUT) {
            first->setBodyView(body);
        }
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(first, response);
        EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
        if (k.ok) {
            EXPECT_EQ(*response->getBody(), k.body);
        } else {
            EXPECT_EQ(response->getStatus()->code, WdoCode::HttpFailure) << response->getStatus()->toString();
        }
        auto next = request(peer.endpoint(), "/next", GET);
        c->sendRequest(next, response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), "answer-1");
        EXPECT_EQ(peer.requests(), 2);
        if (!k.ok) {
            EXPECT_EQ(peer.connections(), 2) << "the connection of the head that answered nothing was kept";
        }
    }
}

// An IPv6 literal endpoint, named in brackets as a URL writes it, is reached directly and as
// a proxy service.
TEST_P(WdoHttpTransportResendTest, AnIpv6LiteralIsReachedDirectlyAndAsAProxyService) {
    using wirax::testing::ScriptedHttpPeer;
    ScriptedHttpPeer peer(
        [](int n) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("v6-" + std::to_string(n))}}; }, {},
        std::chrono::milliseconds(50), ScriptedHttpPeer::Loopback::V6);
    ASSERT_TRUE(peer.ok());
    const struct {
        const char* name;
        bool proxied;
    } cases[] = {{"direct", false}, {"through a proxy service", true}};
    int sent = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.proxied && GetParam() == WDO_HTTP_LIB_CURL) {
            continue;  // the curl transport has no proxy rule of its own
        }
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(1);
        options->setTimeout(3000);
        if (k.proxied) {
            options->setProxySource(std::make_shared<std::string>("*"));
            options->setProxyServices(std::make_shared<std::string>(peer.endpoint()));
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        ASSERT_TRUE(ctx->isOk());
        for (int i = 0; i < 2; ++i, ++sent) {
            // Through the proxy the URL names a host nobody could reach.
            auto r = request(k.proxied ? "unresolvable.invalid" : peer.endpoint(), "/v6", GET);
            auto response = std::make_shared<WdoHttpResponse>();
            c->sendRequest(r, response);
            ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
            EXPECT_EQ(*response->getBody(), "v6-" + std::to_string(sent));
        }
    }
}

// A connection that ends after an interim head leaves the failed response none of that
// head's fields: they never belonged to an answer.
TEST_P(WdoHttpTransportResendTest, AnInterimHeadsFieldsStayOffAFailedResponse) {
    wirax::testing::EmulatorProcess own(kUnitEmulator);
    ASSERT_EQ(own.start(), "");
    ASSERT_TRUE(own.addFault(ControlBody()
                                 .set("path", "/hints-then-close")
                                 .set("raw", "HTTP/1.1 103 Early Hints\r\nx-interim: 1\r\nLink: </a>\r\n\r\n")));
    auto response = std::make_shared<WdoHttpResponse>();
    client()->sendRequest(request(own.endpoint(), "/hints-then-close", GET), response);
    EXPECT_FALSE(response->isOk());
    for (const auto& [name, value] : response->getHeaders()) {
        EXPECT_NE(strcasecmp(name.c_str(), "x-interim"), 0);
        EXPECT_NE(strcasecmp(name.c_str(), "link"), 0);
    }
}

// No connection kept per host (0, within the setting's range) still sends every request,
// each on a connection of its own, on every transport.
TEST_P(WdoHttpTransportResendTest, NoConnectionKeptStillSendsEachRequest) {
    using wirax::testing::ScriptedHttpPeer;
    ScriptedHttpPeer peer([](int n) {
        return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer(std::string("r").append(std::to_string(n)))}};
    });
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(GetParam());
    options->setRetryCount(1);
    options->setTimeout(3000);
    options->setMaxConnsPerHost(0);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto c = WdoHttpClient::create(ctx, options);
    ASSERT_TRUE(ctx->isOk());
    for (int i = 0; i < 3; ++i) {
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/r", GET), response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_EQ(*response->getBody(), std::string("r").append(std::to_string(i)));
    }
}

// A connection whose TLS fails says why: a certificate the client does not trust names the
// trust it was checked against (SSL_CERT_FILE for the transport that uses the default store,
// the CA file for curl), and https to a port that speaks in clear says TLS failed. The channel
// transport speaks in clear only: its https requests go to curl, and say it as curl does.
TEST_P(WdoHttpTransportResendTest, TlsFailuresSayWhyAndWhichTrustWasUsed) {
    const bool curl = GetParam() != WDO_HTTP_LIB_CORO;
    using wirax::testing::ScriptedHttpPeer;
    wirax::testing::ScratchDir certs("wirax-untrusted");
    ASSERT_EQ(wirax::testing::makeTestCertificates(certs.path(), "IP:127.0.0.1"), "");
    // Another CA than the one that signed the server's certificate.
    wirax::testing::ScratchDir other("wirax-other-ca");
    ASSERT_EQ(wirax::testing::makeTestCertificates(other.path(), "IP:127.0.0.1"), "");
    const std::string trusted = other / "ca.pem";
    setenv("SSL_CERT_FILE", trusted.c_str(), 1);
    const struct {
        const char* name;
        bool tls;
        std::vector<std::string> said;
    } cases[] = {
        {"untrusted certificate",
         true,
         {"TLS failed: ", "not trusted by ", curl ? "https.ca.file " + trusted : "SSL_CERT_FILE=" + trusted}},
        {"https to a port in clear", false, {"TLS failed: "}},
    };
    for (const auto& k : cases) {
        ScriptedHttpPeer peer(
            [](int) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("x")}}; },
            k.tls ? ScriptedHttpPeer::Tls{certs / "server.pem", certs / "server.key"} : ScriptedHttpPeer::Tls{});
        ASSERT_TRUE(peer.ok()) << k.name;
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(1);
        options->setTimeout(3000);
        options->setString("https.ca.file", trusted);
        options->setEnableHttps(true);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        ASSERT_TRUE(ctx->isOk());
        auto r = std::make_shared<WdoHttpRequest>();
        // The emulator speaks HTTP in clear and answers the TLS greeting as a bad request.
        const std::string endpoint = k.tls ? peer.endpoint() : emulator().endpoint();
        r->setUrl(std::make_shared<std::string>("https://" + endpoint + "/r"));
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(r, response);
        const std::string message = response->getStatus()->toString();
        EXPECT_FALSE(response->isOk()) << k.name;
        for (const auto& words : k.said) EXPECT_NE(message.find(words), std::string::npos) << k.name << ": " << message;
        if (!k.tls) {
            EXPECT_EQ(message.find("not trusted by"), std::string::npos) << k.name << ": " << message;
        }
    }
    unsetenv("SSL_CERT_FILE");
}

TEST_P(WdoHttpTransportResendTest, StatusTextsAndLogsCarryNoQuerySecrets) {
    // The coroutine transport cannot connect (nothing listens on port 1); the channel
    // transport cannot even resolve its host; curl reports its own text.
    const std::string query = "?Signature=SIGSECRET1&x-kvy-security-token=TOKSECRET2&part=1";
    const std::string url =
        GetParam() == WDO_HTTP_LIB_BRPC ? "http://unresolvable.invalid/x" + query : "http://127.0.0.1:1/x" + query;
    LogCapture capture;
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    auto r = std::make_shared<WdoHttpRequest>();
    r->setUrl(std::make_shared<std::string>(url));
    auto response = std::make_shared<WdoHttpResponse>();
    client()->sendRequest(r, response);
    wcomlog::setVerbosity(saved);
    const std::string text = response->getStatus()->toString();
    EXPECT_FALSE(response->isOk());
    if (GetParam() != WDO_HTTP_LIB_CURL) {
        EXPECT_EQ(response->getStatus()->code, 2001) << text;
        EXPECT_EQ(text.rfind("Failed to connect Http service: ", 0), 0u) << text;
        EXPECT_NE(text.find("part=1"), std::string::npos) << text;
    }
    for (const char* secret : {"SIGSECRET1", "TOKSECRET2"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_FALSE(capture.contains(secret)) << secret;
    }
}

// A field that identifies the object (its tag, its CRC-64, its version) given twice with
// different values, in any spelling, is unknown: the answer reads as one without it, and a
// later value does not bring it back. Given twice with one value it stays; any other field
// keeps its last value.
TEST_P(WdoHttpTransportResendTest, AnIdentifyingFieldGivenTwiceWithAnotherValueIsUnknown) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        const char* name;
        std::string fields;
        const char* field;
        const char* value;  // null when the field must be unknown
    } cases[] = {
        {"tag twice, two values", "ETag: \"a\"\r\nETag: \"b\"\r\n", "ETag", nullptr},
        {"tag in two spellings", "ETag: \"a\"\r\netag: \"b\"\r\n", "ETag", nullptr},
        {"tag thrice, the last as the first", "ETag: \"a\"\r\nETag: \"b\"\r\nETag: \"a\"\r\n", "ETag", nullptr},
        {"CRC-64 twice", "x-kvy-hash-crc64ecma: 1\r\nX-Kvy-Hash-Crc64ecma: 2\r\n", "x-kvy-hash-crc64ecma", nullptr},
        {"version twice", "x-amz-version-id: v1\r\nx-amz-version-id: v2\r\n", "x-amz-version-id", nullptr},
        {"tag twice, one value", "ETag: \"a\"\r\netag: \"a\"\r\n", "ETag", "\"a\""},
        {"another field twice", "x-kvy-request-id: r1\r\nx-kvy-request-id: r2\r\n", "x-kvy-request-id", "r2"},
    };
    auto c = client();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string answer =
            "HTTP/1.1 200 OK\r\n" + k.fields + "Content-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
        ScriptedHttpPeer peer([&](int) { return ScriptedHttpPeer::Writes{{answer}}; });
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/twice", GET), response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        const auto& headers = response->getHeaders();
        const auto found = headers.find(k.field);
        if (k.value == nullptr) {
            EXPECT_EQ(found, headers.end()) << *found->second;
            EXPECT_TRUE(response->isConflicting(k.field));
        } else {
            ASSERT_NE(found, headers.end());
            EXPECT_EQ(*found->second, k.value);
            EXPECT_FALSE(response->isConflicting(k.field));
        }
    }
}

// A peer that answers a write as soon as its head is in, before reading any of its body (as
// a server refuses a body too large, or one without a length), and then ends its side of the
// connection. As a server does, it reads and drops what the client still sends until the
// client closes: a close with the body unread would reset the connection, and the reset can
// reach the client before the answer it sent. A GET is answered in full and its connection
// kept.
class EarlyAnswerPeer {
public:
    explicit EarlyAnswerPeer(std::string answer) : answer_(std::move(answer)) {
        listener_ = wirax::testing::listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~EarlyAnswerPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    // Heads of writes received, over all connections.
    int writes() const { return writes_; }

private:
    void serve() {
        struct Open {
            int fd;
            std::string data;
            bool answered = false;  // what comes after the answer is read and dropped
        };
        std::vector<Open> open;
        while (!stop_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            for (const auto& o : open) polled.push_back({o.fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), 20) <= 0) continue;
            if (polled[0].revents & POLLIN) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd >= 0) open.push_back({fd, {}});
            }
            for (size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents == 0) continue;
                Open& o = open[i - 1];
                char chunk[65536];
                const ssize_t got = ::recv(o.fd, chunk, sizeof(chunk), 0);
                if (got <= 0) {
                    ::close(o.fd);
                    o.fd = -1;
                    continue;
                }
                if (o.answered) continue;
                o.data.append(chunk, static_cast<size_t>(got));
                for (size_t end = o.data.find("\r\n\r\n"); o.fd >= 0 && end != std::string::npos;
                     end = o.data.find("\r\n\r\n")) {
                    const bool get = o.data.starts_with("GET ");
                    o.data.erase(0, end + 4);
                    if (get) {
                        const std::string ok = wirax::testing::ScriptedHttpPeer::answer("ok");
                        ::send(o.fd, ok.data(), ok.size(), MSG_NOSIGNAL);
                        continue;
                    }
                    ++writes_;
                    ::send(o.fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                    ::shutdown(o.fd, SHUT_WR);
                    o.answered = true;
                    o.data.clear();
                    break;
                }
            }
            std::erase_if(open, [](const Open& o) { return o.fd < 0; });
        }
        for (const auto& o : open) ::close(o.fd);
    }

    std::string answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::thread thread_;
};

// A final answer the server gave before it read the body (413, 411), closing the connection,
// is the request's answer: it is reported as that status, never as a failed connect or write,
// and the request is not sent again, on a fresh or on a kept connection, at one attempt and at
// the default count: neither the transport on its own nor the retry layer, since such a
// refusal of the request's form meets every resend alike.
TEST_P(WdoHttpTransportResendTest, AFinalAnswerGivenBeforeTheBodyWasReadIsTheRequests) {
    const struct {
        const char* name;
        std::string answer;
        const char* status;
        bool kept;  // the write goes on a connection a GET left in the pool
        int32_t retryCount;
    } cases[] = {
        {"413 on a fresh connection",
         "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 8\r\nConnection: close\r\n\r\ntoo-big!", "413", false, 1},
        {"411 on a fresh connection",
         "HTTP/1.1 411 Length Required\r\nContent-Length: 8\r\nConnection: close\r\n\r\nno-size!", "411", false, 1},
        {"413 on a kept connection",
         "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 8\r\nConnection: close\r\n\r\ntoo-big!", "413", true, 1},
        {"413 on a kept connection, default retries",
         "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 8\r\nConnection: close\r\n\r\ntoo-big!", "413", true,
         WdoHttpClientOptions().getRetryCount()},
    };
    const std::string body(8 << 20, 'x');
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EarlyAnswerPeer peer(k.answer);
        auto options = std::make_shared<WdoHttpClientOptions>();
        options->setHttpLib(GetParam());
        options->setRetryCount(k.retryCount);
        options->setRetryInterval(20);
        options->setTimeout(10000);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto c = WdoHttpClient::create(ctx, options);
        ASSERT_TRUE(ctx->isOk());
        auto response = std::make_shared<WdoHttpResponse>();
        if (k.kept) {
            c->sendRequest(request(peer.endpoint(), "/warm", GET), response);
            ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        }
        auto put = request(peer.endpoint(), "/too-big", PUT);
        put->setBodyView(body);
        c->sendRequest(put, response);
        const std::string said = response->getStatus()->toString();
        EXPECT_FALSE(response->isOk()) << said;
        EXPECT_NE(response->getStatus()->code, WdoCode::HttpConnectFailure) << said;
        EXPECT_NE(said.find(k.status), std::string::npos) << said;
        EXPECT_EQ(said.find("write failed"), std::string::npos) << said;
        EXPECT_EQ(peer.writes(), 1) << said;
        EXPECT_FALSE(put->isAnswerLost());
    }
}

// An answer of a status the store table has no row of its own for is still the request's
// answer: it is reported as that status, never as an exchange that got no answer, and the
// retry layer sends again as after any answer a resend may change, at one attempt and at the
// default count; a refusal of the request's form (413) goes once. Rows of the table (404,
// 503) stand beside them for comparison.
TEST_P(WdoHttpTransportResendTest, AnAnswerOfAStatusWithoutARowIsReportedAsThatStatus) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        const char* statusLine;
        int code;
    } statuses[] = {
        {"404 Not Found", 6404},
        {"413 Payload Too Large", WdoCode::HttpOtherStatusBase + 413},
        {"418 I'm a teapot", WdoCode::HttpOtherStatusBase + 418},
        {"429 Too Many Requests", WdoCode::HttpOtherStatusBase + 429},
        {"503 Service Unavailable", 6503},
        {"507 Insufficient Storage", WdoCode::HttpOtherStatusBase + 507},
        {"599 Unknown", WdoCode::HttpOtherStatusBase + 599},
    };
    for (const auto& s : statuses) {
        for (const int32_t retries : {1, WdoHttpClientOptions().getRetryCount()}) {
            SCOPED_TRACE(std::string(s.statusLine) + ", retries " + std::to_string(retries));
            ScriptedHttpPeer peer(
                [&](int) { return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("refused", s.statusLine)}}; });
            auto options = std::make_shared<WdoHttpClientOptions>();
            options->setHttpLib(GetParam());
            options->setRetryCount(retries);
            options->setRetryInterval(20);
            options->setTimeout(3000);
            auto ctx = std::make_shared<WdoHandleCtx>();
            auto c = WdoHttpClient::create(ctx, options);
            ASSERT_TRUE(ctx->isOk());
            auto put = request(peer.endpoint(), "/refused", PUT);
            const std::string body = "payload";
            put->setBodyView(body);
            auto response = std::make_shared<WdoHttpResponse>();
            c->sendRequest(put, response);
            const auto status = response->getStatus();
            const std::string said = status->toString();
            EXPECT_EQ(status->code, s.code) << said;
            EXPECT_EQ(WdoHttpErrorMapping::httpStatusOf(status->code, wcomOrNull(status->message)),
                      std::stoi(s.statusLine))
                << said;
            EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
            EXPECT_FALSE(put->isAnswerLost()) << said;
            EXPECT_EQ(peer.requests(), WdoHttpErrorMapping::isFinalRefusalStatus(std::stoi(s.statusLine)) ? 1 : retries)
                << said;
        }
    }
}

// The fields of an interim head (100 Continue, 103 Early Hints) are no part of the final
// answer: an identifying field given twice with different values there leaves no mark on
// the same field given once in the final answer.
TEST_P(WdoHttpTransportResendTest, AnInterimHeadsConflictingFieldsLeaveTheFinalAnswersFieldsKnown) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        const char* interim;
        const char* field;
    } cases[] = {
        {"100 Continue", "ETag"},
        {"103 Early Hints", "ETag"},
        {"103 Early Hints", "x-kvy-hash-crc64ecma"},
    };
    auto c = client();
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.interim) + ", " + k.field);
        const std::string field = k.field;
        const std::string interim = ScriptedHttpPeer::interim(k.interim, field + ": \"a\"\r\n" + field + ": \"b\"\r\n");
        const std::string answer =
            "HTTP/1.1 200 OK\r\n" + field + ": \"final\"\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
        ScriptedHttpPeer peer([&](int) { return ScriptedHttpPeer::Writes{{interim + answer}}; });
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/hinted", GET), response);
        ASSERT_TRUE(response->isOk()) << response->getStatus()->toString();
        EXPECT_FALSE(response->isConflicting(field));
        const auto found = response->getHeaders().find(field);
        ASSERT_NE(found, response->getHeaders().end());
        EXPECT_EQ(*found->second, "\"final\"");
    }
}

// Every transport reads an answer's head alike, through the one reading: a form one of them
// refuses (a length given twice with different values or not in plain decimal digits, a
// folded line, a blank before a colon, a status line not of HTTP/1.0 or HTTP/1.1 in
// capitals, a transfer coding other than one final chunked, a head or a body too large) fails
// the answer as a protocol error on every transport (a whole-object read never takes the
// wrong bytes), and its connection is not kept: the next request gets its own answer.
class WdoHttpFramingTest : public WdoHttpTransportResendTest {};

TEST_P(WdoHttpFramingTest, EveryFormOfAHeadIsTakenOrRefusedAlike) {
    using wirax::testing::ScriptedHttpPeer;
    for (const auto& k : wirax::testing::answerHeadForms()) {
        for (const bool keepAlive : {false, true}) {
            SCOPED_TRACE(k.name + (keepAlive ? ", on a kept connection" : ", closing"));
            const std::string answer = k.answer(keepAlive);
            ScriptedHttpPeer peer([&](int n) {
                return ScriptedHttpPeer::Writes{
                    {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
            });
            auto c = client();
            auto response = std::make_shared<WdoHttpResponse>();
            c->sendRequest(request(peer.endpoint(), "/object", GET), response);
            EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
            const auto body = response->getBody();
            if (k.ok) {
                EXPECT_EQ(body ? *body : std::string(), "hello");
            } else {
                EXPECT_TRUE(!body || (*body != "hello-WRONG-" && *body != "hello")) << *body;
                const auto said = response->getStatus()->message;
                const std::string message = said ? *said : std::string();
                EXPECT_EQ(WdoHttpErrorMapping::failureOf(response->getStatus()->code, message),
                          WdoHttpErrorMapping::Failure::kProtocolError)
                    << message;
                EXPECT_NE(message.find(k.words), std::string::npos) << message;
                EXPECT_EQ(message.find("did not answer"), std::string::npos) << message;
            }
            if (!keepAlive) {
                continue;
            }
            auto next = std::make_shared<WdoHttpResponse>();
            c->sendRequest(request(peer.endpoint(), "/next", GET), next);
            EXPECT_TRUE(next->isOk()) << next->getStatus()->toString();
            EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
            EXPECT_EQ(peer.requests(), 2);
            EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the connection of a refused head was kept";
        }
    }
}

// A read into a caller's buffer takes no more than the buffer, framed by its length or by
// chunks: more fails the request as a body too large, the buffer is never written past, and
// the connection is not kept.
TEST_P(WdoHttpFramingTest, ABodyPastTheCallersBufferFailsTheRead) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        std::string name;
        std::string answer;  // the head's framing fields and the body
        bool ok;
    } cases[] = {
        {"a length of the buffer", "Content-Length: 10\r\n\r\n0123456789", true},
        {"a length past the buffer", "Content-Length: 20\r\n\r\n0123456789abcdefghij", false},
        {"one chunk of the buffer", "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n", true},
        {"one chunk past the buffer", "Transfer-Encoding: chunked\r\n\r\n14\r\n0123456789abcdefghij\r\n0\r\n\r\n",
         false},
        {"chunks that pass the buffer together",
         "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n6\r\n6789ab\r\n0\r\n\r\n", false},
        // The rest of the chunk never comes: what has come already passes the buffer.
        {"a chunk that announces past the buffer", "Transfer-Encoding: chunked\r\n\r\n14\r\n0123456789ab", false},
        // Less than the buffer comes, on a connection kept open: the size line alone fails it.
        {"a chunk that announces past the buffer and sends less", "Transfer-Encoding: chunked\r\n\r\n14\r\n01234",
         false},
        {"a second chunk that announces past what is left", "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n67",
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string answer = "HTTP/1.1 206 Partial Content\r\n" + k.answer;
        ScriptedHttpPeer peer([&](int n) {
            return ScriptedHttpPeer::Writes{
                {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        std::string buffer(10, '#');
        buffer.append("guard");
        auto into = request(peer.endpoint(), "/object", GET);
        into->setRespBodyView(std::span<char>(buffer.data(), 10));
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(into, response);
        EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
        EXPECT_EQ(buffer.substr(10), "guard");
        if (k.ok) {
            EXPECT_EQ(buffer.substr(0, 10), "0123456789");
        } else {
            const auto said = response->getStatus()->message;
            const std::string message = said ? *said : std::string();
            EXPECT_EQ(WdoHttpErrorMapping::failureOf(response->getStatus()->code, message),
                      WdoHttpErrorMapping::Failure::kProtocolError)
                << message;
            EXPECT_NE(message.find(marlode::head_fault_text(marlode::head_fault::body_too_large)), std::string::npos)
                << message;
        }
        auto next = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/next", GET), next);
        EXPECT_TRUE(next->isOk()) << next->getStatus()->toString();
        EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
        EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the connection of a refused body was kept";
    }
}

// A body that ends, as its framing says, before it fills the caller's buffer fails the read
// as a body of another length than asked for, on every transport: the buffer's rest was never
// sent. The whole body stays on its connection, which is kept.
TEST_P(WdoHttpFramingTest, ABodyShorterThanTheCallersBufferFailsTheRead) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        std::string name;
        std::string answer;  // the head's framing fields and the body
    } cases[] = {
        {"a length short of the buffer", "Content-Length: 12\r\n\r\n0123456789ab"},
        {"chunks short of the buffer", "Transfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n6\r\n6789ab\r\n0\r\n\r\n"},
        {"an empty body", "Content-Length: 0\r\n\r\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string answer = "HTTP/1.1 200 OK\r\n" + k.answer;
        ScriptedHttpPeer peer([&](int n) {
            return ScriptedHttpPeer::Writes{
                {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        std::string buffer(4096, '#');
        auto into = request(peer.endpoint(), "/object", GET);
        into->setRespBodyView(std::span<char>(buffer.data(), buffer.size()));
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(into, response);
        EXPECT_FALSE(response->isOk()) << "a body view of " << response->getBodyView().size() << " bytes";
        EXPECT_EQ(response->getStatus()->code, WdoCode::HttpBodySizeMismatch) << response->getStatus()->toString();
        EXPECT_NE(response->getStatus()->toString().find("client expected size:4096"), std::string::npos)
            << response->getStatus()->toString();
        auto next = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/next", GET), next);
        EXPECT_TRUE(next->isOk()) << next->getStatus()->toString();
        EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
    }
}

// Every transport reads a chunk's size line alike: hexadecimal digits in either case, with
// leading zeros, then extensions of a token name and a token or quoted value. Any other form
// is a body that cannot be read, on every transport, and its connection is not kept.
TEST_P(WdoHttpFramingTest, EveryFormOfAChunkSizeLineIsTakenOrRefusedAlike) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        const char* name;
        std::string body;
        bool ok;
    } cases[] = {
        {"an extension", "5;name=value\r\nhello\r\n0\r\n\r\n", true},
        {"an extension with a quoted value", "5;name=\"a b\\\"c\"\r\nhello\r\n0\r\n\r\n", true},
        {"an extension without a value", "5;name\r\nhello\r\n0\r\n\r\n", true},
        {"two extensions, blanks around them", "5 ;a=b; c\r\nhello\r\n0;x=y\r\n\r\n", true},
        {"upper-case digits", "A\r\nhelloworld\r\n0\r\n\r\n", true},
        {"lower-case digits and leading zeros", "000a\r\nhelloworld\r\n0000\r\n\r\n", true},
        {"an extension name that is no token", "5;@@\r\nhello\r\n0\r\n\r\n", false},
        {"an extension without a name", "5;\r\nhello\r\n0\r\n\r\n", false},
        {"an extension value that is no token", "5;a=@\r\nhello\r\n0\r\n\r\n", false},
        {"a word after the size", "5 x\r\nhello\r\n0\r\n\r\n", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string answer =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n" + k.body;
        ScriptedHttpPeer peer([&](int n) {
            return ScriptedHttpPeer::Writes{
                {n == 0 ? answer : ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/object", GET), response);
        EXPECT_EQ(response->isOk(), k.ok) << response->getStatus()->toString();
        if (k.ok) {
            EXPECT_EQ(response->getBody() ? response->getBody()->substr(0, 5) : std::string(), "hello");
        } else {
            const auto said = response->getStatus()->message;
            EXPECT_EQ(WdoHttpErrorMapping::failureOf(response->getStatus()->code, said ? *said : std::string()),
                      WdoHttpErrorMapping::Failure::kNoAnswer)
                << response->getStatus()->toString();
        }
        auto next = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/next", GET), next);
        EXPECT_TRUE(next->isOk()) << next->getStatus()->toString();
        EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
        EXPECT_EQ(peer.connections(), k.ok ? 1 : 2) << "the connection of a refused body was kept";
    }
}

// A head the peer cuts by closing the connection, wherever the cut falls, is no answer: the
// service did not answer (a write's outcome is unclear), alike on every transport, never an
// answer taken with what came of its head nor one read as a protocol error. The next request
// gets its own answer.
TEST_P(WdoHttpFramingTest, AHeadCutByThePeersCloseIsNoAnswerWhereverTheCutFalls) {
    using wirax::testing::ScriptedHttpPeer;
    const struct {
        const char* name;
        std::string sent;  // what comes of the head before the close
    } cuts[] = {
        {"inside the status line", "HTTP/1.1 20"},
        {"after the status line", "HTTP/1.1 200 OK\r\n"},
        {"inside a field name", "HTTP/1.1 200 OK\r\nContent-Len"},
        {"after a field name's colon", "HTTP/1.1 200 OK\r\nContent-Length:"},
        {"inside a value", "HTTP/1.1 200 OK\r\nContent-Length: 5"},
        {"after a whole field line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
        {"inside the empty line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r"},
        {"inside a field name after an interim head",
         ScriptedHttpPeer::interim("100 Continue") + "HTTP/1.1 200 OK\r\nX-Kvy"},
    };
    for (const auto& k : cuts) {
        SCOPED_TRACE(k.name);
        ScriptedHttpPeer peer([&](int n) {
            if (n == 0) {
                return ScriptedHttpPeer::Writes{{k.sent, ScriptedHttpPeer::hangUp()}};
            }
            return ScriptedHttpPeer::Writes{{ScriptedHttpPeer::answer("answer-" + std::to_string(n))}};
        });
        auto c = client();
        auto response = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/object", GET), response);
        const auto status = response->getStatus();
        const std::string message = status->message ? *status->message : std::string();
        EXPECT_FALSE(response->isOk()) << status->toString();
        EXPECT_EQ(WdoHttpErrorMapping::failureOf(status->code, message), WdoHttpErrorMapping::Failure::kNoAnswer)
            << status->toString();
        EXPECT_EQ(peer.requests(), 1) << "a request whose answer was cut was sent again";
        auto next = std::make_shared<WdoHttpResponse>();
        c->sendRequest(request(peer.endpoint(), "/next", GET), next);
        EXPECT_TRUE(next->isOk()) << next->getStatus()->toString();
        EXPECT_EQ(next->getBody() ? *next->getBody() : std::string(), "answer-1");
    }
}

// The transports built on blocking libraries.
class WdoHttpBlockingTransportTest : public WdoHttpTransportResendTest {};

TEST_P(WdoHttpBlockingTransportTest, BlockingSendsNeverHoldAnEventLoop) {
    // The first attempt fails; the retry after the back-off wait (which resumes on an
    // event loop) is answered after a second. Meanwhile every loop must stay responsive.
    ASSERT_TRUE(emulator().addFault(R"({"path": "/slow-retry", "status": 503, "body": "busy"})"));
    ASSERT_TRUE(emulator().addFault(R"({"path": "/slow-retry", "delay": 1.0})"));
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(GetParam());
    options->setRetryCount(2);
    options->setRetryInterval(20);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto c = WdoHttpClient::create(ctx, options);
    auto response = std::make_shared<WdoHttpResponse>();
    std::thread sender([&] { c->sendRequest(request("/slow-retry"), response); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (sends("/slow-retry") < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto& loops = coro_io::g_io_context_pool();
    std::vector<std::future<std::chrono::steady_clock::duration>> ticks;
    for (size_t i = 0; i < loops.pool_size(); ++i) {
        auto promise = std::make_shared<std::promise<std::chrono::steady_clock::duration>>();
        ticks.push_back(promise->get_future());
        const auto posted = std::chrono::steady_clock::now();
        loops.executor(i)->schedule(
            [promise, posted] { promise->set_value(std::chrono::steady_clock::now() - posted); });
    }
    for (auto& tick : ticks) {
        EXPECT_LT(tick.get(), std::chrono::milliseconds(400));
    }
    sender.join();
    EXPECT_TRUE(response->isOk()) << response->getStatus()->toString();
    EXPECT_EQ(sends("/slow-retry"), 2u);
}

std::string resendParamName(const ::testing::TestParamInfo<WdoHttpLibType>& info) {
    switch (info.param) {
        case WDO_HTTP_LIB_CURL:
            return "curl";
        case WDO_HTTP_LIB_BRPC:
            return "beast";
        default:
            return "coro";
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpTransportResendTest,
                         ::testing::Values(WDO_HTTP_LIB_CORO, WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC), resendParamName);
INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpBlockingTransportTest,
                         ::testing::Values(WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC), resendParamName);
INSTANTIATE_TEST_SUITE_P(Transports, WdoHttpFramingTest,
                         ::testing::Values(WDO_HTTP_LIB_CORO, WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_BRPC), resendParamName);

}  // namespace
