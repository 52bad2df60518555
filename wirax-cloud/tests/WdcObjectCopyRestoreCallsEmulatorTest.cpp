// The copy, upload-part-copy, restore, tagging, archive-direct-read and bucket-info inner
// calls end to end against the object-store emulator: what they send in each dialect and
// what they change in the store.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyDeleteObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetBucketInfoCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutArchiveDirectReadCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutObjectTaggingCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcUploadPartCopyInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCopyObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStrUtil.h"

using wirax::testing::callStr;

// Runs the object-store inner calls against a live emulator and checks both ends of each exchange:
// the status and response that the call hands back, and the request journal or stored state that
// the emulator reports. The fixture's helpers wrap a single write, HEAD or GET, so that a test can
// prepare objects and inspect the outcome in one line. Loops that reuse fixed keys for each signer
// end a pass with a reset, which keeps versions, parts and journal entries of one dialect out of
// the next. Archive tests move the emulator's clock instead of waiting for a restore. The last
// test needs no emulator: it hands a throwing client straight to the guarded send.
class WdcObjectCopyRestoreCallsEmulatorTest
    : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    using Signer = wirax::testing::CallSigner;

    std::shared_ptr<WdcObjectHttpOptions> options(const Signer& signer) {
        return wirax::testing::callOptions(emulator().endpoint(), signer);
    }
    // A fatal assertion returns from this helper only, not from the test that called it. After a
    // failed write the test goes on, so later failures in the same trace may just be its
    // consequence.
    void put(const Signer& signer, const std::string& key, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        auto status = wirax::testing::rawPut(options(signer), key, body, headers);
        ASSERT_EQ(status->code, 0) << status->toString();
    }
    // Without a code pointer a failed HEAD counts as a test failure; with one the caller receives
    // the code and judges it. The response is returned in both cases.
    std::shared_ptr<WdcHeadObjectInnerResponse> head(const Signer& signer, const std::string& key,
                                                     int* code = nullptr) {
        WdcHeadObjectInnerCall call(options(signer));
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (code)
            *code = ctx->getStatus()->code;
        else
            EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        return call.getResponse();
    }
    // The caller must know the object's length: the result has exactly that many bytes, so a
    // shorter body would leave NUL bytes at the end and fail the comparison. A failed GET gives an
    // empty string, which means a comparison with non-empty text also catches the failure when no
    // code is asked for.
    std::string read(const Signer& signer, const std::string& key, size_t size, int* code = nullptr) {
        std::string memory(size, '\0');
        WdcGetObjectInnerCall call(options(signer));
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        // The call writes into this string's own storage, so the string must stay alive and keep
        // its size until execute returns.
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (code) *code = ctx->getStatus()->code;
        return ctx->isOk() ? memory : std::string();
    }
    // Returned by value, as the emulator reports it at that moment. A count taken before a call
    // has to be fetched again afterwards to see what the call added.
    wirax::testing::RequestJournal journal() const { return emulator().journal(); }
    // The raw text of the emulator's state. Tests search it for fragments, so spacing such as the
    // blank after a colon is part of what they match.
    std::string state() const { return emulator().request("GET", "/__control/state").body; }
};

