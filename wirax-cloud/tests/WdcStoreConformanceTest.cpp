// The store-interface behaviours that every store kind keeps, written once and run against
// each kind on its emulator through the store repository, the operation tables and
// perform: status of present and missing entries, listing, copy, delete and restore. A
// kind states the differences it is allowed (here: restore, archive direct read and the
// other Kvy-only calls exist only in the Kvy dialect). New store calls arrive with their
// rows here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoAbortMultipartUploadCall.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsCall.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsResult.h"
#include "wirax-store/core/WdoGetArchiveDirectReadCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoListMultipartUploadsCall.h"
#include "wirax-store/core/WdoListMultipartUploadsResult.h"
#include "wirax-store/core/WdoListObjectVersionsCall.h"
#include "wirax-store/core/WdoListObjectVersionsResult.h"
#include "wirax-store/core/WdoListObjectsV2Call.h"
#include "wirax-store/core/WdoListObjectsV2Result.h"
#include "wirax-store/core/WdoListPartsCall.h"
#include "wirax-store/core/WdoListPartsResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoPutArchiveDirectReadCall.h"
#include "wirax-store/core/WdoUploadPartCopyCall.h"
#include "wirax-store/core/WdoUploadPartCopyResult.h"
#include "wirax-store/core/WdoAppendObjectCall.h"
#include "wirax-store/core/WdoAppendObjectResult.h"
#include "wirax-store/core/WdoBucketInfo.h"
#include "wirax-store/core/WdoCompleteMultipartUploadCall.h"
#include "wirax-store/core/WdoCompleteMultipartUploadResult.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoCopyObjectResult.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoDeleteObjectTaggingCall.h"
#include "wirax-store/core/WdoGetBucketInfoCall.h"
#include "wirax-store/core/WdoGetObjectCall.h"
#include "wirax-store/core/WdoGetObjectMetaCall.h"
#include "wirax-store/core/WdoGetObjectMetaResult.h"
#include "wirax-store/core/WdoGetObjectResult.h"
#include "wirax-store/core/WdoGetObjectTaggingCall.h"
#include "wirax-store/core/WdoGetObjectTaggingResult.h"
#include "wirax-store/core/WdoGetSymlinkCall.h"
#include "wirax-store/core/WdoGetSymlinkResult.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoHeadObjectResult.h"
#include "wirax-store/core/WdoInitiateMultipartUploadCall.h"
#include "wirax-store/core/WdoInitiateMultipartUploadResult.h"
#include "wirax-store/core/WdoListObjectsCall.h"
#include "wirax-store/core/WdoListObjectsResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoPutObjectResult.h"
#include "wirax-store/core/WdoPutObjectTaggingCall.h"
#include "wirax-store/core/WdoPutSymlinkCall.h"
#include "wirax-store/core/WdoPutSymlinkResult.h"
#include "wirax-store/core/WdoRestoreObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoUploadPartCall.h"
#include "wirax-store/core/WdoUploadPartResult.h"

namespace {

using wirax::testing::callStr;

// The object store in the Kvy dialect.
struct KvyObjectStoreKind {
    // Label added to failure messages, since the same test body runs once per kind and a bare
    // failure text would not say which dialect broke.
    static constexpr const char* kName = "WdcStore kvy";
    // Chosen for two jobs: SetUp asks for the store of this scheme, and the tests compare it with
    // kvy to pick the expected outcome of calls that one dialect alone offers.
    // PathStatusThroughTheMetaTable also builds its paths from it.
    static constexpr const char* kScheme = "kvy";
    // Index into kCallSigners. The signer found there signs the raw requests that seed objects,
    // and its dialect decides which header prefix those requests use, so the index has to name a
    // signer of the same dialect as kScheme.
    static constexpr int kSignerIndex = 0;  // how the fixture stores objects
    // Storage class in this dialect's own spelling. put sends it as a header value, and the
    // restore test expects the status call to report the same text, so the two spellings must
    // agree.
    static constexpr const char* kArchiveClass = "ColdArchive";
    // Read by the restore test and also by the archive direct read test; when false, both expect
    // refusal 4001 and an unchanged journal in place of a result.
    static constexpr bool kHasRestore = true;
};

// The object store in the S3 dialect: restore is refused (4001) without a request.
struct S3ObjectStoreKind {
    static constexpr const char* kName = "WdcStore s3";
    static constexpr const char* kScheme = "s3";
    // A different signer from the Kvy kind's, so that seeding goes through x-amz- headers. It must
    // stay in step with the order of the kCallSigners table.
    static constexpr int kSignerIndex = 3;
    static constexpr const char* kArchiveClass = "DEEP_ARCHIVE";
    static constexpr bool kHasRestore = false;
};

// Fixture shared by the typed tests. A test takes an options record from objects_, fills it, turns
// it into a call and hands that to perform; the outcome is then read in two places, the status on
// the returned context and the data on call->result. The call keeps working on the same options
// record, which is why tests can change a field and perform the call again. Because the base class
// depends on Kind, test bodies must reach members through this->.
template <class Kind>
class WdcStoreConformanceTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    // The emulator comes first because its endpoint is needed to obtain the store, and the
    // built-in kinds are registered before the store is looked up by scheme. A failed ASSERT here
    // keeps the test body from running, so tests may use store_ and objects_ without checking
    // them.
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        store_ = wirax::testing::objectStore(Kind::kScheme, emulator().endpoint());
        ASSERT_TRUE(store_);
        objects_ = store_->getObjectOperation();
        ASSERT_TRUE(objects_);
    }

    // Seeds an object with a raw signed PUT rather than through the store being tested, so that a
    // test of status, listing or reading does not depend on the store's own put. The ASSERT inside
    // ends this helper alone; the calling test goes on and fails later on the missing object.
    void put(const std::string& key, const std::string& body, const std::string& storageClass = "") {
        const auto& signer = wirax::testing::kCallSigners[Kind::kSignerIndex];
        std::vector<std::pair<std::string, std::string>> headers;
        if (!storageClass.empty()) {
            // The two dialects name the storage class header differently. With an empty
            // storageClass no header is sent at all, which leaves the choice of class to the
            // emulator.
            headers.emplace_back(signer.dialect == WDC_OBJECT_TYPE_KVY ? "x-kvy-storage-class" : "x-amz-storage-class",
                                 storageClass);
        }
        auto status =
            wirax::testing::rawPut(wirax::testing::callOptions(emulator().endpoint(), signer), key, body, headers);
        ASSERT_EQ(status->code, 0) << status->toString();
    }

    // Runs one call through perform; the handle context tells the outcome.
    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> perform(const std::shared_ptr<Call>& call) {
        // A fresh context per run, so a status left by an earlier run of the same call cannot be
        // mistaken for this one. It is also separate from the context used to build the call.
        auto ctx = store_->createStoreHandleCtx(nullptr);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning
        // void. With a null call the test is marked failed and the unused context is returned, so
        // the caller still has something to dereference.
        EXPECT_TRUE(call);
        if (call) store_->perform(ctx, call);
        return ctx;
    }

    // Builds a head call without sending it. Callers pass it to perform and then read size, etag,
    // lastModified, storageClass or restoreState from its result, which stays null when the object
    // is missing.
    std::shared_ptr<WdoHeadObjectCall> status(const std::string& key) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->headObjectOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        return objects_->headObjectCall(ctx, options);
    }

    // Builds a whole-object read without sending it. Tests set a range, a raw header option or a
    // caller's buffer on call->options between this step and perform.
    std::shared_ptr<WdoGetObjectCall> get(const std::string& key) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->getObjectOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        return objects_->getObjectCall(ctx, options);
    }

    // The body's bytes are kept by the fixture: the call sends them from the caller's memory.
    std::shared_ptr<WdoPutObjectCall> putCall(const std::string& key, const std::string& text) {
        // The call is given a bare pointer into this string, so the string must live until the
        // last perform of the call. A deque keeps references to its elements valid when more are
        // appended; a vector could move short strings on growth and leave earlier calls pointing
        // at freed memory.
        const std::string& body = bodies_.emplace_back(text);
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->putObjectOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        options->buffer = body.data();
        options->length = static_cast<int64_t>(body.size());
        return objects_->putObjectCall(ctx, options);
    }

    // The body the store hands back for key, read through the store; "<code>" on failure.
    std::string readBack(const std::string& key) {
        // The call is held in a local because the bytes belong to its result; they are copied into
        // the returned string before the call goes out of scope.
        auto call = get(key);
        auto ctx = perform(call);
        // A failure is turned into text that a test can compare like a body: reading a missing key
        // gives <3001>. This lets one EXPECT_EQ cover both the bytes and the error code.
        if (!ctx->isOk() || !call->result) return "<" + std::to_string(ctx->getStatus()->code) + ">";
        return std::string(call->result->dataView.data(), call->result->dataView.size());
    }

    // The emulator's own record of an object: its size in the bucket.
    bool emulatorHolds(const std::string& key, size_t size) const {
        // Asks the emulator directly, so a fault shared by the store's put and get cannot hide
        // itself. The match is on the text of the state document, so it depends on its exact
        // spacing and on size being the first field.
        const std::string state = this->emulator().request("GET", "/__control/state").body;
        // The closing comma pins the whole number: a wanted size of 1 looks for "size": 1, and
        // does not match an object of 17 bytes.
        return state.find("\"" + key + "\": {\"size\": " + std::to_string(size) + ",") != std::string::npos;
    }

    // How often `text` occurs in the emulator's journal of received requests.
    size_t journalCount(const std::string& text) const {
        // Searches the journal as plain text, so a caller has to choose a text that occurs once
        // per request of interest, such as the method with its quotes. Tests usually compare
        // counts from before and after a call, and the nothing-sent checks rely on these control
        // requests adding no matching entry themselves.
        const std::string journal = this->emulator().request("GET", "/__control/requests").body;
        size_t count = 0;
        // The search resumes one character after the last hit, so overlapping occurrences would be
        // counted too. An empty journal or an absent text gives 0.
        for (size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1)) ++count;
        return count;
    }

    // Obtained in SetUp for the kind's scheme and the emulator's endpoint; it makes the handle
    // contexts and runs the calls.
    std::shared_ptr<WdoStore> store_;
    // The store's object table, from which tests get both the options records and the calls built
    // on them.
    std::shared_ptr<WdoObjectOperation> objects_;
    // Owns the bytes that putCall hands out by pointer. Entries are not removed during a test, so
    // a put call can be performed repeatedly.
    std::deque<std::string> bodies_;
};

