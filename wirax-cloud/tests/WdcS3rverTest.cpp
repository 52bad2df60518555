// The S3 dialect against s3rver, an independent S3 server that answers in its own words,
// which the object layer must read. It refuses a version-2 signature made with a wrong
// secret, but serves any version-4 signature, so version-4 signing is checked by the
// emulator's botocore verifier and not by these tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/cpp/S3rverSuite.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {
std::shared_ptr<std::string> s3rStr(const std::string& text) { return std::make_shared<std::string>(text); }
}  // namespace

// Each send builds its own request, context and response, so steps share nothing but the options
// passed in and what the server has stored.
class WdcS3rverTest : public wirax::testing::S3rverSuite<WdcS3rverTest> {
protected:
    // The access key is fixed and just the secret varies, so a wrong secret tests the signature
    // check and not an unknown key.
    std::shared_ptr<WdcObjectHttpOptions> options(int version, const std::string& secret = "S3RVER") {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(s3rStr(server().endpoint()));
        o->setSecondLevelDomain(true);
        o->setObjectType(WDC_OBJECT_TYPE_S3);
        o->setSignerVersion(version);
        // Retries are switched on so that a retry count of zero in a test means the client chose
        // not to retry.
        o->setRetryCount(2);
        o->setRetryInterval(10);
        o->setEnableMd5(true);
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(s3rStr("S3RVER"), s3rStr(secret)));
        return o;
    }

    std::shared_ptr<WdcObjectHttpResponse> send(const std::shared_ptr<WdcObjectHttpOptions>& o, WdoHttpMethod method,
                                                const std::string& key, const std::string& body = "") {
        auto request = std::make_shared<WdcObjectHttpRequest>();
        request->setMethod(method);
        request->setObjectType(WDC_OBJECT_TYPE_S3);
        // HEAD and DELETE also carry the get operation; the method set above is what tells them
        // apart.
        request->setOperation(method == PUT ? WDC_OP_PUT_OBJECT : WDC_OP_GET_OBJECT);
        WdcObjectHttpBaseCall(o).initRequestWithOptions(request);
        request->setBucket(s3rStr("test-bucket"));
        request->setObject(s3rStr(key));
        // An empty text means no body is set at all, which is how the GET, HEAD and DELETE calls
        // are made.
        if (!body.empty()) request->setBody(s3rStr(body));
        // Stored with the object so that a later GET can show that user metadata survives the
        // round trip.
        if (method == PUT) request->setHeader(s3rStr("x-amz-meta-owner"), s3rStr("wirax"));
        // s3rver reads the time of a header-signed version-2 request only from x-amz-date.
        if (o->getSignerVersion() == 2) request->setHeader(s3rStr("x-amz-date"), WdcS3Utils::getGmtStrTime(0));
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
        auto response = std::make_shared<WdcObjectHttpResponse>();
        // ASSERT cannot be used in a function that returns a value, so a missing client is
        // recorded as a failure and the untouched response is returned.
        EXPECT_TRUE(client) << ctx->getStatus()->toString();
        if (client) client->sendRequest(request, response);
        return response;
    }
};

// Runs one object's whole life per signature version: put, get, head, delete, then a get that must
// fail.
TEST_F(WdcS3rverTest, SignedRequestsAreAcceptedAndAnswersRead) {
    for (int version : {2, 4}) {
        SCOPED_TRACE(version);
        auto o = options(version);
        // The slash, space and plus test escaping, since the path that is signed must match the
        // path the server receives. The version at the end gives each pass its own key, such as
        // "dir/a b+2".
        const std::string key = "dir/a b+" + std::to_string(version);
        auto put = send(o, PUT, key, "payload");
        // The later steps need the stored object, so a failed put ends the test here.
        ASSERT_EQ(put->getStatus()->code, 0) << put->getStatus()->toString();
        EXPECT_FALSE(put->getHeader("ETag")->empty());

        auto get = send(o, GET, key);
        ASSERT_EQ(get->getStatus()->code, 0) << get->getStatus()->toString();
        EXPECT_EQ(*get->getBody(), "payload");
        EXPECT_EQ(*get->getHeader("x-amz-meta-owner"), "wirax");

        auto head = send(o, HEAD, key);
        EXPECT_EQ(head->getStatus()->code, 0) << head->getStatus()->toString();
        std::string length;
        // A HEAD answer has no body, so the size has to come from its headers. The name is
        // accepted in either case, and "payload" is seven bytes long.
        for (const auto& [name, value] : head->getHeaders()) {
            if (name == "content-length" || name == "Content-Length") length = *value;
        }
        EXPECT_EQ(length, "7");

        auto removed = send(o, DELETE, key);
        EXPECT_EQ(removed->getStatus()->code, 0) << removed->getStatus()->toString();
        // A GET is used because its error answer has a body that can name the error, which a HEAD
        // answer cannot. The name sits on the object layer's own status type, hence the cast.
        auto missing = send(o, GET, key);
        EXPECT_EQ(missing->getStatus()->code, 6404);
        EXPECT_EQ(*std::dynamic_pointer_cast<WdcObjectStatus>(missing->getStatus())->errorCode, "NoSuchKey");
    }
}

TEST_F(WdcS3rverTest, AWrongSecretIsRefusedAndNotRetriedWithFixedKeys) {
    // Version 2 is the one whose wrong signatures this server refuses. The key was not stored by
    // this test, yet the answer is a signature error and not NoSuchKey.
    auto response = send(options(2, "wrong"), GET, "k");
    EXPECT_EQ(response->getStatus()->code, 6403);
    EXPECT_EQ(*std::dynamic_pointer_cast<WdcObjectStatus>(response->getStatus())->errorCode, "SignatureDoesNotMatch");
    // The options allow two retries, so zero shows that a refused signature is taken as final.
    EXPECT_EQ(response->getRetryCnt(), 0);
}
