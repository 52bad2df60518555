// The object HTTP client end to end against the object-store emulator, which checks the
// four signature schemes (the S3 ones with an independent signer), the dates, Content-MD5
// and payload hashes, and answers errors as the store's XML documents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/coro_io/blocking_pool.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/UrlCredentialRecords.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
StringPtr e2eStr(const std::string& text) { return std::make_shared<std::string>(text); }

struct Signer {
    WdcObjectType dialect;
    int version;
    const char* name;
};
const std::vector<Signer> kSigners = {{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"},
                                      {WDC_OBJECT_TYPE_KVY, 1, "Kvy V1"},
                                      {WDC_OBJECT_TYPE_S3, 2, "S3 V2"},
                                      {WDC_OBJECT_TYPE_S3, 4, "S3 V4"}};

// Credentials from a scripted source behind a plugin provider: temporary role credentials
// whose refresh the test can watch.
struct RoleSource {
    std::mutex mutex;
    std::vector<std::shared_ptr<WdoAuthCredentials>> answers;
    std::vector<bool> forced;
};

// Plugins stay registered until exit and the first registration under a name wins, so each
// source takes a name no earlier run in the process used: `name` gets a serial appended.
std::shared_ptr<RoleSource> e2eRoleSource(std::string& name) {
    static std::atomic<int> serial{0};
    name += "-" + std::to_string(++serial);
    auto source = std::make_shared<RoleSource>();
    WdoTavlonMetaClient::registerPlugin(
        name, [source](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoAuthStsCredentialsProviderOptions>,
                       std::shared_ptr<WdoAuthCredentials>, bool force) {
            std::lock_guard<std::mutex> lock(source->mutex);
            const size_t n = source->forced.size();
            source->forced.push_back(force);
            return source->answers[std::min(n, source->answers.size() - 1)];
        });
    return source;
}

}  // namespace

inline constexpr char kObjectStoreScript[] = "object_store.py";

class WdcObjectHttpClientEmulatorTest : public wirax::testing::EmulatorSuite<kObjectStoreScript> {
protected:
    static void SetUpTestSuite() {
        EmulatorSuite::SetUpTestSuite();
        WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(1);
    }

    std::shared_ptr<WdcObjectHttpOptions> options(const Signer& signer, const std::string& secret = "test-sk",
                                                  std::shared_ptr<WdoAuthCredentialsProviderOptions> provider = {}) {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(e2eStr(emulator().endpoint()));
        o->setSecondLevelDomain(true);
        o->setObjectType(signer.dialect);
        o->setSignerVersion(signer.version);
        o->setRetryCount(3);
        o->setRetryInterval(10);
        o->setEnableMd5(true);
        o->setCredentialProviderOptions(
            provider ? provider
                     : std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(e2eStr("test-ak"), e2eStr(secret)));
        return o;
    }

    // A request as an inner call makes it: method and dialect, then the options, then
    // bucket, key and body.
    std::shared_ptr<WdcObjectHttpRequest> request(const std::shared_ptr<WdcObjectHttpOptions>& o, WdoHttpMethod method,
                                                  const std::string& key, const std::string& body = "") {
        auto r = std::make_shared<WdcObjectHttpRequest>();
        r->setMethod(method);
        r->setObjectType(o->getObjectType());
        r->setOperation(method == PUT ? WDC_OP_PUT_OBJECT : method == GET ? WDC_OP_GET_OBJECT : WDC_OP_HEAD_OBJECT);
        WdcObjectHttpBaseCall(o).initRequestWithOptions(r);
        r->setBucket(e2eStr("test-bucket"));
        r->setObject(e2eStr(key));
        if (!body.empty()) r->setBody(e2eStr(body));
        return r;
    }

