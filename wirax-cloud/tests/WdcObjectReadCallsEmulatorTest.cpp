// The head, get-meta, delete, get and listing inner calls end to end against the
// object-store emulator, in both dialects and with every signer: what they send, what they
// read back, how they fail, and what they leave in the store.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "testing/cpp/ControlBody.h"
#include "testing/cpp/EmulatorProcess.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpClient.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/call/WdcDeleteObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetObjectMetaCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcDeleteObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetObjectMetaResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

using wirax::testing::callStr;

// Each test talks to the emulator of the suite and steers it through control requests: stored
// objects, rules for special answers, and a journal of what was received. A reset drops all of
// these, which is why tests put their object again after one.
class WdcObjectReadCallsEmulatorTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    using Signer = wirax::testing::CallSigner;

    std::shared_ptr<WdcObjectHttpOptions> options(const Signer& signer) {
        return wirax::testing::callOptions(emulator().endpoint(), signer);
    }
    // Stores an object with a plain signed PUT (the put call is not under test here).
    void put(const Signer& signer, const std::string& key, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        // A fatal failure inside this helper leaves only the helper; the calling test goes on and
        // will fail at its own checks.
        auto status = wirax::testing::rawPut(options(signer), key, body, headers);
        ASSERT_EQ(status->code, 0) << status->toString();
    }
    wirax::testing::RequestJournal journal() const { return emulator().journal(); }
    std::string state() const { return emulator().request("GET", "/__control/state").body; }
    // The rule's text is printed when the emulator refuses it, since a malformed rule would
    // otherwise show up only as a puzzling answer later.
    void fault(const std::string& json) { ASSERT_TRUE(emulator().addFault(json)) << json; }
};

TEST_F(WdcObjectReadCallsEmulatorTest, HeadReadsEveryHeaderOfItsDialectAndMissingKeysAreNotFound) {
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
        // The two dialects differ in this prefix for the headers stored here, so one set of
        // headers serves both.
        const std::string p = kvy ? "x-kvy-" : "x-amz-";
        auto meta = std::make_shared<WdoFileMetaInfo>();
        meta->setOwner(callStr("hdfs"));
        meta->setPermission(std::make_shared<WdoFilePermission>(0755));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        // Owner and permission travel as JSON text in a metadata header. The test writes that
        // header itself and expects the head call to turn it back into an object.
        auto metaText = WdcKvyUtils::fileMetaInfoToJsonString(ctx, meta);
        const std::string body = "head body of " + std::string(signer.name);
        put(signer, "h/obj", body,
            {{p + "storage-class", kvy ? "IA" : "STANDARD_IA"},
             {p + "meta-hash-crc32ecma", "12345"},
             {p + "meta-wirax", *metaText}});

        WdcHeadObjectInnerCall head(options(signer));
        head.setBucket(callStr("test-bucket"));
        head.setObject(callStr("h/obj"));
        // A new context keeps the status of the JSON conversion out of the call's result.
        ctx = std::make_shared<WdcStoreHandleCtx>();
        head.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        auto r = head.getResponse();
        EXPECT_EQ(r->getSize(), static_cast<int64_t>(body.size()));
        EXPECT_EQ(r->getEtag()->size(), 32u);  // the MD5 without its quotes
        // The bound is in milliseconds since the epoch. A time given in seconds would be about a
        // thousand times smaller and fail here.
        EXPECT_GT(r->getLastModifyTime(), 1700000000000LL);
        EXPECT_EQ(*r->getStorageClass(), kvy ? "IA" : "STANDARD_IA");
        EXPECT_EQ(*r->getChecksumCrc32(), "12345");
        EXPECT_FALSE(r->isArchive());
        EXPECT_EQ(r->getRestoreState(), 0);
        if (kvy) {
            // The checksum is worked out locally over the same bytes and compared as decimal text,
            // the form in which the header carries it.
            EXPECT_EQ(*r->getChecksumCrc64(), std::to_string(WcomCrc64::CalcCrc(0, body.data(), body.size())));
            EXPECT_FALSE(r->getVersionId()->empty());
            EXPECT_EQ(r->getObjectTypeCode(), 0);
            ASSERT_TRUE(r->getMetaInfo());
            EXPECT_EQ(*r->getMetaInfo()->getOwner(), "hdfs");
        } else {
            EXPECT_FALSE(r->getChecksumCrc64());  // the S3 dialect reads no CRC-64
        }

        // A key that was never stored must give the not-found code, and a response whose size
        // reads as 0.
        WdcHeadObjectInnerCall missing(options(signer));
        missing.setBucket(callStr("test-bucket"));
        missing.setObject(callStr("h/none"));
        ctx = std::make_shared<WdcStoreHandleCtx>();
        missing.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 3001);
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        // Whatever the call appends after the sentence is left open.
        EXPECT_EQ(ctx->getStatus()->message->rfind("NoSuchKey. The specified key does not exist.", 0), 0u)
            << *ctx->getStatus()->message;
        EXPECT_EQ(missing.getResponse()->getSize(), 0);
    }
}

