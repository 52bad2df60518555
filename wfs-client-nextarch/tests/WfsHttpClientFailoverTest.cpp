// The high-availability client against several addresses of the namespace service emulator:
// an unreachable address and a standby answer fail over at once, a leader hint is followed
// only to a configured address, every standby ends in "All nodes are standby.", and
// missing credentials stop the request before anything is sent.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/UrlCredentialRecords.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpClient.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-client-nextarch/tests/NamespaceFailoverSupport.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

namespace {

constexpr char kFailoverScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;

StringPtr foStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The client with its failover pauses counted.
class CountingWfsClient : public WfsHttpClient {
public:
    int waits = 0;

protected:
    void waitRetryInterval() override {
        ++waits;
        WfsHttpClient::waitRetryInterval();
    }
};

class NamespaceFailover : public wirax::testing::EmulatorSuite<kFailoverScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WfsBuiltinKinds::registerAll();
        if (ports_.empty()) {
            auto reply = emulator().request("POST", "/__control/nodes", R"({"count": 2})");
            ASSERT_EQ(reply.status, 200);
            for (size_t at = reply.body.find_first_of("0123456789"); at != std::string::npos;
                 at = reply.body.find_first_of("0123456789", reply.body.find_first_not_of("0123456789", at))) {
                ports_.push_back(std::stoi(reply.body.substr(at)));
            }
        }
        ASSERT_EQ(ports_.size(), 3u);
        emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
        emulator().request("POST", "/__control/inodes", R"([{"path": "/f", "length": 3}])");
    }

    // The nodes are the suite's emulator's: a run of the suite again starts a new emulator,
    // whose nodes listen on other ports.
    static void TearDownTestSuite() {
        ports_.clear();
        EmulatorSuite::TearDownTestSuite();
    }

    static std::string addr(int port) { return "127.0.0.1:" + std::to_string(port); }

    void setRoles(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/roles", json).status, 200);
    }

    std::shared_ptr<CountingWfsClient> client(const std::string& list, const std::string& id = "ak1",
                                              const std::string& secret = "sk1") {
        auto options = std::make_shared<WfsHttpOptions>();
        options->setHttpAddress(foStr(list));
        options->setEndpoint(foStr(list));
        options->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(foStr(id), foStr(secret)));
        options->setRetryInterval(10);
        options->setRetryCount(5);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto made = std::make_shared<CountingWfsClient>();
        made->init(ctx, options);
        EXPECT_TRUE(ctx->isOk());
        return made;
    }

    static std::shared_ptr<WfsHttpResponse> send(const std::shared_ptr<WfsHttpClient>& c,
                                                 const std::string& path = "/f") {
        auto response = std::make_shared<WfsHttpResponse>();
        c->sendRequest(fileInfoRequest(path), response);
        return response;
    }

    // How many requests each node received since the last reset.
    std::map<int, int> hits() {
        std::map<int, int> count;
        for (const auto& [port, n] : emulator().journal().countByPort()) count[port] = static_cast<int>(n);
        return count;
    }

    static inline std::vector<int> ports_;
};

TEST_F(NamespaceFailover, UnreachableAddressFailsOver) {
    const RefusingLoopbackPort down;
    ASSERT_NE(down.port(), 0);
    auto c = client(addr(down.port()) + "," + addr(ports_[0]));
    auto response = send(c);
    EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
    EXPECT_EQ(hits()[ports_[0]], 1);
}

TEST_F(NamespaceFailover, StandbyFailsOverAtOnceAndLaterCallsStartThere) {
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}}");
    auto c = client(addr(ports_[0]) + "," + addr(ports_[1]));
    EXPECT_EQ(send(c)->getStatus()->code, 0);
    auto first = hits();
    EXPECT_EQ(first[ports_[0]], 1);  // no retries of the standby node inside the attempt
    EXPECT_EQ(first[ports_[1]], 1);
    EXPECT_EQ(send(c)->getStatus()->code, 0);
    EXPECT_EQ(hits()[ports_[0]], 1);
}

TEST_F(NamespaceFailover, LeaderHintIsFollowedOnlyToAConfiguredAddress) {
    const std::string hint = addr(ports_[2]);
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}, \"leader_hint\": {\"" +
             std::to_string(ports_[0]) + "\": \"" + hint + "\"}}");
    auto configured = client(addr(ports_[0]) + "," + addr(ports_[1]) + "," + hint);
    EXPECT_EQ(send(configured)->getStatus()->code, 0);
    auto followed = hits();
    EXPECT_EQ(followed[ports_[1]], 0);
    EXPECT_EQ(followed[ports_[2]], 1);

    emulator().reset();  // the journal, and with it the inode tree
    emulator().request("POST", "/__control/inodes", R"([{"path": "/f", "length": 3}])");
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\"}, \"leader_hint\": {\"" +
             std::to_string(ports_[0]) + "\": \"" + hint + "\"}}");
    auto unlisted = client(addr(ports_[0]) + "," + addr(ports_[1]));
    EXPECT_EQ(send(unlisted)->getStatus()->code, 0);
    auto ignored = hits();
    EXPECT_EQ(ignored[ports_[2]], 0);
    EXPECT_EQ(ignored[ports_[1]], 1);
}