using StoreKinds = ::testing::Types<KvyObjectStoreKind, S3ObjectStoreKind>;
// Instantiates the tests below once for each kind in StoreKinds. Adding a kind to that list runs
// the whole suite against it, so it must supply the same five constants.
TYPED_TEST_SUITE(WdcStoreConformanceTest, StoreKinds);

// Checks both ends of a status call: a stored object reports its size, a non-empty etag and a
// positive time, while a missing one gives code 3001 and a null result. The seeded text is 12
// characters long, which is where the expected size comes from.
TYPED_TEST(WdcStoreConformanceTest, StatusOfPresentAndMissingEntries) {
    this->put("conf/a", "twelve bytes");
    auto present = this->status("conf/a");
    auto ctx = this->perform(present);
    ASSERT_TRUE(ctx->isOk()) << TypeParam::kName << " " << ctx->getStatus()->toString();
    ASSERT_TRUE(present->result);
    EXPECT_EQ(present->result->size, 12);
    EXPECT_TRUE(present->result->etag && !present->result->etag->empty());
    EXPECT_GT(present->result->lastModified, 0);

    auto missing = this->status("conf/none");
    auto missingCtx = this->perform(missing);
    EXPECT_EQ(missingCtx->getStatus()->code, 3001) << TypeParam::kName;
    EXPECT_FALSE(missing->result);

    // A call that failed after a success drops the earlier result.
    this->perform(present);
    ASSERT_TRUE(present->result);
    // The key is changed on the record the call already holds, so the same call object now asks
    // for a missing entry. If the old result survived the failure, a caller looking at the result
    // alone would take stale data for an answer.
    present->options->key = callStr("conf/none");
    this->perform(present);
    EXPECT_FALSE(present->result);
}

// Follows the marker from page to page until the store says the listing is complete. With the
// prefix list/ and the delimiter /, the five keys k0 to k4 are entries, list/sub/deep is folded
// into the prefix list/sub/, and the key other falls outside.
TYPED_TEST(WdcStoreConformanceTest, ListingPagesCoverEveryEntryOnce) {
    for (int i = 0; i < 5; ++i) this->put("list/k" + std::to_string(i), "x");
    this->put("list/sub/deep", "x");
    this->put("other", "x");
    std::set<std::string> keys;
    std::set<std::string> prefixes;
    std::string marker;
    int pages = 0;
    for (;;) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->listObjectsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr("list/");
        options->delimiter = callStr("/");
        // Small enough to force paging: five keys at two a page need at least three pages, which
        // is what the check on pages after the loop demands.
        options->maxKeys = 2;
        // Empty on the first round, which starts at the beginning; afterwards it is the nextMarker
        // of the page before.
        options->marker = callStr(marker);
        auto call = this->objects_->listObjectsCall(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ++pages;
        // insert reports false for a key that is already in the set, so an entry repeated across a
        // page boundary fails here, where the final set comparison could not show it.
        for (const auto& entry : *call->result->objectList) EXPECT_TRUE(keys.insert(*entry->getKey()).second);
        for (const auto& prefix : *call->result->commonPrefixes) prefixes.insert(*prefix);
        if (!call->result->truncated) break;
        // An empty marker would restart the listing from the first key, and the loop would repeat
        // the same page until the page limit stopped it.
        ASSERT_FALSE(call->result->nextMarker->empty()) << "a truncated page names where to go on";
        marker = *call->result->nextMarker;
        // Bounds the loop if a store keeps answering truncated with a marker that does not
        // advance.
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"list/k0", "list/k1", "list/k2", "list/k3", "list/k4"}));
    EXPECT_EQ(prefixes, std::set<std::string>{"list/sub/"});
    EXPECT_GE(pages, 3);
}

// Follows one object through copy, refused overwrite and delete, checking with a separate status
// call after the copy and after the delete. The source is looked at last, so a copy that moved the
// object or a delete of the wrong key would show.
TYPED_TEST(WdcStoreConformanceTest, CopyThenDeleteChangeWhatStatusSees) {
    this->put("cd/src", "copied body");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto copyOptions = this->objects_->copyObjectOptions(ctx);
    copyOptions->srcBucket = callStr("test-bucket");
    copyOptions->srcKey = callStr("cd/src");
    copyOptions->bucket = callStr("test-bucket");
    copyOptions->key = callStr("cd/dst");
    auto copy = this->objects_->copyObjectCall(ctx, copyOptions);
    auto copied = this->perform(copy);
    ASSERT_TRUE(copied->isOk()) << TypeParam::kName << " " << copied->getStatus()->toString();
    ASSERT_TRUE(copy->result);
    auto dst = this->status("cd/dst");
    ASSERT_TRUE(this->perform(dst)->isOk());
    // The length of the seeded text "copied body", so the copy carried the whole content and did
    // not just create the key.
    EXPECT_EQ(dst->result->size, 11);

    // Forbid-overwrite through the option key refuses a second copy onto the same key.
    copyOptions->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    // Same call and same options as the successful copy, with just the flag added, so the refusal
    // can come from nothing but the existing destination.
    EXPECT_FALSE(this->perform(copy)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(copy->result);
    // ... and a flag that is no boolean is refused before anything is sent.
    copyOptions->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "yes");
    // Code 1008 marks an option value that cannot be parsed. Reading such a value as false instead
    // would silently allow the overwrite the caller meant to forbid.
    EXPECT_EQ(this->perform(copy)->getStatus()->code, 1008);

    auto deleteOptions = this->objects_->deleteObjectOptions(ctx);
    deleteOptions->bucket = callStr("test-bucket");
    deleteOptions->key = callStr("cd/dst");
    auto remove = this->objects_->deleteObjectCall(ctx, deleteOptions);
    ASSERT_TRUE(this->perform(remove)->isOk());
    EXPECT_TRUE(remove->result);
    EXPECT_EQ(this->perform(this->status("cd/dst"))->getStatus()->code, 3001);
    EXPECT_TRUE(this->perform(this->status("cd/src"))->isOk()) << "the source stays";
}

