// The S3 write calls against s3rver, an independent S3 server: whole-object puts and the
// multipart upload calls, read back through s3rver's own answers. s3rver serves neither the
// upload listing (NotImplemented) nor the part listing and the abort (MethodNotAllowed);
// those run against the object-store emulator only. Multi-object delete on s3rver is a case
// of the store conformance suite (store-conformance/tests).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/S3rverSuite.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {
// The setters for endpoint, bucket, key and upload id take shared strings, so each call here wraps
// its text in a new one that no other holder shares.
std::shared_ptr<std::string> s3wStr(const std::string& text) { return std::make_shared<std::string>(text); }
}  // namespace

// Writes go through the inner call under test, while checks go through read(), which builds its
// GET by hand. A write is therefore judged by what the server hands back, not only by the status
// the write call reports.
class WdcS3rverWriteCallsTest : public wirax::testing::S3rverSuite<WdcS3rverWriteCallsTest> {
protected:
    // Builds a new options object on each call, so put() and read() never share one; the multipart
    // test makes one and passes it to all of its write calls. The endpoint comes from the suite's
    // running server.
    std::shared_ptr<WdcObjectHttpOptions> options() {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(s3wStr(server().endpoint()));
        o->setSecondLevelDomain(true);
        o->setObjectType(WDC_OBJECT_TYPE_S3);
        o->setSignerVersion(4);
        o->setRetryCount(1);
        o->setRetryInterval(10);
        o->setEnableMd5(true);
        // s3rver's built-in account uses the same text for the key id and the secret; requests are
        // signed with this pair.
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(s3wStr("S3RVER"), s3wStr("S3RVER")));
        return o;
    }
    // A context carries the status of the call it was given to, so each execute() gets a new one
    // and no earlier result can show through.
    static std::shared_ptr<WdcStoreHandleCtx> context() { return std::make_shared<WdcStoreHandleCtx>(); }

    // What s3rver holds under the key: its body, or the HTTP-layer code of the failed GET.
    std::string read(const std::string& key) {
        auto o = options();
        auto request = std::make_shared<WdcObjectHttpRequest>();
        request->setMethod(GET);
        request->setObjectType(WDC_OBJECT_TYPE_S3);
        request->setOperation(WDC_OP_GET_OBJECT);
        // The base call is a temporary, used only to fill the request from the options; bucket and
        // key are set on the request afterwards.
        WdcObjectHttpBaseCall(o).initRequestWithOptions(request);
        request->setBucket(s3wStr("test-bucket"));
        request->setObject(s3wStr(key));
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
        auto response = std::make_shared<WdcObjectHttpResponse>();
        if (!client) return "no client";
        client->sendRequest(request, response);
        // Failures come back as text, so a caller's EXPECT_EQ against the expected body fails and
        // prints the code.
        if (response->getStatus()->code != 0) return "code " + std::to_string(response->getStatus()->code);
        return *response->getBody();
    }

    // The ASSERT inside returns from this helper only: after a failed put the calling test still
    // goes on to its read().
    void put(const std::string& key, const std::string& body) {
        auto call = std::make_shared<WdcPutObjectInnerCall>(options());
        call->setBucket(s3wStr("test-bucket"));
        call->setObject(s3wStr(key));
        call->setBody(s3wStr(body));
        call->setChecksum(s3wStr("321"));
        auto ctx = context();
        call->execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        // The ETag of a plain put is an MD5 in hex, 16 bytes as 32 characters; surrounding quotes
        // would make it 34.
        EXPECT_EQ(call->getResponse()->getEtag()->size(), 32u);
    }
};

TEST_F(WdcS3rverWriteCallsTest, PutObjectsAreStoredAsSent) {
    // The slash, the space and the plus are each treated differently by URL encoding, so this one
    // key exercises all three.
    put("w/put a+b", "payload");
    EXPECT_EQ(read("w/put a+b"), "payload");
}

TEST_F(WdcS3rverWriteCallsTest, MultipartUploadsAreAssembledFromTheirParts) {
    auto o = options();
    const std::string key = "w/multi part";
    auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
    initiate->setBucket(s3wStr("test-bucket"));
    initiate->setObject(s3wStr(key));
    initiate->setChecksum(s3wStr("654"));
    auto ctx = context();
    initiate->execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    const auto uploadId = initiate->getResponse()->getUploadId();
    // Every later call needs this id, so an empty one ends the test here.
    ASSERT_FALSE(uploadId->empty());

    // s3rver refuses parts below 5 MiB except the last.
    const std::vector<std::string> bodies = {std::string(5 * 1024 * 1024, 'a'), "tail"};
    auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
    for (size_t i = 0; i < bodies.size(); ++i) {
        auto part = std::make_shared<WdcUploadPartInnerCall>(o);
        part->setBucket(s3wStr("test-bucket"));
        part->setObject(s3wStr(key));
        part->setUploadId(uploadId);
        // S3 part numbers start at 1, so index 0 is sent as part 1 and index 1 as part 2.
        part->setPartNum(static_cast<int32_t>(i + 1));
        // The body is passed as pointer and length; bodies is declared outside the loop and
        // outlives every call that points into it.
        part->setBody(bodies[i].data(), bodies[i].size());
        auto partCtx = context();
        part->execute(partCtx);
        ASSERT_TRUE(partCtx->isOk()) << partCtx->getStatus()->toString();
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = static_cast<int32_t>(i + 1);
        // Completion identifies each part by its number and the ETag the server returned for it,
        // so both are kept, in ascending order.
        info->etag = part->getResponse()->getEtag();
        parts->push_back(info);
    }

    auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(o);
    complete->setBucket(s3wStr("test-bucket"));
    complete->setObject(s3wStr(key));
    complete->setUploadId(uploadId);
    complete->setParts(parts);
    auto completeCtx = context();
    complete->execute(completeCtx);
    ASSERT_TRUE(completeCtx->isOk()) << completeCtx->getStatus()->toString();
    // The key must come back with its plain space, not in an encoded form.
    EXPECT_EQ(*complete->getResponse()->getObject(), key);
    // A multipart ETag is not the plain 32-character MD5, so only its presence is checked.
    EXPECT_FALSE(complete->getResponse()->getEtag()->empty());
    // Compares all 5242880 + 4 = 5242884 bytes, so a missing or swapped part fails.
    EXPECT_EQ(read(key), bodies[0] + bodies[1]);
}