// The service rejects a token as expired moments after it was fetched: the client forces a
// refresh, the provider goes to its source at once, and the request succeeds re-signed
// with the new keys on its second send.
TEST_F(NamespaceFailover, ExpiredTokenIsReplacedAtOnce) {
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    auto fetches = std::make_shared<std::atomic<int>>(0);
    // Plugins stay registered until exit and the first registration under a name wins: a
    // name of this run's own, so that a repeat reaches its own counter of fetches.
    static int run = 0;
    const std::string plugin = "ns-rotating-" + std::to_string(++run);
    WdoTavlonMetaClient::registerPlugin(
        plugin, [fetches](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthStsCredentialsProviderOptions>,
                          std::shared_ptr<WdoAuthCredentials>, bool) {
            const std::string n = std::to_string(++*fetches);
            return std::make_shared<WdoAuthCredentials>(foStr("sts-" + n), foStr("sk-" + n), foStr("tok-" + n),
                                                        CommonTimer::currentTimeMillis());
        });
    emulator().request("POST", "/__control/keys",
                       R"({"sts-1": {"secret": "sk-1", "token": "tok-1", "expired": true},
                           "sts-2": {"secret": "sk-2", "token": "tok-2"}})");
    auto options = std::make_shared<WfsHttpOptions>();
    options->setHttpAddress(foStr(addr(ports_[0])));
    options->setEndpoint(foStr(addr(ports_[0])));
    options->setCredentialProviderOptions(
        std::make_shared<WdoAuthStsCredentialsProviderOptions>(foStr("provider://" + plugin), foStr("JSON")));
    options->setRetryInterval(10);
    options->setRetryCount(5);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto c = std::make_shared<CountingWfsClient>();
    c->init(ctx, options);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    ASSERT_EQ(fetches->load(), 1);

    auto response = send(c);
    EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
    EXPECT_EQ(fetches->load(), 2);
    EXPECT_EQ(hits()[ports_[0]], 2);
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

// Temporary keys from a URL source, which stamps each record with the time it was fetched. A
// call fails first (a 503); then the service replaces the keys and refuses the held token with
// a 403 that names no key (InvalidSecurityToken): the call is resent once, with new keys
// fetched once, on that 403.
TEST_F(NamespaceFailover, KeysReplacedAfterAFailedAttemptAreFetchedOnceOnTheirRefusal) {
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    wirax::testing::EmulatorProcess source("url_credentials.py");
    ASSERT_EQ(source.start(), "");
    const auto known = [&](const std::string& n, const std::string& token) {
        emulator().request(
            "POST", "/__control/keys",
            R"({"url-ak-)" + n + R"(": {"secret": "url-sk-)" + n + R"(", "token": ")" + token + R"("}})");
    };
    ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord("1")));
    known("1", "url-t-1");
    auto options = std::make_shared<WfsHttpOptions>();
    options->setHttpAddress(foStr(addr(ports_[0])));
    options->setEndpoint(foStr(addr(ports_[0])));
    static int run = 0;
    options->setCredentialProviderOptions(std::make_shared<WdoAuthStsCredentialsProviderOptions>(
        foStr("http://" + source.endpoint() + "/creds?run=" + std::to_string(++run)), foStr("JSON")));
    options->setRetryInterval(10);
    options->setRetryCount(5);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto c = std::make_shared<CountingWfsClient>();
    c->init(ctx, options);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    ASSERT_TRUE(emulator().addFault(R"({"status": 503})"));
    auto first = send(c);
    ASSERT_EQ(first->getStatus()->code, 0) << first->getStatus()->toString();
    ASSERT_EQ(hits()[ports_[0]], 2);

    known("1", "url-t-1-revoked");
    known("2", "url-t-2");
    ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord("2")));
    const uint64_t mark = source.journal().mark();
    auto response = send(c);
    EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
    EXPECT_EQ(hits()[ports_[0]], 4);
    EXPECT_EQ(source.journal().after(mark).countPathContaining("/creds"), 1u);
    WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1000);
}