// Stores an object directly in the kind's archive class and asks for its restore. The two kinds
// split here: Kvy accepts and the status then shows the restore in progress, while S3 refuses with
// 4001 and a fixed message before any request is made.
TYPED_TEST(WdcStoreConformanceTest, RestoreOfAnArchivedEntry) {
    this->put("ar/obj", "archived", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->restoreObjectOptions(ctx);
    EXPECT_EQ(options->days, 1) << "a defined number of days";
    options->bucket = callStr("test-bucket");
    options->key = callStr("ar/obj");
    auto restore = this->objects_->restoreObjectCall(ctx, options);
    // Taken after the seeding put and just before perform, so the later comparison covers the
    // restore call alone. Whole journal texts are compared, which catches a request of whatever
    // method.
    const std::string before = this->emulator().request("GET", "/__control/requests").body;
    auto done = this->perform(restore);
    // An ordinary if on a constant, so both branches are compiled for both kinds and have to be
    // valid code for either.
    if (!TypeParam::kHasRestore) {
        EXPECT_EQ(done->getStatus()->code, 4001);
        EXPECT_EQ(*done->getStatus()->message, "The path scheme should be kvy, only kvy support RestoreObject.");
        EXPECT_FALSE(restore->result);
        EXPECT_EQ(this->emulator().request("GET", "/__control/requests").body, before) << "nothing sent";
        return;
    }
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(restore->result);
    auto head = this->status("ar/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    // The restore is accepted but not finished: the object is in state 1 and still reports its
    // archive class in the check that follows.
    EXPECT_EQ(head->result->restoreState, 1) << "restoring";
    EXPECT_EQ(*head->result->storageClass, TypeParam::kArchiveClass);
}

// One 16-byte object is read whole, by range and into a caller's buffer, followed by the edge
// cases: a buffer too large, an empty object and a missing one. dataView is the common way to the
// bytes, while data is filled when the store keeps the body itself.
TYPED_TEST(WdcStoreConformanceTest, ReadsWholeRangedAndIntoTheCallersBuffer) {
    const std::string body = "0123456789abcdef";
    this->put("rd/obj", body);
    this->put("rd/empty", "");

    auto whole = this->get("rd/obj");
    auto ctx = this->perform(whole);
    ASSERT_TRUE(ctx->isOk()) << TypeParam::kName << " " << ctx->getStatus()->toString();
    ASSERT_TRUE(whole->result && whole->result->data);
    EXPECT_EQ(*whole->result->data, body);
    EXPECT_EQ(std::string(whole->result->dataView.data(), whole->result->dataView.size()), body);
    EXPECT_EQ(whole->result->size, 16);
    EXPECT_TRUE(whole->result->etag && !whole->result->etag->empty());

    // One read variant. offset and length count only with useRange set; rangeText goes in as a raw
    // option instead; a capacity above 0 makes the read deliver into a buffer of that size.
    struct Case {
        const char* name;
        bool useRange;
        int64_t offset, length;
        const char* rangeText;  // the raw Range option, when not null
        size_t capacity;        // of the caller's buffer; 0 for none
        std::string expected;
    };
    // Worked on 0123456789abcdef: offset 2 with length 4 gives bytes 2 to 5, "2345". Offset 10
    // with the negative length -10 gives bytes 10 to 15, "abcdef". The raw text bytes=4-6 includes
    // both ends and gives "456". When both forms are set, offset 0 and length 2 win and give "01".
    const Case cases[] = {
        {"offset and length", true, 2, 4, nullptr, 0, "2345"},
        {"offset to the end", true, 10, -10, nullptr, 0, "abcdef"},
        {"raw Range text", false, 0, 0, "bytes=4-6", 0, "456"},
        {"offset wins over raw text", true, 0, 2, "bytes=4-6", 0, "01"},
        {"buffer of the body's size", false, 0, 0, nullptr, 16, body},
        {"range into a buffer", true, 12, 4, nullptr, 4, "cdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeParam::kName) + ": " + c.name);
        // A new call per row, so that options set for one row cannot carry over into the next.
        auto call = this->get("rd/obj");
        call->options->useRange = c.useRange;
        call->options->offset = c.offset;
        call->options->length = c.length;
        if (c.rangeText) call->options->setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", c.rangeText);
        // Declared inside the loop body ahead of the read, because the result's view points into
        // it and is still examined after perform returns.
        std::string buffer(c.capacity, '\0');
        if (c.capacity) {
            call->options->buffer = buffer.data();
            call->options->bufferSize = c.capacity;
        }
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        const auto& view = call->result->dataView;
        EXPECT_EQ(std::string(view.data(), view.size()), c.expected);
        if (c.capacity) {
            EXPECT_FALSE(call->result->data) << "bytes received into the buffer are not copied";
            // Compares addresses, not content: equal bytes at another address would mean that the
            // body had been copied somewhere else.
            EXPECT_EQ(view.data(), buffer.data()) << "the view addresses the caller's buffer";
            EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
        }
        if ((c.useRange || c.rangeText) && std::string(TypeParam::kScheme) == "kvy") {
            // The S3 answer's Content-Range is checked by the read but not handed on.
            ASSERT_TRUE(call->result->contentRange);
            // rfind with position 0 tests whether the text starts with "bytes ", without fixing
            // the numbers that follow.
            EXPECT_EQ(call->result->contentRange->rfind("bytes ", 0), 0u) << *call->result->contentRange;
        }
    }

    // A buffer the body does not fill is a short read (3009), not a smaller object.
    std::string large(64, '\0');
    // The buffer holds 64 bytes and the object has 16. The buffer's size is taken as the number of
    // bytes expected, so the call fails rather than leave the caller to guess how much of the
    // buffer was filled.
    auto shortRead = this->get("rd/obj");
    shortRead->options->buffer = large.data();
    shortRead->options->bufferSize = large.size();
    EXPECT_EQ(this->perform(shortRead)->getStatus()->code, 3009) << TypeParam::kName;
    EXPECT_FALSE(shortRead->result);

    auto empty = this->get("rd/empty");
    ASSERT_TRUE(this->perform(empty)->isOk());
    ASSERT_TRUE(empty->result);
    EXPECT_EQ(empty->result->size, 0);
    // An empty object may come back with no data string or with an empty one, so callers must not
    // dereference data without a check; dataView has size 0 in either case.
    EXPECT_TRUE(!empty->result->data || empty->result->data->empty());
    EXPECT_EQ(empty->result->dataView.size(), 0u);

    // A missing object is 3001, and a failure after a success drops the earlier result.
    whole->options->key = callStr("rd/none");
    // Reuses the call that succeeded at the start of the test, whose result is therefore known to
    // have been set before this failure.
    EXPECT_EQ(this->perform(whole)->getStatus()->code, 3001) << TypeParam::kName;
    EXPECT_FALSE(whole->result);
}

// Watches the journal to see which request headers a read option turns into. The range behaviour
// header is expected in one case alone: a raw Range text, no behaviour option, and the Kvy
// dialect.
TYPED_TEST(WdcStoreConformanceTest, RangeOptionsBecomeHeadersOnlyAsAllowed) {
    this->put("rh/obj", "0123456789");
    const bool kvy = std::string(TypeParam::kScheme) == "kvy";
    // Lets the callback edit the options of a fresh read, performs it and returns how many
    // behaviour headers that single read added. The difference is needed because the journal keeps
    // growing over the test. The helper returns a value, so a failed read is reported with EXPECT
    // and the count is still returned.
    auto behaviorSends = [&](std::function<void(WdoGetObjectOptions&)> set) {
        const size_t before = this->journalCount("x-kvy-range-behavior");
        auto call = this->get("rh/obj");
        set(*call->options);
        auto done = this->perform(call);
        EXPECT_TRUE(done->isOk()) << done->getStatus()->toString();
        return this->journalCount("x-kvy-range-behavior") - before;
    };
    // A raw Range text carries the standard behaviour along, in the Kvy dialect only.
    EXPECT_EQ(behaviorSends([](auto& o) { o.setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", "bytes=1-2"); }),
              kvy ? 1u : 0u);
    // An empty behaviour sends none; a behaviour without a Range text sends none.
    EXPECT_EQ(behaviorSends([](auto& o) {
                  // Both options are set here: the Range text alone would bring the standard
                  // behaviour along, and the empty behaviour is what switches it off, so the count
                  // drops from 1 to 0 for Kvy.
                  o.setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", "bytes=1-2");
                  o.setString("WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER", "");
              }),
              0u);
    // The behaviour is meaningful only beside a Range text, so on its own it leaves an ordinary
    // whole-object read, which still has to succeed.
    EXPECT_EQ(behaviorSends([](auto& o) { o.setString("WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER", "standard"); }), 0u);
    // An unknown key does not stop the read.
    EXPECT_EQ(behaviorSends([](auto& o) { o.setString("WDO_GET_OBJECT_OPTS_SOMETHING_ELSE", "x"); }), 0u);

    // A line break in the Range text would add a header of the caller's making: refused
    // before anything is sent.
    const size_t gets = this->journalCount("\"GET\"");
    // Taken after the GET count, so the two journal checks below prove both that no read went out
    // and that no header named in the value reached the emulator.
    auto call = this->get("rh/obj");
    call->options->setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", "bytes=0-1\r\nx-injected: 1");
    EXPECT_EQ(this->perform(call)->getStatus()->code, 1008);
    EXPECT_FALSE(call->result);
    EXPECT_EQ(this->journalCount("\"GET\""), gets);
    EXPECT_EQ(this->journalCount("x-injected"), 0u);
}

// Writes through the store and checks the object from three sides: the emulator's own record, a
// read through the store, and a status call whose etag must equal the one the put returned.
TYPED_TEST(WdcStoreConformanceTest, PutThenGetThenStatus) {
    const std::string body = "put through the store";
    auto put = this->putCall("pt/mem", body);
    auto ctx = this->perform(put);
    ASSERT_TRUE(ctx->isOk()) << TypeParam::kName << " " << ctx->getStatus()->toString();
    ASSERT_TRUE(put->result && put->result->etag);
    EXPECT_FALSE(put->result->etag->empty());
    EXPECT_TRUE(this->emulatorHolds("pt/mem", body.size()));
    EXPECT_EQ(this->readBack("pt/mem"), body);
    auto head = this->status("pt/mem");
    ASSERT_TRUE(this->perform(head)->isOk());
    EXPECT_EQ(head->result->size, static_cast<int64_t>(body.size()));
    EXPECT_EQ(*head->result->etag, *put->result->etag);

    // Forbid-overwrite through the option key refuses a second put onto the key.
    const std::string second = "second body";
    auto again = this->putCall("pt/mem", second);
    // Without the flag a put replaces the existing object. This also leaves a result on the call,
    // which the refused put further down has to clear.
    ASSERT_TRUE(this->perform(again)->isOk());
    EXPECT_EQ(this->readBack("pt/mem"), second);
    // Upper case is accepted as a boolean here just as lower case is in the copy test, whereas
    // "yes" below is refused with 1008.
    again->options->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "TRUE");
    EXPECT_FALSE(this->perform(again)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(again->result) << "a failure drops the earlier result";
    // The refused call carried the same bytes that are already stored, so this shows the object is
    // still readable and whole after the refusal.
    EXPECT_EQ(this->readBack("pt/mem"), second);
    again->options->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "yes");
    EXPECT_EQ(this->perform(again)->getStatus()->code, 1008);

    // An empty body makes an empty object.
    auto empty = this->putCall("pt/empty", "");
    // The view has length 0 and no file is named. The put must still send a request, since an
    // object of size 0 is expected in the bucket.
    ASSERT_TRUE(this->perform(empty)->isOk());
    EXPECT_TRUE(this->emulatorHolds("pt/empty", 0));
}

// Puts whose body comes from a range of a local file. The first half shows which bytes are sent;
// the second shows that paths which are not regular files, or ranges the file cannot fill, fail
// with no PUT in the journal.
TYPED_TEST(WdcStoreConformanceTest, PutFromALocalFileSendsOnlyRegularFiles) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // picked.
    char dir[] = "/tmp/wdc-put-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/body";
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before a put reads it.
    std::ofstream(file) << "0123456789abcdef";

    struct Case {
        const char* key;
        int64_t offset;
        uint64_t length;
        std::string expected;
    };
    // On the 16-byte file, offset 4 with length 6 sends bytes 4 to 9, "456789". Offset 16 with
    // length 0 sits exactly at the end of the file and is a valid empty range, giving an empty
    // object rather than an error.
    for (const Case& c :
         {Case{"pf/whole", 0, 16, "0123456789abcdef"}, Case{"pf/middle", 4, 6, "456789"}, Case{"pf/none", 16, 0, ""}}) {
        SCOPED_TRACE(std::string(TypeParam::kName) + " " + c.key);
        // The text is there to be ignored: if the caller's bytes were sent instead of the file's,
        // both the size check and the read back would fail.
        auto put = this->putCall(c.key, "the view is ignored when a file is named");
        put->options->localFilePath = callStr(file);
        put->options->localFileOffset = c.offset;
        put->options->localFileLength = c.length;
        auto ctx = this->perform(put);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_TRUE(this->emulatorHolds(c.key, c.expected.size()));
        EXPECT_EQ(this->readBack(c.key), c.expected);
    }
    // An empty path sends the caller's bytes.
    auto fromView = this->putCall("pf/view", "view");
    // An empty string counts as no file, so callers can leave the field set and still send from
    // memory.
    fromView->options->localFilePath = callStr("");
    ASSERT_TRUE(this->perform(fromView)->isOk());
    EXPECT_EQ(this->readBack("pf/view"), "view");

    // A range beyond the file's end, a FIFO (whose open or read would block) and a symbolic
    // link (even to the regular file) are refused before anything is sent.
    const std::string fifo = std::string(dir) + "/fifo";
    const std::string link = std::string(dir) + "/link";
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    struct Refused {
        std::string path;
        uint64_t length;
    };
    // Length 17 is one byte more than the file holds. The link points to the regular file and a
    // length of 4 would fit, so its refusal is due to the link itself. The directory is asked for
    // 0 bytes, so no range check could be what rejects it.
    for (const Refused& r : {Refused{file, 17}, Refused{fifo, 4}, Refused{link, 4}, Refused{std::string(dir), 0},
                             Refused{std::string(dir) + "/missing", 1}}) {
        SCOPED_TRACE(std::string(TypeParam::kName) + " " + r.path);
        // Counted afresh for each path, so a PUT that slipped out is reported with the path that
        // caused it.
        const size_t puts = this->journalCount("\"PUT\"");
        auto put = this->putCall("pf/refused", "x");
        put->options->localFilePath = callStr(r.path);
        put->options->localFileOffset = 0;
        put->options->localFileLength = r.length;
        auto ctx = this->perform(put);
        EXPECT_FALSE(ctx->isOk());
        EXPECT_FALSE(put->result);
        EXPECT_EQ(this->journalCount("\"PUT\""), puts) << "nothing sent";
    }
    // After the five refusals the key still does not exist, so no partial or empty object was left
    // behind either.
    EXPECT_EQ(this->readBack("pf/refused"), "<3001>");
    ::unlink(fifo.c_str());
    ::unlink(link.c_str());
    ::unlink(file.c_str());
    ::rmdir(dir);
}

// Builds an object from two appends, each naming the position where it expects the object to end.
// The position guards against losing data between writers: a stale one is refused and the object
// is unchanged. The S3 dialect has no such call and answers 4001.
TYPED_TEST(WdcStoreConformanceTest, AppendGrowsAnAppendableObject) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->appendObjectOptions(ctx);
    options->bucket = callStr("test-bucket");
    options->key = callStr("ap/obj");
    const std::string first = "hello";
    options->buffer = first.data();
    options->length = 5;
    // The position travels as decimal text; 0 is where the first append to a new object starts.
    options->position = callStr("0");
    auto append = this->objects_->appendObjectCall(ctx, options);
    const size_t before = this->journalCount("\"POST\"");
    auto done = this->perform(append);
    // Checked ahead of the dialect branch, so it holds for the refused S3 call as well. From here
    // on options->body is set, and since a present body wins over buffer, a later append has to
    // replace body; changing buffer alone would send "hello" again.
    ASSERT_TRUE(options->body) << "the body is copied once into the record";
    EXPECT_EQ(*options->body, "hello");
    if (std::string(TypeParam::kScheme) != "kvy") {
        EXPECT_EQ(done->getStatus()->code, 4001);
        EXPECT_EQ(*done->getStatus()->message, "The path scheme should be kvy, only kvy support AppendObject.");
        EXPECT_FALSE(append->result);
        EXPECT_EQ(this->journalCount("\"POST\""), before) << "nothing sent";
        return;
    }
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(append->result);
    EXPECT_EQ(append->result->nextPosition, 5);

    // A present body wins over the caller's bytes; the next append goes where the last ended.
    options->body = callStr(" world");
    // Read from the earlier result before perform runs, because a failed perform clears that
    // result. Starting at 5 and adding the 6 bytes of " world" gives the next position 11.
    options->position = callStr(std::to_string(append->result->nextPosition));
    ASSERT_TRUE(this->perform(append)->isOk());
    EXPECT_EQ(append->result->nextPosition, 11);
    EXPECT_TRUE(this->emulatorHolds("ap/obj", 11));
    EXPECT_EQ(this->readBack("ap/obj"), "hello world");
    auto head = this->status("ap/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    EXPECT_EQ(head->result->objectKind, 1) << "appendable";

    // An append at a stale position fails and drops the earlier result.
    options->position = callStr("5");
    // The object is 11 bytes long by now, so position 5 no longer matches its end and the append
    // must not write over the tail.
    EXPECT_FALSE(this->perform(append)->isOk());
    EXPECT_FALSE(append->result);
    EXPECT_EQ(this->readBack("ap/obj"), "hello world");
}

// Takes a tag set through put, read, delete and read again with three calls that are built once
// and performed repeatedly. An object without tags is a success with an empty set, whereas a
// missing object is a failure with no result.
TYPED_TEST(WdcStoreConformanceTest, TagsArePutReadAndDeleted) {
    this->put("tg/obj", "tagged");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto putOptions = this->objects_->putObjectTaggingOptions(ctx);
    putOptions->bucket = callStr("test-bucket");
    putOptions->key = callStr("tg/obj");
    (*putOptions->tags)[callStr("team")] = callStr("storage");
    (*putOptions->tags)[callStr("key two")] = callStr("a&b<c>=d");
    // The second tag has a space in its key and the characters &, <, > and = in its value, so it
    // comes back intact only if it is escaped on the way out and unescaped on the way in.
    auto putTags = this->objects_->putObjectTaggingCall(ctx, putOptions);
    auto getOptions = this->objects_->getObjectTaggingOptions(ctx);
    getOptions->bucket = callStr("test-bucket");
    getOptions->key = callStr("tg/obj");
    auto getTags = this->objects_->getObjectTaggingCall(ctx, getOptions);
    auto deleteOptions = this->objects_->deleteObjectTaggingOptions(ctx);
    deleteOptions->bucket = callStr("test-bucket");
    deleteOptions->key = callStr("tg/obj");
    auto deleteTags = this->objects_->deleteObjectTaggingCall(ctx, deleteOptions);
    // Copies the tags into a map of plain strings, so they can be compared by content and in a
    // fixed order. It gives an empty map for a null result too, so the result has to be asserted
    // before an empty map can be taken to mean no tags.
    auto tagsOf = [&] {
        std::map<std::string, std::string> tags;
        if (getTags->result && getTags->result->tagPair) {
            for (const auto& [k, v] : *getTags->result->tagPair) tags[*k] = *v;
        }
        return tags;
    };

    if (std::string(TypeParam::kScheme) != "kvy") {
        const std::string before = this->emulator().request("GET", "/__control/requests").body;
        // The three calls run while this list is being built, before the loop body starts, and a
        // braced list is evaluated from left to right. The names are spliced into the expected
        // message, which differs between the calls in that one word.
        for (auto [done, name] : {std::pair{this->perform(putTags), "PutObjectTagging"},
                                  std::pair{this->perform(getTags), "GetObjectTagging"},
                                  std::pair{this->perform(deleteTags), "DeleteObjectTagging"}}) {
            EXPECT_EQ(done->getStatus()->code, 4001);
            EXPECT_EQ(*done->getStatus()->message,
                      std::string("The path scheme should be kvy, only kvy support ") + name + ".");
        }
        EXPECT_FALSE(putTags->result);
        EXPECT_FALSE(getTags->result);
        EXPECT_FALSE(deleteTags->result);
        EXPECT_EQ(this->emulator().request("GET", "/__control/requests").body, before) << "nothing sent";
        return;
    }
    // An object without tags has an empty set.
    ASSERT_TRUE(this->perform(getTags)->isOk());
    ASSERT_TRUE(getTags->result);
    EXPECT_TRUE(tagsOf().empty());

    auto done = this->perform(putTags);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(putTags->result);
    ASSERT_TRUE(this->perform(getTags)->isOk());
    EXPECT_EQ(tagsOf(), (std::map<std::string, std::string>{{"team", "storage"}, {"key two", "a&b<c>=d"}}));

    ASSERT_TRUE(this->perform(deleteTags)->isOk());
    EXPECT_TRUE(deleteTags->result);
    ASSERT_TRUE(this->perform(getTags)->isOk());
    EXPECT_TRUE(tagsOf().empty());

    // Tags of a missing object: every call fails; the earlier result is dropped.
    for (auto options : {std::static_pointer_cast<WdoObjectOptions>(putOptions),
                         std::static_pointer_cast<WdoObjectOptions>(getOptions),
                         std::static_pointer_cast<WdoObjectOptions>(deleteOptions)}) {
        // The casts share ownership of the very records the three calls hold, so one loop
        // redirects all of them to a key that does not exist.
        options->key = callStr("tg/none");
    }
    EXPECT_FALSE(this->perform(putTags)->isOk());
    EXPECT_FALSE(putTags->result);
    EXPECT_FALSE(this->perform(getTags)->isOk());
    EXPECT_FALSE(getTags->result);
    EXPECT_FALSE(this->perform(deleteTags)->isOk());
    EXPECT_FALSE(deleteTags->result);
}

// Reads the bucket's properties and compares them with the fixed values the emulator answers. Only
// the bucket is set, as the call concerns no key; the S3 dialect refuses it with 4001 and sends
// nothing.
TYPED_TEST(WdcStoreConformanceTest, BucketInfoAsTheStoreReportsIt) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->getBucketInfoOptions(ctx);
    options->bucket = callStr("test-bucket");
    auto info = this->objects_->getBucketInfoCall(ctx, options);
    const std::string before = this->emulator().request("GET", "/__control/requests").body;
    auto done = this->perform(info);
    if (std::string(TypeParam::kScheme) != "kvy") {
        EXPECT_EQ(done->getStatus()->code, 4001);
        EXPECT_EQ(*done->getStatus()->message, "The path scheme should be kvy, only kvy support GetBucketInfo.");
        EXPECT_FALSE(info->result);
        EXPECT_EQ(this->emulator().request("GET", "/__control/requests").body, before) << "nothing sent";
        return;
    }
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(info->result);
    // 2026-01-02T03:04:05.678Z, kept to the whole second.
    EXPECT_EQ(info->result->createTime, 1767323045000);
    // These properties are handed on as the text the store sent, so a changed word in the
    // emulator's answer has to be matched here.
    EXPECT_EQ(*info->result->versioning, "Enabled");
    EXPECT_EQ(*info->result->marshvault, "Disabled");
    EXPECT_EQ(*info->result->extranetEndpoint, "kvy-test.example.com");
    EXPECT_EQ(*info->result->intranetEndpoint, "kvy-test-internal.example.com");
    EXPECT_EQ(*info->result->location, "kvy-test");
    EXPECT_EQ(*info->result->storageClass, "Standard");
    EXPECT_EQ(*info->result->sseAlgorithm, "KMS");

    // A bucket the store does not have fails, and drops the earlier result.
    options->bucket = callStr("no-such-bucket");
    EXPECT_FALSE(this->perform(info)->isOk());
    EXPECT_FALSE(info->result);
}

// The object meta call answers a subset of what a status call does, and the values both report
// have to agree. The object is stored in the archive class, so the test also shows that its
// metadata can be read without a restore.
TYPED_TEST(WdcStoreConformanceTest, ObjectMetaAgreesWithStatus) {
    this->put("om/obj", "meta body", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->getObjectMetaOptions(ctx);
    options->bucket = callStr("test-bucket");
    options->key = callStr("om/obj");
    auto meta = this->objects_->getObjectMetaCall(ctx, options);
    const std::string before = this->emulator().request("GET", "/__control/requests").body;
    auto done = this->perform(meta);
    if (std::string(TypeParam::kScheme) != "kvy") {
        EXPECT_EQ(done->getStatus()->code, 4001);
        EXPECT_EQ(*done->getStatus()->message, "The path scheme should be kvy, only kvy support GetObjectMeta.");
        EXPECT_FALSE(meta->result);
        EXPECT_EQ(this->emulator().request("GET", "/__control/requests").body, before) << "nothing sent";
        return;
    }
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(meta->result);
    // The length of the seeded text "meta body".
    EXPECT_EQ(meta->result->size, 9);
    EXPECT_GT(meta->result->lastModified, 0);
    auto head = this->status("om/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    ASSERT_TRUE(meta->result->etag && head->result->etag);
    EXPECT_EQ(*meta->result->etag, *head->result->etag);
    // Both calls must turn the server's time into the same number, or code that switches from one
    // to the other would see an unchanged object as modified.
    EXPECT_EQ(meta->result->lastModified, head->result->lastModified);

    options->key = callStr("om/none");
    EXPECT_EQ(this->perform(meta)->getStatus()->code, 3001);
    EXPECT_FALSE(meta->result) << "a failure drops the earlier result";
}

// Writes a link over an existing object, reads it back and then tries to overwrite it with
// forbidOverwrite. The put and get records name the same key, so later steps just change target,
// flag or key on them.
TYPED_TEST(WdcStoreConformanceTest, SymlinksAreWrittenAndReadBack) {
    this->put("sl/plain", "data");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto putOptions = this->objects_->putSymlinkOptions(ctx);
    putOptions->bucket = callStr("test-bucket");
    putOptions->key = callStr("sl/plain");
    // Contains a space, so the target has to be encoded for the request and decoded again; the
    // emulator's state and the read back must both show the original text.
    putOptions->target = callStr("dir/a b.txt");
    auto putLink = this->objects_->putSymlinkCall(ctx, putOptions);
    auto getOptions = this->objects_->getSymlinkOptions(ctx);
    getOptions->bucket = callStr("test-bucket");
    getOptions->key = callStr("sl/plain");
    auto getLink = this->objects_->getSymlinkCall(ctx, getOptions);

    if (std::string(TypeParam::kScheme) != "kvy") {
        const std::string before = this->emulator().request("GET", "/__control/requests").body;
        for (auto [done, name] :
             {std::pair{this->perform(putLink), "PutSymlink"}, std::pair{this->perform(getLink), "GetSymlink"}}) {
            EXPECT_EQ(done->getStatus()->code, 4001);
            EXPECT_EQ(*done->getStatus()->message,
                      std::string("The path scheme should be kvy, only kvy support ") + name + ".");
        }
        EXPECT_FALSE(putLink->result);
        EXPECT_FALSE(getLink->result);
        EXPECT_EQ(this->emulator().request("GET", "/__control/requests").body, before) << "nothing sent";
        return;
    }
    // Without forbidOverwrite the object already under the key is replaced by the link.
    auto done = this->perform(putLink);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(putLink->result);
    EXPECT_FALSE(putLink->result->etag->empty());
    EXPECT_FALSE(putLink->result->versionId->empty());
    // An absolute count, unlike the before and after differences elsewhere, so it needs a journal
    // without such headers from earlier tests. It shows that the header is left out altogether
    // when the flag is unset.
    EXPECT_EQ(this->journalCount("forbid-overwrite"), 0u);
    const std::string state = this->emulator().request("GET", "/__control/state").body;
    EXPECT_NE(state.find(R"("sl/plain": "dir/a b.txt")"), std::string::npos) << state;

    // An empty version id reads the current version.
    done = this->perform(getLink);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(getLink->result);
    EXPECT_EQ(*getLink->result->target, "dir/a b.txt");
    EXPECT_EQ(*getLink->result->versionId, *putLink->result->versionId);
    EXPECT_GT(getLink->result->lastModified, 0);

    // forbidOverwrite onto the existing link fails with the store's conflict; the link stays.
    putOptions->forbidOverwrite = true;
    // A different target from the stored one, so the final read could tell if the refused put had
    // changed the link after all.
    putOptions->target = callStr("other");
    done = this->perform(putLink);
    // The store's HTTP 409 is mapped to code 4111, and the message starts by naming the original
    // code, which gives callers both.
    EXPECT_EQ(done->getStatus()->code, 4111);
    EXPECT_EQ(done->getStatus()->message->rfind("Original ErrorCode is 409. ", 0), 0u);
    EXPECT_FALSE(putLink->result) << "the earlier result is dropped";
    EXPECT_EQ(this->journalCount("forbid-overwrite"), 1u);
    ASSERT_TRUE(this->perform(getLink)->isOk());
    EXPECT_EQ(*getLink->result->target, "dir/a b.txt");

    // Reading a missing key or a plain object fails and drops the earlier result.
    this->put("sl/data", "plain");
    // Two failures that callers need to tell apart: no object under the key gives 3001, while an
    // object that is no link gives 6400 for the store's 400. The third value is just the start of
    // the expected message, as the rest may vary.
    for (auto [key, code, start] : {std::tuple{"sl/none", 3001, "NoSuchKey. The specified key does not exist."},
                                    std::tuple{"sl/data", 6400, "Original ErrorCode is 400, Not Symlink."}}) {
        getOptions->key = callStr(key);
        done = this->perform(getLink);
        EXPECT_EQ(done->getStatus()->code, code) << key;
        EXPECT_EQ(done->getStatus()->message->rfind(start, 0), 0u) << *done->getStatus()->message;
        EXPECT_FALSE(getLink->result) << key;
    }
}

// Takes a multipart upload through its whole life: open, two parts, complete, then a second upload
// whose complete is refused and which is aborted. The upload id ties the steps together, and its
// presence in the emulator's state shows whether the upload is still pending.
TYPED_TEST(WdcStoreConformanceTest, MultipartUploadIsOpenedFilledCompletedOrAborted) {
    const bool kvy = std::string(TypeParam::kScheme) == "kvy";
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto initOptions = this->objects_->initiateMultipartUploadOptions(ctx);
    initOptions->bucket = callStr("test-bucket");
    initOptions->key = callStr("mp/obj");
    auto initiate = this->objects_->initiateMultipartUploadCall(ctx, initOptions);
    auto done = this->perform(initiate);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(initiate->result);
    // Compares the pointers and not the text: the result shares the strings of the request instead
    // of holding copies.
    EXPECT_EQ(initiate->result->bucket, initOptions->bucket) << "the request's own bucket and key";
    EXPECT_EQ(initiate->result->key, initOptions->key);
    // Kept in its own variable because initiate is performed again further down, which replaces
    // its result, while the part helper still uses this first id.
    const auto uploadId = initiate->result->uploadId;
    ASSERT_TRUE(uploadId && !uploadId->empty());
    EXPECT_NE(this->emulator().request("GET", "/__control/state").body.find("\"" + *uploadId + "\""),
              std::string::npos);

    char dir[] = "/tmp/wdc-mpu-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/part";
    const std::string link = std::string(dir) + "/link";
    // With offset 2 and length 8 the range is exactly PART-TWO; a letter x in the assembled object
    // would mean the offset or length had been ignored.
    std::ofstream(file) << "xxPART-TWOxx";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string one = "part-one|";
    // Builds one part call. With a null body no view is set, and with an empty path the file
    // fields have no effect, although offset and length are filled in regardless. The bytes behind
    // body have to stay alive until the call has been performed.
    auto part = [&](int32_t number, const std::string* body, const std::string& path) {
        auto options = this->objects_->uploadPartOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr("mp/obj");
        options->uploadId = uploadId;
        options->partNumber = number;
        if (body) {
            options->buffer = body->data();
            options->length = static_cast<int64_t>(body->size());
        }
        options->localFilePath = callStr(path);
        options->localFileOffset = 2;
        options->localFileLength = 8;
        return this->objects_->uploadPartCall(ctx, options);
    };
    auto first = part(1, &one, "");
    auto second = part(2, &one, file);  // the file range wins over the view
    // Pairs each part number with the etag its upload returned, in ascending order; completing the
    // upload needs this list.
    std::vector<std::shared_ptr<WdoObjectPartInfo>> infos;
    for (auto call : {first, second}) {
        done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = call->options->partNumber;
        info->etag = call->result->etag;
        infos.push_back(info);
    }
    // A symbolic link as the part's file is refused before anything is sent.
    const size_t puts = this->journalCount("\"PUT\"");
    auto viaLink = part(3, nullptr, link);
    EXPECT_EQ(this->perform(viaLink)->getStatus()->code, 4120);
    EXPECT_FALSE(viaLink->result);
    EXPECT_EQ(this->journalCount("\"PUT\""), puts) << "nothing sent";
    ::unlink(link.c_str());
    ::unlink(file.c_str());
    ::rmdir(dir);

    auto completeOptions = this->objects_->completeMultipartUploadOptions(ctx);
    completeOptions->bucket = callStr("test-bucket");
    completeOptions->key = callStr("mp/obj");
    completeOptions->uploadId = uploadId;
    completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(infos);
    auto complete = this->objects_->completeMultipartUploadCall(ctx, completeOptions);
    done = this->perform(complete);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(complete->result);
    EXPECT_EQ(*complete->result->key, "mp/obj");
    EXPECT_FALSE(complete->result->etag->empty());
    // "part-one|" from memory is 9 bytes and PART-TWO from the file is 8, so the assembled object
    // has the 17 bytes checked next.
    EXPECT_EQ(this->readBack("mp/obj"), "part-one|PART-TWO");
    EXPECT_TRUE(this->emulatorHolds("mp/obj", 17));
    EXPECT_EQ(this->emulator().request("GET", "/__control/state").body.find("\"" + *uploadId + "\""), std::string::npos)
        << "the upload is gone";

    // Completing again fails (the upload is gone) and drops the earlier result.
    EXPECT_FALSE(this->perform(complete)->isOk());
    EXPECT_FALSE(complete->result);

    // Forbid-overwrite through the option key: the complete onto the existing object fails.
    ASSERT_TRUE(this->perform(initiate)->isOk());
    auto again = part(1, &one, "");
    // The helper filled in the id of the first upload, which is finished, so the part must be
    // pointed at the new one.
    again->options->uploadId = initiate->result->uploadId;
    ASSERT_TRUE(this->perform(again)->isOk());
    auto info = std::make_shared<WdoObjectPartInfo>();
    info->partNumber = 1;
    info->etag = again->result->etag;
    // complete still holds this record, so the new id, the single part and the flag are what its
    // next run sends.
    completeOptions->uploadId = initiate->result->uploadId;
    completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(1, info);
    completeOptions->setString("WDO_COMPLETE_MPU_OPTS_FORBID_OVERWRITE", "true");
    // The refusal leaves both the existing object and the new upload in place. The abort further
    // down relies on that upload still being pending.
    EXPECT_FALSE(this->perform(complete)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(complete->result);
    EXPECT_EQ(this->readBack("mp/obj"), "part-one|PART-TWO");

    // Abort: an unknown id fails with the flag false; the pending upload is discarded.
    auto abortOptions = this->objects_->abortMultipartUploadOptions(ctx);
    abortOptions->bucket = callStr("test-bucket");
    abortOptions->key = callStr("mp/obj");
    abortOptions->uploadId = callStr("no-such-upload");
    auto abort = this->objects_->abortMultipartUploadCall(ctx, abortOptions);
    EXPECT_FALSE(this->perform(abort)->isOk());
    EXPECT_FALSE(abort->result);
    // Holds the id by its own pointer, so it can still be looked up in the state after other calls
    // have changed their results.
    abortOptions->uploadId = initiate->result->uploadId;
    done = this->perform(abort);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(abort->result);
    EXPECT_EQ(this->emulator().request("GET", "/__control/state").body.find("\"" + *abortOptions->uploadId + "\""),
              std::string::npos);

    // Forbid-overwrite when opening: Kvy carries it to the complete; S3 cannot send it at
    // this step and refuses without a request.
    initOptions->setString("WDO_INIT_MPU_OPTS_FORBID_OVERWRITE", "1");
    // The refusal is expected before sending, so the S3 branch checks that the number of POSTs
    // stays put; the Kvy branch instead checks that exactly one more forbid-overwrite header was
    // sent.
    const size_t posts = this->journalCount("\"POST\"");
    const size_t forbids = this->journalCount("forbid-overwrite");
    done = this->perform(initiate);
    if (kvy) {
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        EXPECT_EQ(this->journalCount("forbid-overwrite"), forbids + 1);
    } else {
        EXPECT_EQ(done->getStatus()->code, 4001);
        EXPECT_FALSE(initiate->result);
        EXPECT_EQ(this->journalCount("\"POST\""), posts) << "nothing sent";
    }
}

// Covers the two other listings. The first pages with a continuation token over current objects;
// the second pages over the full history, where one key can appear more than once.
TYPED_TEST(WdcStoreConformanceTest, ContinuationAndVersionListingsCoverEveryEntryOnce) {
    for (int i = 0; i < 5; ++i) this->put("v2/k" + std::to_string(i), "x");
    this->put("v2/sub/deep", "x");
    // Writes v2/k1 a second time. The current listing must still show the key once, while the
    // version listing has to show both.
    this->put("v2/k1", "second version");
    std::set<std::string> keys, prefixes;
    std::string token;
    int pages = 0;
    for (;;) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->listObjectsV2Options(ctx);
        EXPECT_EQ(options->maxKeys, 1000) << "a fresh record asks for 1000";
        options->bucket = callStr("test-bucket");
        options->key = callStr("v2/");
        options->delimiter = callStr("/");
        options->maxKeys = 2;
        // Empty at first, then the token of the page before. It is opaque to the caller and is
        // passed back unchanged.
        options->continuationToken = callStr(token);
        auto call = this->objects_->listObjectsV2Call(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ++pages;
        EXPECT_EQ(*call->result->prefix, "v2/");
        // keyCount covers folded prefixes as well as keys, so a page holding one key and one
        // prefix reports 2.
        EXPECT_EQ(call->result->keyCount,
                  static_cast<int64_t>(call->result->objectList->size() + call->result->commonPrefixes->size()));
        for (const auto& entry : *call->result->objectList) EXPECT_TRUE(keys.insert(*entry->getKey()).second);
        for (const auto& prefix : *call->result->commonPrefixes) prefixes.insert(*prefix);
        if (!call->result->truncated) break;
        ASSERT_FALSE(call->result->nextContinuationToken->empty());
        token = *call->result->nextContinuationToken;
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"v2/k0", "v2/k1", "v2/k2", "v2/k3", "v2/k4"}));
    EXPECT_EQ(prefixes, std::set<std::string>{"v2/sub/"});
    EXPECT_GE(pages, 3);

    // Versions: the twice-written key shows twice, a deleted key once more as a marker.
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto deleteOptions = this->objects_->deleteObjectOptions(ctx);
    deleteOptions->bucket = callStr("test-bucket");
    deleteOptions->key = callStr("v2/k2");
    // Deleting does not remove the history: the old version of v2/k2 remains and a delete marker
    // is added, giving that key two entries below.
    ASSERT_TRUE(this->perform(this->objects_->deleteObjectCall(ctx, deleteOptions))->isOk());
    std::map<std::string, int> versions;
    std::string keyMarker, versionMarker;
    int32_t sizes = 0;
    // pages is reused and starts again from 0, and here it just bounds the loop.
    for (pages = 0;; ++pages) {
        auto options = this->objects_->listObjectVersionsOptions(ctx);
        options->bucket = callStr("test-bucket");
        // The prefix v2/k leaves out v2/sub/deep, so just the five numbered keys are counted.
        options->key = callStr("v2/k");
        options->maxKeys = 3;
        options->keyMarker = callStr(keyMarker);
        options->versionIdMarker = callStr(versionMarker);
        auto call = this->objects_->listObjectVersionsCall(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        sizes += call->result->size;
        for (const auto& entry : *call->result->objectList) ++versions[*entry->getKey()];
        if (!call->result->truncated) break;
        // Both markers have to move together, since a page can end between two versions of the
        // same key and the key alone would not say where to go on. Seven entries at three a page
        // come as 3, 3 and 1.
        keyMarker = *call->result->nextKeyMarker;
        versionMarker = *call->result->nextVersionIdMarker;
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(versions, (std::map<std::string, int>{{"v2/k0", 1}, {"v2/k1", 2}, {"v2/k2", 2}, {"v2/k3", 1}, {"v2/k4", 1}}));
    // The sum of the per-page sizes: 1 + 2 + 2 + 1 + 1 entries for k0 to k4, with the delete
    // marker counted.
    EXPECT_EQ(sizes, 7);
}

// A 200 status does not prove a usable answer. The emulator is told to reply once with cut-off XML
// and once with plain text, and the listing has to fail in both cases, because a caller that
// received an empty final page would believe the prefix held nothing.
TYPED_TEST(WdcStoreConformanceTest, ListingsFailOnAnAnswerTheyCannotRead) {
    this->put("bad/k", "x");
    for (const char* body : {"<ListBucketResult><Contents><Key>bad/k", "not xml at all"}) {
        // The fault is assembled as JSON text around body without escaping, so a body added to the
        // list must not contain quotes or backslashes.
        ASSERT_TRUE(this->emulator().addFault(std::string(R"({"method": "GET", "status": 200, "body": ")") + body +
                                              R"(", "reply_headers": {"Content-Type": "application/xml"}})"));
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->listObjectsV2Options(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr("bad/");
        auto call = this->objects_->listObjectsV2Call(ctx, options);
        auto done = this->perform(call);
        EXPECT_FALSE(done->isOk()) << body << ": an unreadable page is no empty last page";
        EXPECT_FALSE(call->result) << body;
    }
}

// Fills an upload by server-side copies, lists its parts and the pending uploads, completes it and
// lists again. The two listing calls are kept and performed a second time, to show how they answer
// once the upload is gone.
TYPED_TEST(WdcStoreConformanceTest, PartsAndUploadsAreListedAndPartsCopied) {
    this->put("pc/source", "0123456789abcdefghij");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto initOptions = this->objects_->initiateMultipartUploadOptions(ctx);
    initOptions->bucket = callStr("test-bucket");
    initOptions->key = callStr("pc/target");
    auto initiate = this->objects_->initiateMultipartUploadCall(ctx, initOptions);
    ASSERT_TRUE(this->perform(initiate)->isOk());
    const auto uploadId = initiate->result->uploadId;

    // Part 1: a range of the source; part 2: the whole source (the range is ignored).
    struct Copy {
        int32_t number;
        bool useRange;
        // Both ends are included: 2 to 5 is 4 bytes. The 7 and 8 of the second row are there to be
        // ignored, since useRange is false.
        int64_t start, end;
    } copies[] = {{1, true, 2, 5}, {2, false, 7, 8}};
    std::vector<std::shared_ptr<WdoObjectPartInfo>> infos;
    for (const auto& c : copies) {
        auto options = this->objects_->uploadPartCopyOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr("pc/target");
        options->srcBucket = callStr("test-bucket");
        options->srcKey = callStr("pc/source");
        options->uploadId = uploadId;
        options->partNumber = c.number;
        options->useRange = c.useRange;
        options->rangeStart = c.start;
        options->rangeEnd = c.end;
        options->ifMatch = callStr("");  // empty conditions are not sent
        auto call = this->objects_->uploadPartCopyCall(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result && call->result->etag && !call->result->etag->empty());
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = c.number;
        info->etag = call->result->etag;
        infos.push_back(info);
    }
    // Checks that the empty ifMatch set above was left out of the request; a condition sent with
    // an empty value could make the copy fail.
    EXPECT_EQ(this->journalCount("copy-source-if-match"), 0u);

    // A fresh ListParts record lists from the first part.
    auto partsOptions = this->objects_->listPartsOptions(ctx);
    EXPECT_EQ(partsOptions->partNumberMarker, 0);
    EXPECT_EQ(partsOptions->maxParts, 1000);
    partsOptions->bucket = callStr("test-bucket");
    partsOptions->key = callStr("pc/target");
    partsOptions->uploadId = uploadId;
    auto parts = this->objects_->listPartsCall(ctx, partsOptions);
    auto done = this->perform(parts);
    ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
    ASSERT_TRUE(parts->result && parts->result->partList);
    ASSERT_EQ(parts->result->partList->size(), 2u);
    // Bytes 2 to 5 of the source make 4, and the whole source makes 20 in the second part.
    EXPECT_EQ((*parts->result->partList)[0]->size, 4);
    EXPECT_EQ((*parts->result->partList)[1]->size, 20);
    // The listed etag has to be the one the copy returned, so that a caller who lost the copy's
    // answer could complete the upload from the listing.
    EXPECT_EQ(*(*parts->result->partList)[0]->etag, *infos[0]->etag);
    EXPECT_EQ(*parts->result->uploadId, *uploadId);
    EXPECT_FALSE(parts->result->truncated);

    auto uploadsOptions = this->objects_->listMultipartUploadsOptions(ctx);
    EXPECT_EQ(uploadsOptions->maxUploads, 1000);
    uploadsOptions->bucket = callStr("test-bucket");
    // Used as a prefix here, not as a full key: it selects the uploads whose keys start with pc/.
    uploadsOptions->key = callStr("pc/");
    auto uploads = this->objects_->listMultipartUploadsCall(ctx, uploadsOptions);
    done = this->perform(uploads);
    ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
    ASSERT_TRUE(uploads->result && uploads->result->uploadList);
    ASSERT_EQ(uploads->result->uploadList->size(), 1u);
    EXPECT_EQ(*(*uploads->result->uploadList)[0]->getKey(), "pc/target");
    EXPECT_EQ(*(*uploads->result->uploadList)[0]->getUploadId(), *uploadId);

    auto completeOptions = this->objects_->completeMultipartUploadOptions(ctx);
    completeOptions->bucket = callStr("test-bucket");
    completeOptions->key = callStr("pc/target");
    completeOptions->uploadId = uploadId;
    completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(infos);
    ASSERT_TRUE(this->perform(this->objects_->completeMultipartUploadCall(ctx, completeOptions))->isOk());
    // The 4 copied bytes "2345" followed by the 20 bytes of the source, in part number order.
    EXPECT_EQ(this->readBack("pc/target"), "23450123456789abcdefghij");

    // Parts of an upload that is gone, or a copy from a missing source, fail with no result.
    done = this->perform(parts);
    // Listing the parts of a completed upload is an error, whereas listing uploads when none is
    // pending succeeds with nothing in it, as checked below.
    EXPECT_FALSE(done->isOk());
    EXPECT_FALSE(parts->result);
    uploadsOptions->key = callStr("pc/");
    done = this->perform(uploads);
    ASSERT_TRUE(done->isOk());
    EXPECT_TRUE(!uploads->result->uploadList || uploads->result->uploadList->empty());
}

// Covers the two routes of a multiple delete: a single request that can report the deleted keys,
// and the batch route for long lists, which reports none. On both, success has to mean that the
// keys are gone.
TYPED_TEST(WdcStoreConformanceTest, MultiDeleteRemovesEveryKeyOrFails) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    // Builds a delete call for the given keys. A null parallel leaves the option unset, which
    // differs from the text "false"; other text is passed on as it stands, so the test can try a
    // bad value.
    auto deleteCall = [&](const std::vector<std::string>& keys, bool quiet, const char* parallel) {
        auto options = this->objects_->deleteMultipleObjectsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->quiet = quiet;
        options->objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
        for (const auto& key : keys) {
            auto summary = std::make_shared<WdoObjectSummary>();
            summary->setKey(callStr(key));
            options->objects->push_back(summary);
        }
        if (parallel) options->setString("WDO_DELETE_OBJECTS_OPTS_PARALLEL", parallel);
        return this->objects_->deleteMultipleObjectsCall(ctx, options);
    };
    // Treats a failed status call of whatever kind as not held, so a false answer shows the object
    // is missing only while the emulator is otherwise answering.
    auto holds = [&](const std::string& key) {
        auto call = this->status(key);
        return this->perform(call)->isOk();
    };

    // One request: one result per deleted key, none in quiet mode, never an absent list.
    for (const bool quiet : {false, true}) {
        this->put("md/a", "x");
        this->put("md/b", "y");
        auto call = deleteCall({"md/a", "md/b"}, quiet, nullptr);
        // Counted after seeding and just before perform, so the increase of one belongs to the
        // delete itself: two keys in one request.
        const size_t posts = this->journalCount("\"POST\"");
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        EXPECT_EQ(this->journalCount("\"POST\""), posts + 1);
        std::set<std::string> deleted;
        // The result is a list that exists even in quiet mode, where it is empty; a null result is
        // kept for failure.
        for (const auto& entry : *call->result) deleted.insert(*entry->key);
        EXPECT_EQ(deleted, (quiet ? std::set<std::string>{} : std::set<std::string>{"md/a", "md/b"}));
        EXPECT_FALSE(holds("md/a"));
        EXPECT_FALSE(holds("md/b"));
    }

    // A key the store keeps fails the call, quiet or not.
    const auto& signer = wirax::testing::kCallSigners[TypeParam::kSignerIndex];
    // Object metadata carrying this name makes the emulator refuse to delete the object. The
    // prefix follows the dialect, as in put.
    const std::string lockHeader = signer.dialect == WDC_OBJECT_TYPE_KVY ? "x-kvy-meta-locked" : "x-amz-meta-locked";
    for (const bool quiet : {false, true}) {
        this->put("md/free", "x");
        ASSERT_EQ(wirax::testing::rawPut(wirax::testing::callOptions(this->emulator().endpoint(), signer), "md/locked",
                                         "x", {{lockHeader, "true"}})
                      ->code,
                  0);
        auto call = deleteCall({"md/free", "md/locked"}, quiet, "false");
        auto done = this->perform(call);
        EXPECT_FALSE(done->isOk()) << "quiet " << quiet;
        // The message has to name the key that was kept. In quiet mode there is no list of deleted
        // keys from which a caller could work it out.
        EXPECT_NE(done->getErrMsg()->find("md/locked"), std::string::npos) << *done->getErrMsg();
        EXPECT_FALSE(call->result);
        // The failure is not undone: md/free is deleted although the call as a whole failed, so
        // after an error a caller must assume that some keys are gone.
        EXPECT_FALSE(holds("md/free"));
    }

    // The batch route: requests of at most 1000 keys, no per-key results.
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) many.push_back("md/many/" + std::to_string(i));
    // The 2500 objects are created by one control request built as JSON, which avoids 2500 signed
    // puts. The keys hold no characters that would need escaping.
    auto seed = std::string(R"({"bucket": "test-bucket", "objects": [)");
    for (size_t i = 0; i < many.size(); ++i) seed += (i ? "," : "") + std::string(R"({"key": ")") + many[i] + R"(", "size": 1})";
    seed += "]}";
    ASSERT_EQ(this->emulator().request("POST", "/__control/objects", seed).status, 200);
    auto batch = deleteCall(many, false, "true");
    // Taken after the seeding request, which is a POST itself and would otherwise raise the count
    // from 3 to 4.
    const size_t posts = this->journalCount("\"POST\"");
    auto done = this->perform(batch);
    ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
    ASSERT_TRUE(batch->result);
    EXPECT_TRUE(batch->result->empty());
    EXPECT_EQ(this->journalCount("\"POST\"") - posts, 3u) << "1000, 1000 and 500 keys";
    // The first key lies in the first request and the last key in the final one of 500, so a
    // dropped start or tail would show here.
    EXPECT_FALSE(holds("md/many/0"));
    EXPECT_FALSE(holds("md/many/2499"));

    // A flag that is no boolean is refused before anything is sent.
    auto bad = deleteCall({"md/free"}, false, "yes");
    const size_t before = this->journalCount("\"POST\"");
    EXPECT_EQ(this->perform(bad)->getStatus()->code, 1008);
    EXPECT_EQ(this->journalCount("\"POST\""), before);
    // An empty list sends nothing and ends with an empty result.
    auto none = deleteCall({}, false, nullptr);
    EXPECT_TRUE(this->perform(none)->isOk());
    ASSERT_TRUE(none->result);
    EXPECT_TRUE(none->result->empty());
    // Still the count from before the bad flag, so this one number covers both calls: neither the
    // refused one nor the empty one sent a request.
    EXPECT_EQ(this->journalCount("\"POST\""), before);
}

// Switches a bucket-wide setting on, off and on again and reads it back after each change. Both
// results are plain booleans, so a false from the read does not by itself tell a setting that is
// off from a read that failed; the context decides.
TYPED_TEST(WdcStoreConformanceTest, ArchiveDirectReadIsSetAndRead) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto set = [&](bool enabled) {
        auto options = this->objects_->putArchiveDirectReadOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->archiveDirectRead = enabled;
        return this->objects_->putArchiveDirectReadCall(ctx, options);
    };
    auto get = [&] {
        auto options = this->objects_->getArchiveDirectReadOptions(ctx);
        options->bucket = callStr("test-bucket");
        return this->objects_->getArchiveDirectReadCall(ctx, options);
    };
    const size_t before = this->journalCount("archiveDirectRead");
    if (!TypeParam::kHasRestore) {
        // Allowed difference: only the Kvy dialect has the setting; nothing is sent.
        for (auto [done, name] : {std::pair{this->perform(set(true)), "PutArchiveDirectRead"},
                                  std::pair{this->perform(get()), "GetArchiveDirectRead"}}) {
            EXPECT_EQ(done->getStatus()->code, 4001);
            EXPECT_EQ(*done->getErrMsg(), std::string("The path scheme should be kvy, only kvy support ") + name + ".");
        }
        EXPECT_EQ(this->journalCount("archiveDirectRead"), before);
        return;
    }
    // Starting with true and including false shows that the read reports the stored value and not
    // a constant. The last round leaves the setting on, which the failed read below makes use of.
    for (const bool enabled : {true, false, true}) {
        auto put = set(enabled);
        ASSERT_TRUE(this->perform(put)->isOk());
        EXPECT_TRUE(put->result);
        auto read = get();
        ASSERT_TRUE(this->perform(read)->isOk());
        EXPECT_EQ(read->result, enabled);
    }
    // A failed read answers false, and the context says why.
    ASSERT_TRUE(this->emulator().addFault(R"({"method": "GET", "status": 500, "count": 5})"));
    auto failed = get();
    EXPECT_FALSE(this->perform(failed)->isOk());
    // The setting is on at this point, so the false can come only from the failure and not from
    // the stored value.
    EXPECT_FALSE(failed->result);
}

// The status of a path through the meta table, which the open call asks: files, the two
// directory forms (a marker object, keys below a prefix), the root and missing paths.
TYPED_TEST(WdcStoreConformanceTest, PathStatusThroughTheMetaTable) {
    // One object for each form a path can take: a plain file, a directory marked by an empty
    // object with a trailing slash, and a directory that exists just because a key lies below it.
    this->put("ps/file", "12345");
    this->put("ps/marker/", "");
    this->put("ps/implicit/child", "x");
    auto meta = this->store_->getMetaOperation();
    ASSERT_TRUE(meta);
    const std::string root = std::string(TypeParam::kScheme) + "://test-bucket";
    // Expected answer for one path. Type 2 is a file and type 1 a directory, and directories have
    // size 0. For code 3001 the type and size columns are placeholders that are not compared. The
    // path ps/fil is the start of the key ps/file but no directory, so a prefix counts as one only
    // up to a slash.
    struct Case {
        std::string path;
        int code;
        int32_t type;
        int64_t size;
    } cases[] = {
        {root + "/ps/file", 0, 2, 5},       {root + "/ps/marker", 0, 1, 0}, {root + "/ps/marker/", 0, 1, 0},
        {root + "/ps/implicit", 0, 1, 0},   {root + "/", 0, 1, 0},          {root + "/ps/missing", 3001, 0, 0},
        {root + "/ps/missing/", 3001, 0, 0}, {root + "/ps/fil", 3001, 0, 0},
    };
    for (const auto& c : cases) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = meta->getFileStatusOptions(ctx);
        options->path = callStr(c.path);
        auto call = meta->getFileStatusCall(ctx, options);
        ASSERT_TRUE(call);
        auto done = this->perform(call);
        EXPECT_EQ(done->getStatus()->code, c.code) << TypeParam::kName << " " << c.path;
        if (c.code != 0) {
            EXPECT_FALSE(call->result) << c.path;
            // A missing path has no result to look at, so the loop goes on before the fields are
            // read.
            continue;
        }
        ASSERT_TRUE(call->result) << c.path;
        EXPECT_EQ(call->result->type, c.type) << c.path;
        EXPECT_EQ(call->result->size, c.size) << c.path;
    }
}

// A store has to offer the meta, IO and object tables in both dialects, including the one where
// single calls of the object table are refused.
TYPED_TEST(WdcStoreConformanceTest, TablesOfTheStore) {
    EXPECT_TRUE(this->store_->getMetaOperation());
    EXPECT_TRUE(this->store_->getIOOperation());
    EXPECT_TRUE(this->store_->getObjectOperation());
}

}  // namespace
