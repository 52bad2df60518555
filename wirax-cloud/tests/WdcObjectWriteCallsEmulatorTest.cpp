// The object calls that write (put, append, multipart uploads, multi-delete, batch copy,
// upload listing, symlinks and prefix links) end to end against the object-store emulator,
// in every signing scheme of each dialect, with the store's state checked after each call.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcAbortMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcDeleteMultipleObjectsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcKvyAppendObjectCall.h"
#include "wirax-cloud/core/object/call/WdcKvyBatchCopyCall.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPrefixLinkCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"
#include "wirax-cloud/core/object/call/WdcListMultipartUploadsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListPartsInnerCall.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcDeleteMultipleObjectsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyAppendObjectResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyBatchCopyResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcKvyPutSymlinkResponse.h"
#include "wirax-cloud/core/object/response/WdcListMultipartUploadsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcPutObjectInnerResponse.h"
#include "wirax-cloud/core/object/response/WdcUploadPartInnerResponse.h"
#include "wirax-store/core/WdoBatchCopySummary.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Makes a new shared string from a copy of the text on each call, because the call setters here
// take strings by shared pointer. Two calls given the same text therefore hold separate strings,
// and changing one cannot reach the other.
StringPtr wrStr(const std::string& text) { return std::make_shared<std::string>(text); }

// One signing scheme to run a test under: dialect and version go into the HTTP options, where they
// select how requests are signed. The name labels the failure trace, and the first put test also
// builds its object key from it, so the space in names such as "Kvy V4" ends up in a key.
struct WriteSigner {
    WdcObjectType dialect;
    int version;
    const char* name;
};
// The order is part of the contract, because tests pick entries by index: 0 and 1 are the Kvy
// schemes, 2 and 3 the S3 ones. The append and symlink tests take 0 and 1, and several others take
// 0 and 3 as one scheme per dialect. Add new entries at the end; moving one would send Kvy calls
// out as S3 requests without a compile error.
const std::vector<WriteSigner> kWriteSigners = {{WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"},
                                                {WDC_OBJECT_TYPE_KVY, 1, "Kvy V1"},
                                                {WDC_OBJECT_TYPE_S3, 2, "S3 V2"},
                                                {WDC_OBJECT_TYPE_S3, 4, "S3 V4"}};

// Records every metric update by name (labels joined), at a chosen level.
class RecordedMetrics : public WdoMetricsService {
public:
    // The level belongs to the base class, so it is assigned in the body; a derived constructor
    // cannot name an inherited member in its initializer list.
    explicit RecordedMetrics(int level) { level_ = level; }
    // Adds into the same map as addCounter, so a test reads one total whichever of the two methods
    // reported it. The labels are dropped here, which means a lastLabel entry can only come from
    // addCounter.
    void incCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>&, int value) override {
        std::lock_guard<std::mutex> lock(mutex);
        counters[name] += value;
    }
    // Besides the sum, it keeps the first label of the latest update that had labels. A test can
    // thus tell which bucket a per-bucket counter was reported for, without the recorder splitting
    // the counts by label.
    void addCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>& labels,
                    int64_t value) override {
        std::lock_guard<std::mutex> lock(mutex);
        counters[name] += value;
        if (!labels.empty()) lastLabel[name] = labels.front();
    }
    // Keeps the single samples instead of a sum, so the size of the list is the number of times
    // the summary was updated.
    void updateSummary(WdoMetricsType, const std::string& name, const std::vector<std::string>&,
                       double value) override {
        std::lock_guard<std::mutex> lock(mutex);
        summaries[name].push_back(value);
    }
    // Held by the three recording methods while they change the maps, so updates arriving from
    // different threads do not corrupt them.
    std::mutex mutex;
    // Reading with operator[] creates a zero entry for a name that was not recorded. Where a test
    // must prove that nothing was recorded, it has to use count() or empty(), and do so before an
    // operator[] read of the same name.
    std::map<std::string, int64_t> counters;
    std::map<std::string, std::string> lastLabel;
    std::map<std::string, std::vector<double>> summaries;
};

// Installs a metrics service for one test and puts the earlier one back.
class MetricsScope {
public:
    // Swaps the service in the process-wide store core. The getter runs first, outside the lock
    // and with its result unused, so anything it sets up is in place before the field is saved.
    // The earlier pointer is then read and replaced under the core's own mutex, in one step for
    // others that take the same lock.
    explicit MetricsScope(std::shared_ptr<WdoMetricsService> service) {
        auto& core = WdoStoreCore::getInstance();
        core.getMetricsService();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        saved_ = core.metricsService;
        core.metricsService = std::move(service);
    }
    // Puts back what the constructor found, also when a failed ASSERT leaves the test early.
    // Scopes may be nested: locals are destroyed in reverse order, so the inner one restores the
    // outer one's service before the outer one restores the original.
    ~MetricsScope() {
        auto& core = WdoStoreCore::getInstance();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        core.metricsService = saved_;
    }

private:
    // Shares ownership of the replaced service, which keeps it alive while the core does not point
    // to it.
    std::shared_ptr<WdoMetricsService> saved_;
};

// Builds the entry type that the multi-delete call takes, with nothing but the key set.
std::shared_ptr<WdoObjectSummary> wrSummary(const std::string& key) {
    auto summary = std::make_shared<WdoObjectSummary>();
    summary->setKey(wrStr(key));
    return summary;
}

}  // namespace

// A string literal cannot be a template argument, so the script name is a named constexpr array
// with static storage that the suite below can be instantiated with.
inline constexpr char kWriteStoreScript[] = "object_store.py";

// Fixture that runs write calls against the emulator and judges them from outside. Each test
// builds options for a signer, sets up a call, executes it with a context of its own and reads the
// outcome from that context and from the response. What the store really holds is read through the
// emulator's control path, not through the calls under test, so a wrong write cannot be hidden by
// an equally wrong read. Several tests reuse the same keys for each signer and reset the emulator
// at the start of a round.
class WdcObjectWriteCallsEmulatorTest : public wirax::testing::EmulatorSuite<kWriteStoreScript> {
protected:
    // Builds new options on each call, so a test may change the retry count, time-out or HTTP
    // library without touching another call's settings.
    std::shared_ptr<WdcObjectHttpOptions> options(const WriteSigner& signer) {
        auto o = std::make_shared<WdcObjectHttpOptions>();
        o->setEndpoint(wrStr(emulator().endpoint()));
        o->setSecondLevelDomain(true);
        o->setObjectType(signer.dialect);
        o->setSignerVersion(signer.version);
        // With a count of one the call makes a single attempt, so an expected error is reported at
        // once and not repeated. The test of lost answers raises the count where the retries
        // themselves are the subject.
        o->setRetryCount(1);
        o->setRetryInterval(10);
        o->setEnableMd5(true);
        // The signature check script run further down is given this same key pair on its command
        // line. Changing the pair here means changing it there, or the recomputed signatures no
        // longer match.
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(wrStr("test-ak"), wrStr("test-sk")));
        return o;
    }
    // A call leaves its status in the context it ran with. Giving each execute a new one keeps an
    // earlier error or success from being read as the result of a later call.
    static std::shared_ptr<WdcStoreHandleCtx> context() { return std::make_shared<WdcStoreHandleCtx>(); }

    // The number of requests the emulator has in its journal. Comparing it before and after a call
    // shows whether the call was refused on the client side, without anything going out.
    int sent() const { return static_cast<int>(emulator().journal().size()); }

    // The emulator's state as a JSON document.
    std::shared_ptr<rapidjson::Document> state() const {
        // The document is returned by shared pointer because a rapidjson document cannot be
        // copied. Values and strings taken from it point into its memory, so a caller must keep
        // the pointer, or copy the string, for as long as it uses them.
        auto document = std::make_shared<rapidjson::Document>();
        // This form of Parse copies strings into the document's own allocator, so the temporary
        // answer body may go at the end of the statement.
        document->Parse(emulator().request("GET", "/__control/state").body.c_str());
        return document;
    }
    // Looks the key up with HasMember, since rapidjson's operator[] asserts by default on a
    // missing name. This is the helper for keys that may be absent; the size, header and type
    // helpers need a key that is there.
    bool stored(const std::string& key) const {
        auto s = state();
        return (*s)["buckets"]["test-bucket"].HasMember(key.c_str());
    }
    // The key must exist in the test bucket. Check that the writing call succeeded, or use
    // stored(), before asking for the size.
    int64_t storedSize(const std::string& key) const {
        auto s = state();
        return (*s)["buckets"]["test-bucket"][key.c_str()]["size"].GetInt64();
    }
    std::string storedHeader(const std::string& key, const std::string& name) const {
        auto s = state();
        const auto& headers = (*s)["buckets"]["test-bucket"][key.c_str()]["headers"];
        return headers.HasMember(name.c_str()) ? headers[name.c_str()].GetString() : std::string("<none>");
    }
    // Object types are kept in a map of their own beside the buckets. The tests here meet
    // "Normal", "Appendable", "Multipart" and "Symlink", depending on the call that wrote the
    // object.
    std::string storedType(const std::string& key) const {
        auto s = state();
        return (*s)["types"]["test-bucket"][key.c_str()].GetString();
    }
    // Counts the open uploads of the whole emulator, not those of one key. The tests that compare
    // it with a fixed number reset the emulator first.
    int pendingUploads() const { return static_cast<int>((*state())["uploads"].MemberCount()); }

    // Returns the call prepared but not executed, so a test can still add a checksum, a storage
    // class or the overwrite protection before sending it.
    std::shared_ptr<WdcPutObjectInnerCall> putCall(const std::shared_ptr<WdcObjectHttpOptions>& o,
                                                   const std::string& key, const std::string& body) {
        auto call = std::make_shared<WdcPutObjectInnerCall>(o);
        call->setBucket(wrStr("test-bucket"));
        call->setObject(wrStr(key));
        call->setBody(wrStr(body));
        return call;
    }
    // Lays out an object as a precondition. A failing ASSERT returns from this helper only, not
    // from the test that called it, so the test goes on after the failure is reported.
    void put(const std::shared_ptr<WdcObjectHttpOptions>& o, const std::string& key, const std::string& body) {
        auto ctx = context();
        putCall(o, key, body)->execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    }
    // Yields the CRC64 as decimal text, the form in which the responses carry it. The length is
    // passed explicitly and the running value starts at 0, so the result covers the whole body
    // from its first byte.
    static std::string crc64Of(const std::string& body) {
        return std::to_string(WcomCrc64::CalcCrc(0, body.data(), body.size()));
    }
};

