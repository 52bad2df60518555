// The credential sources end to end against their emulators: URL source, instance
// metadata role, cluster meta server (on ports of each test's own) and the security-token
// service (HTTPS with a certificate of a CA made for the test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/TestCertificates.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomWaitNotice.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthConfigKeys.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

namespace {

std::shared_ptr<std::string> srcText(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdoAuthCredentials> srcFetch(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& instance,
                                             std::shared_ptr<WdoAuthStsCredentialsProviderOptions> options) {
    return fluxcoro::coro::syncAwait(
        WdoTavlonMetaClient::instance(instance)->asyncGetCredentials(ctx, std::move(options), nullptr, false));
}

std::shared_ptr<WdoAuthStsCredentialsProviderOptions> srcOptions(const std::string& provider,
                                                                 std::shared_ptr<WdoOptions> properties = nullptr) {
    return std::make_shared<WdoAuthStsCredentialsProviderOptions>(srcText(provider), srcText("JSON"),
                                                                  std::move(properties));
}

std::shared_ptr<WdoAuthCredentialsOptions> srcForced() {
    auto options = std::make_shared<WdoAuthCredentialsOptions>();
    options->forceUpdate = true;
    options->intervalMillis = 0;
    return options;
}

// Waits of the sources and providers heard instead of waited, while the object lives.
class PausesHeard {
public:
    PausesHeard() {
        WdoTavlonMetaClient::setPauseRecorderForTesting([this](int64_t millis) {
            std::lock_guard<std::mutex> lock(mutex_);
            heard_.push_back(millis);
        });
    }
    ~PausesHeard() { WdoTavlonMetaClient::setPauseRecorderForTesting(nullptr); }
    std::vector<int64_t> heard() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int64_t> heard_;
};

int srcCount(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

inline constexpr char kUrlScript[] = "url_credentials.py";
inline constexpr char kImdsScript[] = "instance_metadata.py";

class WdoAuthUrlSourceTest : public wirax::testing::EmulatorSuite<kUrlScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdoBuiltinKinds::registerAll();
        WcomWaitNotice::resetForTesting();
    }
    void TearDown() override { WcomWaitNotice::resetForTesting(); }

    std::string url() const { return "http://" + emulator().endpoint() + "/creds"; }
    // Every request answered `status` with `body`.
    void answerAll(int status, const std::string& body = "") {
        ASSERT_TRUE(emulator().reset());
        ASSERT_TRUE(emulator().addFault(R"({"count": -1, "status": )" + std::to_string(status) + R"(, "body": )" +
                                        jsonText(body) + "}"));
    }
    static std::string jsonText(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
};

// An answer that asking again cannot change (a redirect, which is never followed, or a
// client error but 408 and 429) ends the fetch after its one request, with no wait and no
// notice, and the end line says what the source answered and how many requests it took.
TEST_F(WdoAuthUrlSourceTest, AnswersNoRetryCanChangeEndTheFetchAfterOneRequest) {
    struct Case {
        int status;
        const char* body;
        int code;
        std::string message;
    };
    const std::string u = url();
    const Case cases[] = {
        {302, "", 1001,
         "Credential source " + u +
             " answered HTTP 302, which asking again cannot change; gave up "
             "after 1 request."},
        {301, "moved", 1001,
         "Credential source " + u +
             " answered HTTP 301: moved, which asking again cannot change; "
             "gave up after 1 request."},
        {307, "", 1001,
         "Credential source " + u +
             " answered HTTP 307, which asking again cannot change; gave up "
             "after 1 request."},
        {400, "bad", 1001,
         "Credential source " + u +
             " answered HTTP 400: bad, which asking again cannot change; gave "
             "up after 1 request."},
        {404, "no such path", 1001,
         "Credential source " + u +
             " answered HTTP 404: no such path, which asking again "
             "cannot change; gave up after 1 request."},
        {405, "", 1001,
         "Credential source " + u +
             " answered HTTP 405, which asking again cannot change; gave up "
             "after 1 request."},
        {410, "", 1001,
         "Credential source " + u +
             " answered HTTP 410, which asking again cannot change; gave up "
             "after 1 request."},
        {401, "", 5002, "Access denied by credential source " + u + ": it answered HTTP 401; gave up after 1 request."},
        {403, "denied", 5002,
         "Access denied by credential source " + u +
             ": it answered HTTP 403: denied; gave up after "
             "1 request."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        answerAll(c.status, c.body);
        PausesHeard pauses;
        LogCapture capture;
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "OTHERS", srcOptions(u)), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        EXPECT_EQ(*ctx->getStatus()->message, c.message);
        EXPECT_EQ(emulator().journal().size(), 1u);
        EXPECT_TRUE(pauses.heard().empty());
        EXPECT_FALSE(capture.contains("retrying")) << capture.text();

        // Through a provider: its first fetch ends at once too, with the same line.
        answerAll(c.status, c.body);
        auto first = std::make_shared<WdoHandleCtx>();
        WdoAuthStsCredentialsProvider::create(first, srcOptions(u + "?provider=1"));
        EXPECT_EQ(first->getStatus()->code, c.code);
        EXPECT_EQ(*first->getStatus()->message, c.message);
        EXPECT_EQ(emulator().journal().size(), 1u);
        EXPECT_TRUE(pauses.heard().empty());
        EXPECT_FALSE(capture.contains("retrying")) << capture.text();
    }
}

// A failure that another request may not repeat (no answer, 408, 429, 5xx) is asked again
// up to ten requests, with the growing back-off between them and none after the last; the
// first failure is said once, before its wait, and the end line counts the requests and
// says what the last one got. A provider fetches six times and says so.
TEST_F(WdoAuthUrlSourceTest, PassingFailuresAreAskedTenTimesAndSaidOnce) {
    const std::string u = url();
    const std::vector<int64_t> backoff = {100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600};
    struct Case {
        int status;
        const char* body;
        std::string failure;
    };
    const Case cases[] = {
        {500, "busy", "answered HTTP 500: busy"},
        {503, "", "answered HTTP 503"},
        {408, "slow", "answered HTTP 408: slow"},
        {429, "", "answered HTTP 429"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        WcomWaitNotice::resetForTesting();
        answerAll(c.status, c.body);
        PausesHeard pauses;
        LogCapture capture;
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "OTHERS", srcOptions(u)), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, 23005);
        EXPECT_EQ(*ctx->getStatus()->message,
                  "Failed to get secret from server " + u + " after 10 requests; the last " + c.failure + ".");
        EXPECT_EQ(emulator().journal().size(), 10u);
        EXPECT_EQ(pauses.heard(), backoff);
        EXPECT_EQ(srcCount(capture.text(), "retrying"), 1) << capture.text();
        EXPECT_TRUE(capture.contains("warning|credential source " + u + " " + c.failure + "; retrying"))
            << capture.text();
    }

    // A provider's first fetch: six fetches of ten requests, its pauses between them, and a
    // line that counts the fetches.
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
    answerAll(500, "busy");
    PausesHeard pauses;
    auto ctx = std::make_shared<WdoHandleCtx>();
    WdoAuthStsCredentialsProvider::create(ctx, srcOptions(u + "?provider=2"));
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(*ctx->getStatus()->message, "Gave up after 6 fetches; the last: Failed to get secret from server " + u +
                                              " after 10 requests; the last answered HTTP 500: busy.");
    EXPECT_EQ(emulator().journal().size(), 60u);
    const auto heard = pauses.heard();
    ASSERT_EQ(heard.size(), 6 * 9 + 5u);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 4000), 1);   // the provider's second pause
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 25000), 1);  // and its last
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 25600), 6);  // each fetch's last
    ASSERT_TRUE(emulator().reset());
    auto none = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(srcFetch(none, "OTHERS", srcOptions("http://127.0.0.1:1/creds")), nullptr);
    EXPECT_EQ(none->getStatus()->message->rfind("Failed to get secret from server http://127.0.0.1:1/creds after 10 "
                                                "requests; the last could not be reached (",
                                                0),
              0u)
        << *none->getStatus()->message;
}