// The steps build on each other: c/dst is created by the plain copy, survives the forbidden
// overwrite, gets checksum 333 in place, and then changes its storage class. Reordering them
// changes the expected values.
TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, CopiesMoveStorageClassRewriteMetadataAndHonourForbidOverwrite) {
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
        const std::string p = kvy ? "x-kvy-" : "x-amz-";
        // The two writes differ in both body and checksum, so every later check can tell which
        // version it sees: "old version" with 111 or "new version" with 222.
        put(signer, "c/src file", "old version", {{p + "meta-hash-crc32ecma", "111"}});
        // This must run between the two writes. A HEAD that names no version describes the latest
        // one, so after the second write it would yield the new version's id.
        const auto oldVersion = head(signer, "c/src file")->getVersionId();
        put(signer, "c/src file", "new version", {{p + "meta-hash-crc32ecma", "222"}});

        // A plain copy of the latest version keeps the source's metadata.
        auto copy = [&](const std::string& from, const std::string& to, auto&& configure) {
            WdcCopyObjectInnerCall call(options(signer));
            call.setSrcBucket(callStr("test-bucket"));
            call.setSrcObject(callStr(from));
            call.setDstBucket(callStr("test-bucket"));
            call.setDstObject(callStr(to));
            // Runs once the four names are set and before the call executes, so each case adds
            // just the settings it is about.
            configure(call);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            return std::make_pair(ctx->getStatus()->code, call.getResponse());
        };
        // Both names are assigned again through std::tie by the later copies, so each check refers
        // to the copy directly above it.
        auto [code, response] = copy("c/src file", "c/dst", [](auto&) {});
        ASSERT_EQ(code, 0);
        EXPECT_EQ(response->getEtag()->size(), 32u);
        EXPECT_EQ(read(signer, "c/dst", 11), "new version");
        EXPECT_EQ(*head(signer, "c/dst")->getChecksumCrc32(), "222");

        // The source version travels inside the copy source.
        if (kvy) {
            std::tie(code, response) = copy("c/src file", "c/old", [&](auto& c) { c.setVersionId(oldVersion); });
            ASSERT_EQ(code, 0);
            EXPECT_EQ(read(signer, "c/old", 11), "old version");
            EXPECT_EQ(journal()
                          .where([&](const auto& r) {
                              // The header is compared in encoded form: the slash between bucket
                              // and key is %2F and the blank in the key is %20, while the question
                              // mark stays literal because it separates the version from the key.
                              // The plain copy above named no version, so exactly one request
                              // matches.
                              const auto source = r.header("x-kvy-copy-source");
                              return source && source->ends_with("%2Fsrc%20file?versionId=" + *oldVersion);
                          })
                          .size(),
                      1u)
                << journal().describe();
        }

        // Overwriting forbidden: refused by the store in either dialect's words.
        std::tie(code, response) = copy("c/src file", "c/dst", [](auto& c) { c.setForbidOverwrite(true); });
        // The last three digits are the HTTP status: Kvy answers 409, a conflict, and S3 answers
        // 412, a failed precondition.
        EXPECT_EQ(code, kvy ? 6409 : 6412);
        EXPECT_EQ(read(signer, "c/dst", 11), "new version");

        // New metadata in place: the checksum and the meta info replace the old ones.
        auto meta = std::make_shared<WdoFileMetaInfo>();
        meta->setOwner(callStr("alice"));
        // Source and destination are the same object, so the body stays and only its metadata is
        // replaced. S3 refuses a copy onto itself that changes nothing, which is why each in-place
        // copy here sets something new.
        std::tie(code, response) = copy("c/dst", "c/dst", [&](auto& c) {
            c.setChecksum(callStr("333"));
            c.setMetaInfo(meta);
        });
        ASSERT_EQ(code, 0);
        auto after = head(signer, "c/dst");
        EXPECT_EQ(*after->getChecksumCrc32(), "333");
        if (kvy) {
            // Fatal, because the next line dereferences the meta info. The owner is checked in the
            // Kvy dialect alone; the S3 pass relies on the checksum.
            ASSERT_TRUE(after->getMetaInfo());
            EXPECT_EQ(*after->getMetaInfo()->getOwner(), "alice");
        }
        // The storage-class move: onto itself with only a new class.
        std::tie(code, response) =
            copy("c/dst", "c/dst", [&](auto& c) { c.setStorageClass(callStr(kvy ? "IA" : "STANDARD_IA")); });
        ASSERT_EQ(code, 0);
        EXPECT_EQ(*head(signer, "c/dst")->getStorageClass(), kvy ? "IA" : "STANDARD_IA");
        // This copy set no checksum, so finding 333 shows that a storage-class move carries over
        // the metadata written by the previous step.
        EXPECT_EQ(*head(signer, "c/dst")->getChecksumCrc32(), "333");
        // The next signer writes the same keys, and its checks on versions and journal entries
        // expect to start from a store without this pass's objects.
        emulator().reset();
    }
}