// The emulator is not reset between signers, so each round writes a key of its own, "dir/put Kvy
// V4" for the first. An object left by an earlier signer can then not satisfy the checks of a
// later one. The slash and the spaces in the key also have to be signed and sent in the same
// encoding.
TEST_F(WdcObjectWriteCallsEmulatorTest, PutStoresBodyMetadataAndAnswersItsChecksums) {
    for (const WriteSigner& signer : kWriteSigners) {
        SCOPED_TRACE(signer.name);
        auto o = options(signer);
        const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
        const std::string key = std::string("dir/put ") + signer.name;
        const std::string body = "payload of " + key;
        auto meta = std::make_shared<WdoFileMetaInfo>();
        meta->setOwner(wrStr("hdfs"));
        auto call = putCall(o, key, body);
        // The value is not computed from the body. It travels as metadata and must come back
        // exactly as given, separate from the CRC64 that the Kvy store answers for the bytes it
        // received.
        call->setChecksum(wrStr("123"));
        // The class is passed in the dialect's own word, and the check below expects the store to
        // receive that word unchanged.
        call->setStorageClass(wrStr(kvy ? "IA" : "STANDARD_IA"));
        call->setMetaInfo(meta);
        auto ctx = context();
        call->execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();

        EXPECT_EQ(storedSize(key), static_cast<int64_t>(body.size()));
        const std::string prefix = kvy ? "x-kvy-" : "x-amz-";
        EXPECT_EQ(storedHeader(key, prefix + "meta-hash-crc32ecma"), "123");
        EXPECT_EQ(storedHeader(key, prefix + "storage-class"), kvy ? "IA" : "STANDARD_IA");
        // The meta info goes out in both dialects, each in its own words.
        EXPECT_NE(storedHeader(key, prefix + "meta-wirax"), "<none>");
        EXPECT_EQ(storedType(key), "Normal");

        auto response = call->getResponse();
        ASSERT_TRUE(response->getEtag());
        EXPECT_EQ(response->getEtag()->size(), 32u) << *response->getEtag();  // the MD5, unquoted
        // The Kvy store answers a CRC64 of what it received, so comparing it with one computed
        // locally checks the body's content, where the stored size only checks its length.
        if (kvy) {
            EXPECT_EQ(*response->getChecksumCrc64(), crc64Of(body));
            EXPECT_FALSE(response->getVersionId()->empty());
        } else {
            // For S3 both fields are null pointers here, not empty strings, so code that reads
            // this response must test them before dereferencing. The part and complete responses
            // differ: there a missing checksum is an empty string.
            EXPECT_FALSE(response->getChecksumCrc64());
            EXPECT_FALSE(response->getVersionId());
        }
    }
}

// The refusal codes seen here are 6000 plus the HTTP status, so 409 becomes 6409 and 412 becomes
// 6412. A caller that wants to recognise a forbidden overwrite has to know both.
TEST_F(WdcObjectWriteCallsEmulatorTest, ForbiddenOverwriteKeepsTheStoredObjectInBothDialects) {
    for (const WriteSigner& signer : kWriteSigners) {
        SCOPED_TRACE(signer.name);
        // Each round uses the same two keys. Without the reset, "fresh" would still be there from
        // the previous signer and its protected put would be refused.
        emulator().reset();
        auto o = options(signer);
        put(o, "kept", "first");
        auto call = putCall(o, "kept", "second body");
        call->setForbidOverwrite(true);
        auto ctx = context();
        call->execute(ctx);
        // Kvy answers 409 FileAlreadyExists, S3 412 PreconditionFailed to If-None-Match: *.
        EXPECT_EQ(ctx->getStatus()->code, signer.dialect == WDC_OBJECT_TYPE_KVY ? 6409 : 6412);
        // "first" has 5 bytes and "second body" has 11, so a size of 5 shows that the refused put
        // left the old object alone.
        EXPECT_EQ(storedSize("kept"), 5);

        // The other half of the rule: the protection refuses only a key that exists, and a put to
        // a free key with the same flag goes through.
        auto fresh = putCall(o, "fresh", "new");
        fresh->setForbidOverwrite(true);
        auto freshCtx = context();
        fresh->execute(freshCtx);
        EXPECT_TRUE(freshCtx->isOk()) << freshCtx->getStatus()->toString();
        EXPECT_TRUE(stored("fresh"));
    }
}

TEST_F(WdcObjectWriteCallsEmulatorTest, PutIntoAMissingBucketIsFileNotFoundButAPartUploadKeepsItsCode) {
    // One scheme per dialect is enough here, because the subject is how an error answer is
    // translated and not how the request is signed.
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[3]}) {
        SCOPED_TRACE(signer.name);
        auto o = options(signer);
        auto call = std::make_shared<WdcPutObjectInnerCall>(o);
        call->setBucket(wrStr("no-such-bucket"));
        call->setObject(wrStr("k"));
        call->setBody(wrStr("x"));
        auto ctx = context();
        call->execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 3001);
        // Callers can ask isFileNotFound() instead of comparing codes, so the translated status
        // has to satisfy it, while the message still carries the store's own error name.
        EXPECT_TRUE(ctx->getStatus()->isFileNotFound());
        EXPECT_NE(ctx->getStatus()->message->find("NoSuchBucket"), std::string::npos);

        // This time the bucket exists and only the upload id is unknown. The 404 is therefore
        // about the upload, and it stays 6404 instead of becoming the file-not-found code 3001.
        auto part = std::make_shared<WdcUploadPartInnerCall>(o);
        part->setBucket(wrStr("test-bucket"));
        part->setObject(wrStr("k"));
        part->setUploadId(wrStr("no-such-upload"));
        part->setPartNum(1);
        part->setBody(wrStr("x"));
        auto partCtx = context();
        part->execute(partCtx);
        EXPECT_EQ(partCtx->getStatus()->code, 6404);
    }
}