// What a source answered reaches the notice and the end line escaped for one line, and the
// secret members of a credentials document it answered where an error belongs never reach a
// notice, an end line or the log, at any verbosity.
TEST_F(WdoAuthUrlSourceTest, AnswersTextNeverShowsItsSecrets) {
    const std::string u = url();
    const std::string body = R"({"AccessKeyId": "id-in-body", "AccessKeySecret": "SECRET-IN-BODY", )"
                             R"("SecurityToken": "TOKEN-IN-BODY"} <SecurityToken>XML-TOKEN</SecurityToken>)";
    const int saved = wcomlog::verbosity();
    for (const int level : {0, 99}) {
        for (const int status : {500, 302, 403}) {
            SCOPED_TRACE(std::to_string(status) + " at verbosity " + std::to_string(level));
            WcomWaitNotice::resetForTesting();
            answerAll(status, body);
            PausesHeard pauses;
            LogCapture capture;
            wcomlog::setVerbosity(level);
            auto ctx = std::make_shared<WdoHandleCtx>();
            WdoAuthStsCredentialsProvider::create(ctx, srcOptions(u + "?secrets=" + std::to_string(status)));
            wcomlog::setVerbosity(saved);
            const std::string message = *ctx->getStatus()->message;
            EXPECT_NE(message.find("id-in-body"), std::string::npos) << message;
            for (const std::string& text : {message, capture.text()}) {
                for (const char* secret : {"SECRET-IN-BODY", "TOKEN-IN-BODY", "XML-TOKEN"}) {
                    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
                }
            }
        }
    }
}

