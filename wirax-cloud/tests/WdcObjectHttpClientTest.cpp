/*
 * Checks how an object-store HTTP client is identified, created and initialised, and which failed
 * answers it would send again. One test takes a handle context through missing, incomplete and
 * complete options and reads the error left in it. The other runs tables of store codes and HTTP
 * statuses against two clients, one with a fixed key pair and one without a provider, because the
 * kind of credential changes the decision. Failures are built through a real response object, so
 * the retry code sees a completed status. The fixture registers the built-in kinds first, since
 * creation depends on that lookup.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {

std::shared_ptr<std::string> cliStr(const std::string& text) { return std::make_shared<std::string>(text); }

// A failed status as the response completes it: the store's code and the HTTP status parsed.
std::shared_ptr<WdoStatus> cliStoreSays(const std::string& code, int httpStatus, const std::string& text = "x") {
    WdcObjectHttpResponse response;
    response.setBody(cliStr("<Error><Code>" + code + "</Code></Error>"));
    // The internal code is 6000 plus the HTTP status, so a 404 arrives as 6404. The message is
    // independent of the store's code in the body, which lets a test put misleading words in it.
    response.setStatus(6000 + httpStatus, cliStr(text));
    return response.getStatus();
}

// Creating a client looks its credential provider up by kind.
class WdcObjectHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { WdcBuiltinKinds::registerAll(); }
};

TEST_F(WdcObjectHttpClientTest, IdentityCreationAndInitFailures) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Without options the identity is the bare type, and the context is left holding an error.
    EXPECT_EQ(WdcObjectHttpClient::identify(ctx, nullptr), "TYPE:WdcObject");
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(*ctx->getStatus()->message, "config is null");

    auto options = std::make_shared<WdcObjectHttpOptions>();
    // A new context drops the 4120 from the step above; with the old one the isOk check below
    // would not hold.
    ctx = std::make_shared<WdoHandleCtx>();
    // The client's identity is its type followed by the options' cache key, so two options with
    // the same key name the same client.
    EXPECT_EQ(WdcObjectHttpClient::identify(ctx, options), "TYPE:WdcObject;" + *options->getCacheKey());
    // Null options give a null client but no error in the context, unlike identify; a caller has
    // to check the pointer as well.
    EXPECT_EQ(WdcObjectHttpClient::create(ctx, nullptr), nullptr);
    EXPECT_TRUE(ctx->isOk());

    EXPECT_EQ(WdcObjectHttpClient::create(ctx, options), nullptr);  // no credential-provider options
    EXPECT_EQ(ctx->getStatus()->code, 1001);
    EXPECT_EQ(*ctx->getStatus()->message, "credential provider options is null");

    ctx = std::make_shared<WdoHandleCtx>();
    // Since create leaves the context untouched for null options, this message is reached by
    // calling init directly.
    WdcObjectHttpClient client;
    client.init(ctx, nullptr);
    EXPECT_EQ(*ctx->getStatus()->message, "http options is null");

    ctx = std::make_shared<WdoHandleCtx>();
    options->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(cliStr("ak"), cliStr("sk")));
    auto created = WdcObjectHttpClient::create(ctx, options);
    // Stops the test on a null client, which the next check would dereference.
    ASSERT_TRUE(created) << ctx->getStatus()->toString();
    EXPECT_FALSE(std::static_pointer_cast<WdcObjectHttpClient>(created)->getCredentialProvider()->isSts());
    EXPECT_GT(WdcObjectHttpClient::getCurrentTime(), 1700000000);
}

TEST_F(WdcObjectHttpClientTest, RetryDecisionByCredentialKind) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto options = std::make_shared<WdcObjectHttpOptions>();
    options->setCredentialProviderOptions(
        std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(cliStr("ak"), cliStr("sk")));
    auto fixedKeys = WdcObjectHttpClient::create(ctx, options);
    ASSERT_TRUE(fixedKeys);
    WdcObjectHttpClient roleKeys;  // no provider: the list of temporary role credentials applies

    // The same answer is judged twice, because a signature or key refusal may pass with other role
    // credentials but not with the same fixed pair.
    struct Case {
        std::string code;
        int httpStatus;
        bool retriedWithRoles, retriedWithFixedKeys;
    };
    // Several rows carry InternalError with differing statuses, which shows that the HTTP status
    // can decide alone: 404, 412 and 400 are final, 500 is retried. At 409 the status settles
    // nothing and the store's code decides.
    for (const Case& c : std::vector<Case>{{"NoSuchKey", 404, false, false},
                                           {"InternalError", 404, false, false},  // "404 Not Found"
                                           {"SignatureDoesNotMatch", 409, true, false},
                                           {"InvalidAccessKeyId", 409, true, false},
                                           {"AccessDenied", 403, true, false},  // "403 Forbidden"
                                           {"UserDisable", 409, false, true},
                                           {"SecurityTokenExpired", 409, true, true},
                                           {"InvalidObjectState", 409, false, false},
                                           {"RestoreAlreadyInProgress", 409, false, false},
                                           {"FileAlreadyExists", 409, false, false},
                                           // A resend meets the same precondition, in either dialect.
                                           {"PreconditionFailed", 412, false, false},
                                           {"InternalError", 412, false, false},  // "412 Precondition Failed"
                                           {"InternalError", 400, false, false},  // "Bad Request"
                                           {"InternalError", 500, true, true}}) {
        EXPECT_EQ(roleKeys.shouldRetry(cliStoreSays(c.code, c.httpStatus)), c.retriedWithRoles) << c.code;
        EXPECT_EQ(fixedKeys->shouldRetry(cliStoreSays(c.code, c.httpStatus)), c.retriedWithFixedKeys) << c.code;
    }
    // What the retry loop decides: a refusal of the request's own form is final with either
    // kind of keys; a 403 only with fixed keys, since fresh role credentials may cure it.
    struct LoopCase {
        // These rows go through mayResend, whose answer can differ from shouldRetry:
        // SecurityTokenExpired is retried with fixed keys at 409 above, but is not resent with
        // them at 403 here.
        const char* code;
        int httpStatus;
        bool resentWithRoles, resentWithFixedKeys;
    };
    for (const LoopCase& c : std::vector<LoopCase>{{"InternalError", 400, false, false},
                                                   {"AccessDenied", 403, true, false},
                                                   {"SecurityTokenExpired", 403, true, false},
                                                   {"MethodNotAllowed", 405, false, false},
                                                   {"MissingContentLength", 411, false, false},
                                                   {"EntityTooLarge", 413, false, false},
                                                   {"InternalError", 414, false, false},
                                                   {"InternalError", 431, false, false},
                                                   {"InternalError", 503, true, true}}) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.httpStatus));
        // Builds a fresh response on each call, so neither client sees a status the other has
        // already read.
        const auto answer = [&] {
            WdcObjectHttpResponse response;
            response.setBody(cliStr("<Error><Code>" + std::string(c.code) + "</Code></Error>"));
            // The internal code comes from the error mapping here, not from adding 6000, so the
            // resend decision is tested on the codes that mapping yields.
            response.setStatus(WdoHttpErrorMapping::answerError(c.httpStatus, "").first, cliStr("x"));
            return response.getStatus();
        };
        EXPECT_EQ(roleKeys.mayResend(answer()), c.resentWithRoles);
        EXPECT_EQ(fixedKeys->mayResend(answer()), c.resentWithFixedKeys);
    }
    // The words count only as the store's code, never as text somewhere in the message.
    EXPECT_TRUE(fixedKeys->shouldRetry(cliStoreSays("InternalError", 500, "NoSuchKey 404 Not Found")));
    // A status without a store code is retried even though its message spells a final one.
    EXPECT_TRUE(fixedKeys->shouldRetry(std::make_shared<WdoStatus>(2001, "NoSuchKey")));
    // A status in its default state does not stop a retry either.
    EXPECT_TRUE(roleKeys.shouldRetry(std::make_shared<WdoStatus>()));
}

}  // namespace