    std::shared_ptr<WdcObjectHttpResponse> send(const std::shared_ptr<WdcObjectHttpOptions>& o,
                                                const std::shared_ptr<WdcObjectHttpRequest>& r) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_TRUE(std::dynamic_pointer_cast<WdcObjectHttpClient>(client));
        auto response = std::make_shared<WdcObjectHttpResponse>();
        if (client) client->sendRequest(r, response);
        return response;
    }

    wirax::testing::RequestJournal journal() const { return emulator().journal(); }
    int sent() const { return static_cast<int>(journal().size()); }

    static std::shared_ptr<WdcObjectStatus> status(const std::shared_ptr<WdcObjectHttpResponse>& response) {
        return std::dynamic_pointer_cast<WdcObjectStatus>(response->getStatus());
    }
};

TEST_F(WdcObjectHttpClientEmulatorTest, EverySignerWritesAndReadsObjects) {
    for (const Signer& signer : kSigners) {
        SCOPED_TRACE(signer.name);
        auto o = options(signer);
        const std::string key = std::string("dir/a b+c~") + signer.name;
        auto put = request(o, PUT, key, std::string("payload of ") + signer.name);
        // Version 4 sends signed values trimmed; versions 1 and 2 sign them as they are,
        // and HTTP never carries blanks around a value, so those get none.
        put->setHeader(e2eStr(signer.dialect == WDC_OBJECT_TYPE_KVY ? "x-kvy-meta-tag" : "x-amz-meta-tag"),
                       e2eStr(signer.version == 4 ? "  spaced  value " : "spaced  value"));
        put->addQueryParam(e2eStr("versionId"), e2eStr("v1"));
        put->addQueryParam(e2eStr("x-extra"), e2eStr("a&b=c"));
        auto response = send(o, put);
        ASSERT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
        // Both dialects read the Kvy store's request-id header; the emulator sends it for Kvy.
        EXPECT_EQ(status(response)->requestId->empty(), signer.dialect == WDC_OBJECT_TYPE_S3);
        EXPECT_EQ(*status(response)->endPoint, emulator().endpoint());

        auto get = send(o, request(o, GET, key));
        ASSERT_EQ(get->getStatus()->code, 0) << get->getStatus()->toString();
        EXPECT_EQ(*get->getBody(), std::string("payload of ") + signer.name);
    }
    const std::string state = emulator().request("GET", "/__control/state").body;
    EXPECT_NE(state.find("\"dir/a b+c~S3 V4\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"dir/a b+c~Kvy V1\""), std::string::npos) << state;
    EXPECT_EQ(sent(), 8);  // nothing was retried
}

TEST_F(WdcObjectHttpClientEmulatorTest, WrongSecretsChangedHeadersAndChangedQueriesAreRefused) {
    auto plainOptions = std::make_shared<WdoHttpClientOptions>();
    plainOptions->setRetryCount(1);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto plain = WdoHttpClient::create(ctx, plainOptions);  // sends what it is given, signs nothing
    for (const Signer& signer : kSigners) {
        SCOPED_TRACE(signer.name);
        // A wrong secret: refused, and with fixed keys not tried again.
        emulator().reset();
        auto wrong = options(signer, "not-the-secret");
        auto response = send(wrong, request(wrong, GET, "k"));
        EXPECT_EQ(response->getStatus()->code, 6403);
        EXPECT_EQ(*status(response)->errorCode, "SignatureDoesNotMatch");
        EXPECT_NE(response->getStatus()->message->find("[signingContext]: {"), std::string::npos);
        EXPECT_EQ(response->getStatus()->message->find("not-the-secret"), std::string::npos);
        EXPECT_EQ(sent(), 1);

        const std::string meta = signer.dialect == WDC_OBJECT_TYPE_KVY ? "x-kvy-meta-a" : "x-amz-meta-a";
        auto o = options(signer);
        auto signedRequest = [&] {
            auto r = request(o, PUT, "k", "body");
            r->setHeader(e2eStr(meta), e2eStr("1"));
            r->addQueryParam(e2eStr("versionId"), e2eStr("1"));
            r->setAuthCredentials(std::make_shared<WdoAuthCredentials>(e2eStr("test-ak"), e2eStr("test-sk")));
            r->internalPrepareRequest();
            return r;
        };
        auto intact = signedRequest();
        auto accepted = std::make_shared<WdcObjectHttpResponse>();
        plain->sendRequest(intact, accepted);
        EXPECT_EQ(accepted->getStatus()->code, 0) << accepted->getStatus()->toString();

        auto changedHeader = signedRequest();
        changedHeader->setHeader(e2eStr(meta), e2eStr("2"));
        auto changedQuery = signedRequest();
        std::string url = *changedQuery->getUrl();
        url.replace(url.find("versionId=1"), 11, "versionId=2");
        changedQuery->setUrl(e2eStr(url));
        for (const auto& tampered : {changedHeader, changedQuery}) {
            auto refused = std::make_shared<WdcObjectHttpResponse>();
            plain->sendRequest(tampered, refused);
            EXPECT_EQ(refused->getStatus()->code, 6403);
            EXPECT_EQ(*status(refused)->errorCode, "SignatureDoesNotMatch");
        }
    }
}