TEST_F(WdoAuthUrlSourceTest, FetchesAndRejectsIncompleteAnswers) {
    const std::string url = "http://" + emulator().endpoint() + "/creds";
    auto ctx = std::make_shared<WdoHandleCtx>();
    LogCapture capture;
    auto creds = srcFetch(ctx, "OTHERS", srcOptions(url + "?ticket=QUERYSECRET"));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(creds->accessKeyId->rfind("url-id-", 0), 0u);
    EXPECT_GT(creds->updatedTime, 0);
    EXPECT_FALSE(capture.contains("QUERYSECRET"));

    struct Case {
        const char* config;
    };
    const Case cases[] = {{R"({"omit": ["SecurityToken"]})"}, {R"({"raw": "not json"})"}};
    for (const auto& c : cases) {
        ASSERT_EQ(emulator().request("POST", "/__control/config", c.config).status, 200);
        ctx->clear();
        EXPECT_EQ(srcFetch(ctx, "OTHERS", srcOptions(url + "?ticket=QUERYSECRET")), nullptr);
        EXPECT_EQ(*ctx->getStatus()->message, "Failed to parse sts response from server " + url) << c.config;
        ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"omit": [], "raw": null})").status, 200);
    }
}

// Answers that no retry can change end the fetch after one request: 401 and 403 are access
// denied (5002, which also ends the provider's own retries), and an endpoint that is no http
// or https URL is refused before anything is sent; the answering source still gives keys.
TEST_F(WdoAuthUrlSourceTest, DeniedAccessAndUnsupportedEndpointsAreFinal) {
    const std::string url = "http://" + emulator().endpoint() + "/creds";
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(emulator().reset());
        ASSERT_TRUE(emulator().addFault(R"({"count": -1, "status": )" + std::to_string(status) + "}"));
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "OTHERS", srcOptions(url)), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, WdoCode::AccessDenied);
        EXPECT_EQ(ctx->getStatus()->message->rfind("Access denied by credential source " + url + ": ", 0), 0u)
            << *ctx->getStatus()->message;
        EXPECT_EQ(emulator().journal().size(), 1u);
    }
    for (const std::string endpoint :
         {"garbage", "ftp://x/y", "http://", "http://id:pw@", "HTTP://127.0.0.1:1/creds"}) {
        SCOPED_TRACE(endpoint);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "OTHERS", srcOptions(endpoint)), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, WdoCode::InvalidParameter);
        EXPECT_EQ(ctx->getStatus()->message->find("pw"), std::string::npos);
    }
    ASSERT_TRUE(emulator().reset());
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_NE(srcFetch(ctx, "OTHERS", srcOptions(url)), nullptr);
    EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
}

TEST_F(WdoAuthUrlSourceTest, ProviderRefreshesOnForcedRequest) {
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    const std::string url = "http://" + emulator().endpoint() + "/provider";
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider =
        WdoStoreCore::getInstance().getCloudAuthService()->getRepository()->getCredentialProvider(ctx, srcOptions(url));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto first = provider->getCredentials(ctx, nullptr);
    auto again = provider->getCredentials(ctx, nullptr);
    EXPECT_EQ(first, again);
    auto fresh = provider->getCredentials(ctx, srcForced());
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh->accessKeyId, *first->accessKeyId);

    // The source fails for good: the request gets no record, the held one stays.
    ASSERT_TRUE(emulator().request("POST", "/__control/config", R"({"raw": "{}"})").status == 200);
    EXPECT_EQ(provider->getCredentials(ctx, srcForced()), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    ctx->clear();
    EXPECT_EQ(provider->getCredentials(ctx, nullptr), fresh);
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

TEST_F(WdoAuthUrlSourceTest, LoginInTheUrlNeverReachesLogsOrStatuses) {
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    const std::string url = "http://uid:LOGIN-SECRET@" + emulator().endpoint() + "/login";
    const std::string shown = "http://******@" + emulator().endpoint() + "/login";
    LogCapture capture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = WdoAuthStsCredentialsProvider::create(ctx, srcOptions(url));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    ASSERT_TRUE(provider->getCredentials(ctx, srcForced()));
    EXPECT_TRUE(capture.contains("info|Update kvy auth: will get token from STS service " + shown)) << capture.text();
    EXPECT_TRUE(capture.contains("info|Credential provider: " + shown));

    // The source fails: the warnings of the refresh and of a first fetch, and the statuses
    // handed to the callers, show the URL without its login.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"raw": "{}"})").status, 200);
    const std::string failed = "Gave up after 6 fetches; the last: Failed to parse sts response from server " + shown;
    EXPECT_EQ(provider->getCredentials(ctx, srcForced()), nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, failed);
    auto second = std::make_shared<WdoHandleCtx>();
    WdoAuthStsCredentialsProvider::create(second, srcOptions(url + "?again=1"));
    EXPECT_EQ(*second->getStatus()->message, failed);
    EXPECT_TRUE(capture.contains("warning|Failed to update token from provider: " + shown));
    EXPECT_TRUE(capture.contains("warning|failed to get token from provider: " + shown));
    for (const auto& status : {ctx->getStatus(), second->getStatus()}) {
        EXPECT_EQ(status->toString().find("LOGIN-SECRET"), std::string::npos) << status->toString();
    }
    EXPECT_FALSE(capture.contains("LOGIN-SECRET")) << capture.text();
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

class WdoAuthInstanceRoleTest : public wirax::testing::EmulatorSuite<kImdsScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdoBuiltinKinds::registerAll();
        WdoTavlonMetaClient::setMetadataServiceAddress(emulator().endpoint());
    }
    void TearDown() override {
        WdoTavlonMetaClient::setMetadataServiceAddress(WdoTavlonMetaClient::kDefaultMetadataServiceAddress);
    }
};