TEST_F(WdcObjectWriteCallsEmulatorTest, BodiesFromCallerMemoryAndLocalFilesAreSentWhole) {
    wirax::testing::ScratchDir dir("wdc-write-bodies");
    const std::string data(4096, 'q');
    // The file is 4 bytes longer than what will be sent: 4096 bytes of data plus "tail" make 4100.
    // A call that ignored its length and read to the end of the file would store 4100 bytes.
    const std::string path = dir.write("body.bin", data + "tail");
    for (const WriteSigner& signer : kWriteSigners) {
        SCOPED_TRACE(signer.name);
        auto o = options(signer);
        auto view = std::make_shared<WdcPutObjectInnerCall>(o);
        view->setBucket(wrStr("test-bucket"));
        view->setObject(wrStr("view"));
        // Passes a pointer and a length, here the first 100 of 4096 bytes. The buffer is declared
        // outside the loop and outlives each execute, which a caller has to ensure for memory it
        // hands over this way.
        view->setBody(data.data(), 100);
        auto file = std::make_shared<WdcPutObjectInnerCall>(o);
        file->setBucket(wrStr("test-bucket"));
        file->setObject(wrStr("file"));
        // The length of 4096 limits the body to the front of the 4100-byte file, so the stored
        // size below must be 4096.
        file->setBodyWithLocalFile(wrStr(path), 4096, 0);
        for (const auto& call : {view, file}) {
            auto ctx = context();
            call->execute(ctx);
            EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        }
        EXPECT_EQ(storedSize("view"), 100);
        EXPECT_EQ(storedSize("file"), 4096);
    }
}

// Each part of the test installs a new recorder through a scope, so counts start from nothing and
// an update cannot leak from one part into the next. The recorder's level decides what is
// recorded: at 0 nothing, at 1 the overall delay but no per-bucket delay entries, at 2 the
// per-bucket ones as well.
TEST_F(WdcObjectWriteCallsEmulatorTest, UploadMetricsCountRequestsAndBytesAndQosDelays) {
    auto o = options(kWriteSigners[0]);
    {
        auto metrics = std::make_shared<RecordedMetrics>(2);
        MetricsScope scope(metrics);
        put(o, "m1", std::string(3000, 'a'));
        put(o, "m2", std::string(1000, 'b'));
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::PutObjectCount)], 2);
        // Bytes are summed over both puts, 3000 + 1000 = 4000, while the request counters rise by
        // one for each put.
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::UploadBytes)], 4000);
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::BucketPutObjectCount)], 2);
        // Only addCounter stores a label, so this also shows that the per-bucket count is reported
        // together with the bucket it belongs to.
        EXPECT_EQ(metrics->lastLabel[wdoMetricName(WdoMetric::BucketPutObjectCount)], "test-bucket");
        EXPECT_EQ(metrics->summaries[wdoMetricName(WdoMetric::PutObjectLatency)].size(), 2u);
        // Checked with count(), because operator[] would create the very entry whose absence is
        // being tested. No delay has been configured yet, so there must be none to record.
        EXPECT_EQ(metrics->counters.count(wdoMetricName(WdoMetric::QosDelayLatency)), 0u);
    }
    // One delay answered by the store and what must be recorded for it. "120" at level 1 gives an
    // overall latency of 120 and no bucket entry; at level 2 it gives the same 120 and one bucket
    // entry. "soon" at level 2 gives a latency of 0 but still one bucket entry, so an unreadable
    // delay is counted as an event.
    struct QosCase {
        const char* header;
        int level;
        int64_t latency;
        int64_t bucketCount;
    };
    // A delay that is no number is recorded as 0, not as whatever the conversion left.
    for (const QosCase& c : {QosCase{"120", 1, 120, 0}, QosCase{"120", 2, 120, 1}, QosCase{"soon", 2, 0, 1}}) {
        SCOPED_TRACE(std::string(c.header) + " at level " + std::to_string(c.level));
        auto metrics = std::make_shared<RecordedMetrics>(c.level);
        MetricsScope scope(metrics);
        ASSERT_TRUE(emulator().configure(wirax::testing::ControlBody().set("qos_delay", c.header)));
        put(o, "qos", "x");
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::QosDelayLatency)], c.latency);
        // At level 1 the bucket metrics are not recorded at all. Reading them with operator[] then
        // yields 0 here and an empty list below, which is what a bucketCount of 0 expects.
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::BucketQosDelayCount)], c.bucketCount);
        EXPECT_EQ(metrics->summaries[wdoMetricName(WdoMetric::BucketQosDelayLatency)].size(),
                  static_cast<size_t>(c.bucketCount));
        EXPECT_TRUE(emulator().configure(wirax::testing::ControlBody().set("qos_delay", "")));
    }
    // Level 0 touches nothing, a failed exchange records nothing.
    auto quiet = std::make_shared<RecordedMetrics>(0);
    // This scope is not closed before the next one is opened. The recorder for the failing put is
    // installed on top of it, and at the end of the test the two are undone in reverse order.
    MetricsScope scope(quiet);
    put(o, "quiet", "x");
    EXPECT_TRUE(quiet->counters.empty());
    auto failedMetrics = std::make_shared<RecordedMetrics>(2);
    MetricsScope failedScope(failedMetrics);
    // A delay is configured before the failing put, so the missing delay entry below is not simply
    // due to there being no delay set.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"qos_delay": "120"})").status, 200);
    auto failing = putCall(o, "kept", "y");
    // Redirects the prepared put to a bucket that does not exist, so the exchange completes but
    // ends in an error. Neither the request count nor the bytes may rise for it.
    failing->setBucket(wrStr("no-such-bucket"));
    auto failedCtx = context();
    failing->execute(failedCtx);
    EXPECT_EQ(failedCtx->getStatus()->code, 3001);
    for (WdoMetric metric : {WdoMetric::PutObjectCount, WdoMetric::UploadBytes, WdoMetric::QosDelayLatency}) {
        const std::string& name = wdoMetricName(metric);
        EXPECT_EQ(failedMetrics->counters.count(name), 0u) << name;
    }
    EXPECT_TRUE(failedMetrics->summaries.empty());
}

// Each append must name the current length of the object as its position. The loop takes that
// position from the previous answer, so the chunks of 6, 7 and 5 bytes go to 0, 6 and 13 and the
// last answer is 18.
TEST_F(WdcObjectWriteCallsEmulatorTest, AppendsGoToTheAnsweredPositionAndAWrongOneIsRefused) {
    // Appending is a Kvy call, so only the two Kvy schemes take part.
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[1]}) {
        SCOPED_TRACE(signer.name);
        // The key is the same in each round, and an append at position 0 is only right while the
        // object does not exist yet.
        emulator().reset();
        auto o = options(signer);
        std::string whole;
        int64_t position = 0;
        for (const std::string chunk : {"first ", "second ", "third"}) {
            auto call = std::make_shared<WdcKvyAppendObjectCall>(o);
            call->setBucket(wrStr("test-bucket"));
            call->setObject(wrStr("log/append"));
            call->setBody(wrStr(chunk));
            call->setPosition(wrStr(std::to_string(position)));
            call->setChecksum(wrStr("77"));
            auto ctx = context();
            call->execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            whole += chunk;
            // Taken from the answer and not computed locally, so a wrong next position would fail
            // the check below as well as the append after it.
            position = call->getResponse()->getNextPosition();
            EXPECT_EQ(position, static_cast<int64_t>(whole.size()));
            // The answered checksum covers the whole object as it is after this append, not just
            // the chunk. It is therefore compared with the CRC64 of everything appended so far.
            EXPECT_EQ(*call->getResponse()->getChecksumCrc64(), crc64Of(whole));
        }
        EXPECT_EQ(storedSize("log/append"), static_cast<int64_t>(whole.size()));
        EXPECT_EQ(storedType("log/append"), "Appendable");

        auto stale = std::make_shared<WdcKvyAppendObjectCall>(o);
        stale->setBucket(wrStr("test-bucket"));
        stale->setObject(wrStr("log/append"));
        stale->setBody(wrStr("again"));
        // Position 6 was right for the second append, but the object is now 18 bytes long. This is
        // what a writer sees that resumes from an outdated position, and its bytes must not land
        // in the middle of the object.
        stale->setPosition(wrStr("6"));
        auto ctx = context();
        stale->execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 6409);
        EXPECT_NE(ctx->getStatus()->message->find("PositionNotEqualToLength"), std::string::npos);
        // The size is unchanged, so the refused append wrote nothing.
        EXPECT_EQ(storedSize("log/append"), static_cast<int64_t>(whole.size()));
    }
}