// User metadata whose value is blanks alone is sent and signed alike, in every dialect and
// signature version and on every transport: the store takes the write and copies the object.
TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, MetadataOfBlanksAloneIsSignedAsItIsSent) {
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    for (const auto& transport : transports) {
        for (const Signer& signer : wirax::testing::kCallSigners) {
            SCOPED_TRACE(std::string(transport.name) + ", " + signer.name);
            const std::string p = signer.dialect == WDC_OBJECT_TYPE_KVY ? "x-kvy-" : "x-amz-";
            auto o = options(signer);
            // Set on the options that both the write and the copy use, so the two requests of a
            // combination travel over the same transport.
            o->setHttpLib(transport.lib);
            // For curl and signature version 4 the source is blank/curl/4 and its copy is
            // blank/curl/4-copy.
            const std::string key = std::string("blank/") + transport.name + "/" + std::to_string(signer.version);
            // HTTP does not count blanks around a header value as part of it, so the receiver sees
            // both values as empty. A signature computed over the raw blanks would not match what
            // the store recomputes.
            auto status = wirax::testing::rawPut(o, key, "body", {{p + "meta-blank", "  "}, {p + "meta-tab", " \t"}});
            // Not fatal, so one failing combination does not hide the results of those after it.
            EXPECT_EQ(status->code, 0) << status->toString();
            WdcCopyObjectInnerCall call(o);
            call.setSrcBucket(callStr("test-bucket"));
            call.setSrcObject(callStr(key));
            call.setDstBucket(callStr("test-bucket"));
            call.setDstObject(callStr(key + "-copy"));
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        }
    }
}

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, UploadPartCopyCopiesTheAskedRangeOfTheAskedVersion) {
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        // Both versions are 16 bytes long but share no character. The id of the digits version is
        // taken before the letters version replaces it as the latest.
        put(signer, "u/src", "0123456789abcdef");
        const auto first = head(signer, "u/src")->getVersionId();
        put(signer, "u/src", "ABCDEFGHIJKLMNOP");
        WdcUploadPartCopyInnerCall call(options(signer));
        call.setSrcBucket(callStr("test-bucket"));
        call.setSrcObject(callStr("u/src"));
        call.setDstBucket(callStr("test-bucket"));
        call.setDstObject(callStr("u/dst"));
        // No call here starts an upload, so this id has to be one that the emulator accepts from
        // the outset, also after a reset.
        call.setUploadId(callStr("upload-1"));
        call.setPartNum(5);
        // Both ends are inclusive: bytes 2 to 9 are 9 - 2 + 1 = 8 bytes, the size that the state
        // check below expects for part 5.
        call.setRange(2, 9);
        // The Kvy pass copies from the older version, the S3 pass from the latest. Both sources
        // are 16 bytes long, so the size check holds for either.
        if (signer.dialect == WDC_OBJECT_TYPE_KVY) call.setVersionId(first);
        // The source's etag differs from this one, so the condition is met and the copy goes
        // ahead. The inner quotes are part of the value, as HTTP writes an entity tag.
        call.setNoneMatch(callStr("\"not-the-etag\""));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_EQ(call.getResponse()->getEtag()->size(), 32u);
        // The bound tells milliseconds from seconds: a present-day time in seconds is about 1.7
        // thousand million, a thousand times too small to pass.
        EXPECT_GT(call.getResponse()->getLastModifyTime(), 1700000000000LL);
        EXPECT_NE(state().find(R"("upload-1": {"5": 8})"), std::string::npos) << state();
        const auto sent = journal().where([](const auto& r) { return r.queryValue("partNumber") == "5"; });
        // One request with this part number also shows that the copy succeeded without a retry.
        ASSERT_EQ(sent.size(), 1u) << journal().describe();
        EXPECT_TRUE(sent[0].header("x-kvy-copy-source-range") == "bytes=2-9" ||
                    sent[0].header("x-amz-copy-source-range") == "bytes=2-9")
            << journal().describe();

        // A condition the source does not meet is sent, and the store refuses.
        WdcUploadPartCopyInnerCall refused(options(signer));
        refused.setSrcBucket(callStr("test-bucket"));
        refused.setSrcObject(callStr("u/src"));
        refused.setDstBucket(callStr("test-bucket"));
        refused.setDstObject(callStr("u/dst"));
        refused.setUploadId(callStr("upload-1"));
        refused.setPartNum(6);
        // The opposite condition with the same foreign etag: the source would have to carry it,
        // does not, and the store answers 412.
        refused.setMatch(callStr("\"not-the-etag\""));
        // A new context, so the status checked below can only come from the refused call and not
        // from the successful one before it.
        ctx = std::make_shared<WdcStoreHandleCtx>();
        refused.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 6412);
        emulator().reset();
    }
}

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, ArchivedObjectsAreUnreadableUntilRestoredAndARepeatIsNotRetried) {
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
        // Archiving happens at the write: the storage-class header puts the object straight into a
        // cold class under the dialect's own name.
        put(signer, "r/obj", "archived",
            {{kvy ? "x-kvy-storage-class" : "x-amz-storage-class", kvy ? "ColdArchive" : "DEEP_ARCHIVE"}});
        auto before = head(signer, "r/obj");
        // Either predicate is enough, since the class names of the two dialects need not map to
        // the same one.
        EXPECT_TRUE(before->isColdArchive() || before->isDeepColdArchive());
        EXPECT_FALSE(before->isRestoreStarted());
        int code = 0;
        EXPECT_EQ(read(signer, "r/obj", 8, &code), "");
        EXPECT_EQ(code, 6403);

        // Returns the status instead of asserting on it, because the first restore must succeed
        // and the second must be refused.
        auto restore = [&](int days) {
            WdcRestoreObjectInnerCall call(options(signer));
            call.setBucket(callStr("test-bucket"));
            call.setObject(callStr("r/obj"));
            call.setDays(days);
            call.setTier(callStr("Expedited"));
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            return ctx->getStatus();
        };
        {
            auto s = restore(2);
            ASSERT_EQ(s->code, 0) << s->toString();
        }
        // The accepted request only starts the restore. Until the clock moves, the object reports
        // that it is restoring and its body stays unreadable.
        auto restoring = head(signer, "r/obj");
        EXPECT_TRUE(restoring->isRestoring());
        EXPECT_FALSE(restoring->isRestoreCompleted());
        EXPECT_EQ(read(signer, "r/obj", 8, &code), "");

        // The first restore was already a POST, so the repeat is measured as a difference: exactly
        // one more means that the 409 was taken as final.
        const size_t before2 = journal().countMethod("POST");
        auto repeat = restore(2);
        EXPECT_EQ(repeat->code, 6409);
        EXPECT_NE(repeat->message->find("RestoreAlreadyInProgress"), std::string::npos);
        EXPECT_EQ(journal().countMethod("POST") - before2, 1u);  // not retried

        // Moves the emulator's clock forward by 3600 seconds, which completes the restore without
        // the test having to wait.
        emulator().request("POST", "/__control/clock", R"({"advance": 3600})");
        auto restored = head(signer, "r/obj");
        EXPECT_TRUE(restored->isRestoreCompleted());
        EXPECT_FALSE(restored->isRestoring());
        // Only the Kvy pass checks the expiry. The text is expected as an HTTP date, which ends in
        // GMT, and the fatal check guards the dereference after it.
        if (kvy) {
            ASSERT_TRUE(restored->getExpires());
            EXPECT_TRUE(restored->getExpires()->ends_with("GMT")) << *restored->getExpires();
        }
        EXPECT_EQ(read(signer, "r/obj", 8), "archived");
        if (kvy) {
            EXPECT_FALSE(journal()
                             .withMethod("POST")
                             .where([](const auto& r) { return r.queryValue("restore").has_value(); })
                             .empty());
        }
        emulator().reset();
    }
}

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, TagsAreWrittenReadDecodedAndRemoved) {
    // The tagging calls exist for the Kvy dialect only, so this entry of the signer table has to
    // be a Kvy one.
    const Signer& kvy = wirax::testing::kCallSigners[1];
    put(kvy, "t/obj", "tagged");
    auto tags = std::make_shared<WdoStringPairMap>();
    // The characters are chosen to need escaping: a blank and a slash here, and further down an
    // ampersand and a less-than sign, which XML reserves, with a plus sign, which a form decoder
    // would turn into a blank.
    tags->emplace(callStr("a b"), callStr("1/2"));
    tags->emplace(callStr("c"), callStr(""));  // dropped: no value
    tags->emplace(callStr("k&<"), callStr("v+"));
    WdcKvyPutObjectTaggingCall putTags(options(kvy));
    putTags.setBucket(callStr("test-bucket"));
    putTags.setObject(callStr("t/obj"));
    putTags.setTagPair(tags);
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    putTags.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    // The store holds the key in percent-encoded form, so the blank seen by the comparison below
    // has been restored by the read call's decoding.
    EXPECT_NE(state().find("a%20b"), std::string::npos) << state();

    auto getTags = [&] {
        WdcKvyGetObjectTaggingCall call(options(kvy));
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr("t/obj"));
        auto c = std::make_shared<WdcStoreHandleCtx>();
        call.execute(c);
        EXPECT_TRUE(c->isOk()) << c->getStatus()->toString();
        // The response map holds shared pointers, and comparing those would compare addresses.
        // Copying the strings out compares the text; a missing map leaves the result empty, which
        // is what the check after the removal accepts.
        std::map<std::string, std::string> got;
        if (auto map = call.getResponse()->getTagPair())
            for (auto& [k, v] : *map) got[*k] = *v;
        return got;
    };
    EXPECT_EQ(getTags(), (std::map<std::string, std::string>{{"a b", "1/2"}, {"k&<", "v+"}}));

    WdcKvyDeleteObjectTaggingCall del(options(kvy));
    del.setBucket(callStr("test-bucket"));
    del.setObject(callStr("t/obj"));
    ctx = std::make_shared<WdcStoreHandleCtx>();
    del.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_TRUE(getTags().empty());

    // An answer that is no tag set fails the call rather than reading as "no tags".
    ASSERT_TRUE(emulator().addFault(R"({"method": "GET", "status": 200, "body": "<Tagging><TagSet>"})"));
    WdcKvyGetObjectTaggingCall broken(options(kvy));
    broken.setBucket(callStr("test-bucket"));
    broken.setObject(callStr("t/obj"));
    ctx = std::make_shared<WdcStoreHandleCtx>();
    broken.execute(ctx);
    // The HTTP status was 200, so the failure can only come from reading the cut-off XML document.
    EXPECT_EQ(ctx->getStatus()->code, 3005);
}

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, ArchiveDirectReadSwitchAndBucketInfo) {
    const Signer& kvy = wirax::testing::kCallSigners[0];
    auto getSwitch = [&](int* code = nullptr) {
        WdcKvyGetArchiveDirectReadCall call(options(kvy));
        call.setBucket(callStr("test-bucket"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (code) *code = ctx->getStatus()->code;
        // The value is returned even when the call failed, so it means something only together
        // with a code of 0. The unreadable-answer case below therefore ignores it and checks the
        // code.
        return call.getResponse()->getArchiveDirectRead();
    };
    // On comes first, so the later off has to be written over a stored true and cannot pass merely
    // because the switch was never set.
    for (bool on : {true, false}) {
        WdcKvyPutArchiveDirectReadCall call(options(kvy));
        call.setBucket(callStr("test-bucket"));
        call.setArchiveDirectRead(on);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_NE(state().find(std::string(R"("test-bucket": )") + (on ? "true" : "false")), std::string::npos);
        EXPECT_EQ(getSwitch(), on);
    }
    // An unreadable answer is a failure the caller sees, not "off".
    ASSERT_TRUE(emulator().addFault(R"({"method": "GET", "status": 200, "body": "Enabled=true"})"));
    int code = 0;
    getSwitch(&code);
    EXPECT_EQ(code, 3005);

    WdcKvyGetBucketInfoCall info(options(kvy));
    info.setBucket(callStr("test-bucket"));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    info.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto r = info.getResponse();
    EXPECT_EQ(r->getCreateTime(), 1767323045000LL);  // 2026-01-02T03:04:05Z, the fraction dropped
    // Nothing in this test sets these values; they are the emulator's own description of its
    // bucket, so changing them there means changing them here.
    EXPECT_EQ(*r->getVersioning(), "Enabled");
    EXPECT_EQ(*r->getStorageClass(), "Standard");
    EXPECT_EQ(*r->getSSEAlgorithm(), "KMS");
    EXPECT_EQ(*r->getLocation(), "kvy-test");
    EXPECT_EQ(*r->getExEndpoint(), "kvy-test.example.com");
}

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, ListingsWithoutOwnersStillShowTheRestoreState) {
    const Signer& kvy = wirax::testing::kCallSigners[0];
    put(kvy, "w/obj", "archived", {{"x-kvy-storage-class", "Archive"}});
    auto restoreState = [&] {
        WdcListObjectsV2InnerCall call(options(kvy));
        call.setBucket(callStr("test-bucket"));
        call.setPrefix(callStr("w/"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        // The journal covers every request so far, so this also holds for the listings made by
        // earlier calls of the lambda.
        EXPECT_EQ(journal().where([](const auto& r) { return r.queryValue("fetch-owner") == "true"; }).size(), 0u);
        // An empty listing gives -1, which matches none of the expected states, so a missing
        // object fails the comparison instead of reaching front() on an empty list.
        return call.getResponse()->getObjectList()->empty()
                   ? -1
                   : call.getResponse()->getObjectList()->front()->getRestoreStatus();
    };
    // The states follow the restore: 0 before it is asked for, 1 while it runs, 2 once the clock
    // has passed its end.
    EXPECT_EQ(restoreState(), 0);
    WdcRestoreObjectInnerCall restore(options(kvy));
    restore.setBucket(callStr("test-bucket"));
    restore.setObject(callStr("w/obj"));
    // Only the days are given; no tier is set here, unlike in the archive test above.
    restore.setDays(1);
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    restore.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(restoreState(), 1);
    emulator().request("POST", "/__control/clock", R"({"advance": 3600})");
    EXPECT_EQ(restoreState(), 2);
}

namespace {

// A client whose send throws, as a transport that fails in an unexpected way might.
struct ThrowingClient : WdoHttpClient {
    // Leaves the response untouched, so the failed status that the test reads must have been
    // filled in by whatever caught the exception.
    void doSendRequest(std::shared_ptr<WdoHttpRequest>, std::shared_ptr<WdoHttpResponse>) override {
        throw std::runtime_error("connection pool torn down");
    }
};

// The using-declarations make the guarded send callable from the test and inherit the
// constructors, so the test reaches it without running a whole call.
struct SendProbe : WdcObjectHttpBaseCall {
    using WdcObjectHttpBaseCall::sendGuarded;
    using WdcObjectHttpBaseCall::WdcObjectHttpBaseCall;
};

}  // namespace

TEST_F(WdcObjectCopyRestoreCallsEmulatorTest, AnExceptionFromTheSendBecomesAFailedStatus) {
    auto client = std::make_shared<ThrowingClient>();
    auto request = std::make_shared<WdcObjectHttpRequest>();
    auto response = std::make_shared<WdcObjectHttpResponse>();
    EXPECT_NO_THROW(SendProbe::sendGuarded(client, request, response));
    EXPECT_EQ(response->getStatus()->code, WdoCode::HttpFailure);
    // The exception's own text must survive in the message, or the status would say that the send
    // failed but not why.
    EXPECT_NE(response->getStatus()->message->find("connection pool torn down"), std::string::npos);
}