TEST_F(WdoAuthInstanceRoleTest, DiscoveredRoleFirstLineIsUsed) {
    auto client = WdoTavlonMetaClient::instance("imds-first-line");
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"role_suffix": "\n"})").status, 200);
    fluxcoro::coro::syncAwait(client->setKmvRoleName(nullptr));
    EXPECT_EQ(*client->getKmvRoleName(), "test-role");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = fluxcoro::coro::syncAwait(client->getCredentialsFromKmvService(ctx));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(creds->accessKeyId->rfind("imds-id-", 0), 0u);
    EXPECT_EQ(creds->expiration, nullptr);
    EXPECT_GT(creds->updatedTime, 0);
}

TEST_F(WdoAuthInstanceRoleTest, EmptyRoleAndFailedDiscovery) {
    auto client = WdoTavlonMetaClient::instance("imds-empty");
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"role": ""})").status, 200);
    fluxcoro::coro::syncAwait(client->setKmvRoleName(nullptr));
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(fluxcoro::coro::syncAwait(client->getCredentialsFromKmvService(ctx)), nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, "the KMV hasn't bind any role");

    // Discovery fails: the given name is kept and its credentials are fetched.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"role": "test-role"})").status, 200);
    ASSERT_TRUE(emulator().addFault(R"({"path": "/latest/meta-data/zul/security-credentials/", "status": 500,
                                        "count": -1})"));
    LogCapture capture;
    fluxcoro::coro::syncAwait(client->setKmvRoleName(srcText("test-role")));
    EXPECT_TRUE(capture.contains("Tried 3 times, failed to request"));
    EXPECT_TRUE(capture.contains("use default role test-role"));
    ctx->clear();
    EXPECT_TRUE(fluxcoro::coro::syncAwait(client->getCredentialsFromKmvService(ctx)));
    EXPECT_TRUE(ctx->isOk());
}

// The metadata service's answers that asking again cannot change, at discovery and for
// the role's credentials, are asked once each: the discovery keeps the given name, and the
// fetch ends at once with a line that says what the service answered.
TEST_F(WdoAuthInstanceRoleTest, AnswersNoRetryCanChangeAreAskedOnce) {
    auto client = WdoTavlonMetaClient::instance("imds-final");
    const std::string list = "/latest/meta-data/zul/security-credentials/";
    ASSERT_TRUE(emulator().addFault(R"({"path": ")" + list + R"(", "status": 404, "body": "no role", "count": -1})"));
    ASSERT_TRUE(emulator().addFault(R"({"path": ")" + list + R"(test-role", "status": 302, "count": -1})"));
    PausesHeard pauses;
    LogCapture capture;
    fluxcoro::coro::syncAwait(client->setKmvRoleName(srcText("test-role")));
    EXPECT_TRUE(capture.contains("Tried 1 time, failed to request http://" + emulator().endpoint() + list +
                                 ": it answered HTTP 404: no role, use default role test-role"))
        << capture.text();
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(fluxcoro::coro::syncAwait(client->getCredentialsFromKmvService(ctx)), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 1001);
    EXPECT_EQ(*ctx->getStatus()->message, "Credential source http://" + emulator().endpoint() + list +
                                              "test-role answered HTTP 302, which asking again cannot change; gave up "
                                              "after 1 request.");
    const auto seen = emulator().journal();
    EXPECT_EQ(seen.countPath(list), 1u) << seen.describe();
    EXPECT_EQ(seen.countPath(list + "test-role"), 1u) << seen.describe();
    EXPECT_TRUE(pauses.heard().empty());
}

TEST_F(WdoAuthInstanceRoleTest, KmvProviderEndToEnd) {
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = WdoAuthStsCredentialsProvider::create(ctx, srcOptions("KMV_ROLE"));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto first = provider->getCredentials(ctx, nullptr);
    auto fresh = provider->getCredentials(ctx, srcForced());
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh->accessKeyId, *first->accessKeyId);
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