// A HEAD answer that gives a field identifying the object twice with different values (two
// ETags, the tag in two spellings, two CRC-64s) tells nothing of it: the call reads neither
// value, in either dialect and through every transport, at one attempt and at the default
// count; the same value twice is read.
TEST_F(WdcObjectReadCallsEmulatorTest, HeadReadsNoValueOfAFieldGivenTwiceWithTwoValues) {
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "brpc"}};
    // The fields go into the raw answer as they stand, so the order and spelling of the header
    // names reach the client untouched. In each row only the doubtful field is dropped, and the
    // other one is still read.
    const struct {
        const char* name;
        const char* fields;
        const char* etag;   // what the call reads as the tag ("" when none)
        const char* crc64;  // what a Kvy call reads as the CRC-64 ("" when none)
    } cases[] = {
        {"two tags", "ETag: \"aaaa\"\r\nETag: \"bbbb\"\r\nx-kvy-hash-crc64ecma: 7\r\n", "", "7"},
        {"the tag in two spellings", "ETag: \"aaaa\"\r\netag: \"bbbb\"\r\nx-kvy-hash-crc64ecma: 7\r\n", "", "7"},
        {"two CRC-64s", "ETag: \"aaaa\"\r\nx-kvy-hash-crc64ecma: 7\r\nx-kvy-hash-crc64ecma: 8\r\n", "aaaa", ""},
        {"one tag twice", "ETag: \"aaaa\"\r\nETag: \"aaaa\"\r\nx-kvy-hash-crc64ecma: 7\r\n", "aaaa", "7"},
    };
    for (const auto& transport : transports) {
        // An answer with contradicting fields is still a success and must not lead to another
        // attempt. No object of the requested name is stored, so a repeat that got past the rule
        // would find nothing.
        for (const int retries : {1, WdoHttpClientOptions().getRetryCount()}) {
            // One signer for each dialect, Kvy at index 0 and S3 at index 3, as the later tests
            // name them.
            for (const Signer& signer : {wirax::testing::kCallSigners[0], wirax::testing::kCallSigners[3]}) {
                for (const auto& k : cases) {
                    SCOPED_TRACE(std::string(transport.name) + " retries " + std::to_string(retries) + " " +
                                 signer.name + ": " + k.name);
                    const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
                    // The raw answer replaces the whole reply, status line and framing included,
                    // because a normal reply could not be relied on to carry a header twice.
                    fault(wirax::testing::ControlBody()
                              .set("method", "HEAD")
                              .set("raw", std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n") + k.fields +
                                              "Connection: close\r\n\r\n")
                              .str());
                    auto o = options(signer);
                    o->setHttpLib(transport.lib);
                    o->setRetryCount(retries);
                    WdcHeadObjectInnerCall head(o);
                    head.setBucket(callStr("test-bucket"));
                    head.setObject(callStr("twice/obj"));
                    auto ctx = std::make_shared<WdcStoreHandleCtx>();
                    head.execute(ctx);
                    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                    const auto r = head.getResponse();
                    // Null and empty text count alike as "nothing read", since the two dialects
                    // may express a missing field differently.
                    EXPECT_EQ(r->getEtag() ? *r->getEtag() : std::string(), k.etag);
                    if (kvy) {
                        EXPECT_EQ(r->getChecksumCrc64() ? *r->getChecksumCrc64() : std::string(), k.crc64);
                    }
                    // The length is given once and must be read, whatever happens to the
                    // contradicting fields.
                    EXPECT_EQ(r->getSize(), 10);
                }
            }
        }
    }
}