// Sub-resource values with bytes the query must encode (a version id with '+' and '/', an
// upload id with ' ', '=', '%' and '&') are signed as the store checks them: the store finds
// no such version or upload, and no signature is refused.
TEST_F(WdcObjectHttpClientEmulatorTest, SubResourceValuesWithEncodedBytesAreSignedAsTheStoreChecks) {
    const std::string values[] = {"3HL4kqtJlcpXroDTDmJ+rmSpXd3dIbrHY+MTRCxf3vjVBH40Nr8X8gdRQBpUMLUo", "a b/c=d%e&f+g"};
    for (const Signer& signer : kSigners) {
        auto o = options(signer);
        ASSERT_EQ(send(o, request(o, PUT, "vk", "body"))->getStatus()->code, 0) << signer.name;
        for (const std::string& value : values) {
            SCOPED_TRACE(std::string(signer.name) + " " + value);
            for (const WdoHttpMethod method : {GET, HEAD, DELETE}) {
                auto r = request(o, method, "vk");
                if (method == DELETE) r->setOperation(WDC_OP_DELETE_OBJECT);
                r->addQueryParam(e2eStr("versionId"), e2eStr(value));
                auto response = send(o, r);
                EXPECT_EQ(status(response)->httpStatus, 404) << method << " " << response->getStatus()->toString();
            }
            auto part = request(o, PUT, "vk", "part");
            part->setOperation(WDC_OP_UPLOAD_PART);
            part->addQueryParam(e2eStr("partNumber"), e2eStr("1"));
            part->addQueryParam(e2eStr("uploadId"), e2eStr(value));
            auto response = send(o, part);
            EXPECT_EQ(status(response)->httpStatus, 404) << response->getStatus()->toString();
            EXPECT_EQ(*status(response)->errorCode, "NoSuchUpload");
        }
    }
}

