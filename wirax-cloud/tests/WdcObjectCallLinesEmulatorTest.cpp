// The log lines and failure status of the object inner calls, against the object-store
// emulator in both dialects. The lines are what operators grep for, so a call that moves onto
// the shared exchange steps keeps its words, its verbosity and its form of request id and
// server time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"
#include "wirax-cloud/core/object/call/WdcKvyBatchCopyCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetArchiveDirectReadCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPrefixLinkCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutArchiveDirectReadCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"
#include "wirax-cloud/core/object/call/WdcListMultipartUploadsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/call/WdcListPartsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcRestoreObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcAbortMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetArchiveDirectReadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPrefixLinkResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutArchiveDirectReadResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcRestoreObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStrUtil.h"

using wirax::testing::callStr;

namespace {

using Ctx = std::shared_ptr<WdcStoreHandleCtx>;

// What one call left: the context and the status object its response holds.
struct Ran {
    // Both members are shared pointers, so they stay valid after the call object, a local of the
    // helper that ran it, is gone.
    Ctx ctx;
    std::shared_ptr<WdoStatus> answer;
};

template <class Call>
Ran runCall(Call& call) {
    // A new context for each call, so the status read afterwards can come only from this call and
    // not from an earlier failure. The response is asked for its status after execute, when the
    // outcome is settled.
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(ctx);
    return {ctx, call.getResponse()->getStatus()};
}

}  // namespace

// The helpers build a call for one signer, point it at test-bucket and run it through runCall.
// Options are requested anew for each call, from the emulator's endpoint and the signer, so a case
// can be moved or added without regard to how another case set up its call.
class WdcObjectCallLinesEmulatorTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    using Signer = wirax::testing::CallSigner;

    std::shared_ptr<WdcObjectHttpOptions> options(const Signer& signer) {
        return wirax::testing::callOptions(emulator().endpoint(), signer);
    }
    // The call's bucket and, for a call of one object, its key.
    template <class Call>
    static void aim(Call& call, const std::string& key = "") {
        call.setBucket(callStr("test-bucket"));
        // The requires test is settled at compile time for each call type. A call without
        // setObject, such as a listing or DeleteMultipleObjects, drops this statement and ignores
        // key, so one helper serves both kinds of call.
        if constexpr (requires { call.setObject(callStr(key)); }) call.setObject(callStr(key));
    }
    // A listing of everything under "l/", at most 100 keys.
    template <class Call>
    Ran listUnder(const Signer& signer) {
        // The prefix and the limit set here appear word for word in the expected lines, as "prefix
        // l/" and "maxListLen 100" or "list len 100"; changing either means changing those lines
        // too.
        Call call(options(signer));
        aim(call);
        call.setPrefix(callStr("l/"));
        call.setMaxKeys(100);
        return runCall(call);
    }
    // A multipart upload of key begun beside the calls under test; its id.
    std::string initiate(const Signer& signer, const std::string& key) {
        // When this runs inside a case, its own start and success lines land in that case's
        // captured log as well. They do no harm, because the comparison skips lines it does not
        // look for.
        WdcInitiateMultipartUploadInnerCall call(options(signer));
        aim(call, key);
        auto ran = runCall(call);
        EXPECT_TRUE(ran.ctx->isOk()) << ran.ctx->getStatus()->toString();
        // A failed initiate is reported above but does not end the test, so a missing id has to be
        // handled here; it becomes an empty string instead of a null dereference.
        return call.getResponse()->getUploadId() ? *call.getResponse()->getUploadId() : std::string();
    }
};