namespace {

// Whether nothing holds a loopback port: it can be bound.
bool loopbackPortIsFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return free;
}

// The first of `count` loopback ports in a row that were all free a moment ago, below the
// ephemeral range so that no outgoing connection takes one meanwhile; 0 when none is found.
int freeLoopbackPortRange(int count) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> bases(20000, 32000 - count);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int base = bases(random);
        int port = base;
        while (port < base + count && loopbackPortIsFree(port)) {
            ++port;
        }
        if (port == base + count) {
            return base;
        }
    }
    return 0;
}

}  // namespace

// The cluster meta server of each test listens in a range of ten loopback ports of the
// test's own, found free, so that tests run side by side and leave nothing behind.
class WdoAuthMetaServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WdoBuiltinKinds::registerAll();
        WdoTavlonMetaClient::setMetaServerHost("127.0.0.1");
        WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
        firstPort_ = freeLoopbackPortRange(WdoTavlonMetaClient::kMetaServerPortCount);
        ASSERT_GT(firstPort_, 0) << "no ten free loopback ports in a row";
        WdoTavlonMetaClient::setMetaServerFirstPort(firstPort_);
    }
    void TearDown() override {
        emulator_.reset();
        WdoTavlonMetaClient::setMetaServerHost("localhost");
        WdoTavlonMetaClient::setMetaServerFirstPort(WdoTavlonMetaClient::kMetaServerFirstPort);
        WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
    }

    // Starts the server on the port `offset` places into the test's range; "" or the reason.
    std::string startAt(int offset) {
        emulator_ = std::make_unique<wirax::testing::EmulatorProcess>(
            "meta_server.py", std::vector<std::string>{"--port", std::to_string(firstPort_ + offset)});
        return emulator_->start();
    }

    std::unique_ptr<wirax::testing::EmulatorProcess> emulator_;
    int firstPort_ = 0;
};

// Only tests move the ports: a process that does not is served on 10011 to 10020.
TEST(WdoAuthMetaServerPortsTest, TheDeployedPortsUnlessMoved) {
    EXPECT_EQ(WdoTavlonMetaClient::getMetaServerFirstPort(), 10011);
    EXPECT_EQ(WdoTavlonMetaClient::kMetaServerPortCount, 10);
}

TEST_F(WdoAuthMetaServerTest, WalksPortsAndReadsCredentials) {
    ASSERT_EQ(startAt(4), "");
    // Instances live until exit and keep the cluster values they read: an instance of this
    // run's own, so that the region below is read from this run's server, not from a cache
    // filled by an earlier run of this test in the same process.
    static int run = 0;
    auto client = WdoTavlonMetaClient::instance("meta-walk-" + std::to_string(++run));
    LogCapture capture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto creds = fluxcoro::coro::syncAwait(client->getCredentialsFromGhxService(ctx));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(*creds->accessKeyId, "meta-id-1");
    EXPECT_EQ(*creds->securityToken, "meta-token-1");
    EXPECT_EQ(creds->updatedTime, 0);
    // The four ports below the server's fail once per path, in order.
    EXPECT_EQ(srcCount(capture.text(), "/role-access-key-id from MetaServer with error"), 4);
    for (int offset = 0; offset < 4; ++offset) {
        EXPECT_TRUE(capture.contains("http://127.0.0.1:" + std::to_string(firstPort_ + offset) +
                                     "/role-access-key-id from MetaServer with error"))
            << offset;
    }

    // The rest reads from the server's port first: the walk is shown, and each refused port
    // costs the client's full retry policy (about a second).
    WdoTavlonMetaClient::setMetaServerFirstPort(firstPort_ + 4);
    EXPECT_EQ(*client->getClusterRegionName(), "cn-test-1");

    ASSERT_EQ(
        emulator_->request("POST", "/__control/config", R"({"values": {"/role-security-token": "unknown"}})").status,
        200);
    ctx->clear();
    EXPECT_EQ(fluxcoro::coro::syncAwait(client->getCredentialsFromGhxService(ctx)), nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, "failed to get token from GHX meta server.");
}

TEST_F(WdoAuthMetaServerTest, GhxProviderRetriesWhileTheSameKeysComeBack) {
    ASSERT_EQ(startAt(0), "");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = WdoAuthStsCredentialsProvider::create(ctx, srcOptions("GHX"));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    LogCapture capture;
    auto same = provider->getCredentials(ctx, srcForced());
    ASSERT_TRUE(same);
    EXPECT_EQ(*same->accessKeyId, "meta-id-1");
    EXPECT_EQ(srcCount(capture.text(), "is deprecated, please use the KMV_ROLE provider."), 6);
    EXPECT_TRUE(capture.contains("Auth not entirely updated"));
}