TEST_F(WdcObjectHttpClientEmulatorTest, RetriesFollowTheStoresErrorCode) {
    const Signer kvy = kSigners[0];
    struct Case {
        const char* code;
        const char* message;
        int injected;
        int expectedSends;
        int finalCode;
        int status = 0;  // the code's own HTTP status unless given
    };
    // Retry count 3: at most three sends. The message text never decides: a transient error
    // whose text mentions NoSuchKey is retried, and an answer that is NoSuchKey is not.
    for (const Case& c : std::vector<Case>{{"InternalError", "busy", 2, 3, 0},
                                           {"InternalError", "NoSuchKey in the text", 1, 2, 0},
                                           {"SlowDown", "slow", 5, 3, 6503},
                                           {"InvalidObjectState", "archived", 1, 1, 6403},
                                           {"RestoreAlreadyInProgress", "restoring", 1, 1, 6409},
                                           {"UserDisable", "disabled", 1, 2, 0, 401},
                                           {"SecurityTokenExpired", "expired", 1, 2, 0, 401},
                                           {"InvalidAccessKeyId", "unknown", 1, 1, 6403}}) {
        SCOPED_TRACE(c.code);
        emulator().reset();
        auto o = options(kvy);
        ASSERT_EQ(send(o, request(o, PUT, "k", "v"))->getStatus()->code, 0);
        const int before = sent();
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/error",
                               std::string("{\"code\": \"") + c.code + "\", \"message\": \"" + c.message +
                                   "\", \"count\": " + std::to_string(c.injected) +
                                   (c.status != 0 ? ", \"status\": " + std::to_string(c.status) : "") + "}")
                      .status,
                  200);
        auto response = send(o, request(o, GET, "k"));
        EXPECT_EQ(response->getStatus()->code, c.finalCode) << response->getStatus()->toString();
        EXPECT_EQ(sent() - before, c.expectedSends);
    }
    // A key that is really missing: one send, NoSuchKey parsed from the store's document.
    emulator().reset();
    auto o = options(kvy);
    auto missing = send(o, request(o, GET, "no-such-object"));
    EXPECT_EQ(missing->getStatus()->code, 6404);
    EXPECT_EQ(*status(missing)->errorCode, "NoSuchKey");
    EXPECT_EQ(sent(), 1);
    // A HEAD answer has no body: the code and the text come from the store's headers.
    auto head = send(o, request(o, HEAD, "no-such-object"));
    EXPECT_EQ(head->getStatus()->code, 6404);
    EXPECT_EQ(*status(head)->errorCode, "NoSuchKey");
    EXPECT_NE(head->getStatus()->message->find(" [EC]: NoSuchKey [Error]: The specified key does not exist."),
              std::string::npos)
        << *head->getStatus()->message;
}

// A refusal of the request's own form (400, 405, 411, 413, 414, 431) or a 403 meets the same
// request however often it goes: the object client sends it once, at the default retry count
// and at 1, on every transport, in both dialects, for a whole-object GET and a PUT. A 503 is
// sent the retry count's times.
TEST_F(WdcObjectHttpClientEmulatorTest, ARefusalOfTheRequestsFormOr403IsSentOnceOnEveryTransport) {
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    const Signer dialects[] = {kSigners[0], kSigners[3]};  // Kvy V4, S3 V4
    const int statuses[] = {400, 403, 405, 411, 413, 414, 431, 503};
    for (const auto& transport : transports) {
        for (const Signer& signer : dialects) {
            for (const int retryCount : {5, 1}) {
                for (const WdoHttpMethod method : {GET, PUT}) {
                    for (const int refusal : statuses) {
                        SCOPED_TRACE(std::string(transport.name) + " " + signer.name + " retry count " +
                                     std::to_string(retryCount) + (method == GET ? " GET " : " PUT ") +
                                     std::to_string(refusal));
                        emulator().reset();
                        ASSERT_TRUE(emulator().addFault(R"({"count": -1, "status": )" + std::to_string(refusal) +
                                                        R"(, "body": "refused"})"));
                        auto o = options(signer);
                        o->setHttpLib(transport.lib);
                        o->setRetryCount(retryCount);
                        o->setRetryInterval(1);
                        auto response = send(o, request(o, method, "k", method == PUT ? "body" : ""));
                        EXPECT_NE(response->getStatus()->code, 0);
                        EXPECT_EQ(WdoHttpErrorMapping::httpStatusOf(response->getStatus()->code,
                                                                    *response->getStatus()->message),
                                  refusal)
                            << response->getStatus()->toString();
                        EXPECT_EQ(sent(), refusal == 503 ? retryCount : 1);
                    }
                }
            }
        }
    }
}