TEST_F(WdcObjectReadCallsEmulatorTest, GetObjectMetaMapsNotFoundAndBadRequest) {
    const Signer& signer = wirax::testing::kCallSigners[0];
    put(signer, "m/obj", "meta body", {{"x-kvy-storage-class", "Archive"}});
    WdcKvyGetObjectMetaCall call(options(signer));
    call.setBucket(callStr("test-bucket"));
    call.setObject(callStr("m/obj"));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    // The nine bytes of "meta body"; the CRC-64 below is taken over the same text.
    EXPECT_EQ(call.getResponse()->getSize(), 9);
    EXPECT_EQ(*call.getResponse()->getStorageClass(), "Archive");
    EXPECT_EQ(*call.getResponse()->getChecksumCrc64(), std::to_string(WcomCrc64::CalcCrc(0, "meta body", 9)));
    // Exactly one request may carry the parameter, so a call that asked twice or fell back to a
    // plain HEAD would fail here.
    EXPECT_EQ(journal().where([](const auto& r) { return r.queryValue("objectMeta").has_value(); }).size(), 1u)
        << journal().describe();

    struct Case {
        const char* fault;
        int code;
        const char* starts;
    };
    // A missing key has a code of its own, 3001. The other two keep the HTTP status visible by
    // adding 6000 to it: 400 becomes 6400 and 403 becomes 6403.
    for (const Case& c :
         {Case{"NoSuchKey", 3001, "NoSuchKey. The specified key does not exist."},
          Case{"InvalidArgument", 6400, "Original ErrorCode is 400."}, Case{"AccessDenied", 6403, ""}}) {
        SCOPED_TRACE(c.fault);
        emulator().request("POST", "/__control/error",
                           std::string(R"({"code": ")") + c.fault + R"(", "method": "HEAD"})");
        WdcKvyGetObjectMetaCall failing(options(signer));
        failing.setBucket(callStr("test-bucket"));
        failing.setObject(callStr("m/obj"));
        ctx = std::make_shared<WdcStoreHandleCtx>();
        failing.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        EXPECT_EQ(ctx->getStatus()->message->rfind(c.starts, 0), 0u) << *ctx->getStatus()->message;
        // The reset removes the error rule but also the object, so the object is stored again for
        // the next case.
        emulator().reset();
        put(signer, "m/obj", "meta body", {{"x-kvy-storage-class", "Archive"}});
    }
}

// The bucket keeps versions: a plain delete puts a marker on top of the object, and deleting that
// marker by its own id uncovers the object again.
TEST_F(WdcObjectReadCallsEmulatorTest, DeleteLeavesADeleteMarkerAndDeletingTheMarkerBringsTheObjectBack) {
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        put(signer, "d/obj", "first");
        auto del = std::make_unique<WdcDeleteObjectInnerCall>(options(signer));
        del->setBucket(callStr("test-bucket"));
        del->setObject(callStr("d/obj"));
        del->setVersionId(callStr(""));  // an empty version id sends none
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        del->execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_TRUE(del->getResponse()->getDeleteMarker());
        // This is the id of the marker, not of the stored object, and so it is the one to delete
        // for the object to come back.
        const auto marker = del->getResponse()->getVersionId();
        ASSERT_FALSE(marker->empty());
        // Holds in each round only because the reset at the end clears the journal too: the
        // undelete further down does send a version id.
        EXPECT_EQ(journal().countPathContaining("versionId"), 0u) << journal().describe();

        // The bytes are still in the store at this point, but a head without a version id meets
        // the marker and must report the key as not found.
        WdcHeadObjectInnerCall gone(options(signer));
        gone.setBucket(callStr("test-bucket"));
        gone.setObject(callStr("d/obj"));
        ctx = std::make_shared<WdcStoreHandleCtx>();
        gone.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 3001);

        WdcDeleteObjectInnerCall undelete(options(signer));
        undelete.setBucket(callStr("test-bucket"));
        undelete.setObject(callStr("d/obj"));
        undelete.setVersionId(marker);
        ctx = std::make_shared<WdcStoreHandleCtx>();
        undelete.execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        // Removing a marker is reported the same way as creating one, with the flag set and the
        // marker's id, so the flag alone does not tell which of the two happened.
        EXPECT_TRUE(undelete.getResponse()->getDeleteMarker());
        EXPECT_EQ(*undelete.getResponse()->getVersionId(), *marker);

        WdcHeadObjectInnerCall back(options(signer));
        back.setBucket(callStr("test-bucket"));
        back.setObject(callStr("d/obj"));
        ctx = std::make_shared<WdcStoreHandleCtx>();
        back.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        // The five bytes of "first": the original version is current again, unchanged.
        EXPECT_EQ(back.getResponse()->getSize(), 5);
        emulator().reset();
    }
}

// The bytes must land in the span handed to the call and nowhere else. Each case therefore checks
// the reported length, the content, and the memory on both sides.
TEST_F(WdcObjectReadCallsEmulatorTest, GetReadsWholeObjectsAndRangesIntoTheCallersMemoryOnly) {
    std::string body(100000, '\0');
    // Neighbouring bytes differ and the pattern repeats only after 26, so a read that starts a
    // little off is noticed. Byte 0 is 'a', byte 1 is 'h' and byte 1024 is 's' (7168 % 26 = 18).
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        put(signer, "g/obj", body);
        struct Case {
            int64_t offset;
            int64_t length;  // -1: the whole object, no range
            size_t expected;
        };
        // The third case uses the open form, with a length that is the negated offset, and gets
        // the last 10 of 100000 bytes. The fourth asks for 100 bytes from the same place, where
        // only 10 are left.
        for (const Case& c :
             {Case{0, -1, body.size()}, Case{1024, 4096, 4096}, Case{99990, 0 - 99990, 10}, Case{99990, 100, 10}}) {
            SCOPED_TRACE(c.offset);
            // The span the call may write, fenced by guard bytes that must stay untouched.
            std::vector<char> memory(c.expected + 64, '#');
            WdcGetObjectInnerCall get(options(signer));
            get.setBucket(callStr("test-bucket"));
            get.setObject(callStr("g/obj"));
            // Lets through real lengths and the open form: -99990 + 99990 is 0, so that range is
            // set. The pair 0 and -1 meets neither condition, and the call reads the whole object
            // without a Range header.
            if (c.length >= 0 || c.length + c.offset == 0) get.setOffset(c.offset, c.length);
            // The span starts 32 bytes in and is exactly as long as the expected data, which
            // leaves 32 guard bytes before it and 32 after it.
            get.setRespBodyView(memory.data() + 32, c.expected);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            get.execute(ctx);
            if (c.length == 100) {
                // The object ends 10 bytes in: the answer is the 10 bytes that exist.
                ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            }
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            // The context carries the number of bytes really read, which for the last case is 10
            // and not the 100 asked for.
            EXPECT_EQ(ctx->getLength(), static_cast<int64_t>(c.expected));
            EXPECT_EQ(std::string(memory.data() + 32, c.expected), body.substr(c.offset, c.expected));
            EXPECT_EQ(std::string(memory.data(), 32), std::string(32, '#'));
            EXPECT_EQ(std::string(memory.data() + 32 + c.expected, 32), std::string(32, '#'));
        }
        emulator().reset();
    }
}

