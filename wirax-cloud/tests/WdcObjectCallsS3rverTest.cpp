// The S3-dialect inner calls that s3rver serves (head, get, delete, the two listings, copy)
// against s3rver, an independent S3 server that answers in its own words. It checks no
// version-4 signature (a request signed with a wrong secret is served), so the signatures
// themselves are checked by the emulator's botocore verifier, not here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/S3rverSuite.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoObjectSummary.h"

using wirax::testing::callStr;

// Runs the object calls over HTTP against the suite's server and checks both the status left in
// the handle context and the parsed response. Tests store their objects through put, then use head
// and read, or build a call by hand where they need its own setters. Every request gets a new call
// and a new context, so what links one step to the next is the content of the bucket. Failures are
// part of what is tested, so head and read pass the status code out instead of asserting on it.
class WdcObjectCallsS3rverTest : public wirax::testing::S3rverSuite<WdcObjectCallsS3rverTest> {
protected:
    // The endpoint is asked of the running server at each use, so no address is fixed in the
    // tests.
    std::shared_ptr<WdcObjectHttpOptions> options() {
        return wirax::testing::callOptions(server().endpoint(), {WDC_OBJECT_TYPE_S3, 4, "S3 V4"}, "S3RVER", "S3RVER");
    }
    // No bucket is passed on, while the calls that read back name test-bucket, so rawPut has to
    // store there.
    void put(const std::string& key, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        auto status = wirax::testing::rawPut(options(), key, body, headers);
        // A fatal assertion leaves only this helper: the calling test goes on, and its later
        // failures may just follow from this one.
        ASSERT_EQ(status->code, 0) << status->toString();
    }
    // The response is handed back whatever the status, so check code before relying on its fields.
    std::shared_ptr<WdcHeadObjectInnerResponse> head(const std::string& key, int& code) {
        WdcHeadObjectInnerCall call(options());
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        code = ctx->getStatus()->code;
        return call.getResponse();
    }
    // The result is always room bytes long, however many arrive. Bytes that were not written stay
    // NUL, so comparing with the expected text also catches a short body.
    std::string read(const std::string& key, int64_t offset, int64_t length, size_t room, int& code) {
        std::string memory(room, '\0');
        WdcGetObjectInnerCall call(options());
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        // A length of 0 means that no range is set and the whole object is asked for; offset is
        // then ignored.
        if (length != 0) call.setOffset(offset, length);
        // The call gets a bare pointer into memory, so the string must not be resized or destroyed
        // before execute has returned.
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        code = ctx->getStatus()->code;
        return memory;
    }
};