TEST_F(WdcObjectHttpClientEmulatorTest, NoWaitAfterTheLastAttempt) {
    auto o = options(kSigners[3]);
    o->setRetryCount(2);
    o->setRetryInterval(1000);
    emulator().request("POST", "/__control/error", "{\"code\": \"InternalError\", \"count\": -1}");
    const auto start = std::chrono::steady_clock::now();
    auto response = send(o, request(o, GET, "k"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response->getStatus()->code, 6500);
    EXPECT_EQ(sent(), 2);
    // One wait of 1 s between the two sends; none of 2 s after the second.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(WdcObjectHttpClientEmulatorTest, ExpiredTokenIsRefreshedAndTheRequestSignedAgain) {
    const int64_t now = CommonTimer::currentTimeMillis();
    for (const Signer& signer : {kSigners[0], kSigners[3]}) {
        SCOPED_TRACE(signer.name);
        emulator().reset();
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/keys",
                               R"({"ak-old": {"secret": "sk-old", "token": "t-old", "token_expired": true},
                                         "ak-new": {"secret": "sk-new", "token": "t-new"}})")
                      .status,
                  200);
        std::string plugin = std::string("object-refresh-") + (signer.dialect == WDC_OBJECT_TYPE_KVY ? "k" : "s");
        auto source = e2eRoleSource(plugin);
        // The old keys were fetched long ago, so a forced refresh may fetch at once.
        source->answers = {
            std::make_shared<WdoAuthCredentials>(e2eStr("ak-old"), e2eStr("sk-old"), e2eStr("t-old"), now - 600000),
            std::make_shared<WdoAuthCredentials>(e2eStr("ak-new"), e2eStr("sk-new"), e2eStr("t-new"), now)};
        auto provider =
            std::make_shared<WdoAuthStsCredentialsProviderOptions>(e2eStr("provider://" + plugin), e2eStr("JSON"));
        auto o = options(signer, "", provider);
        auto response = send(o, request(o, PUT, "refreshed", "v"));
        ASSERT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
        EXPECT_EQ(sent(), 2);
        // One request went with the stale token, the one after it with the fresh one.
        const auto carrying = [seen = journal()](const std::string& token) {
            return seen
                .where([&](const auto& r) {
                    for (const auto& [name, value] : r.headers) {
                        if (name.ends_with("security-token") && value == token) return true;
                    }
                    return false;
                })
                .size();
        };
        EXPECT_EQ(carrying("t-old"), 1u);
        EXPECT_EQ(carrying("t-new"), 1u);
        ASSERT_EQ(source->forced.size(), 2u);
        EXPECT_TRUE(source->forced.back());
    }
}

// With temporary role credentials a 403 may mean that they ran out: the request goes once
// more after the refresh, and a 403 to that resend ends it, on every transport, at the default
// retry count; at 1 it goes once.
TEST_F(WdcObjectHttpClientEmulatorTest, A403WithRoleCredentialsIsResentOnceAfterTheRefresh) {
    const int64_t now = CommonTimer::currentTimeMillis();
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    for (const auto& transport : transports) {
        for (const char* code : {"AccessDenied", "SecurityTokenExpired"}) {
            for (const int retryCount : {5, 1}) {
                SCOPED_TRACE(std::string(transport.name) + " " + code + " retry count " + std::to_string(retryCount));
                emulator().reset();
                ASSERT_TRUE(emulator().addFault(R"({"count": -1, "status": 403, "body": "<Error><Code>)" +
                                                std::string(code) + R"(</Code></Error>"})"));
                std::string plugin = std::string("object-forbidden-") + transport.name;
                auto source = e2eRoleSource(plugin);
                source->answers = {std::make_shared<WdoAuthCredentials>(e2eStr("ak-role"), e2eStr("sk-role"),
                                                                        e2eStr("t-role"), now - 600000)};
                auto provider = std::make_shared<WdoAuthStsCredentialsProviderOptions>(e2eStr("provider://" + plugin),
                                                                                       e2eStr("JSON"));
                auto o = options(kSigners[3], "", provider);
                o->setHttpLib(transport.lib);
                o->setRetryCount(retryCount);
                o->setRetryInterval(1);
                auto response = send(o, request(o, GET, "k"));
                EXPECT_EQ(
                    WdoHttpErrorMapping::httpStatusOf(response->getStatus()->code, *response->getStatus()->message),
                    403)
                    << response->getStatus()->toString();
                EXPECT_EQ(sent(), std::min(retryCount, 2));
            }
        }
    }
}