// A port that answers what asking again cannot change is asked once, and the walk goes on
// to the next port; one that answers a passing failure gets its three requests. The walk's
// first failure is said once, at once.
TEST_F(WdoAuthMetaServerTest, PortsAnsweringWhatNoRetryCanChangeAreAskedOnce) {
    ASSERT_EQ(startAt(0), "");
    PausesHeard pauses;
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        WcomWaitNotice::resetForTesting();
        LogCapture capture;
        ASSERT_TRUE(emulator_->reset());
        ASSERT_TRUE(emulator_->addFault(R"({"path": "/cluster-region", "count": -1, "status": )" +
                                        std::to_string(status) + "}"));
        auto ctx = std::make_shared<WdoHandleCtx>();
        const auto value = fluxcoro::coro::syncAwait(
            WdoTavlonMetaClient::instance("meta-final")->trySend(ctx, "/cluster-region", "dflt"));
        EXPECT_EQ(*value, "dflt");
        EXPECT_EQ(emulator_->journal().countPath("/cluster-region"), status == 500 ? 3u : 1u);
        EXPECT_EQ(srcCount(capture.text(), "retrying"), 1) << capture.text();
        EXPECT_TRUE(capture.contains("warning|cluster meta server http://127.0.0.1:" + std::to_string(firstPort_) +
                                     "/cluster-region answered HTTP " + std::to_string(status) + "; retrying"))
            << capture.text();
    }
    WcomWaitNotice::resetForTesting();
}

TEST_F(WdoAuthMetaServerTest, NoServerGivesTheDefault) {
    LogCapture capture;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto value =
        fluxcoro::coro::syncAwait(WdoTavlonMetaClient::instance("meta-none")->trySend(ctx, "/cluster-region", "dflt"));
    EXPECT_EQ(*value, "dflt");
    EXPECT_EQ(*ctx->getStatus()->message,
              "Failed to request /cluster-region from MetaServer, using default value: dflt");
    // Every port of the range was tried once, and none beyond it.
    EXPECT_EQ(srcCount(capture.text(), "/cluster-region from MetaServer with error"), 10);
    for (int port : {firstPort_, firstPort_ + 9}) {
        EXPECT_TRUE(capture.contains("http://127.0.0.1:" + std::to_string(port) + "/cluster-region")) << port;
    }
    EXPECT_FALSE(capture.contains("http://127.0.0.1:" + std::to_string(firstPort_ + 10) + "/"));
}

// The security-token service over HTTPS, with a CA and a server certificate made here.
class WdoAuthStsServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WdoBuiltinKinds::registerAll();
        dir_ = std::make_unique<wirax::testing::ScratchDir>("wirax-sts");
        const std::string d = dir_->path();
        startError_ = wirax::testing::makeTestCertificates(d, "IP:127.0.0.1");
        if (!startError_.empty()) {
            return;
        }
        emulator_ = std::make_unique<wirax::testing::EmulatorProcess>(
            "sts_service.py", std::vector<std::string>{"--tls-cert", d + "/server.pem", "--tls-key", d + "/server.key",
                                                       "--key", "sts-ak:sts-sk-SECRET"});
        startError_ = emulator_->start();
    }
    static void TearDownTestSuite() {
        emulator_.reset();
        dir_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        ASSERT_TRUE(emulator_->reset());
        WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    }
    void TearDown() override { WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000); }

    static std::shared_ptr<WdoOptions> properties() {
        auto p = std::make_shared<WdoOptions>();
        p->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "sts-ak");
        p->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "sts-sk-SECRET");
        p->setString(*WdoAuthConfigKeys::AR_STS_ENDPOINT, emulator_->endpoint());
        p->setString(*WdoAuthConfigKeys::AR_ROLE_ARN, "role:test/reader");
        p->setString(*WdoAuthConfigKeys::AR_ROLE_SESSION_NAME, "session-1");
        p->setString("assume.role.sts.caFile", dir_->path() + "/ca.pem");
        p->setString(*WdoAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS, "10");
        return p;
    }
    static wirax::testing::RequestJournal journal() { return emulator_->journal(); }
    static std::string state() { return emulator_->request("GET", "/__control/state").body; }

    static inline std::unique_ptr<wirax::testing::ScratchDir> dir_;
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> emulator_;
    static inline std::string startError_;
};