// Walks one upload through its life: initiate, three parts, a listing in two pages, complete, then
// a second upload of the same key that is aborted. The upload id from the initiate answer links
// the steps, and the ETag answered for each part must be kept and handed to the complete. The
// count of pending uploads is checked along the way and goes 1, 0, 1, 0.
TEST_F(WdcObjectWriteCallsEmulatorTest, MultipartUploadsAssembleListAndAbortInEveryScheme) {
    wirax::testing::ScratchDir dir("wdc-write-parts");
    for (const WriteSigner& signer : kWriteSigners) {
        SCOPED_TRACE(signer.name);
        emulator().reset();
        auto o = options(signer);
        const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
        const std::string key = "big/object one";
        auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
        initiate->setBucket(wrStr("test-bucket"));
        initiate->setObject(wrStr(key));
        initiate->setChecksum(wrStr("456"));
        initiate->setStorageClass(wrStr(""));  // an empty class is not sent at all
        auto ctx = context();
        initiate->execute(ctx);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        // The shared pointer from the answer is handed on to the later calls as it is, so they
        // send exactly the id that the store issued.
        const auto uploadId = initiate->getResponse()->getUploadId();
        ASSERT_FALSE(uploadId->empty());
        EXPECT_EQ(*initiate->getResponse()->getObject(), key);
        EXPECT_EQ(pendingUploads(), 1);

        // Three bodies of different sizes, 5000, 3000 and 1 byte, together 8001. Since the
        // contents differ too, parts joined in the wrong order would change the CRC64 that is
        // checked for Kvy at the end.
        const std::vector<std::string> bodies = {std::string(5000, '1'), std::string(3000, '2'), "3"};
        auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
        for (size_t i = 0; i < bodies.size(); ++i) {
            auto part = std::make_shared<WdcUploadPartInnerCall>(o);
            part->setBucket(wrStr("test-bucket"));
            part->setObject(wrStr(key));
            part->setUploadId(uploadId);
            // Part numbers start at 1 while the index starts at 0, here and in the part info
            // below. The two must agree, because the complete pairs each number with the ETag
            // answered for it.
            part->setPartNum(static_cast<int32_t>(i + 1));
            // Only the second part goes out chunked from a file, so a single upload mixes both
            // ways of sending a body and the assembled object must not show the difference.
            if (i == 1) {
                // The transport sends a chunked body from a local file.
                part->setBodyWithLocalFile(wrStr(dir.write("part2", bodies[i])), static_cast<int64_t>(bodies[i].size()),
                                           0);
                part->setChunkedUpload(true);
            } else {
                part->setBody(wrStr(bodies[i]));
            }
            auto partCtx = context();
            part->execute(partCtx);
            ASSERT_TRUE(partCtx->isOk()) << partCtx->getStatus()->toString();
            auto info = std::make_shared<WdoObjectPartInfo>();
            info->partNumber = static_cast<int32_t>(i + 1);
            info->etag = part->getResponse()->getEtag();
            EXPECT_EQ(info->etag->size(), 32u);
            // For S3 the checksum is an empty string and not a null pointer, so it can be
            // dereferenced in both dialects, unlike the one in the answer to a plain put.
            EXPECT_EQ(*part->getResponse()->getChecksumCrc64(), kvy ? crc64Of(bodies[i]) : "");
            parts->push_back(info);
        }

        // Two pages of parts: the first names where the second starts.
        auto page1 = std::make_shared<WdcListPartsInnerCall>(o);
        page1->setBucket(wrStr("test-bucket"));
        page1->setObject(wrStr(key));
        page1->setUploadId(uploadId);
        // Two of three parts fit on the first page, so the answer must say it is truncated and
        // name part 2 as its marker.
        page1->setMaxParts(2);
        auto listCtx = context();
        page1->execute(listCtx);
        ASSERT_TRUE(listCtx->isOk()) << listCtx->getStatus()->toString();
        ASSERT_EQ(page1->getResponse()->getPartList()->size(), 2u);
        EXPECT_TRUE(page1->getResponse()->isTruncated());
        EXPECT_EQ(page1->getResponse()->getNextPartNumberMarker(), 2);
        EXPECT_EQ((*page1->getResponse()->getPartList())[0]->size, 5000);
        EXPECT_EQ(*(*page1->getResponse()->getPartList())[1]->etag, *(*parts)[1]->etag);
        auto page2 = std::make_shared<WdcListPartsInnerCall>(o);
        page2->setBucket(wrStr("test-bucket"));
        page2->setObject(wrStr(key));
        page2->setUploadId(uploadId);
        // The marker names the last part already seen, and the listing goes on after it: with
        // marker 2 the second page begins at part 3 and repeats nothing.
        page2->setPartNumMarker(page1->getResponse()->getNextPartNumberMarker());
        auto list2Ctx = context();
        page2->execute(list2Ctx);
        ASSERT_TRUE(list2Ctx->isOk()) << list2Ctx->getStatus()->toString();
        ASSERT_EQ(page2->getResponse()->getPartList()->size(), 1u);
        EXPECT_FALSE(page2->getResponse()->isTruncated());
        EXPECT_EQ((*page2->getResponse()->getPartList())[0]->partNumber, 3);

        auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(o);
        complete->setBucket(wrStr("test-bucket"));
        complete->setObject(wrStr(key));
        complete->setUploadId(uploadId);
        // The list holds the parts in ascending order with the ETags the store answered. The test
        // of bad part lists below shows what happens when an entry is null or carries a wrong
        // ETag.
        complete->setParts(parts);
        auto completeCtx = context();
        complete->execute(completeCtx);
        ASSERT_TRUE(completeCtx->isOk()) << completeCtx->getStatus()->toString();
        const std::string whole = bodies[0] + bodies[1] + bodies[2];
        EXPECT_EQ(storedSize(key), static_cast<int64_t>(whole.size()));
        EXPECT_EQ(storedType(key), "Multipart");
        // The checksum was given when the upload was initiated and is not repeated at the
        // complete. Finding it on the finished object shows that the store carried the metadata
        // over from the initiate request.
        EXPECT_EQ(storedHeader(key, kvy ? "x-kvy-meta-hash-crc32ecma" : "x-amz-meta-hash-crc32ecma"), "456");
        EXPECT_EQ(storedHeader(key, kvy ? "x-kvy-storage-class" : "x-amz-storage-class"), "<none>");
        EXPECT_EQ(pendingUploads(), 0);
        EXPECT_EQ(*complete->getResponse()->getObject(), key);
        // The ETag of a multipart object ends in a dash and the number of parts, three here, so it
        // is not the MD5 of the body as after a plain put.
        EXPECT_NE(complete->getResponse()->getEtag()->find("-3"), std::string::npos);
        if (kvy) {
            EXPECT_EQ(*complete->getResponse()->getChecksumCrc64(), crc64Of(whole));
            EXPECT_FALSE(complete->getResponse()->getVersionId()->empty());
            EXPECT_FALSE(complete->getResponse()->getLocation()->empty());
        } else {
            EXPECT_TRUE(complete->getResponse()->getChecksumCrc64()->empty());
        }

        // A second upload of the key, aborted: its parts go, the object stays.
        auto again = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
        again->setBucket(wrStr("test-bucket"));
        again->setObject(wrStr(key));
        auto againCtx = context();
        again->execute(againCtx);
        ASSERT_TRUE(againCtx->isOk());
        EXPECT_EQ(pendingUploads(), 1);
        auto abort = std::make_shared<WdcAbortMultipartUploadInnerCall>(o);
        abort->setBucket(wrStr("test-bucket"));
        abort->setObject(wrStr(key));
        abort->setUploadId(again->getResponse()->getUploadId());
        auto abortCtx = context();
        abort->execute(abortCtx);
        EXPECT_TRUE(abortCtx->isOk()) << abortCtx->getStatus()->toString();
        EXPECT_EQ(pendingUploads(), 0);
        EXPECT_EQ(storedSize(key), static_cast<int64_t>(whole.size()));
        // Aborting the same upload again reports 6404. The call passes the store's 404 on and does
        // not turn it into a success, so a caller cleaning up twice has to expect it.
        auto twice = std::make_shared<WdcAbortMultipartUploadInnerCall>(o);
        twice->setBucket(wrStr("test-bucket"));
        twice->setObject(wrStr(key));
        twice->setUploadId(again->getResponse()->getUploadId());
        auto twiceCtx = context();
        twice->execute(twiceCtx);
        EXPECT_EQ(twiceCtx->getStatus()->code, 6404);
    }
}