// Temporary keys from a URL source, which stamps each record with the time it was fetched. A
// GET fails first (a 503, or a 403 of expired keys that the refresh cures at once); then the
// store replaces the keys, and the held ones are refused: their token revoked (AccessDenied)
// or run out (SecurityTokenExpired). The next GET is resent once with the new keys, fetched
// once, on that 403, on every transport; at retry count 1 nothing is resent or fetched.
TEST_F(WdcObjectHttpClientEmulatorTest, KeysReplacedAfterAFailedAttemptAreFetchedOnceOnTheirRefusal) {
    wirax::testing::EmulatorProcess source("url_credentials.py");
    ASSERT_EQ(source.start(), "");
    const auto known = [&](const std::string& n, const std::string& extra) {
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/keys",
                         R"({"url-ak-)" + n + R"(": {"secret": "url-sk-)" + n + R"(", "token": "url-t-)" + n + extra)
                .status,
            200);
    };
    // Fetches since a mark of the source's journal.
    const auto fetchesAfter = [&](uint64_t mark) { return source.journal().after(mark).countPathContaining("/creds"); };
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    const struct {
        const char* name;
        int status;
        const char* code;
    } failures[] = {{"503", 503, "ServiceUnavailable"}, {"expired 403", 403, "SecurityTokenExpired"}};
    const struct {
        const char* name;
        const char* held;  // the held key's entry after the store replaced it, past its token
    } replacements[] = {{"revoked", R"(-revoked"}})"}, {"expired", R"(", "token_expired": true}})"}};
    int serial = 0;
    for (const auto& transport : transports) {
        for (const auto& failure : failures) {
            for (const auto& replacement : replacements) {
                for (const int retryCount : {5, 1}) {
                    SCOPED_TRACE(std::string(transport.name) + ", " + failure.name + ", keys " + replacement.name +
                                 ", retry count " + std::to_string(retryCount));
                    const std::string n = std::to_string(++serial);
                    const std::string next = n + "-new";
                    emulator().reset();
                    ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord(n)));
                    known(n, R"("}})");
                    // A URL of the case's own, so that each case gets a provider of its own.
                    auto provider = std::make_shared<WdoAuthStsCredentialsProviderOptions>(
                        e2eStr("http://" + source.endpoint() + "/creds?case=" + n), e2eStr("JSON"));
                    auto o = options(kSigners[3], "", provider);
                    o->setHttpLib(transport.lib);
                    o->setRetryCount(retryCount);
                    o->setRetryInterval(1);
                    ASSERT_EQ(send(o, request(o, PUT, "k", "replaced keys"))->getStatus()->code, 0);

                    ASSERT_TRUE(emulator().addFault(R"({"method": "GET", "status": )" + std::to_string(failure.status) +
                                                    R"(, "body": "<Error><Code>)" + failure.code +
                                                    R"(</Code></Error>"})"));
                    const int failedBefore = sent();
                    auto first = send(o, request(o, GET, "k"));
                    EXPECT_EQ(first->getStatus()->code == 0, retryCount > 1) << first->getStatus()->toString();
                    EXPECT_EQ(sent() - failedBefore, retryCount > 1 ? 2 : 1);

                    // The store replaces the keys; the source hands out the new ones.
                    known(n, replacement.held);
                    known(next, R"("}})");
                    ASSERT_TRUE(source.configure(wirax::testing::fixedUrlRecord(next)));
                    const uint64_t mark = source.journal().mark();
                    const int sentBefore = sent();
                    auto response = send(o, request(o, GET, "k"));
                    if (retryCount > 1) {
                        EXPECT_EQ(response->getStatus()->code, 0) << response->getStatus()->toString();
                        EXPECT_EQ(response->getBody() ? *response->getBody() : "<none>", "replaced keys");
                        EXPECT_EQ(sent() - sentBefore, 2);
                        EXPECT_EQ(fetchesAfter(mark), 1u);
                        const auto seen = journal();
                        ASSERT_FALSE(seen.empty());
                        EXPECT_EQ(seen[seen.size() - 1].header("X-Amz-Security-Token"), "url-t-" + next)
                            << "the resend is signed with the new keys";
                    } else {
                        EXPECT_EQ(WdoHttpErrorMapping::httpStatusOf(response->getStatus()->code,
                                                                    *response->getStatus()->message),
                                  403)
                            << response->getStatus()->toString();
                        EXPECT_EQ(sent() - sentBefore, 1);
                        EXPECT_EQ(fetchesAfter(mark), 0u);
                    }
                }
            }
        }
    }
}