TEST_F(WdoAuthStsServiceTest, AssumeRoleEndToEndWithoutLeakingKeys) {
    auto props = properties();
    props->setString(*WdoAuthConfigKeys::AR_DURATION_SECONDS, "7200");
    LogCapture capture;
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = WdoAuthStsCredentialsProvider::create(ctx, srcOptions("ASSUME_ROLE", props));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto creds = provider->getCredentials(ctx, nullptr);
    auto fresh = provider->getCredentials(ctx, srcForced());
    wcomlog::setVerbosity(saved);
    ASSERT_TRUE(creds);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(creds->accessKeyId->rfind("sts-id-", 0), 0u);
    EXPECT_EQ(*creds->expiration, "2030-01-01T00:00:00Z");
    EXPECT_NE(*fresh->accessKeyId, *creds->accessKeyId);
    const std::string accepted = state();
    EXPECT_NE(accepted.find("\"DurationSeconds\": \"7200\""), std::string::npos) << accepted;
    EXPECT_NE(accepted.find("\"Action\": \"AssumeRole\""), std::string::npos);
    const std::string logs = capture.text();
    std::vector<std::string> secrets = {"sts-sk-SECRET", *creds->accessKeySecret, *creds->securityToken,
                                        *fresh->accessKeySecret, *fresh->securityToken};
    // The signatures the service received (a signed URL must not be replayable from a log).
    for (const auto& request : journal()) {
        if (auto signature = request.queryValue("Signature")) secrets.push_back(*signature);
    }
    EXPECT_GE(secrets.size(), 7u);
    for (const std::string& secret : secrets) {
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
    }
}

TEST_F(WdoAuthStsServiceTest, ServiceIdentityAndPluginRoute) {
    auto props = properties();
    props->setString(*WdoAuthConfigKeys::AR_ASSUME_ROLE_FOR, "svc-account");
    auto ctx = std::make_shared<WdoHandleCtx>();
    ASSERT_TRUE(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", props))) << ctx->getStatus()->toString();
    EXPECT_NE(state().find("\"AssumeRoleFor\": \"svc-account\""), std::string::npos);

    // The plugin route: key id and secret come Base64-encoded in the query; the configured
    // options keep their encoded values, so every refresh decodes the same text.
    auto pluginProps = properties();
    pluginProps->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, "c3RzLWFr");  // "sts-ak"
    pluginProps->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "c3RzLXNrLVNFQ1JFVA==");
    auto options = srcOptions("provider://ASSUME_ROLE?assume.role.roleSessionName=from-query", pluginProps);
    for (int i = 0; i < 2; ++i) {
        ctx->clear();
        ASSERT_TRUE(srcFetch(ctx, "GENERAL_ASSUME_ROLE", options)) << ctx->getStatus()->toString();
    }
    EXPECT_EQ(pluginProps->getString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, ""), "c3RzLWFr");
    EXPECT_NE(state().find("\"RoleSessionName\": \"from-query\""), std::string::npos);
}

TEST_F(WdoAuthStsServiceTest, RejectionsAreNotRetriedAndRetriesAreReSigned) {
    struct Case {
        const char* id;
        const char* secret;
        const char* code;
    };
    const Case cases[] = {{"sts-ak", "wrong-secret", "SignatureDoesNotMatch"},
                          {"nobody", "sts-sk-SECRET", "InvalidAccessKeyId"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(emulator_->reset());
        auto props = properties();
        props->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_ID, c.id);
        props->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, c.secret);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", props)), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, 23005);
        EXPECT_NE(ctx->getStatus()->message->find(c.code), std::string::npos) << ctx->getStatus()->toString();
        EXPECT_EQ(ctx->getStatus()->message->find("wrong-secret"), std::string::npos);
        EXPECT_EQ(journal().countMethod("GET"), 1u) << c.code;
    }

    // A transient failure is retried with a new nonce and signature; the service accepts it.
    ASSERT_TRUE(emulator_->reset());
    ASSERT_TRUE(emulator_->addFault(R"({"path_regex": "Action=AssumeRole", "status": 503, "body": "busy"})"));
    auto ctx = std::make_shared<WdoHandleCtx>();
    ASSERT_TRUE(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", properties()))) << ctx->getStatus()->toString();
    const auto seen = journal();
    ASSERT_EQ(seen.countMethod("GET"), 2u) << seen.describe();
    const auto first = seen[0].queryValue("SignatureNonce");
    const auto second = seen[1].queryValue("SignatureNonce");
    ASSERT_TRUE(first && second) << seen.describe();
    EXPECT_NE(*first, *second);
    EXPECT_NE(seen[0].queryValue("Signature"), seen[1].queryValue("Signature"));
}