// Tries one open upload with several bad part lists before the good one. The order matters: a
// refused complete leaves the upload open for the next attempt, while the successful one uses it
// up and so has to come last.
TEST_F(WdcObjectWriteCallsEmulatorTest, CompletingRefusesBadPartListsWithoutOrBeforeSending) {
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[3]}) {
        SCOPED_TRACE(signer.name);
        emulator().reset();
        auto o = options(signer);
        // The old object has 3 bytes and the uploaded part 8, so the stored size tells at each
        // step whether the complete took effect.
        put(o, "exists", "old");
        auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
        initiate->setBucket(wrStr("test-bucket"));
        initiate->setObject(wrStr("exists"));
        auto ctx = context();
        initiate->execute(ctx);
        ASSERT_TRUE(ctx->isOk());
        const auto uploadId = initiate->getResponse()->getUploadId();
        auto part = std::make_shared<WdcUploadPartInnerCall>(o);
        part->setBucket(wrStr("test-bucket"));
        part->setObject(wrStr("exists"));
        part->setUploadId(uploadId);
        part->setPartNum(1);
        part->setBody(wrStr("new body"));
        auto partCtx = context();
        part->execute(partCtx);
        ASSERT_TRUE(partCtx->isOk());
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = 1;
        info->etag = part->getResponse()->getEtag();

        // Runs one complete against the shared upload id and returns its status. A null list means
        // that setParts is not called at all, which is a different case from a list with a null
        // entry.
        auto completeWith = [&](std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> parts, bool forbid) {
            auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(o);
            complete->setBucket(wrStr("test-bucket"));
            complete->setObject(wrStr("exists"));
            complete->setUploadId(uploadId);
            if (parts) complete->setParts(parts);
            complete->setForbidOverwrite(forbid);
            auto completeCtx = context();
            complete->execute(completeCtx);
            return completeCtx->getStatus();
        };
        // Taken after the upload is prepared, so any growth of the journal from here on comes from
        // the completes themselves.
        const int before = sent();
        using PartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;
        // The null entry follows a valid one, so the call has to look through the list and not
        // just at its first entry before it sends anything.
        auto withNull = std::make_shared<PartList>(PartList{info, nullptr});
        auto nullStatus = completeWith(withNull, false);
        EXPECT_EQ(nullStatus->code, 4120);
        EXPECT_EQ(*nullStatus->message, "mpu object is null");
        auto noList = completeWith(nullptr, false);
        EXPECT_EQ(noList->code, 4120);
        EXPECT_EQ(sent(), before);  // neither went out

        // The overwrite protection holds at the complete in both dialects.
        auto forbidden = completeWith(std::make_shared<PartList>(PartList{info}), true);
        EXPECT_EQ(forbidden->code, signer.dialect == WDC_OBJECT_TYPE_KVY ? 6409 : 6412);
        EXPECT_EQ(storedSize("exists"), 3);
        // The upload is still pending after the refusal, so its parts are not lost and the caller
        // can complete it again without the protection.
        EXPECT_EQ(pendingUploads(), 1);

        auto wrongTag = std::make_shared<WdoObjectPartInfo>();
        wrongTag->partNumber = 1;
        // Has the length of a real ETag but is not the one answered for the part. This list passes
        // the client's own checks, and the mismatch is found by the store, whose 400 comes back as
        // 6400.
        wrongTag->etag = wrStr("0123456789abcdef0123456789abcdef");
        EXPECT_EQ(completeWith(std::make_shared<PartList>(PartList{wrongTag}), false)->code, 6400);
        EXPECT_TRUE(completeWith(std::make_shared<PartList>(PartList{info}), false)->code == 0);
        // Now 8 bytes, the length of "new body": the good list replaced the object that the
        // refused attempts had left at 3.
        EXPECT_EQ(storedSize("exists"), 8);
    }
}

TEST_F(WdcObjectWriteCallsEmulatorTest, ACompleteWhoseAnswerWasLostIsJudgedByTheObject) {
    // The store may have completed the upload before the answer was lost; the attempt sent
    // again then finds no upload. The object decides: it counts as completed only when its
    // ETag is the multipart ETag of exactly the parts sent. At the default retry count the
    // retries send the complete again; with one attempt only the transport does, after an
    // answer lost on its kept connection, never after a time-out, whose failure then stands.
    struct Case {
        // Goes into the failure trace together with the signer and the retry count, since the same
        // case runs under four combinations of them.
        const char* name;
        const char* rule;   // the fault on the complete; empty: none
        bool otherObject;   // the key already holds other bytes
        bool abortFirst;    // the upload is gone before the complete is sent
        int64_t timeoutMs;  // 0: the default
        int64_t retryIntervalMs;
        int code;
        // The HEADs expected after the complete, with five attempts. One means that the call
        // looked at the object because an answer had been lost; none means that the error was
        // clear and was taken as it came.
        int heads;
        int codeAtOne;   // the code with one attempt
        int headsAtOne;  // the HEADs with one attempt
    };
    // "drop_answer" applies the complete and loses the reply, while "drop" loses the request
    // before it is applied. In the delayed case the call gives up after 400 ms and pauses 2000 ms,
    // by which time the store's 1.0 s delay is over. The second attempt therefore finds the upload
    // already completed. With one attempt there is no second look, so the time-out 2002 stands and
    // no HEAD is sent.
    const Case cases[] = {
        {"applied, answer dropped", R"({"method": "POST", "path_regex": "uploadId=", "drop_answer": true})", false,
         false, 0, 10, 0, 1, 0, 1},
        {"applied over an older object, answer dropped",
         R"({"method": "POST", "path_regex": "uploadId=", "drop_answer": true})", true, false, 0, 10, 0, 1, 0, 1},
        {"applied, answer later than the time-out", R"({"method": "POST", "path_regex": "uploadId=", "delay": 1.0})",
         false, false, 400, 2000, 0, 1, 2002, 0},
        {"not applied, upload gone, other bytes stored",
         R"({"method": "POST", "path_regex": "uploadId=", "drop": true})", true, true, 0, 10, 6404, 1, 6404, 1},
        {"not applied, upload gone, no object", R"({"method": "POST", "path_regex": "uploadId=", "drop": true})", false,
         true, 0, 10, 6404, 1, 6404, 1},
        {"upload gone, no answer lost", "", true, true, 0, 10, 6404, 0, 6404, 0},
    };
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[3]}) {
        // Five attempts let the call's own retries repeat the complete, one attempt leaves that to
        // the transport. Both run over the same cases, with only the expected code and HEAD count
        // chosen by the retry count.
        for (const int retries : {5, 1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(signer.name) + ", retry count " + std::to_string(retries) + ": " + c.name);
                emulator().reset();
                auto o = options(signer);
                o->setRetryCount(retries);
                // Only the complete (and the HEAD after it) runs with the case's time-out and pause.
                auto completing = options(signer);
                completing->setRetryCount(retries);
                completing->setRetryInterval(c.retryIntervalMs);
                if (c.timeoutMs > 0) completing->setTimeout(c.timeoutMs);
                const bool kvy = signer.dialect == WDC_OBJECT_TYPE_KVY;
                const std::string key = "lost/answer";
                // Puts an object with a different ETag under the key. If the call took the mere
                // existence of the object as proof, it would report success in the cases where the
                // upload was in fact aborted.
                if (c.otherObject) put(o, key, "older bytes");
                auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
                initiate->setBucket(wrStr("test-bucket"));
                initiate->setObject(wrStr(key));
                auto ctx = context();
                initiate->execute(ctx);
                ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                const auto uploadId = initiate->getResponse()->getUploadId();
                // Two parts of 4000 and 4 bytes, so the finished object has 4004 bytes and an ETag
                // that ends in "-2".
                const std::vector<std::string> bodies = {std::string(4000, 'a'), "tail"};
                auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
                for (size_t i = 0; i < bodies.size(); ++i) {
                    auto part = std::make_shared<WdcUploadPartInnerCall>(o);
                    part->setBucket(wrStr("test-bucket"));
                    part->setObject(wrStr(key));
                    part->setUploadId(uploadId);
                    part->setPartNum(static_cast<int32_t>(i + 1));
                    part->setBody(wrStr(bodies[i]));
                    auto partCtx = context();
                    part->execute(partCtx);
                    ASSERT_TRUE(partCtx->isOk()) << partCtx->getStatus()->toString();
                    auto info = std::make_shared<WdoObjectPartInfo>();
                    info->partNumber = static_cast<int32_t>(i + 1);
                    info->etag = part->getResponse()->getEtag();
                    parts->push_back(info);
                }
                // Aborting first makes sure that the complete cannot succeed. Any success reported
                // afterwards could only come from misreading what is stored under the key.
                if (c.abortFirst) {
                    auto abort = std::make_shared<WdcAbortMultipartUploadInnerCall>(o);
                    abort->setBucket(wrStr("test-bucket"));
                    abort->setObject(wrStr(key));
                    abort->setUploadId(uploadId);
                    auto abortCtx = context();
                    abort->execute(abortCtx);
                    ASSERT_TRUE(abortCtx->isOk()) << abortCtx->getStatus()->toString();
                }
                // The fault goes in only after the parts are uploaded and the abort, if any, is
                // done, so that the complete is the request that meets it and the preparation runs
                // undisturbed.
                if (*c.rule != '\0') {
                    ASSERT_EQ(emulator().request("POST", "/__control/fault", c.rule).status, 200);
                }
                // HEADs are counted as a difference from this point, so only those sent by the
                // complete call are compared.
                const int headsBefore = static_cast<int>(emulator().journal().countMethod("HEAD"));

                auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(completing);
                complete->setBucket(wrStr("test-bucket"));
                complete->setObject(wrStr(key));
                complete->setUploadId(uploadId);
                complete->setParts(parts);
                auto completeCtx = context();
                complete->execute(completeCtx);

                const int code = retries == 1 ? c.codeAtOne : c.code;
                EXPECT_EQ(completeCtx->getStatus()->code, code) << completeCtx->getStatus()->toString();
                EXPECT_EQ(static_cast<int>(emulator().journal().countMethod("HEAD")) - headsBefore,
                          retries == 1 ? c.headsAtOne : c.heads);
                // A time-out with one attempt: nobody waits for the store's late answer, so what it
                // stored is not the call's to tell.
                if (code == 2002) continue;
                if (code != 0) {
                    // The status must still be the object-store kind that carries the store's
                    // error name. The first refusal, NoSuchUpload, is what the caller gets, even
                    // when the HEAD in between found no object at all.
                    auto said = std::dynamic_pointer_cast<WdcObjectStatus>(completeCtx->getStatus());
                    ASSERT_TRUE(said);
                    EXPECT_EQ(*said->errorCode, "NoSuchUpload");
                    // An object is there only if the test put one before; the failed complete
                    // neither created nor removed it.
                    EXPECT_EQ(stored(key), c.otherObject);
                    continue;
                }
                const std::string whole = bodies[0] + bodies[1];
                EXPECT_EQ(storedSize(key), static_cast<int64_t>(whole.size()));
                EXPECT_EQ(storedType(key), "Multipart");
                const auto response = complete->getResponse();
                EXPECT_EQ(*response->getObject(), key);
                EXPECT_EQ(*response->getBucket(), "test-bucket");
                const std::string& etag = *response->getEtag();
                // 34 characters are the 32 of a hash plus "-2" for the two parts. An answer built
                // from the HEAD must have the same form as one read from the store's own reply.
                EXPECT_TRUE(etag.size() == 34u && etag.ends_with("-2")) << etag;
                EXPECT_EQ(*response->getChecksumCrc64(), kvy ? crc64Of(whole) : "");
                // The adopted answer names the version that holds the parts, as a HEAD of the object
                // now tells it in both dialects.
                WdcHeadObjectInnerCall head(o);
                head.setBucket(wrStr("test-bucket"));
                head.setObject(wrStr(key));
                auto headCtx = context();
                head.execute(headCtx);
                ASSERT_TRUE(headCtx->isOk()) << headCtx->getStatus()->toString();
                // Tested before the comparison, so that two empty ids cannot pass for a match.
                // Unlike after a plain S3 put, an id is expected here in both dialects.
                EXPECT_FALSE(response->getVersionId()->empty());
                EXPECT_EQ(*response->getVersionId(), *head.getResponse()->getVersionId());
            }
        }
    }
}