TEST_F(WdcObjectHttpClientEmulatorTest, NothingIsSentWithoutEndpointOrReadableBody) {
    auto o = options(kSigners[0]);
    auto noEndpoint = request(o, GET, "k");
    noEndpoint->setEndpoint(e2eStr(""));
    auto response = send(o, noEndpoint);
    EXPECT_EQ(response->getStatus()->code, 23005);
    EXPECT_TRUE(
        response->getStatus()->message->starts_with("Failed to get object endpoint, please check your configuration."));

    wirax::testing::ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir / "missing"}) {
        for (const Signer& signer : kSigners) {
            auto upload = request(options(signer), PUT, "k");
            upload->setBodyWithLocalFile(e2eStr(path), 4, 0);
            auto failed = send(options(signer), upload);
            EXPECT_EQ(failed->getStatus()->code, 4120) << signer.name << " " << path;
        }
    }
    EXPECT_EQ(sent(), 0);

    // A readable range goes out whole and is checked by the store (MD5 and payload hash).
    const std::string file = dir.write("body", "0123456789");
    for (const Signer& signer : kSigners) {
        auto upload = request(options(signer), PUT, std::string("file-") + signer.name);
        upload->setBodyWithLocalFile(e2eStr(file), 4, 3);
        auto uploaded = send(options(signer), upload);
        EXPECT_EQ(uploaded->getStatus()->code, 0) << signer.name << " " << uploaded->getStatus()->toString();
        auto back = send(options(signer), request(options(signer), GET, std::string("file-") + signer.name));
        EXPECT_EQ(*back->getBody(), "3456") << signer.name;
    }
}

TEST_F(WdcObjectHttpClientEmulatorTest, RejectedSignatureMessageHidesTheToken) {
    // The store answers a refused signature with what it computed (string to sign, canonical
    // request, each also as hexadecimal bytes) and the signature it was sent: neither the
    // token nor the signature may reach the status text or a log line, through any transport.
    const std::string token = "session-token-123";
    std::string tokenBytes;
    for (unsigned char c : token) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", c);
        tokenBytes += hex;
    }
    tokenBytes.pop_back();
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    for (const auto& transport : transports) {
        for (const Signer& signer : kSigners) {
            SCOPED_TRACE(std::string(transport.name) + " " + signer.name);
            emulator().reset();
            emulator().request("POST", "/__control/keys",
                               R"({"tok-ak": {"secret": "tok-sk", "token": "session-token-123"}})");
            auto o = options(signer, "",
                             std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
                                 e2eStr("tok-ak"), e2eStr("wrong-sk"), e2eStr(token)));
            o->setHttpLib(transport.lib);
            const int verbosity = wcomlog::verbosity();
            std::string message;
            std::string logged;
            {
                LogCapture log;
                wcomlog::setVerbosity(99);
                auto response = send(o, request(o, PUT, "k", "body"));
                wcomlog::setVerbosity(verbosity);
                message = *response->getStatus()->message;
                logged = log.text();
                EXPECT_EQ(*status(response)->errorCode, "SignatureDoesNotMatch");
            }
            // The signature that went out, from the store's journal of what it received.
            const auto sentRequests = journal();
            ASSERT_EQ(sentRequests.size(), 1u) << sentRequests.describe();
            const std::string authorization = sentRequests[0].header("Authorization").value_or("");
            const auto named = authorization.find("Signature=");
            const std::string signature = named != std::string::npos
                                              ? authorization.substr(named + 10)
                                              : authorization.substr(authorization.rfind(':') + 1);
            ASSERT_GE(signature.size(), 20u) << authorization;

            EXPECT_NE(message.find("[signingContext]"), std::string::npos);
            EXPECT_NE(message.find("SignatureDoesNotMatch"), std::string::npos) << message;
            EXPECT_NE(message.find("ses************23"), std::string::npos) << message;
            EXPECT_NE(logged.find("Request header"), std::string::npos) << logged;  // the capture saw level 99
            for (const std::string& secret : {token, tokenBytes, signature, std::string("wrong-sk")}) {
                EXPECT_EQ(message.find(secret), std::string::npos) << secret << " in " << message;
                EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
            }
            EXPECT_EQ(message.find("Authorization"), std::string::npos);
        }
    }
}