TEST_F(WdcObjectReadCallsEmulatorTest, GetFailsOnEveryAnswerItCannotTrust) {
    const Signer& kvy = wirax::testing::kCallSigners[0];
    const Signer& s3 = wirax::testing::kCallSigners[3];
    put(kvy, "g/obj", "0123456789");
    // Runs one GET with a span of the given room and returns its status. A length of 0 means no
    // range at all. The eight guard bytes behind the span are checked on each use, whether the
    // call succeeded or not.
    auto read = [&](const Signer& signer, int64_t offset, int64_t length, size_t room) {
        std::vector<char> memory(room + 8, '#');
        WdcGetObjectInnerCall get(options(signer));
        get.setBucket(callStr("test-bucket"));
        get.setObject(callStr("g/obj"));
        if (length != 0) get.setOffset(offset, length);
        get.setRespBodyView(memory.data(), room);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        get.execute(ctx);
        EXPECT_EQ(std::string(memory.data() + room, 8), std::string(8, '#')) << "written past the span";
        return ctx->getStatus();
    };
    // A store that ignores the Range and answers the whole object with 200.
    fault(R"({"method": "GET", "status": 200, "body": "0123456789", "reply_headers": {"Content-Length": "10"}})");
    // The span has room for all ten bytes, so the refusal comes from the answer not being the
    // requested range and not from lack of space.
    EXPECT_EQ(read(kvy, 2, 3, 10)->code, 2000);
    // A range answered with another range.
    fault(R"({"method": "GET", "status": 206, "body": "012", "reply_headers": {"Content-Range": "bytes 0-2/10"}})");
    // The answer has the right number of bytes, three, but they are 0 to 2 where 2 to 4 were asked
    // for. Only Content-Range gives this away.
    EXPECT_EQ(read(s3, 2, 3, 3)->code, 2000);
    // More bytes than the span holds: refused by the transport, nothing written past it.
    fault(R"({"method": "GET", "count": 4, "status": 206, "body": "0123456789",)"
          R"( "reply_headers": {"Content-Range": "bytes 2-4/10"}})");
    // The header names the right range while the body is ten bytes long. Just a non-zero code is
    // expected, because the transport and not the call picks it.
    EXPECT_NE(read(kvy, 2, 3, 3)->code, 0);
    emulator().reset();
    // The reset took the object away together with the rule, so it has to be stored again before
    // the checksum cases.
    put(kvy, "g/obj", "0123456789");
    // A whole-object Kvy read whose CRC-64 does not match fails; one whose answer names none,
    // or names two, checks nothing and reads the bytes.
    fault(R"({"method": "GET", "status": 200, "body": "0123456789", "reply_headers": {"x-kvy-hash-crc64ecma": "1"}})");
    auto status = read(kvy, 0, 0, 10);
    // The length is right and the content is even correct; the mismatch with the announced
    // checksum alone must fail the read. The message names both values, so a reader of the log can
    // see which side computed what.
    EXPECT_EQ(status->code, 1005);
    EXPECT_EQ(*status->message, "GetObject crc64 mismatch, [ClientChecksum]: " +
                                    std::to_string(WcomCrc64::CalcCrc(0, "0123456789", 10)) + ", [ServerChecksum]: 1");
    fault(R"({"method": "GET", "status": 200, "body": "0123456789"})");
    status = read(kvy, 0, 0, 10);
    EXPECT_EQ(status->code, 0) << *status->message;
    fault(R"({"method": "GET", "add_headers": [["x-kvy-hash-crc64ecma", "1"]]})");
    // The emulator sends the true CRC-64 as well, so with the added header the answer names two
    // different values, and neither is used.
    status = read(kvy, 0, 0, 10);
    EXPECT_EQ(status->code, 0) << *status->message;
    // A short body: the length check of each dialect.
    fault(R"({"method": "GET", "count": 4, "raw": "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234"})");
    // The answer announces ten bytes and sends five. The exact code is left open, as it may come
    // from the transport or from the call.
    EXPECT_NE(read(kvy, 0, 0, 10)->code, 0);
    emulator().reset();
    put(kvy, "g/obj", "0123456789");
    // Missing keys are not found.
    emulator().request("POST", "/__control/error", R"({"code": "NoSuchKey", "method": "GET"})");
    EXPECT_EQ(read(kvy, 0, 0, 10)->code, 3001);
}