// Five uploads are opened and listed under the prefix "up/" with "/" as delimiter, at most two
// entries a page. "other" lies outside the prefix, and the two keys below "up/dir/" fold into one
// common prefix. That leaves three entries: "up/a b" and "up/c" on the first page, "up/dir/" on
// the second.
TEST_F(WdcObjectWriteCallsEmulatorTest, UploadListingsPageGroupAndDecodeKeys) {
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[2]}) {
        SCOPED_TRACE(signer.name);
        emulator().reset();
        auto o = options(signer);
        for (const std::string key : {"up/a b", "up/c", "up/dir/x", "up/dir/y", "other"}) {
            auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
            initiate->setBucket(wrStr("test-bucket"));
            initiate->setObject(wrStr(key));
            auto ctx = context();
            initiate->execute(ctx);
            ASSERT_TRUE(ctx->isOk());
        }
        std::vector<std::string> seen;
        StringPtr keyMarker = wrStr("");
        StringPtr idMarker = wrStr("");
        int pages = 0;
        while (true) {
            auto list = std::make_shared<WdcListMultipartUploadsInnerCall>(o);
            list->setBucket(wrStr("test-bucket"));
            list->setPrefix(wrStr("up/"));
            list->setDelimiter(wrStr("/"));
            list->setMaxUploads(2);
            list->setKeyMarker(keyMarker);
            list->setUploadIdMarker(idMarker);
            list->setEncodingType(wrStr("url"));
            auto ctx = context();
            list->execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            auto response = list->getResponse();
            // Within a page the uploads are collected before the prefixes. The expected order
            // relies on this, and it holds because the only prefix comes on a later page than the
            // keys.
            for (const auto& upload : *response->getUploadList()) seen.push_back(*upload->getKey());
            for (const auto& prefix : *response->getCommonPrefix()) seen.push_back(*prefix);
            ++pages;
            // Stops the loop if the markers do not advance or the listing keeps saying it is
            // truncated; otherwise such an error would hang the test instead of failing it.
            ASSERT_LT(pages, 5);
            if (!response->isTruncated()) break;
            // Both markers are carried over. One key can have several open uploads, so the key
            // alone does not say where the next page begins.
            keyMarker = response->getNextKeyMarker();
            idMarker = response->getNextUploadIdMarker();
        }
        // The Kvy dialect asks for url encoding (a header) and gets keys decoded; S3 asks none.
        EXPECT_EQ(seen, (std::vector<std::string>{"up/a b", "up/c", "up/dir/"}));
        EXPECT_EQ(pages, 2);
    }
}

// A multi-delete can succeed as a request and still leave objects behind. The call has to turn
// that into a failure, name the objects and say why, in quiet mode as well, where the store does
// not list what it deleted.
TEST_F(WdcObjectWriteCallsEmulatorTest, MultiDeleteReportsEveryObjectLeftInPlace) {
    for (const WriteSigner& signer : kWriteSigners) {
        for (bool quiet : {true, false}) {
            SCOPED_TRACE(std::string(signer.name) + (quiet ? " quiet" : " verbose"));
            emulator().reset();
            auto o = options(signer);
            put(o, "d/a", "1");
            put(o, "d/b c", "2");
            put(o, "d/locked", "3");
            // The emulator refuses to delete a locked object with an Error entry.
            ASSERT_EQ(
                emulator().request("POST", "/__control/config", R"({"lock": ["test-bucket", "d/locked"]})").status,
                200);

            auto objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
            // The locked key stands between two that can be deleted, so the test also shows that a
            // refusal does not stop the entries after it.
            for (const std::string key : {"d/a", "d/locked", "d/b c"}) objects->push_back(wrSummary(key));
            auto call = std::make_shared<WdcDeleteMultipleObjectsInnerCall>(o);
            call->setBucket(wrStr("test-bucket"));
            call->setObjects(objects);
            call->setQuiet(quiet);
            auto deleteCtx = context();
            call->execute(deleteCtx);
            // The error comes from an entry inside the answer, not from a failed request. A caller
            // who looks only at the status still learns that not everything is gone.
            EXPECT_EQ(deleteCtx->getStatus()->code, 3005);
            EXPECT_NE(deleteCtx->getStatus()->message->find("d/locked (AccessDenied"), std::string::npos)
                << *deleteCtx->getStatus()->message;
            ASSERT_EQ(call->getFailedObjects()->size(), 1u);
            EXPECT_EQ(*(*call->getFailedObjects())[0]->getKey(), "d/locked");
            EXPECT_EQ(call->getResponse()->getDeleteErrors()->size(), 1u);
            // Quiet mode leaves out the successful entries, so there are 0 results instead of 2,
            // while the one error is reported in both modes.
            EXPECT_EQ(call->getResponse()->getDeleteResults()->size(), quiet ? 0u : 2u);
            EXPECT_FALSE(stored("d/a"));
            EXPECT_FALSE(stored("d/b c"));
            EXPECT_TRUE(stored("d/locked"));
        }
    }
}