// Every call writes its start line, then its success line ending in the duration and the
// store's server time, or its failure line with the store's error; the failure's status is
// the one the context holds, the very object of the response, mapped where the call maps it.
// An absent server time prints "<null>" for most calls and nothing for the upload calls; the
// version listing writes its request id in a form of its own. The calls of the Kvy dialect
// alone run in that dialect only.
TEST_F(WdcObjectCallLinesEmulatorTest, EachCallWritesItsStartAndOutcomeLinesAndKeepsTheFailure) {
    // The whole table runs once for each of the two signers. Everything declared in the loop body,
    // the upload ids and the part's ETag included, starts afresh for the second one.
    for (const Signer* signer : {&wirax::testing::kCallSigners[0], &wirax::testing::kCallSigners[3]}) {
        SCOPED_TRACE(signer->name);
        // This flag picks the storage class header below, the dialect of the injected errors, the
        // request id and server time expected in the lines, and whether the Kvy cases are added.
        const bool kvy = signer->dialect == WDC_OBJECT_TYPE_KVY;
        // These objects are written before any case because GetObject reads l/a and RestoreObject
        // needs an object in a cold storage class. Both also count in the listings. ASSERT is used
        // since the later cases mean little without them.
        ASSERT_EQ(wirax::testing::rawPut(options(*signer), "l/a", "abc", {})->code, 0);
        ASSERT_EQ(wirax::testing::rawPut(
                      options(*signer), "l/cold", "ice",
                      {{kvy ? "x-kvy-storage-class" : "x-amz-storage-class", kvy ? "ColdArchive" : "DEEP_ARCHIVE"}})
                      ->code,
                  0);
        const std::string part = "a part";
        // Set by uploadPart when it succeeds and read by complete, which has to name the part by
        // its ETag. The order of the cases therefore matters: a successful UploadPart must come
        // before CompleteMultipartUpload.
        std::string partEtag;

        // The three bytes of the body give the "with 3" in the lines. The object l/p that this
        // leaves is counted by the listings and later removed by deleteMany.
        auto put = [&] {
            WdcPutObjectInnerCall call(options(*signer));
            aim(call, "l/p");
            call.setBody(callStr("abc"));
            return runCall(call);
        };
        auto get = [&] {
            // The response body is written into this local buffer, which outlives the call because
            // runCall returns before the lambda does. Its size matches the three bytes of l/a and
            // is printed as "buffer len 3". No range is set, hence "0~-1" in the line.
            std::string memory(3, '\0');
            WdcGetObjectInnerCall call(options(*signer));
            aim(call, "l/a");
            call.setRespBodyView(memory.data(), memory.size());
            return runCall(call);
        };
        // The upload begun here is never completed or aborted. It stays open for the rest of the
        // round and is one of the two that ListMultipartUploads expects.
        auto initiateCall = [&] {
            WdcInitiateMultipartUploadInnerCall call(options(*signer));
            aim(call, "l/m");
            return runCall(call);
        };
        auto uploadPart = [&](const std::string& uploadId) {
            WdcUploadPartInnerCall call(options(*signer));
            aim(call, "l/m");
            call.setUploadId(callStr(uploadId));
            call.setPartNum(1);
            call.setBody(callStr(part));
            auto ran = runCall(call);
            // Only a success yields an ETag. The case "UploadPart failed" runs after the good one,
            // and without this test it would dereference or store what a failed response holds in
            // place of the ETag that complete needs.
            if (ran.ctx->isOk()) partEtag = *call.getResponse()->getEtag();
            return ran;
        };
        auto listParts = [&](const std::string& uploadId) {
            WdcListPartsInnerCall call(options(*signer));
            aim(call, "l/m");
            call.setUploadId(callStr(uploadId));
            return runCall(call);
        };
        // The count expected is 2, both for l/m: the upload left open by the
        // InitiateMultipartUpload case and the one begun in the UploadPart case. This listing has
        // to run before the latter is completed.
        auto listUploads = [&] {
            WdcListMultipartUploadsInnerCall call(options(*signer));
            aim(call);
            call.setPrefix(callStr("l/"));
            return runCall(call);
        };
        auto complete = [&](const std::string& uploadId) {
            WdcCompleteMultipartUploadInnerCall call(options(*signer));
            aim(call, "l/m");
            call.setUploadId(callStr(uploadId));
            // The list sent holds the one part uploaded, with the number 1 that uploadPart used
            // and the ETag it kept. Number and ETag must belong together for the store to accept
            // the completion.
            auto one = std::make_shared<WdoObjectPartInfo>();
            one->partNumber = 1;
            one->etag = callStr(partEtag);
            call.setParts(std::make_shared<WdcCompleteMultipartUploadInnerCall::PartList>(1, one));
            return runCall(call);
        };
        // The id comes in as an argument because the upload to abort is not the one the other
        // multipart cases use: that one has been completed by the time the abort cases run.
        auto abort = [&](const std::string& uploadId) {
            WdcAbortMultipartUploadInnerCall call(options(*signer));
            aim(call, "l/m");
            call.setUploadId(callStr(uploadId));
            return runCall(call);
        };
        // The three listings share listUnder and all expect 4 keys under "l/": l/a and l/cold
        // written at the start, l/p from PutObject, and l/m from the completed upload. A new
        // object under that prefix before these cases would change the count.
        auto list = [&] { return listUnder<WdcListObjectsInnerCall>(*signer); };
        auto listV2 = [&] { return listUnder<WdcListObjectsV2InnerCall>(*signer); };
        auto listVersions = [&] { return listUnder<WdcListObjectVersionsInnerCall>(*signer); };
        // Deletes l/p, which the PutObject case wrote. Its cases stand after the listings, since
        // the key still has to be there to make up their four.
        auto deleteMany = [&] {
            WdcDeleteMultipleObjectsInnerCall call(options(*signer));
            aim(call);
            auto one = std::make_shared<WdoObjectSummary>();
            one->setKey(callStr("l/p"));
            call.setObjects(std::make_shared<WdcDeleteMultipleObjectsInnerCall::SummaryList>(1, one));
            return runCall(call);
        };
        // The target is the cold object written at the start; the 2 days and the tier set here are
        // what the start line prints.
        auto restore = [&] {
            WdcRestoreObjectInnerCall call(options(*signer));
            aim(call, "l/cold");
            call.setDays(2);
            call.setTier(callStr("Expedited"));
            return runCall(call);
        };

        // The calls of the Kvy dialect alone, on keys outside the listings' "l/".
        auto append = [&] {
            WdcKvyAppendObjectCall call(options(*signer));
            aim(call, "k/ap");
            call.setBody(callStr("abc"));
            // Position 0 suits an object that does not exist yet. The injected failure comes first
            // and the successful append runs just once, so k/ap is not there when this position is
            // used.
            call.setPosition(callStr("0"));
            return runCall(call);
        };
        // The source is a parameter so that the same call can succeed as a whole, with k/ap from
        // the append case, or fail for its only pair, with a key that was never written.
        auto batchCopy = [&](const std::string& source) {
            WdcKvyBatchCopyCall call(options(*signer));
            aim(call);
            auto pairs = std::make_shared<WdoStringPairMap>();
            pairs->emplace(callStr(source), callStr("k/copy"));
            call.setBatchCopyObjects(pairs);
            return runCall(call);
        };
        // The link points at k/ap, the object made by the append case, and is what getSymlink
        // reads afterwards.
        auto putSymlink = [&] {
            WdcKvyPutSymlinkCall call(options(*signer));
            aim(call, "k/link");
            call.setTarget(callStr("k/ap"));
            return runCall(call);
        };
        // Needs the link that a successful putSymlink made; this is why the cases for reading it
        // follow those for writing it.
        auto getSymlink = [&] {
            WdcKvyGetSymlinkCall call(options(*signer));
            aim(call, "k/link");
            return runCall(call);
        };
        // This call names a source and a destination bucket through setters of its own, so aim,
        // which sets a single bucket and key, is not used.
        auto prefixLink = [&] {
            WdcKvyPrefixLinkCall call(options(*signer));
            call.setSrcBucket(callStr("test-bucket"));
            call.setDstBucket(callStr("test-bucket"));
            call.setSrcObject(callStr("k/dir/"));
            call.setDstObject(callStr("k/pl/"));
            return runCall(call);
        };
        auto putArchiveDirectRead = [&] {
            WdcKvyPutArchiveDirectReadCall call(options(*signer));
            aim(call);
            // The value is printed as the 1 in "with 1", and it is what the last Kvy case reads
            // back as "<Enabled>true</Enabled>".
            call.setArchiveDirectRead(true);
            return runCall(call);
        };
        auto getArchiveDirectRead = [&] {
            WdcKvyGetArchiveDirectReadCall call(options(*signer));
            aim(call);
            return runCall(call);
        };

        // One row of the table. The rows are not independent: a run may use the objects, uploads
        // or settings left by the rows before it, so keep their order and put a new row where it
        // does not disturb the counts expected later.
        struct Case {
            std::string name;
            // The store error injected for the call's request, or none, and that request's method.
            std::string fault;
            std::string method;
            // Takes no argument, so calls that need an upload id or a source key are wrapped in a
            // lambda that supplies it when the row is run.
            std::function<Ran()> run;
            int code;  // the context's status code afterwards
            // In order; "{rid}" stands for the request id, "{st}" for the server time and "{bt}"
            // for the server time written blank when absent.
            std::vector<std::string> lines;
        };
        // Empty while the table is built and filled only when the UploadPart case runs. The
        // lambdas in the table capture it by reference and so see the later value; a capture by
        // value would send an empty id.
        std::string uploadId;
        // The id of a second upload of l/m, begun in "AbortMultipartUpload failed" and used again
        // by the successful abort after it.
        std::string aborted;
        // Reads the id at the moment of the call, for the rows from UploadPart to
        // CompleteMultipartUpload.
        auto upload = [&] { return uploadId; };
        // For completing, aborting, deleting and restoring, the failing row stands before the good
        // one: the injected error leaves the upload or object as it was, whereas after a success
        // there would be nothing left to do the same to. The vector is not const because the Kvy
        // rows are added to it further down.
        std::vector<Case> cases = {
            {"PutObject",
             "",
             "",
             put,
             0,
             {"info|PutObject l/p to bucket test-bucket with 3(storageClass  checksum ) isSLD1",
              "info|[ RequestId : {rid} ] Successfully PutObject l/p to bucket test-bucket with 3 dur <t> "
              "kvyServerElapsed {bt}"}},
            {"PutObject failed",
             "NoSuchBucket",
             "PUT",
             put,
             3001,
             {"info|PutObject l/p to bucket test-bucket with 3(storageClass  checksum ) isSLD1",
              "info|[ RequestId : {rid} ] Failed to PutObject l/p to bucket test-bucket with 3, errorCode: 6404, "
              "errorMessage: {msg}"}},
            {"GetObject",
             "",
             "",
             get,
             0,
             {"info|GetObject l/a from bucket test-bucket, offset =  0, length = -1",
              "info|[ RequestId : {rid} ] Successfully GetObject l/a from bucket test-bucket range 0~-1 buffer len 3 "
              "dur <t> kvyServerElapsed {st}"}},
            {"GetObject failed",
             "NoSuchKey",
             "GET",
             get,
             3001,
             {"info|GetObject l/a from bucket test-bucket, offset =  0, length = -1",
              "info|[ RequestId : {rid} ] Failed to GetObject l/a from bucket test-bucket range 0~-1, errorCode: 6404, "
              "errorMessage: {msg}"}},
            {"InitiateMultipartUpload",
             "",
             "",
             initiateCall,
             0,
             {"info|InitiateMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully InitiateMultipartUpload object l/m from bucket test-bucket "
              "uploadId <id> dur <t> kvyServerElapsed {bt}"}},
            {"InitiateMultipartUpload failed",
             "AccessDenied",
             "POST",
             initiateCall,
             6403,
             {"info|InitiateMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to InitiateMultipartUpload object l/m from bucket test-bucket, "
              "errorCode: 6403, errorMessage: {msg}"}},
            {"UploadPart",
             "",
             "",
             [&] {
                 // Begins the upload that every row up to CompleteMultipartUpload works on. The
                 // lines of this initiate are written into the same capture, ahead of the two
                 // lines the row looks for.
                 uploadId = initiate(*signer, "l/m");
                 return uploadPart(upload());
             },
             0,
             {"info|UploadPart object l/m from bucket test-bucket uploadId <id> partNum 1",
              "info|[ RequestId : {rid} ] Successfully UploadPart object l/m from bucket test-bucket uploadId <id> "
              "partNum 1 dur <t> kvyServerElapsed {bt}"}},
            {"UploadPart failed",
             "AccessDenied",
             "PUT",
             [&] { return uploadPart(upload()); },
             6403,
             {"info|UploadPart object l/m from bucket test-bucket uploadId <id> partNum 1",
              "info|[ RequestId : {rid} ] Failed to UploadPart object l/m from bucket test-bucket uploadId <id> "
              "partNum 1, errorCode: 6403, errorMessage: {msg}"}},
            {"ListParts",
             "",
             "",
             [&] { return listParts(upload()); },
             0,
             {"info|ListParts object l/m from bucket test-bucket uploadId <id> partNumMarker 0",
              "info|[ RequestId : {rid} ] Successfully ListParts with uploadId <id> in bucket test-bucket for object "
              "l/m resultSize 1 dur <t> kvyServerElapsed {bt}"}},
            {"ListParts failed",
             "AccessDenied",
             "GET",
             [&] { return listParts(upload()); },
             6403,
             {"info|ListParts object l/m from bucket test-bucket uploadId <id> partNumMarker 0",
              "info|[ RequestId : {rid} ] Failed to ListParts with uploadId <id> in bucket test-bucket for object l/m, "
              "errorCode: 6403, errorMessage: {msg}"}},
            {"ListMultipartUploads",
             "",
             "",
             listUploads,
             0,
             {"info|ListMultipartUploads with prefix l/ from bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully ListMultipartUploads with prefix l/ in bucket test-bucket "
              "resultSize 2 dur <t> kvyServerElapsed {st}"}},
            {"ListMultipartUploads failed",
             "AccessDenied",
             "GET",
             listUploads,
             6403,
             {"info|ListMultipartUploads with prefix l/ from bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to ListMultipartUploads with prefix l/ in bucket test-bucket, "
              "errorCode: 6403, errorMessage: {msg}"}},
            {"CompleteMultipartUpload failed",
             "AccessDenied",
             "POST",
             [&] { return complete(upload()); },
             6403,
             {"info|CompleteMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to CompleteMultipartUpload object l/m from bucket test-bucket "
              "uploadId <id>, errorCode: 6403, errorMessage: {msg}"}},
            {"CompleteMultipartUpload",
             "",
             "",
             [&] { return complete(upload()); },
             0,
             {"info|CompleteMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully CompleteMultipartUpload object l/m from bucket test-bucket "
              "uploadId <id> dur <t> kvyServerElapsed {bt}"}},
            {"AbortMultipartUpload failed",
             "AccessDenied",
             "DELETE",
             [&] {
                 // The error injected for this row is bound to DELETE, so the POST that begins the
                 // upload goes through and the error is still waiting when the abort is sent. With
                 // a rule for any method, the initiate would fail instead.
                 aborted = initiate(*signer, "l/m");
                 // The failed abort leaves the upload open, so the next row can abort the same id
                 // and succeed.
                 return abort(aborted);
             },
             6403,
             {"info|AbortMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to AbortMultipartUpload object l/m from bucket test-bucket uploadId "
              "<id>, errorCode: 6403, errorMessage: {msg}"}},
            {"AbortMultipartUpload",
             "",
             "",
             [&] { return abort(aborted); },
             0,
             {"info|AbortMultipartUpload object l/m from bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully AbortMultipartUpload object l/m from bucket test-bucket "
              "uploadId <id> dur <t> kvyServerElapsed {bt}"}},
            {"ListObjects",
             "",
             "",
             list,
             0,
             {"info|ListObjects from bucket test-bucket prefix l/ delimiter  maxListLen 100 priorKey ",
              "info|[ RequestId : {rid} ] Successfully ListObjects from bucket test-bucket prefix l/ delimiter  "
              "maxListLen 100 priorKey  resultSize 4 nextMarker  NoTruncated  dur <t> kvyServerElapsed {st}"}},
            {"ListObjects failed",
             "AccessDenied",
             "GET",
             list,
             6403,
             {"info|ListObjects from bucket test-bucket prefix l/ delimiter  maxListLen 100 priorKey ",
              "info|[ RequestId : {rid} ] Failed to ListObjects from bucket test-bucket prefix l/ delimiter  "
              "maxListLen 100 priorKey , errorCode: 6403, errorMessage: {msg}"}},
            {"ListObjectsV2",
             "",
             "",
             listV2,
             0,
             {"info|ListObjectsV2 from bucket test-bucket prefix l/ delimiter  maxListLen 100",
              "info|[ RequestId : {rid} ] Successfully listObjectV2 from bucket test-bucket prefix l/ delimiter  "
              "maxListLen 100 resultSize 4 dur <t> kvyServerElapsed {st}"}},
            {"ListObjectsV2 failed",
             "AccessDenied",
             "GET",
             listV2,
             6403,
             {"info|ListObjectsV2 from bucket test-bucket prefix l/ delimiter  maxListLen 100",
              "info|[ RequestId : {rid} ] Failed to listObjectV2 from bucket test-bucket prefix l/ delimiter  "
              "maxListLen 100, errorCode: 6403, errorMessage: {msg}"}},
            {"ListObjectVersions",
             "",
             "",
             listVersions,
             0,
             {"info|ListObjectVersions from bucket test-bucket prefix l/ delimiter  list len 100",
              "info|[RequestId:{rid}] Successfully listObjectVersions from bucket test-bucket prefix l/ delimiter "
              " keyMarker  versionIdMarker  maxListLen 100 resultSize 4 dur <t> kvyServerElapsed "
              "{st}"}},
            {"ListObjectVersions failed",
             "AccessDenied",
             "GET",
             listVersions,
             6403,
             {"info|ListObjectVersions from bucket test-bucket prefix l/ delimiter  list len 100",
              "info|[RequestId:{rid}] Failed to listObjectVersions from bucket test-bucket prefix l/ delimiter  "
              "keyMarker  versionIdMarker  maxListLen 100, errorCode: 6403, errorMessage: {msg}"}},
            {"DeleteMultipleObjects failed",
             "AccessDenied",
             "POST",
             deleteMany,
             6403,
             {"info|DeleteMultipleObjects from bucket test-bucket with objects num is 1",
              "info|[ RequestId : {rid} ] Failed to DeleteMultipleObjects from bucket test-bucket, errorCode: 6403, "
              "errorMessage: {msg}"}},
            {"DeleteMultipleObjects",
             "",
             "",
             deleteMany,
             0,
             {"info|DeleteMultipleObjects from bucket test-bucket with objects num is 1",
              "info|[ RequestId : {rid} ] Successfully DeleteMultipleObjects from bucket test-bucket dur <t> "
              "kvyServerElapsed {bt}"}},
            {"RestoreObject failed",
             "AccessDenied",
             "POST",
             restore,
             6403,
             {"info|RestoreObject test-bucket#l/cold with 2 days  and tier Expedited",
              "info|[ RequestId : {rid} ] Failed to RestoreObject test-bucket#l/cold, errorCode: 6403, errorMessage: "
              "{msg}"}},
            {"RestoreObject",
             "",
             "",
             restore,
             0,
             {"info|RestoreObject test-bucket#l/cold with 2 days  and tier Expedited",
              "info|[ RequestId : {rid} ] Successfully RestoreObject test-bucket#l/cold, dur <t> kvyServerElapsed "
              "{st}"}},
        };
        // A call that maps the store's failure writes the store's message in its failure line,
        // "{store}": the context's message without the words the call put before it. An answer the
        // emulator's fault rule makes up carries no request id.
        const std::vector<Case> kvyCases = {
            {"AppendObject failed",
             "AccessDenied",
             "POST",
             append,
             6403,
             {"info|AppendObject k/ap to bucket test-bucket with 3",
              "info|[ RequestId : {rid} ] Failed to AppendObject k/ap to bucket test-bucket with 3, errorCode: 6403, "
              "errorMessage: {msg}"}},
            {"AppendObject",
             "",
             "",
             append,
             0,
             {"info|AppendObject k/ap to bucket test-bucket with 3",
              "info|[ RequestId : {rid} ] Successfully AppendObject k/ap to bucket test-bucket with 3 dur <t> "
              "kvyServerElapsed {st}"}},
            {"BatchCopy failed",
             "AccessDenied",
             "POST",
             [&] { return batchCopy("k/ap"); },
             6403,
             {"info| BatchCopy for the bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to BatchCopy size 1 in test-bucket, errorCode: 6403, errorMessage: "
              "{msg}"}},
            {"BatchCopy",
             "",
             "",
             [&] { return batchCopy("k/ap"); },
             0,
             {"info| BatchCopy for the bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully BatchCopy size 1 in test-bucket dur <t> kvyServerElapsed {st}"}},
            {"BatchCopy partly failed",
             "",
             "",
             [&] { return batchCopy("k/missing"); },
             3005,
             {"info| BatchCopy for the bucket test-bucket",
              "warning|[ RequestId : {rid} ] Failed to BatchCopy size 1, errorMessage: Error in k/missing to k/copy, "
              "err: NoSuchKey;",
              "info|[ RequestId : {rid} ] Successfully BatchCopy size 1 in test-bucket dur <t> kvyServerElapsed {st}"}},
            {"PutSymlink failed",
             "FileAlreadyExists",
             "PUT",
             putSymlink,
             4111,
             {"info|KvyPutSymlink k/link to bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to KvyPutSymlink object k/link from bucket test-bucket to target "
              "object k/ap, errorCode: 6409, errorMessage: {store}"}},
            {"PutSymlink",
             "",
             "",
             putSymlink,
             0,
             {"info|KvyPutSymlink k/link to bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully KvyPutSymlink object k/link from bucket test-bucket to target "
              "object k/ap dur <t> kvyServerElapsed {st}"}},
            {"GetSymlink failed",
             "NoSuchKey",
             "GET",
             getSymlink,
             3001,
             {"info|KvyGetSymlink k/link to bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to KvyGetSymlink k/link to bucket test-bucket, errorCode: 6404, "
              "errorMessage: {store}"}},
            {"GetSymlink",
             "",
             "",
             getSymlink,
             0,
             {"info|KvyGetSymlink k/link to bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully KvyGetSymlink k/link to bucket test-bucket dur <t> "
              "kvyServerElapsed {st}"}},
            {"PrefixLink failed",
             "AccessDenied",
             "PUT",
             prefixLink,
             6403,
             {"info|PrefixLink object test-bucket#k/dir/ to test-bucket#k/pl/",
              "info|[ RequestId : {rid} ] Failed to PrefixLink object test-bucket#k/dir/ to test-bucket#k/pl/, "
              "errorCode: 6403, errorMessage: {msg}"}},
            {"PrefixLink",
             "",
             "",
             prefixLink,
             0,
             {"info|PrefixLink object test-bucket#k/dir/ to test-bucket#k/pl/",
              "info|[ RequestId : {rid} ] Successfully PrefixLink object test-bucket#k/dir/ to test-bucket#k/pl/ dur "
              "<t> kvyServerElapsed {st}"}},
            {"PutArchiveDirectRead failed",
             "AccessDenied",
             "PUT",
             putArchiveDirectRead,
             6403,
             {"info|PutArchiveDirectRead to bucket test-bucket with 1",
              "info|[ RequestId : {rid} ] Failed to putArchiveDirectRead  from bucket test-bucket, errorCode: 6403, "
              "errorMessage: {msg}"}},
            {"PutArchiveDirectRead",
             "",
             "",
             putArchiveDirectRead,
             0,
             {"info|PutArchiveDirectRead to bucket test-bucket with 1",
              "info|[ RequestId : {rid} ] Successfully putArchiveDirectRead  to bucket test-bucket with 1 dur <t> "
              "kvyServerElapsed {st}"}},
            {"GetArchiveDirectRead failed",
             "AccessDenied",
             "GET",
             getArchiveDirectRead,
             6403,
             {"info|GetArchiveDirectRead to bucket test-bucket",
              "info|[ RequestId : {rid} ] Failed to getArchiveDirectRead  from bucket test-bucket, errorCode: 6403, "
              "errorMessage: {msg}"}},
            {"GetArchiveDirectRead unreadable",
             "",
             "",
             [&] {
                 // The row's fault field stays empty because it can only name a store error. This
                 // answer has to be a 200 with a body the call cannot read, so the row adds the
                 // rule itself just before the call. The request then succeeds and reading the
                 // answer fails, which gives 3005 in the context and in the line.
                 EXPECT_TRUE(emulator().addFault(R"({"method": "GET", "status": 200, "body": "Enabled=true"})"));
                 return getArchiveDirectRead();
             },
             3005,
             {"info|GetArchiveDirectRead to bucket test-bucket",
              "info|[ RequestId : <null> ] Failed to getArchiveDirectRead  from bucket test-bucket, errorCode: 3005, "
              "errorMessage: {msg}"}},
            {"GetArchiveDirectRead",
             "",
             "",
             getArchiveDirectRead,
             0,
             {"info|GetArchiveDirectRead to bucket test-bucket",
              "info|[ RequestId : {rid} ] Successfully getArchiveDirectRead  to bucket test-bucket RespBody "
              "<ArchiveDirectReadConfiguration><Enabled>true</Enabled></ArchiveDirectReadConfiguration> dur <t> "
              "kvyServerElapsed {st}"}},
        };
        // The Kvy rows are built for both signers, which sends nothing since their lambdas have
        // not run, but they join the table for the Kvy dialect alone. They go at the end, after
        // all the shared rows.
        if (kvy) cases.insert(cases.end(), kvyCases.begin(), kvyCases.end());
        // Used only in the failure message, to show every captured line beside the one that was
        // not found.
        auto joined = [](const std::vector<std::string>& lines) {
            std::string all;
            for (const auto& line : lines) all += line + "\n";
            return all;
        };
        // Replaces each occurrence of token. The search resumes behind the text just inserted, at
        // + by.size(), so a replacement that itself contains the token cannot loop for ever. An
        // empty replacement works too: "kvyServerElapsed {bt}" becomes "kvyServerElapsed " with
        // its trailing blank kept. The token must not be empty.
        auto replaced = [](std::string text, const std::string& token, const std::string& by) {
            for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
                text.replace(at, token.size(), by);
            return text;
        };
        // The verbosity is set by a free function and not by the capture, so it would stay in
        // force beyond this loop. The value found here is put back after the last row.
        const int saved = wcomlog::verbosity();
        wcomlog::setVerbosity(3);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (!c.fault.empty()) {
                // Joins the row's fields into a JSON rule, for example {"code": "NoSuchBucket",
                // "method": "PUT", "dialect": "kvy"}. Nothing is escaped, so the error name and
                // the method must not contain quotes or backslashes.
                const std::string rule = R"({"code": ")" + c.fault + R"(", "method": ")" + c.method +
                                         R"(", "dialect": ")" + (kvy ? "kvy" : "s3") + R"("})";
                // The rule has to be accepted before the call is sent. ASSERT stops the test
                // otherwise, since the call would then go through normally and could change what
                // later rows find.
                ASSERT_EQ(emulator().request("POST", "/__control/error", rule).status, 200) << rule;
            }
            // Declared outside the block below, like ran, because both are checked after the
            // capture has ended.
            std::vector<std::string> written;
            Ran ran;
            {
                // The capture lasts only for this block and starts after the fault was posted. The
                // text is copied into written before log is destroyed, and the checks that follow
                // run without it.
                LogCapture log;
                ran = c.run();
                std::istringstream lines(log.text());
                // Durations differ from run to run, so " dur 12.34MS" becomes " dur <t>". The
                // pattern wants digits on both sides of the point and the unit MS; a call that
                // changed that form would no longer match its expected line. Both patterns are
                // static and so are compiled once.
                static const std::regex duration(" dur [0-9]+\\.[0-9]+MS");
                // Matches 32 lower-case hex digits, with "injected-" before them if present, and
                // turns the whole into "<id>". Request ids and upload ids are treated alike, so
                // the test checks where an id stands in a line but not which id it is.
                static const std::regex hexId("(injected-)?[0-9a-f]{32}");
                for (std::string line; std::getline(lines, line);) {
                    written.push_back(
                        std::regex_replace(std::regex_replace(line, duration, " dur <t>"), hexId, "<id>"));
                }
            }
            // This code may differ from the one in the log line. "PutObject failed" ends with 3001
            // here while its line prints errorCode 6404, and "PutSymlink failed" ends with 4111
            // against 6409, because the line shows the store's code and the context the mapped
            // one.
            EXPECT_EQ(ran.ctx->getStatus()->code, c.code) << ran.ctx->getStatus()->toString();
            // Compares the two shared pointers and not the contents: an equal copy of the status
            // would fail here.
            EXPECT_EQ(ran.ctx->getStatus(), ran.answer) << "the context holds the response's own status";
            // The message gets the same "<id>" replacement as the captured lines, because it is
            // put into the expected line in place of "{msg}" and an id left in it would never
            // match. A status without a message gives "<null>".
            const std::string message =
                ran.ctx->getStatus()->message
                    ? std::regex_replace(*ran.ctx->getStatus()->message, std::regex("(injected-)?[0-9a-f]{32}"), "<id>")
                    : std::string("<null>");
            // The words a call that maps the store's failure puts before the store's message.
            static const std::vector<std::string> mappedWords = {"NoSuchKey. The specified key does not exist.",
                                                                 "Original ErrorCode is 409. "};
            // What remains of the message once the leading words are cut off: "Original ErrorCode
            // is 409. X" gives "X". It stays empty when neither prefix fits, which matters only to
            // rows whose lines contain "{store}".
            std::string store;
            for (const auto& words : mappedWords) {
                if (message.starts_with(words)) store = message.substr(words.size());
            }
            // The place in written from which the next expected line is sought. It only moves
            // forward, so the expected lines must appear in the order given.
            auto next = written.begin();
            // Taken by value, since the tokens are filled in on the copy while the table keeps its
            // text.
            for (std::string line : c.lines) {
                // Outside the Kvy dialect the lines are expected to print "<null>" for the request
                // id. The row for the unreadable answer writes "<null>" literally instead of using
                // the token, as its id is absent even in the Kvy dialect.
                line = replaced(line, "{rid}", kvy ? "<id>" : "<null>");
                line = replaced(line, "{st}", kvy ? "1" : "<null>");
                // For the S3 dialect this leaves the line ending in "kvyServerElapsed " with a
                // blank at the end, and the blank counts in the comparison.
                line = replaced(line, "{bt}", kvy ? "1" : "");
                // The message goes in after the fixed tokens, so nothing in its text is taken for
                // one of those three.
                line = replaced(line, "{msg}", message);
                if (line.find("{store}") != std::string::npos) {
                    // An empty remainder means the message did not begin with one of the known
                    // prefixes, or had nothing after it. That is reported here with the message
                    // itself, which says more than the missing line that may follow.
                    EXPECT_FALSE(store.empty()) << "the call's words before the store's message: " << message;
                    line = replaced(line, "{store}", store);
                }
                // The whole line has to be equal, level word included. Lines in between are passed
                // over: in the UploadPart row the two lines of the initiate come first and are
                // skipped. Additional lines therefore never fail a row, only missing or misplaced
                // ones do.
                next = std::find(next, written.end(), line);
                if (next == written.end()) {
                    ADD_FAILURE() << "missing line: " << line << "\nwritten:\n" << joined(written);
                    // The search has reached the end, so every further line of this row would be
                    // reported missing as well, and advancing an end iterator is not allowed. The
                    // next row still runs.
                    break;
                }
                // Steps past the line just matched, so that it cannot serve for a second expected
                // line with the same text.
                ++next;
            }
        }
        wcomlog::setVerbosity(saved);
        // The next signer uses the same bucket and expects the same counts, so nothing of this
        // round may remain. The upload left open by the InitiateMultipartUpload case, for one,
        // would turn the expected 2 of ListMultipartUploads into 3.
        ASSERT_TRUE(emulator().reset());
    }
}