TEST_F(WdcObjectReadCallsEmulatorTest, QosDelayAndDownloadBytesReachTheMetricsAsNumbers) {
    // Stands in for the process's metrics service and keeps what it is told by metric name.
    // Counters are summed over both entry points, and summaries keep each sample. Metric types and
    // labels are ignored.
    struct Recorder : WdoMetricsService {
        // The level belongs to the base class and sets how much is reported to the service.
        explicit Recorder(int level) { level_ = level; }
        void incCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>&, int v) override {
            counts[name] += v;
        }
        void addCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>&, int64_t v) override {
            counts[name] += v;
        }
        void updateSummary(WdoMetricsType, const std::string& name, const std::vector<std::string>&,
                           double v) override {
            summaries[name].push_back(v);
        }
        std::map<std::string, int64_t> counts;
        std::map<std::string, std::vector<double>> summaries;
    };
    const Signer& kvy = wirax::testing::kCallSigners[0];
    // Stored before the recorder is installed, so the metrics of this PUT cannot reach it.
    put(kvy, "q/obj", std::string(4096, 'q'));
    auto& core = WdoStoreCore::getInstance();
    // Level 0 must report nothing, level 1 the plain counters, and level 2 also the latency
    // summary and the counters per bucket.
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        auto recorder = std::make_shared<Recorder>(level);
        std::shared_ptr<WdoMetricsService> saved;
        {
            // The service is shared by the whole process, so it is swapped under its mutex and the
            // former one is kept. Up to the swap back the test body uses no fatal check: returning
            // early would leave the recorder installed for later tests.
            std::lock_guard<std::mutex> lock(core.metricsMutex);
            saved = core.metricsService;
            core.metricsService = recorder;
        }
        // The answer replaces the 4096 stored bytes with four, and its checksum matches those four
        // so that the read succeeds. The delay header holds a word where a number belongs.
        fault(R"({"method": "GET", "status": 200, "body": "qqqq",)"
              R"( "reply_headers": {"x-kvy-qos-delay-time": "soon", "x-kvy-hash-crc64ecma": ")" +
              std::to_string(WcomCrc64::CalcCrc(0, "qqqq", 4)) + R"("}})");
        // The span holds what the answer brings (the transport refuses any other length).
        std::vector<char> memory(4);
        WdcGetObjectInnerCall get(options(kvy));
        get.setBucket(callStr("test-bucket"));
        get.setObject(callStr("q/obj"));
        get.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        get.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        WdcHeadObjectInnerCall head(options(kvy));
        head.setBucket(callStr("test-bucket"));
        head.setObject(callStr("q/obj"));
        head.execute(ctx);
        {
            // Put back before the checks, so that nothing else is recorded while they run and a
            // failure cannot leave the recorder behind.
            std::lock_guard<std::mutex> lock(core.metricsMutex);
            core.metricsService = saved;
        }
        if (level == 0) {
            EXPECT_TRUE(recorder->counts.empty());
            EXPECT_TRUE(recorder->summaries.empty());
            continue;
        }
        // The index operator creates a missing entry with 0, so this passes both when the metric
        // was never reported and when it was reported as 0.
        EXPECT_EQ(recorder->counts[wdoMetricName(WdoMetric::QosDelayLatency)], 0);  // "soon" is no number
        EXPECT_EQ(recorder->counts[wdoMetricName(WdoMetric::GetObjectCount)], 1);
        // Counts the four bytes that were received, not the 4096 of the stored object, and the
        // HEAD adds nothing to it.
        EXPECT_EQ(recorder->counts[wdoMetricName(WdoMetric::DownloadBytes)], 4);
        EXPECT_EQ(recorder->counts[wdoMetricName(WdoMetric::HeadObjectCount)], 1);
        // Uses count() because the index operator would insert the very entry whose absence is
        // being checked at level 1.
        EXPECT_EQ(recorder->summaries.count(wdoMetricName(WdoMetric::GetObjectLatency)), level > 1 ? 1u : 0u);
        EXPECT_EQ(recorder->counts.count(wdoMetricName(WdoMetric::BucketGetObjectCount)), level > 1 ? 1u : 0u);
    }
}