// An answer that asking again cannot change (a redirect, a client error but 408 and 429) is
// sent once; a passing one is retried, and its first failure is said once, before the wait,
// naming the service.
TEST_F(WdoAuthStsServiceTest, AnswersNoRetryCanChangeAreSentOnceAndRetriesAreSaid) {
    for (const int status : {302, 401, 405, 409, 410}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(emulator_->reset());
        ASSERT_TRUE(emulator_->addFault(R"({"path_regex": "Action=AssumeRole", "count": -1, "status": )" +
                                        std::to_string(status) + R"(, "body": "no"})"));
        WcomWaitNotice::resetForTesting();
        LogCapture capture;
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", properties())), nullptr);
        EXPECT_EQ(ctx->getStatus()->code, 23005);
        EXPECT_EQ(journal().countMethod("GET"), 1u);
        EXPECT_FALSE(capture.contains("retrying")) << capture.text();
    }
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(emulator_->reset());
        ASSERT_TRUE(emulator_->addFault(R"({"path_regex": "Action=AssumeRole", "count": -1, "status": )" +
                                        std::to_string(status) + R"(, "body": "busy"})"));
        WcomWaitNotice::resetForTesting();
        LogCapture capture;
        auto props = properties();
        props->setString(*WdoAuthConfigKeys::AR_STS_RETRY_COUNT, "3");
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", props)), nullptr);
        EXPECT_EQ(journal().countMethod("GET"), 3u);
        EXPECT_EQ(srcCount(capture.text(), "retrying"), 1) << capture.text();
        EXPECT_TRUE(capture.contains("warning|security-token service " + emulator_->endpoint() + " answered HTTP " +
                                     std::to_string(status) + ": busy; retrying"))
            << capture.text();
    }
    WcomWaitNotice::resetForTesting();
}

TEST_F(WdoAuthStsServiceTest, AssumeRoleProviderTriesOnce) {
    auto props = properties();
    props->setString(*WdoAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET, "wrong-secret");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto provider = WdoAuthStsCredentialsProvider::create(ctx, srcOptions("ASSUME_ROLE", props));
    EXPECT_EQ(ctx->getStatus()->code, 23005);
    EXPECT_EQ(journal().countMethod("GET"), 1u);
    EXPECT_EQ(provider->getCredentials(ctx, srcForced()), nullptr);
    EXPECT_EQ(journal().countMethod("GET"), 2u);
}

TEST_F(WdoAuthStsServiceTest, BadSettingsSendNothing) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"assume.role.roleSessionName", "", "because roleSessionName is empty."},
        {"assume.role.roleArn", "", "because roleArn is empty."},
        {"assume.role.sts.accessKeySecret", "", "Failed to get STS AK for ASSUME_ROLE."},
        {"assume.role.retry.count", "three", "Invalid number in credential provider property assume.role.retry.count"},
        {"assume.role.retry.count", "-1",
         "Invalid number in credential provider property assume.role.retry.count: -1, expected a value from 0 to "
         "2147483647"},
        {"assume.role.retry.interval.mills", "-5",
         "Invalid number in credential provider property assume.role.retry.interval.mills: -5, expected a value from 0 "
         "to 9223372036854775807"},
        {"assume.role.durationSeconds", "1h", "Invalid number in credential provider property"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(emulator_->reset());
        auto props = properties();
        props->setString(c.key, c.value);
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", props)), nullptr);
        EXPECT_NE(ctx->getStatus()->message->find(c.message), std::string::npos) << ctx->getStatus()->toString();
        EXPECT_TRUE(journal().empty()) << c.key;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE"));
    EXPECT_EQ(*ctx->getStatus()->message,
              "Failed to get secret from STS with ASSUME_ROLE, because the credential properties is empty.");

    // An answer without a token is no usable credentials.
    ASSERT_EQ(emulator_->request("POST", "/__control/config", R"({"omit": ["SecurityToken"]})").status, 200);
    ctx->clear();
    EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", properties())), nullptr);
    EXPECT_EQ(*ctx->getStatus()->message,
              "Failed to get secrets from STS with roleArn: role:test/reader roleSessionName: session-1");
}

TEST_F(WdoAuthStsServiceTest, TransportFailureTextCarriesNoSignature) {
    // The service's certificate is not trusted: by the coroutine transport without the
    // test CA (the default trust store), and by curl given another CA. The exchange fails,
    // and the transport's text, which quotes the request URL, reaches the caller masked.
    const std::string otherCa = dir_->path() + "/other-ca.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + dir_->path() +
                             "/other-ca.key' -out '" + otherCa + "' -days 1 -subj /CN=other-ca >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const std::string& caFile : {std::string(), otherCa}) {
        ASSERT_TRUE(emulator_->reset());
        auto props = properties();
        props->setString("assume.role.sts.caFile", caFile);
        props->setString(*WdoAuthConfigKeys::AR_STS_RETRY_COUNT, "1");
        LogCapture capture;
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(srcFetch(ctx, "ASSUME_ROLE", srcOptions("ASSUME_ROLE", props)), nullptr) << caFile;
        EXPECT_EQ(ctx->getStatus()->code, 23005);
        const std::regex signature("Signature=[^*&\\s]");
        EXPECT_FALSE(std::regex_search(*ctx->getStatus()->message, signature)) << *ctx->getStatus()->message;
        EXPECT_FALSE(std::regex_search(capture.text(), signature));
        // Nothing reached the service: the handshake failed first.
        EXPECT_TRUE(journal().empty()) << caFile;
    }
}