// The POSTs of the object calls (initiate and complete a multipart upload, a multi-object
// delete) go with only the headers they were signed with on every transport: an S3 V2
// signature covers Content-Type, and a type a library adds on its own makes the store refuse
// the request.
TEST_F(WdcObjectWriteCallsEmulatorTest, PostsAreTakenOnEveryTransportInEverySigningScheme) {
    // The enum value selects the library in the options; the name only labels the trace, so a
    // failure shows which transport and which signer it belongs to.
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "beast"}};
    for (const auto& transport : transports) {
        for (const WriteSigner& signer : kWriteSigners) {
            SCOPED_TRACE(std::string(transport.name) + " " + signer.name);
            // Each of the twelve rounds, three transports with four signers, uses the same two
            // keys, so it starts from an empty store and cannot pass on objects left by the one
            // before.
            emulator().reset();
            auto o = options(signer);
            o->setHttpLib(transport.lib);
            const std::string key = "posted/object";
            auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
            initiate->setBucket(wrStr("test-bucket"));
            initiate->setObject(wrStr(key));
            auto ctx = context();
            initiate->execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            const auto uploadId = initiate->getResponse()->getUploadId();
            auto part = std::make_shared<WdcUploadPartInnerCall>(o);
            part->setBucket(wrStr("test-bucket"));
            part->setObject(wrStr(key));
            part->setUploadId(uploadId);
            part->setPartNum(1);
            part->setBody(wrStr("part-one"));
            auto partCtx = context();
            part->execute(partCtx);
            ASSERT_TRUE(partCtx->isOk()) << partCtx->getStatus()->toString();
            auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
            auto info = std::make_shared<WdoObjectPartInfo>();
            info->partNumber = 1;
            info->etag = part->getResponse()->getEtag();
            parts->push_back(info);
            // The second of the three kinds of POST. Unlike the initiate above, it carries a body,
            // the list of parts, so the content headers that a library might add come into play.
            auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(o);
            complete->setBucket(wrStr("test-bucket"));
            complete->setObject(wrStr(key));
            complete->setUploadId(uploadId);
            complete->setParts(parts);
            auto completeCtx = context();
            complete->execute(completeCtx);
            ASSERT_TRUE(completeCtx->isOk()) << completeCtx->getStatus()->toString();
            // "part-one" has 8 bytes, so the signed complete was not only accepted but also
            // assembled the part.
            EXPECT_EQ(storedSize(key), 8);

            // Gives the delete a second key made by a plain put, so the request lists more than
            // one object and covers both ways of creating one.
            put(o, "posted/other", "2");
            auto objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
            for (const std::string& name : {key, std::string("posted/other")}) objects->push_back(wrSummary(name));
            auto remove = std::make_shared<WdcDeleteMultipleObjectsInnerCall>(o);
            remove->setBucket(wrStr("test-bucket"));
            remove->setObjects(objects);
            auto deleteCtx = context();
            remove->execute(deleteCtx);
            ASSERT_TRUE(deleteCtx->isOk()) << deleteCtx->getStatus()->toString();
            EXPECT_FALSE(stored(key));
            EXPECT_FALSE(stored("posted/other"));
        }
    }
}

// The same S3 requests, signed by this client, are signed alike by botocore, a signer this
// project did not write: from the headers and path as they arrived, V2 and V4 signatures
// match, and a V4 request carries no header it was not signed with besides the framing.
TEST_F(WdcObjectWriteCallsEmulatorTest, S3SignaturesAgreeWithAnIndependentSignerOnEveryTransport) {
    const struct {
        WdoHttpLibType lib;
        const char* name;
    } transports[] = {{WDO_HTTP_LIB_CORO, "coro"}, {WDO_HTTP_LIB_CURL, "curl"}, {WDO_HTTP_LIB_BRPC, "beast"}};
    wirax::testing::ScratchDir dir("wirax-s3-signatures");
    for (const auto& transport : transports) {
        for (const WriteSigner& signer : kWriteSigners) {
            // The outside signer is used for the S3 signatures only, so the Kvy schemes are left
            // out. Two versions on three transports remain, which makes six rounds.
            if (signer.dialect != WDC_OBJECT_TYPE_S3) continue;
            SCOPED_TRACE(std::string(transport.name) + " " + signer.name);
            emulator().reset();
            auto o = options(signer);
            o->setHttpLib(transport.lib);
            // From here each round only produces traffic: an initiate, a part, a complete, a put
            // and a multi-delete. The ASSERTs make sure that each step went through, and the
            // judgement comes afterwards from the recorded requests.
            const std::string key = "signed/object";
            auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
            initiate->setBucket(wrStr("test-bucket"));
            initiate->setObject(wrStr(key));
            auto ctx = context();
            initiate->execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            auto part = std::make_shared<WdcUploadPartInnerCall>(o);
            part->setBucket(wrStr("test-bucket"));
            part->setObject(wrStr(key));
            part->setUploadId(initiate->getResponse()->getUploadId());
            part->setPartNum(1);
            part->setBody(wrStr("part-one"));
            auto partCtx = context();
            part->execute(partCtx);
            ASSERT_TRUE(partCtx->isOk()) << partCtx->getStatus()->toString();
            auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
            auto info = std::make_shared<WdoObjectPartInfo>();
            info->partNumber = 1;
            info->etag = part->getResponse()->getEtag();
            parts->push_back(info);
            auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(o);
            complete->setBucket(wrStr("test-bucket"));
            complete->setObject(wrStr(key));
            complete->setUploadId(initiate->getResponse()->getUploadId());
            complete->setParts(parts);
            auto completeCtx = context();
            complete->execute(completeCtx);
            ASSERT_TRUE(completeCtx->isOk()) << completeCtx->getStatus()->toString();
            put(o, "signed/other", "2");
            auto objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
            for (const std::string& name : {key, std::string("signed/other")}) objects->push_back(wrSummary(name));
            auto remove = std::make_shared<WdcDeleteMultipleObjectsInnerCall>(o);
            remove->setBucket(wrStr("test-bucket"));
            remove->setObjects(objects);
            auto deleteCtx = context();
            remove->execute(deleteCtx);
            ASSERT_TRUE(deleteCtx->isOk()) << deleteCtx->getStatus()->toString();

            // The file name holds transport and version, "coro-2" for instance, so the rounds do
            // not overwrite each other's journal in the shared directory.
            const std::string journal = dir / (std::string(transport.name) + "-" + std::to_string(signer.version));
            // The stream is a temporary and is destroyed at the end of the statement, which
            // flushes and closes the file. The script started below therefore reads a complete
            // journal.
            std::ofstream(journal) << emulator().request("GET", "/__control/requests").body;
            // The script's error output is folded into its normal output, since popen reads only
            // the latter. A Python traceback then appears in the failure message as well.
            const std::string command = std::string("python3 ") + WIRAX_EMULATOR_DIR + "/s3_signature_check.py " +
                                        journal + " test-ak test-sk 2>&1";
            std::string said;
            FILE* pipe = ::popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            // The output is read to its end before pclose, so the script can finish writing and is
            // not cut off by a closed pipe.
            char buffer[512];
            while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) said += buffer;
            // pclose waits for the script and returns its exit status. Anything but 0 fails the
            // round, including a shell that could not find python3, and the collected output is
            // shown as the reason.
            EXPECT_EQ(::pclose(pipe), 0) << said;
        }
    }
}