// Every attempt fails: 3 rounds over the list, a pause after each round and after each
// unreachable address, but none after the last attempt, since nothing follows it.
TEST_F(NamespaceFailover, AllStandbyEndsWithServerStandbyWithoutATrailingWait) {
    setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\", \"" + std::to_string(ports_[1]) +
             "\": \"standby\"}}");
    const RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const int down = refusing.port();
    const struct {
        std::string list;
        int sentToFirst;
        int waits;
        WfsCode code;
        const char* message;
    } cases[] = {
        {addr(ports_[0]), 3, 2, WfsCode::Standby, "All nodes are standby."},
        {addr(ports_[0]) + "," + addr(ports_[1]), 3, 2, WfsCode::Standby, "All nodes are standby."},
        // Per round: the pause after the unreachable address, then the one of the reload.
        {addr(down), 0, 4, WfsCode::IOError, "All nodes are invalid or standby."},
    };
    for (const auto& c : cases) {
        emulator().request("POST", "/__control/reset");
        setRoles("{\"roles\": {\"" + std::to_string(ports_[0]) + "\": \"standby\", \"" + std::to_string(ports_[1]) +
                 "\": \"standby\"}}");
        auto client = this->client(c.list);
        auto response = send(client);
        ASSERT_NE(response->getWfsStatus(), nullptr) << c.list;
        EXPECT_EQ(response->getWfsStatus()->getCode(), c.code) << c.list;
        EXPECT_EQ(response->getWfsStatus()->getMessage(), c.message) << c.list;
        EXPECT_EQ(hits()[ports_[0]], c.sentToFirst) << c.list;
        EXPECT_EQ(client->waits, c.waits) << c.list;
    }
}

// A service verdict comes back through the client as the status the caller sees: the
// code of the error body, its decoded text, the request id and the service's error code
// text; it is neither retried nor failed over.
TEST_F(NamespaceFailover, ServiceErrorAndMissingCredentials) {
    auto c = client(addr(ports_[0]) + "," + addr(ports_[1]));
    auto ok = send(c);
    EXPECT_EQ(ok->getStatus()->code, 0) << ok->getStatus()->toString();

    // The emulator's own answer for a file it does not have.
    emulator().request("POST", "/__control/reset");
    emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
    auto missing = send(c, "/no such+file%");
    ASSERT_NE(missing->getWfsStatus(), nullptr);
    EXPECT_EQ(missing->getWfsStatus()->getCode(), WfsCode::FileNotFound) << missing->getStatus()->toString();
    const auto requestId = missing->getRequestId();
    ASSERT_FALSE(requestId->empty());
    EXPECT_EQ(*missing->getStatus()->message,
              "File does not exist: /no such+file% [RequestId]: " + *requestId + "  [EC]: Error30001");
    EXPECT_EQ(hits(), (std::map<int, int>{{ports_[0], 1}}));

    // Error bodies written by hand: each is one exchange, and its status is as stated.
    const struct {
        const char* body;
        int httpStatus;
        const char* headers;
        int code;
        const char* message;
    } cases[] = {
        {"<response><errCode>30004</errCode><errMsg>bad%20value%2B%25+x</errMsg></response>", 200,
         R"({"x-kvy-request-id": "rid-7", "x-kvy-ec": "InvalidArgument"})", 30004,
         "bad value+% x [RequestId]: rid-7  [EC]: InvalidArgument"},
        {"<response><errCode>30018</errCode></response>", 200, R"({"x-kvy-request-id": "rid-8"})", 30018,
         "namespace service error 30018 [RequestId]: rid-8 "},
        {"<response><errCode>12ab</errCode></response>", 200, "{}", 30002, nullptr},
        {"no xml at all", 200, "{}", 30002, nullptr},
        {"<response><errCode>0</errCode><errMsg>fine</errMsg></response>", 200, "{}", 0, nullptr},
    };
    for (const auto& k : cases) {
        emulator().request("POST", "/__control/reset");
        emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
        const std::string rule = wirax::testing::ControlBody()
                                     .set("path_regex", "^/ns1")
                                     .set("status", k.httpStatus)
                                     .set("body", k.body)
                                     .setJson("reply_headers", k.headers);
        ASSERT_TRUE(emulator().addFault(rule)) << rule;
        auto response = send(c);
        ASSERT_NE(response->getWfsStatus(), nullptr) << k.body;
        EXPECT_EQ(static_cast<int>(response->getWfsStatus()->getCode()), k.code)
            << k.body << ": " << response->getStatus()->toString();
        if (k.message != nullptr) {
            EXPECT_EQ(*response->getStatus()->message, k.message) << k.body;
        }
        EXPECT_EQ(hits(), (std::map<int, int>{{ports_[0], 1}})) << k.body;
    }

    // No credentials: nothing is sent at all.
    auto noKeys = client(addr(ports_[0]), "", "");
    emulator().reset();
    auto refused = send(noKeys);
    EXPECT_EQ(refused->getStatus()->code, 23005);
    EXPECT_TRUE(hits().empty());
}

}  // namespace