namespace {

// Pages through a listing with `page` until it is complete; every key and common prefix
// seen, in order. Fails the test (and stops) when a page fails or makes no progress.
template <class Page>
std::vector<std::string> pageThrough(Page page, int limit = 50) {
    std::vector<std::string> seen;
    // Empty for the first page, so each listing starts at the beginning; after that it holds
    // whatever the last page gave as its continuation.
    std::string next;
    // Bounds the walk, so a listing that keeps saying "truncated" ends in a failure and not in a
    // hanging test.
    for (int n = 0; n < limit; ++n) {
        // The callback returns whether the call succeeded, the names of the page, whether more
        // follow, and where to continue.
        auto [ok, names, truncated, after] = page(next);
        // Failures come back as a list with one made-up name, which cannot equal an expected
        // listing, so the caller's comparison fails and shows the reason.
        if (!ok) return {"<failed>"};
        // The names are taken before the truncated flag is looked at, otherwise those of the last
        // page would be lost.
        seen.insert(seen.end(), names.begin(), names.end());
        if (!truncated) return seen;
        // A continuation equal to the one just used would fetch the same page again.
        if (after == next) return {"<no progress>"};
        next = after;
    }
    return {"<endless>"};
}

}  // namespace

TEST_F(WdcObjectReadCallsEmulatorTest, EveryListingPagesThroughEverythingInBothDialects) {
    // The space, the plus and the percent sign are the characters that get damaged by a missing or
    // doubled decoding. The two keys under l/d/ fold into one common prefix when a delimiter is
    // given.
    const std::vector<std::string> keys = {"l/a", "l/b b", "l/c+%", "l/d/1", "l/d/2", "l/e/1", "l/f"};
    for (const Signer& signer : wirax::testing::kCallSigners) {
        SCOPED_TRACE(signer.name);
        for (const auto& key : keys) put(signer, key, "x");
        // With and without URL encoding on the wire, the names handed to the caller must be the
        // same plain ones.
        for (const char* encoding : {"", "url"}) {
            SCOPED_TRACE(encoding);
            // With the delimiter, the seven keys give four objects and two prefixes. At two
            // entries a page the marker has to carry the listing across pages, past prefixes as
            // well as keys.
            auto v1 = pageThrough([&](const std::string& marker) {
                WdcListObjectsInnerCall call(options(signer));
                call.setBucket(callStr("test-bucket"));
                call.setPrefix(callStr("l/"));
                call.setDelimter(callStr("/"));
                call.setMarker(callStr(marker));
                call.setMaxKeys(2);
                call.setEncodingType(callStr(encoding));
                auto ctx = std::make_shared<WdcStoreHandleCtx>();
                call.execute(ctx);
                EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                std::vector<std::string> names;
                auto r = call.getResponse();
                for (auto& s : *r->getObjectList()) names.push_back(*s->getKey());
                for (auto& p : *r->getCommonPrefix()) names.push_back(*p);
                // Objects and prefixes arrive in two separate lists, so a page is sorted to
                // restore the order in which the store counted its entries. Since pages follow
                // each other in order, the joined list is sorted as well.
                std::sort(names.begin(), names.end());
                // The marker may be null, which is turned into an empty text here; the token of
                // the V2 listing below is dereferenced directly.
                return std::make_tuple(ctx->isOk(), names, r->isTruncated(),
                                       r->getNextMarker() ? *r->getNextMarker() : std::string());
            });
            EXPECT_EQ(v1, (std::vector<std::string>{"l/a", "l/b b", "l/c+%", "l/d/", "l/e/", "l/f"}));

            // Without a delimiter all seven keys are listed one by one, in three pages of 3, 3 and
            // 1.
            auto v2 = pageThrough([&](const std::string& token) {
                WdcListObjectsV2InnerCall call(options(signer));
                call.setBucket(callStr("test-bucket"));
                call.setPrefix(callStr("l/"));
                call.setContinuationToken(callStr(token));
                call.setMaxKeys(3);
                call.setEncodingType(callStr(encoding));
                auto ctx = std::make_shared<WdcStoreHandleCtx>();
                call.execute(ctx);
                EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                std::vector<std::string> names;
                auto r = call.getResponse();
                for (auto& s : *r->getObjectList()) names.push_back(*s->getKey());
                return std::make_tuple(ctx->isOk(), names, r->isTruncated(), *r->getNextContinuationToken());
            });
            EXPECT_EQ(v2, keys);
        }

        // Versions: a delete adds a marker, which the listing reports after the versions.
        WdcDeleteObjectInnerCall del(options(signer));
        del.setBucket(callStr("test-bucket"));
        del.setObject(callStr("l/a"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        // The status is not checked here; a failed delete shows below as a missing entry and a
        // marker count of 0.
        del.execute(ctx);
        int markers = 0;
        // Eight entries fit into one page of up to 1000, so continuing by key marker alone is
        // enough here. With smaller pages, the versions of one key could be split between two
        // pages.
        auto versions = pageThrough([&](const std::string& keyMarker) {
            WdcListObjectVersionsInnerCall call(options(signer));
            call.setBucket(callStr("test-bucket"));
            call.setPrefix(callStr("l/"));
            call.setKeyMarker(callStr(keyMarker));
            call.setMaxKeys(1000);
            auto c = std::make_shared<WdcStoreHandleCtx>();
            call.execute(c);
            EXPECT_TRUE(c->isOk()) << c->getStatus()->toString();
            std::vector<std::string> names;
            for (auto& s : *call.getResponse()->getObjectList()) {
                names.push_back(*s->getKey());
                // Counted outside the callback's result, since the paging helper passes on names
                // only.
                markers += s->isDeleteMarker() ? 1 : 0;
            }
            return std::make_tuple(c->isOk(), names, call.getResponse()->isTruncated(),
                                   *call.getResponse()->getNextKeyMarker());
        });
        // Seven stored versions and one marker make eight. The key l/a appears twice, once for its
        // data and once for its marker.
        EXPECT_EQ(versions.size(), keys.size() + 1);
        EXPECT_EQ(markers, 1);
        EXPECT_FALSE(journal().where([](const auto& r) { return r.queryValue("versions").has_value(); }).empty())
            << journal().describe();
        emulator().reset();
    }
}

// A page that says more follows but gives no place to continue must be an error. Taken as
// complete, it would lose entries without a word; with an empty continuation, the listing would
// start over.
TEST_F(WdcObjectReadCallsEmulatorTest, ListingPagesThatCannotBeUsedFailInsteadOfEndingOrRestarting) {
    const Signer& kvy = wirax::testing::kCallSigners[0];
    struct Case {
        const char* name;
        const char* body;
        // Selects which of the three listing calls reads the body.
        int listing;  // 1 V1, 2 V2, 3 versions
        bool ok;
        const char* next;
    };
    // V1 answers may lack a next marker, and the call then derives one from the page: "b/" from
    // the prefixes a/ and b/, and "c" from the key c beside the prefix b/, as c sorts after b/. A
    // truncated V1 page without entries offers nothing to derive from and fails, as do V2 and
    // versions pages without their token or marker.
    const std::vector<Case> cases = {
        {"unparsable V1", "this is no listing", 1, false, ""},
        {"unparsable V2", "<ListBucketResult><IsTruncated>", 2, false, ""},
        {"unparsable versions", "<<<", 3, false, ""},
        {"V2 truncated without a token", "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", 2,
         false, ""},
        {"versions truncated without a key marker",
         "<ListVersionsResult><IsTruncated>true</IsTruncated></ListVersionsResult>", 3, false, ""},
        {"V1 truncated with only common prefixes",
         "<ListBucketResult><Name>test-bucket</Name><IsTruncated>true</IsTruncated>"
         "<CommonPrefixes><Prefix>a/</Prefix></CommonPrefixes><CommonPrefixes><Prefix>b/</Prefix></CommonPrefixes>"
         "</ListBucketResult>",
         1, true, "b/"},
        {"V1 truncated ending with a key",
         "<ListBucketResult><Name>test-bucket</Name><IsTruncated>true</IsTruncated>"
         "<Contents><Key>c</Key><Size>1</Size></Contents><CommonPrefixes><Prefix>b/</Prefix></CommonPrefixes>"
         "</ListBucketResult>",
         1, true, "c"},
        {"V1 truncated and empty", "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>", 1, false,
         ""},
        {"V2 url-encoded key that does not decode",
         "<ListBucketResult><EncodingType>url</EncodingType><IsTruncated>false</IsTruncated>"
         "<Contents><Key>a%2</Key></Contents></ListBucketResult>",
         2, false, ""},
        {"V2 complete and empty", "<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>", 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rule of the case before, so that each body is served by its own rule alone.
        emulator().reset();
        std::string body = c.body;
        std::string escaped;
        // The body is placed inside a JSON string, where a quote would end it. The bodies above
        // contain no backslash or control character, so quotes are all that need escaping.
        for (char ch : body) escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        fault(R"({"method": "GET", "status": 200, "body": ")" + escaped + R"("})");
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        std::string next;
        // Only the V1 branch fills next, because only V1 derives its marker; the successful V2
        // case therefore expects it to stay empty.
        if (c.listing == 1) {
            WdcListObjectsInnerCall call(options(kvy));
            call.setBucket(callStr("test-bucket"));
            call.execute(ctx);
            if (call.getResponse()->getNextMarker()) next = *call.getResponse()->getNextMarker();
        } else if (c.listing == 2) {
            WdcListObjectsV2InnerCall call(options(kvy));
            call.setBucket(callStr("test-bucket"));
            call.execute(ctx);
        } else {
            WdcListObjectVersionsInnerCall call(options(kvy));
            call.setBucket(callStr("test-bucket"));
            call.execute(ctx);
        }
        EXPECT_EQ(ctx->isOk(), c.ok) << ctx->getStatus()->toString();
        if (c.ok) {
            EXPECT_EQ(next, c.next);
        }
    }
}

namespace {

// The default logger's lines while it lives, at the given verbosity.
class CallLogCapture {
public:
    // The logger and the verbosity are global to the process, so both are saved before they are
    // replaced. Two captures alive at once must end in reverse order, or the wrong logger is put
    // back.
    explicit CallLogCapture(int verbosity) : previous_(spdlog::default_logger()), verbosity_(wcomlog::verbosity()) {
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("call-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)));
        wcomlog::setVerbosity(verbosity);
    }
    ~CallLogCapture() {
        // Runs before the members are destroyed, which matters: the sink refers to stream_, so the
        // former logger must be the default again before that stream goes away.
        wcomlog::setVerbosity(verbosity_);
        spdlog::set_default_logger(previous_);
    }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
    int verbosity_;
};

// Counts line ends, which equals the number of log entries as long as each entry is a single line.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST_F(WdcObjectReadCallsEmulatorTest, LogLinesFollowTheVerbosityOfEachCall) {
    const Signer& kvy = wirax::testing::kCallSigners[0];
    const Signer& s3 = wirax::testing::kCallSigners[3];
    // The status is dropped on purpose, as the test looks only at what was logged.
    auto head = [&](const Signer& signer, const std::string& key) {
        WdcHeadObjectInnerCall call(options(signer));
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
    };
    {
        CallLogCapture log(2);
        // The error applies to DELETE alone, so the head later in this block gets the store's
        // ordinary answer for a key that is not there.
        emulator().request("POST", "/__control/error", R"({"code": "AccessDenied", "method": "DELETE"})");
        WdcDeleteObjectInnerCall del(options(kvy));
        del.setBucket(callStr("test-bucket"));
        del.setObject(callStr("x"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        del.execute(ctx);
        EXPECT_EQ(lines(log.text()), 1) << log.text();
        EXPECT_NE(log.text().find("Failed to DeleteObject x from bucket test-bucket, errorCode: 6403"),
                  std::string::npos)
            << log.text();
        head(kvy, "missing");
        // The captured text keeps growing while the capture lives, so the 1 here is still the line
        // of the failed delete.
        EXPECT_EQ(lines(log.text()), 1) << log.text();  // a failed head says nothing at 2
    }
    put(kvy, "present", "p");
    // The object is stored once with the Kvy signer and read in both dialects, as they address the
    // same store. Each round has its own capture, so the two lines counted are those of one head.
    for (const Signer* signer : {&kvy, &s3}) {
        CallLogCapture log(3);
        head(*signer, "present");
        EXPECT_EQ(lines(log.text()), 2) << log.text();
        EXPECT_NE(log.text().find("HeadObject present from bucket test-bucket"), std::string::npos);
        // The emulator names its server time only in the Kvy dialect.
        EXPECT_NE(log.text().find(signer == &kvy ? " kvyServerElapsed 1" : " kvyServerElapsed <null>"),
                  std::string::npos)
            << log.text();
        // The Kvy id varies, so only the text before it is checked; the S3 line must show the
        // placeholder for a missing id.
        EXPECT_NE(log.text().find(signer == &kvy ? "[ RequestId : " : "[ RequestId : <null> ] "), std::string::npos);
    }
}

// A HEAD error is classified by the store's code and message and not by the 404 status alone.
TEST_F(WdcObjectReadCallsEmulatorTest, HeadNotFoundMappingsByWhatTheStoreSays) {
    const Signer& kvy = wirax::testing::kCallSigners[1];
    struct Case {
        const char* rule;
        int code;
    };
    // The first two cases differ only in the message: the same error code gives 4134 by itself,
    // but 3001 when the message mentions NoSuchKey. A link whose target is gone counts as a
    // missing object too.
    for (const Case& c :
         {Case{R"({"code": "InvalidTargetType", "status": 404, "method": "HEAD"})", 4134},
          Case{R"({"code": "InvalidTargetType", "status": 404, "method": "HEAD", "message": "NoSuchKey too"})", 3001},
          Case{R"({"code": "SymlinkTargetNotExist", "status": 404, "method": "HEAD"})", 3001},
          Case{R"({"code": "AccessDenied", "method": "HEAD"})", 6403}}) {
        SCOPED_TRACE(c.rule);
        emulator().request("POST", "/__control/error", c.rule);
        WdcHeadObjectInnerCall head(options(kvy));
        head.setBucket(callStr("test-bucket"));
        head.setObject(callStr("link"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        head.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
        // 4134 and 3001 both start with the not-found sentence, so the text alone does not
        // separate them and callers have to look at the code. The denied request is left out
        // because it is no case of a missing object.
        if (c.code != 6403) {
            EXPECT_EQ(ctx->getStatus()->message->rfind("NoSuchKey. The specified key does not exist.", 0), 0u);
        }
    }
}