// Covers a batch in which both pairs are copied and one in which a source is missing. The pairs
// map a source key to a destination key, and the result lists are read from the response also when
// the call failed.
TEST_F(WdcObjectWriteCallsEmulatorTest, BatchCopyCopiesAndFailsForThePairsTheStoreCouldNotCopy) {
    auto o = options(kWriteSigners[0]);
    put(o, "src/a", "alpha");
    put(o, "src/b", "beta");
    auto pairs = std::make_shared<WdoStringPairMap>();
    pairs->emplace(wrStr("src/a"), wrStr("dst/a"));
    pairs->emplace(wrStr("src/b"), wrStr("dst/b"));
    auto call = std::make_shared<WdcKvyBatchCopyCall>(o);
    call->setBucket(wrStr("test-bucket"));
    call->setBatchCopyObjects(pairs);
    auto ctx = context();
    call->execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(call->getResponse()->getCopySuccessResult()->size(), 2u);
    EXPECT_TRUE(call->getResponse()->getCopyFailedResult()->empty());
    // "alpha" has 5 bytes and "beta" 4, so the sizes also show that the two pairs were not
    // crossed.
    EXPECT_EQ(storedSize("dst/a"), 5);
    EXPECT_EQ(storedSize("dst/b"), 4);

    auto partly = std::make_shared<WdoStringPairMap>();
    // One good pair and one with a missing source in the same request, so the answer holds a
    // success and a failure side by side.
    partly->emplace(wrStr("src/a"), wrStr("dst/c"));
    partly->emplace(wrStr("src/missing"), wrStr("dst/d"));
    auto second = std::make_shared<WdcKvyBatchCopyCall>(o);
    second->setBucket(wrStr("test-bucket"));
    second->setBatchCopyObjects(partly);
    auto secondCtx = context();
    second->execute(secondCtx);
    // A partial copy is no success: the caller must not take dst/d for copied.
    EXPECT_EQ(secondCtx->getStatus()->code, 3005);
    // The message names the pair as source "to" destination with the store's error after it, so
    // the caller can tell which copy to repeat.
    EXPECT_NE(secondCtx->getStatus()->message->find("src/missing to dst/d, err: NoSuchKey;"), std::string::npos)
        << *secondCtx->getStatus()->message;
    ASSERT_EQ(second->getResponse()->getCopyFailedResult()->size(), 1u);
    EXPECT_EQ(*(*second->getResponse()->getCopyFailedResult())[0]->errorStatus, "NoSuchKey");
    // The pair that worked stays copied. A failed batch is not rolled back, so a caller that
    // retries will meet destinations that already exist.
    EXPECT_TRUE(stored("dst/c"));
    EXPECT_FALSE(stored("dst/d"));
}

// Follows one link from its creation to its resolution, and on the way checks the failures that
// the calls rewrite into their own codes and messages. The original HTTP status stays readable in
// the text, as in "Original ErrorCode is 409. ".
TEST_F(WdcObjectWriteCallsEmulatorTest, SymlinksAreWrittenResolvedAndTheirFailuresRewritten) {
    for (const WriteSigner& signer : {kWriteSigners[0], kWriteSigners[1]}) {
        SCOPED_TRACE(signer.name);
        emulator().reset();
        auto o = options(signer);
        put(o, "plain", "data");
        // Returns the status together with the call, because the response is read from the call
        // after the lambda has returned.
        auto link = [&](const std::string& key, const std::string& target, bool forbid) {
            auto call = std::make_shared<WdcKvyPutSymlinkCall>(o);
            call->setBucket(wrStr("test-bucket"));
            call->setObject(wrStr(key));
            call->setTarget(wrStr(target));
            call->setForbidOverwrite(forbid);
            auto ctx = context();
            call->execute(ctx);
            return std::make_pair(ctx->getStatus(), call);
        };
        // The binding is named like the fixture's putCall method and hides it for the rest of the
        // loop body. Code added below that needs the method has to come before this line or go
        // through this->.
        auto [made, putCall] = link("links/l1", "dir/a b.txt", false);
        ASSERT_EQ(made->code, 0) << made->toString();
        EXPECT_FALSE(putCall->getResponse()->getVersionId()->empty());
        // The target is kept with its slash and space as given, so whatever encoding was used on
        // the way has been undone. The string is copied because the temporary document goes at the
        // end of the statement.
        EXPECT_EQ(std::string((*state())["symlinks"]["test-bucket"]["links/l1"].GetString()), "dir/a b.txt");
        EXPECT_EQ(storedType("links/l1"), "Symlink");

        auto [exists, ignored] = link("links/l1", "other", true);
        // A forbidden overwrite of a link is reported as 4111, not as the 6409 that a Kvy put or
        // complete gives for the same refusal, so callers cannot share one comparison.
        EXPECT_EQ(exists->code, 4111);
        // rfind with position 0 matches only at the start of the text, so the rewritten part has
        // to come first, with the store's own error following it.
        EXPECT_EQ(exists->message->rfind("Original ErrorCode is 409. ", 0), 0u) << *exists->message;
        EXPECT_NE(exists->message->find("FileAlreadyExists"), std::string::npos);

        auto resolve = [&](const std::string& key) {
            auto call = std::make_shared<WdcKvyGetSymlinkCall>(o);
            call->setBucket(wrStr("test-bucket"));
            call->setObject(wrStr(key));
            auto ctx = context();
            call->execute(ctx);
            return std::make_pair(ctx->getStatus(), call);
        };
        auto [found, getCall] = resolve("links/l1");
        ASSERT_EQ(found->code, 0) << found->toString();
        EXPECT_EQ(*getCall->getResponse()->getTarget(), "dir/a b.txt");
        EXPECT_GT(getCall->getResponse()->getModifyTime(), 0);
        // Resolving must name the version that the put of the link answered. The refused second
        // put in between must not have made a new one.
        EXPECT_EQ(*getCall->getResponse()->getVersionId(), *putCall->getResponse()->getVersionId());

        // A missing link is reported as 3001, the same code as a put into a missing bucket, so
        // callers can handle it as a file that was not found.
        auto [missing, unused1] = resolve("links/none");
        EXPECT_EQ(missing->code, 3001);
        EXPECT_EQ(missing->message->rfind("NoSuchKey. The specified key does not exist.", 0), 0u);
        // The key exists but holds an ordinary object. That is an error of its own, 6400, and must
        // not look like a missing key.
        auto [notLink, unused2] = resolve("plain");
        EXPECT_EQ(notLink->code, 6400);
        EXPECT_EQ(notLink->message->rfind("Original ErrorCode is 400, Not Symlink.", 0), 0u);

        auto prefix = std::make_shared<WdcKvyPrefixLinkCall>(o);
        prefix->setSrcBucket(wrStr("test-bucket"));
        prefix->setDstBucket(wrStr("test-bucket"));
        // The source is what the link points to and the destination is where the link is made: the
        // check below finds "src/dir/" stored under "dst/dir/". No object was put under the source
        // prefix, so the link may point to an empty place.
        prefix->setSrcObject(wrStr("src/dir/"));
        prefix->setDstObject(wrStr("dst/dir/"));
        auto prefixCtx = context();
        prefix->execute(prefixCtx);
        ASSERT_TRUE(prefixCtx->isOk()) << prefixCtx->getStatus()->toString();
        EXPECT_EQ(std::string((*state())["symlinks"]["test-bucket"]["dst/dir/"].GetString()), "src/dir/");
    }
}

TEST_F(WdcObjectWriteCallsEmulatorTest, AnUnreadableSuccessAnswerFailsTheCall) {
    auto o = options(kWriteSigners[0]);
    // The rule names no path and has a count of -1, so it stays in force and also meets the later
    // POSTs of this test. Its status is 200, which leaves the unreadable body as the only sign
    // that something is wrong.
    const std::string fault = R"({"status": 200, "body": "this is no xml", "count": -1, "method": "POST"})";
    ASSERT_TRUE(emulator().addFault(fault));
    auto initiate = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
    initiate->setBucket(wrStr("test-bucket"));
    initiate->setObject(wrStr("k"));
    auto ctx = context();
    initiate->execute(ctx);
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    auto objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
    objects->push_back(wrSummary("k"));
    // Without a readable answer the call cannot know which objects were left in place. It
    // therefore reports 3005, the code it also gives when the store names objects it did not
    // delete.
    auto multiDelete = std::make_shared<WdcDeleteMultipleObjectsInnerCall>(o);
    multiDelete->setBucket(wrStr("test-bucket"));
    multiDelete->setObjects(objects);
    auto deleteCtx = context();
    multiDelete->execute(deleteCtx);
    EXPECT_EQ(deleteCtx->getStatus()->code, 3005);
    auto copy = std::make_shared<WdcKvyBatchCopyCall>(o);
    copy->setBucket(wrStr("test-bucket"));
    auto copyCtx = context();
    copy->execute(copyCtx);
    EXPECT_EQ(copyCtx->getStatus()->code, 3005);
}