// Requests sent from blocking-pool threads (a walk that waits for each of its requests), as
// many at once as the pool has threads, each answered 403 once with keys from a URL source:
// each fetches keys (an exchange that ends on an event loop) and is sent again, on every
// transport. A fetch that carried its request off the held thread would queue the resend for
// a pool thread, while every one of them waits for a request of its own: none would end.
TEST_F(WdcObjectHttpClientEmulatorTest, ResendsAfterAKeyFetchFromEveryBlockingPoolThreadAtOnceAllEnd) {
    auto held = std::make_unique<wirax::testing::EmulatorProcess>("url_credentials.py");
    auto& source = *held;
    ASSERT_EQ(source.start(), "");
    ASSERT_TRUE(source.configure(
        R"({"fixed": {"AccessKeyId": "pool-ak", "AccessKeySecret": "pool-sk", "SecurityToken": "pool-t", )"
        R"("Expiration": "2099-01-01T00:00:00Z"}})"));
    const size_t works = coro_io::g_blocking_pool().size();
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    int serial = 0;
    for (const auto& transport : transports) {
        SCOPED_TRACE(transport.name);
        emulator().reset();
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/keys", R"({"pool-ak": {"secret": "pool-sk", "token": "pool-t"}})")
                      .status,
                  200);
        auto provider = std::make_shared<WdoAuthStsCredentialsProviderOptions>(
            e2eStr("http://" + source.endpoint() + "/creds?case=" + std::to_string(++serial)), e2eStr("JSON"));
        auto o = options(kSigners[3], "", provider);
        o->setHttpLib(transport.lib);
        o->setRetryCount(5);
        o->setRetryInterval(1);
        // A key of each work's own, so that each fault meets the first attempt of its request.
        for (size_t i = 0; i < works; ++i) {
            const std::string key = "pool-" + std::to_string(i);
            ASSERT_EQ(send(o, request(o, PUT, key, "pooled"))->getStatus()->code, 0);
            ASSERT_TRUE(emulator().addFault(
                R"({"method": "GET", "path_regex": "/)" + key + "$" +
                R"(", "status": 403, "body": "<Error><Code>SecurityTokenExpired</Code></Error>"})"));
        }
        std::atomic<size_t> started{0};
        std::atomic<size_t> read{0};
        std::vector<fluxcoro::coro::Lazy<fluxcoro::Try<void>>> tasks;
        for (size_t i = 0; i < works; ++i) {
            tasks.push_back(coro_io::run_blocking([&, key = "pool-" + std::to_string(i)] {
                // Every pool thread is held before any request goes out.
                ++started;
                while (started.load() < works) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                auto response = send(o, request(o, GET, key));
                if (response->getStatus()->code == 0 && response->getBody() && *response->getBody() == "pooled") ++read;
            }));
        }
        auto done = std::make_shared<std::promise<void>>();
        auto ended = done->get_future();
        fluxcoro::coro::collectAll(std::move(tasks)).start([done](auto&&) { done->set_value(); });
        if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            // The pool's threads cannot be given back: end the run with the failure named, the
            // emulators stopped first.
            std::fprintf(stderr, "%s: resends from the blocking pool never ended\n", transport.name);
            held.reset();
            TearDownTestSuite();
            std::_Exit(1);
        }
        EXPECT_EQ(read.load(), works);
        EXPECT_EQ(sent(), static_cast<int>(3 * works));  // each PUT, and each GET twice
    }
}
