/*
 * Drives the STS request, response, options and client classes by hand and compares what they
 * produce with fixed text, so no live service is needed. A request passes through two steps whose
 * order matters: prepareRequest turns the values set so far into query parameters, then
 * internalPrepareRequest signs them and leaves the finished URL. An answer goes the other way,
 * from XML text through parseXml into the response's fields. The remaining tests cover the rules
 * around a call: how options form a cache key, which failures are retried, and what happens
 * without an endpoint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleResponse.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityRequest.h"
#include "wirax-store/core/auth/WdoAuthStsAssumeRoleWithServiceIdentityResponse.h"
#include "wirax-store/core/auth/WdoAuthStsHttpClient.h"
#include "wirax-store/core/auth/WdoAuthStsHttpOptions.h"

namespace {
std::shared_ptr<std::string> stsText(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdoAuthCredentials> stsKeys(const char* id, const char* secret) {
    return std::make_shared<WdoAuthCredentials>(stsText(id), stsText(secret));
}
}  // namespace

// Neither prepare step runs here: the parameters are added by hand, because a fresh nonce would
// give a different signature on each run and could not be compared with a literal.
TEST(WdoAuthStsRequestTest, SignatureOfAKnownParameterSet) {
    WdoAuthStsAssumeRoleRequest request;
    request.setAuthCredentials(stsKeys("testid", "testsecret"));
    request.addQueryParam(WdoAuthStsHttpRequest::ACCESS_KEY_ID, stsText("testid"));
    // An empty value is written as the bare name, Policy, with no equals sign after it.
    request.addQueryParam(stsText("Policy"), stsText(""));
    request.addQueryParam(stsText("RoleArn"), stsText("role/a b+c"));
    request.addQueryParam(WdoAuthStsHttpRequest::TIMESTAMP, stsText("2026-01-02T03:04:05Z"));
    // Parameters come out sorted by name, and Action, which the test never adds, takes its place
    // between AccessKeyId and Policy. In role/a b+c the space becomes %20 and the plus %2B, so the
    // two stay distinct.
    EXPECT_EQ(
        *request.buildQueryParams(),
        "AccessKeyId=testid&Action=AssumeRole&Policy&RoleArn=role%2Fa%20b%2Bc&Timestamp=2026-01-02T03%3A04%3A05Z");
    // Computed independently by the service emulator's checker.
    EXPECT_EQ(*request.getSignatureStr(), "2n9BXgjKF88gLCSfruwTND4dzDI=");
}

// internalPrepareRequest must be repeatable on one request: the second pass replaces the nonce and
// signature of the first, while the parameters made by the single prepareRequest call serve both
// passes.
TEST(WdoAuthStsRequestTest, PreparingTwiceSignsAfresh) {
    WdoAuthStsAssumeRoleRequest request;
    request.setEndpoint(stsText("sts.example.test"));
    request.setAuthCredentials(stsKeys("id", "secret"));
    request.setRoleArn(stsText("r"));
    request.setRoleSessionName(stsText("s"));
    request.prepareRequest();
    ASSERT_TRUE(request.internalPrepareRequest());
    const std::string firstUrl = *request.getUrl();
    const std::string firstNonce = *request.getQueryParam(WdoAuthStsHttpRequest::SIGNATURE_NONCE);
    // regex_match has to cover the whole string, so the nonce is exactly 32 lowercase hex digits
    // with no dashes.
    EXPECT_TRUE(std::regex_match(firstNonce, std::regex("[0-9a-f]{32}")));
    ASSERT_TRUE(request.internalPrepareRequest());
    const std::string secondUrl = *request.getUrl();
    EXPECT_NE(*request.getQueryParam(WdoAuthStsHttpRequest::SIGNATURE_NONCE), firstNonce);
    EXPECT_NE(firstUrl, secondUrl);
    EXPECT_EQ(secondUrl.rfind("https://sts.example.test/?", 0), 0u);
    size_t count = 0;
    // The equals sign in the search text keeps SignatureMethod= from being counted. A signature
    // left over from the first pass would make the count 2.
    for (size_t at = secondUrl.find("Signature="); at != std::string::npos; at = secondUrl.find("Signature=", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u);
    // These names being direct neighbours also shows that nothing sorting between them, such as an
    // unset Policy, was sent.
    EXPECT_NE(secondUrl.find("Format=xml&RoleArn=r&RoleSessionName=s&Signature="), std::string::npos);
    EXPECT_NE(secondUrl.find("SignatureMethod=HMAC-SHA1"), std::string::npos);
    EXPECT_NE(secondUrl.find("Version=2015-04-01"), std::string::npos);
}

// Missing credentials and an empty secret both make internalPrepareRequest return false, and no
// signature parameter is left behind.
TEST(WdoAuthStsRequestTest, NoKeysNoSignature) {
    WdoAuthStsAssumeRoleRequest request;
    EXPECT_FALSE(request.internalPrepareRequest());
    request.setAuthCredentials(stsKeys("id", ""));
    EXPECT_FALSE(request.internalPrepareRequest());
    EXPECT_EQ(request.getQueryParam(WdoAuthStsHttpRequest::SIGNATURE), nullptr);
}

// The number of seconds is passed on without clamping or rounding. Zero and negative values count
// as not set, so the parameter is left out altogether.
TEST(WdoAuthStsRequestTest, DurationIsSentAsConfigured) {
    struct Case {
        bool set;
        int64_t seconds;
        const char* sent;  // null: no parameter
    };
    const Case cases[] = {{false, 0, nullptr},  {true, 900, "900"}, {true, 3600, "3600"},
                          {true, 7200, "7200"}, {true, 0, nullptr}, {true, -5, nullptr}};
    for (const auto& c : cases) {
        WdoAuthStsAssumeRoleRequest request;
        if (c.set) {
            request.setDurationSeconds(c.seconds);
        }
        // Enough to see the duration, since parameters are made before signing; that is why no
        // credentials are set.
        request.prepareRequest();
        auto value = request.getQueryParam(stsText("DurationSeconds"));
        if (c.sent) {
            ASSERT_TRUE(value) << c.seconds;
            EXPECT_EQ(*value, c.sent);
        } else {
            EXPECT_EQ(value, nullptr) << c.seconds;
        }
    }
    WdoAuthStsAssumeRoleWithServiceIdentityRequest identity;
    identity.setAssumeRoleFor(stsText("svc"));
    identity.prepareRequest();
    EXPECT_EQ(*identity.getQueryParam(stsText("AssumeRoleFor")), "svc");
    EXPECT_EQ(*identity.getQueryParam(WdoAuthStsHttpRequest::ACTION), "AssumeRoleWithServiceIdentity");
    EXPECT_EQ(identity.getQueryParam(stsText("RoleArn")), nullptr);
}

TEST(WdoAuthStsRequestTest, ParsingAnswers) {
    const std::string answer =
        "<AssumeRoleResponse><RequestId>req-1</RequestId><AssumedRoleUser><Arn>arn:r/s</Arn>"
        "<AssumedRoleId>9:s</AssumedRoleId></AssumedRoleUser><Credentials><AccessKeyId>tid</AccessKeyId>"
        "<AccessKeySecret>tsk</AccessKeySecret><SecurityToken>ttok</SecurityToken>"
        "<Expiration>2030-01-01T00:00:00Z</Expiration></Credentials></AssumeRoleResponse>";
    // The second round puts a UTF-8 byte order mark before the root element, which the parser has
    // to skip. Each round parses its own copy, so nothing done to the text reaches the next one.
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        WdoAuthStsAssumeRoleResponse response;
        std::string body = prefix + answer;
        response.parseXml(body);
        ASSERT_TRUE(response.getCredentials());
        EXPECT_EQ(*response.getRequestId(), "req-1");
        EXPECT_EQ(*response.getAssumedRole()->arn, "arn:r/s");
        EXPECT_EQ(*response.getCredentials()->securityToken, "ttok");
        EXPECT_EQ(*response.getCredentials()->expiration, "2030-01-01T00:00:00Z");
        // Parsing does not stamp the credentials with a time; the field stays 0.
        EXPECT_EQ(response.getCredentials()->updatedTime, 0);
    }
    // The root element's name must match the action, otherwise the response stays empty even
    // though the credentials inside are well formed.
    WdoAuthStsAssumeRoleWithServiceIdentityResponse other;
    std::string body = answer;
    other.parseXml(body);
    EXPECT_EQ(other.getCredentials(), nullptr);  // another action's root

    WdoAuthStsAssumeRoleResponse noToken;
    std::string partial = answer;
    // Cuts out the whole element, tags included. A required value that is absent becomes an empty
    // string, not null, and is reported in the log, so the capture has to exist before parseXml
    // runs.
    partial.replace(partial.find("<SecurityToken>"), std::string("<SecurityToken>ttok</SecurityToken>").size(), "");
    LogCapture capture;
    noToken.parseXml(partial);
    EXPECT_EQ(*noToken.getCredentials()->securityToken, "");
    EXPECT_TRUE(capture.contains("Not Found required value : SecurityToken"));

    // Text that breaks off inside an element leaves the fields null, and parseXml returns
    // normally.
    WdoAuthStsAssumeRoleResponse broken;
    std::string junk = "<AssumeRoleResponse><RequestId>";
    broken.parseXml(junk);
    EXPECT_EQ(broken.getRequestId(), nullptr);
}

TEST(WdoAuthStsRequestTest, OptionsKeysAndRetryRule) {
    WdoAuthStsHttpOptions none;
    EXPECT_EQ(*none.getCacheKey(), "EMPTY_CREDENTIAL");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto noneShared = std::make_shared<WdoAuthStsHttpOptions>();
    // The client puts its type in front of the options' own key.
    EXPECT_EQ(WdoAuthStsHttpClient::identify(ctx, noneShared).rfind("TYPE:WdoAuthSts.EMPTY_CREDENTIAL", 0), 0u);
    WdoAuthStsHttpOptions nullEndpoint(nullptr, stsKeys("id", "sk"));
    EXPECT_EQ(nullEndpoint.getCacheKey()->rfind("ENDPOINT:<null>;AK:id;SK-HASH:", 0), 0u);
    // The three differ from one another in one respect each: b has another secret, while c has the
    // same keys as a but its own region and timeout. The secret therefore takes part in the key,
    // as a hash and not as text, and region and timeout do not.
    WdoAuthStsHttpOptions a(stsText("e"), stsKeys("id", "sk1"));
    WdoAuthStsHttpOptions b(stsText("e"), stsKeys("id", "sk2"));
    WdoAuthStsHttpOptions c(stsText("e"), stsKeys("id", "sk1"));
    c.setRegion(stsText("r"));
    c.setTimeout(1);
    EXPECT_NE(*a.getCacheKey(), *b.getCacheKey());
    EXPECT_EQ(*a.getCacheKey(), *c.getCacheKey());
    EXPECT_EQ(a.getCacheKey()->find("sk1"), std::string::npos);
    // Null options are reported through the context's status.
    WdoAuthStsHttpClient::identify(ctx, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 4120);

    WdoAuthStsHttpClient client;
    struct Case {
        const char* text;
        bool retry;
    };
    // Only the text decides, as the code is 1 throughout. Known refusals are found anywhere in the
    // message and compared by case, so "403 Forbidden" ends the attempts but "403 forbidden" is
    // retried, like any text not recognised.
    const Case cases[] = {{"400 Bad Request x", false},
                          {"...SignatureDoesNotMatch...", false},
                          {"InvalidAccessKeyId.NotFound", false},
                          {"403 Forbidden", false},
                          {"403 forbidden", true},
                          {"connect failure", true}};
    for (const auto& c2 : cases) {
        EXPECT_EQ(client.shouldRetry(std::make_shared<WdoStatus>(1, c2.text)), c2.retry) << c2.text;
    }
}

// An empty endpoint does not stop create; sendRequest refuses it and puts the error in the
// response's status, where callers have to look for it.
TEST(WdoAuthStsRequestTest, EmptyEndpointIsRefusedBeforeSending) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto options = std::make_shared<WdoAuthStsHttpOptions>(stsText(""), stsKeys("id", "sk"));
    auto client = WdoAuthStsHttpClient::create(ctx, options);
    ASSERT_TRUE(client);
    auto request = std::make_shared<WdoAuthStsAssumeRoleRequest>();
    auto response = std::make_shared<WdoAuthStsAssumeRoleResponse>();
    client->sendRequest(request, response);
    EXPECT_EQ(response->getStatus()->code, 23005);
    EXPECT_EQ(*response->getStatus()->message, "Failed to get object endpoint, please check your configuration.");
    EXPECT_TRUE(!request->getUrl() || request->getUrl()->empty());  // never signed or addressed
}