TEST_F(WdcObjectCallsS3rverTest, HeadGetCopyAndDeleteAreReadInS3rversWords) {
    // The space in the key has to be encoded in the request path and again when the object is
    // named as a copy source. The header is the one getChecksumCrc32 is read from below.
    put("s/a b", "0123456789", {{"x-amz-meta-hash-crc32ecma", "77"}});
    int code = -1;
    auto h = head("s/a b", code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(h->getSize(), 10);
    EXPECT_EQ(*h->getChecksumCrc32(), "77");
    EXPECT_EQ(*h->getStorageClass(), "STANDARD");
    // An MD5 in hex has 32 digits. S3 sends the ETag in double quotes, so 34 here would mean that
    // they were not stripped.
    EXPECT_EQ(h->getEtag()->size(), 32u);

    EXPECT_EQ(read("s/a b", 0, 0, 10, code), "0123456789");
    EXPECT_EQ(code, 0);
    // Offset 3 and length 4 select bytes 3 to 6, so the room of 4 is filled exactly.
    EXPECT_EQ(read("s/a b", 3, 4, 4, code), "3456");
    EXPECT_EQ(code, 0);
    read("s/none", 0, 0, 1, code);
    EXPECT_EQ(code, 3001);

    // Copy, then a copy onto itself with new metadata (REPLACE in S3 words).
    WdcCopyObjectInnerCall copy(options());
    copy.setSrcBucket(callStr("test-bucket"));
    copy.setSrcObject(callStr("s/a b"));
    copy.setDstBucket(callStr("test-bucket"));
    copy.setDstObject(callStr("s/copy"));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    copy.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(copy.getResponse()->getEtag()->size(), 32u);
    EXPECT_EQ(read("s/copy", 0, 0, 10, code), "0123456789");

    WdcCopyObjectInnerCall rewrite(options());
    rewrite.setSrcBucket(callStr("test-bucket"));
    rewrite.setSrcObject(callStr("s/copy"));
    rewrite.setDstBucket(callStr("test-bucket"));
    rewrite.setDstObject(callStr("s/copy"));
    // S3 refuses a copy onto itself that changes nothing, so this new value is needed for the
    // request to be accepted. Reading back 88 shows that it was stored.
    rewrite.setChecksum(callStr("88"));
    // A new context keeps the success of the first copy from being taken for the result of this
    // one.
    ctx = std::make_shared<WdcStoreHandleCtx>();
    rewrite.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(*head("s/copy", code)->getChecksumCrc32(), "88");

    WdcDeleteObjectInnerCall del(options());
    del.setBucket(callStr("test-bucket"));
    del.setObject(callStr("s/copy"));
    ctx = std::make_shared<WdcStoreHandleCtx>();
    del.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    // S3 also reports success when the deleted key never existed, so only this lookup proves the
    // removal. A HEAD answer has no body, so 3001 can't come from an error text here.
    head("s/copy", code);
    EXPECT_EQ(code, 3001);
}

TEST_F(WdcObjectCallsS3rverTest, BothListingsPageThroughEverything) {
    // Kept in ascending order because the second listing is compared with this vector as it
    // stands. With the delimiter, the two keys under p/c/ fold into one common prefix.
    const std::vector<std::string> keys = {"p/a", "p/b", "p/c/1", "p/c/2", "p/d", "p/e"};
    for (const auto& key : keys) put(key, "x");

    std::vector<std::string> v1;
    std::string marker;
    // The bound ends the loop should the listing stay truncated. Five entries at two a page need
    // at least three pages.
    for (int page = 0; page < 20; ++page) {
        WdcListObjectsInnerCall call(options());
        call.setBucket(callStr("test-bucket"));
        call.setPrefix(callStr("p/"));
        call.setDelimter(callStr("/"));
        call.setMarker(callStr(marker));
        call.setMaxKeys(2);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        auto r = call.getResponse();
        for (auto& s : *r->getObjectList()) v1.push_back(*s->getKey());
        for (auto& p : *r->getCommonPrefix()) v1.push_back(*p);
        if (!r->isTruncated()) break;
        // An unchanged marker would fetch the same page again. On the first page marker is empty,
        // so this also demands a marker that is not empty.
        ASSERT_NE(*r->getNextMarker(), marker);
        marker = *r->getNextMarker();
    }
    // s3rver may name a common prefix again on the page after the one that ended with it.
    EXPECT_EQ(std::set<std::string>(v1.begin(), v1.end()), (std::set<std::string>{"p/a", "p/b", "p/c/", "p/d", "p/e"}));

    std::vector<std::string> v2;
    std::string token;
    for (int page = 0; page < 20; ++page) {
        // Without a delimiter the six keys are listed one by one, four on the first page and two
        // on the next.
        WdcListObjectsV2InnerCall call(options());
        call.setBucket(callStr("test-bucket"));
        call.setPrefix(callStr("p/"));
        call.setContinuationToken(callStr(token));
        call.setMaxKeys(4);
        call.setFetchOwner(true);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        auto r = call.getResponse();
        for (auto& s : *r->getObjectList()) v2.push_back(*s->getKey());
        if (!r->isTruncated()) break;
        token = *r->getNextContinuationToken();
    }
    // Comparing vectors instead of sets also checks the order and that no key is repeated across
    // pages.
    EXPECT_EQ(v2, keys);
}
