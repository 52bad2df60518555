// The contract of a store: each store-interface behaviour is written once here and runs
// against every store kind through the kind's hook (KvyEmulatorKind, S3EmulatorKind,
// S3rverKind, FileSystemKind below): status of present and missing entries, listings that
// cover every entry once, copy and delete, put, get and ranged reads, multipart uploads,
// multi-delete, the Kvy-only calls (restore, append, tags, bucket info, object meta,
// symlinks, archive direct read) and their refusal in the S3 dialect, path status, the
// open call's rules and the tables by type. A kind says what it serves; a case of
// something a kind does not serve is skipped, naming what and the kind.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/S3rverProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectIdentity.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoAbortMultipartUploadCall.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoAppendObjectCall.h"
#include "wirax-store/core/WdoAppendObjectResult.h"
#include "wirax-store/core/WdoArchiveCall.h"
#include "wirax-store/core/WdoArchiveResult.h"
#include "wirax-store/core/WdoBucketInfo.h"
#include "wirax-store/core/WdoCompleteMultipartUploadCall.h"
#include "wirax-store/core/WdoCompleteMultipartUploadResult.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoCopyCall.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoCopyObjectResult.h"
#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsCall.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsResult.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoDeleteObjectTaggingCall.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetAclStatusCall.h"
#include "wirax-store/core/WdoGetArchiveDirectReadCall.h"
#include "wirax-store/core/WdoGetBucketInfoCall.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileLinkStatusCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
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
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoInitiateMultipartUploadCall.h"
#include "wirax-store/core/WdoInitiateMultipartUploadResult.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoListMultipartUploadsCall.h"
#include "wirax-store/core/WdoListMultipartUploadsResult.h"
#include "wirax-store/core/WdoListObjectVersionsCall.h"
#include "wirax-store/core/WdoListObjectVersionsResult.h"
#include "wirax-store/core/WdoListObjectsCall.h"
#include "wirax-store/core/WdoListObjectsResult.h"
#include "wirax-store/core/WdoListObjectsV2Call.h"
#include "wirax-store/core/WdoListObjectsV2Result.h"
#include "wirax-store/core/WdoListPartsCall.h"
#include "wirax-store/core/WdoListPartsResult.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoMknodCall.h"
#include "wirax-store/core/WdoObjectListPartResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoPutArchiveDirectReadCall.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoPutObjectResult.h"
#include "wirax-store/core/WdoPutObjectTaggingCall.h"
#include "wirax-store/core/WdoPutSymlinkCall.h"
#include "wirax-store/core/WdoPutSymlinkResult.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoRestoreCall.h"
#include "wirax-store/core/WdoRestoreObjectCall.h"
#include "wirax-store/core/WdoRestoreResult.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreOperation.h"
#include "wirax-store/core/WdoUnarchiveCall.h"
#include "wirax-store/core/WdoUnarchiveResult.h"
#include "wirax-store/core/WdoUploadPartCall.h"
#include "wirax-store/core/WdoUploadPartCopyCall.h"
#include "wirax-store/core/WdoUploadPartCopyResult.h"
#include "wirax-store/core/WdoUploadPartResult.h"
#include "wirax-store/core/WdoWriter.h"

namespace {

using wirax::testing::callStr;
using wirax::testing::EmulatorProcess;

// What a kind serves besides the meta and IO tables every store has. A case runs only on
// the kinds that serve everything it needs.
enum Served : unsigned {
    kObjectCalls = 1u << 0,         // the object table: head, get, put, listings, copy, delete, multipart, multi-delete
    kKvyOnlyCalls = 1u << 1,        // restore, append, tags, bucket info, object meta, symlinks, archive direct read
    kKvyOnlyRefusal = 1u << 2,      // the S3 dialect refuses the Kvy-only calls without a request
    kVersionListing = 1u << 3,      // versions and delete markers
    kPartCalls = 1u << 4,           // upload-part-copy, the part and upload listings, abort
    kServerControl = 1u << 5,       // the emulator's request journal, state, fault rules and seeding
    kImpliedDirectories = 1u << 6,  // a key prefix with keys below it is a directory
    kListDir = 1u << 7,             // the meta table's directory listing
    kFileStreams = 1u << 8,         // the open call builds a stream, so it asks whether the file exists
    kForbidOverwrite = 1u << 9,     // the server refuses a write onto a present key when asked to
    kMkdir = 1u << 10,              // the meta table's mkdir
    kMknod = 1u << 11,              // the meta table's mknod (an empty file)
    kRemove = 1u << 12,             // the meta table's remove of files and directory trees
    kRename = 1u << 13,             // the meta table's rename of files and directories
    kCopyPath = 1u << 14,           // the IO table's copy of files and directories
    kSetOwner = 1u << 15,           // the meta table's setOwner and setPermission
    kArchive = 1u << 16,            // the meta table's archive of files and directories
    kContentSummary = 1u << 17,     // the meta table's content summary
    kSymlinkCalls = 1u << 18,       // the meta table's createSymlink and getLinkTarget
    kDotSegmentKeys = 1u << 19,     // keys with "." and ".." segments are keys like any other
};

// A case of the suite that needs `needs` (Served bits, 0 for none) of its kind: a suite of
// its own, run on exactly the kinds that serve them (KindsServing, below the kinds).
#define STORE_CASE(Name, needs) STORE_CASE_OF(WdoStoreConformanceTest, Name, needs)
// The same on a fixture of its own (a template over the kind, derived from the suite's).
#define STORE_CASE_OF(Fixture, Name, needs)                      \
    template <class Kind>                                        \
    class Name : public Fixture<Kind> {};                        \
    TYPED_TEST_SUITE(Name, KindsServing<(needs)>, KindTestName); \
    TYPED_TEST(Name, OnEveryServingKind)

// What a kind that lacks a part has in its place, so every case compiles for every kind.
struct KindDefaults {
    static constexpr const char* kArchiveClass = "";
    static constexpr const char* kHeaderPrefix = "x-";
    // Allowed differences of the Kvy dialect: a ranged read hands the answer's Content-Range
    // on, and a raw Range text carries the range behaviour header along.
    static constexpr bool kHandsOnContentRange = false;
    static constexpr bool kSendsRangeBehavior = false;
    // Whether a V2 listing's key count counts the common prefixes as well as the keys.
    static constexpr bool kKeyCountHasPrefixes = true;
    // Requests of a path status that finds a directory marker: the object probe and the
    // marker's own probe; the S3 dialect probes the folder object and finds the marker
    // by its listing instead.
    static constexpr size_t kMarkerStatusRequests = 2;
    // Whether an object "<key>_$folder$" makes <key> a directory (the S3 dialect's form).
    static constexpr bool kFolderObjectIsDirectory = false;
    // Whether an object put under a key holding "//" is found again under that key.
    static constexpr bool kKeepsDoubleSlashKeys = true;
    // Whether a remove of a missing path answers "not removed" (false) with a good status
    // instead of failing with an error.
    static constexpr bool kRemoveOfMissingIsFalse = false;
    // Whether the server may fail a multi-delete naming a directory marker together with keys
    // below it although it deletes them all.
    static constexpr bool kRacesOnNestedMultiDelete = false;
    // Whether a directory's status carries the file meta info (owner, group, permission). The
    // S3 dialect finds a directory by its listing, which carries none.
    static constexpr bool kDirectoryStatusShowsMetaInfo = true;
    // Whether a part above the large-part threshold goes chunked from its staging file (the
    // Kvy dialect's form) rather than with its Content-Length.
    static constexpr bool kLargePartsGoChunked = false;
    static std::shared_ptr<WdcObjectHttpOptions> writer() { return nullptr; }
    static EmulatorProcess* control() { return nullptr; }
};

// One emulator process per kind for the suite; every case starts with its fault rules and
// journal cleared.
template <class Self, const char* Script>
struct OnEmulator : KindDefaults {
    static void startServer() {
        process_ = std::make_unique<EmulatorProcess>(Script);
        startError_ = process_->start();
    }
    static void stopServer() { process_.reset(); }
    static void prepareServer() {
        ASSERT_TRUE(startError_.empty()) << "emulator " << Script << " did not start: " << startError_;
        ASSERT_TRUE(process_->reset()) << "emulator " << Script << " did not reset";
    }
    static std::string endpoint() { return process_->endpoint(); }
    static EmulatorProcess* control() { return process_.get(); }

    static inline std::unique_ptr<EmulatorProcess> process_;
    static inline std::string startError_;
};

// The object store of bucket "test-bucket": files are objects, a directory is a marker
// object "<key>/" or a prefix of keys. Objects are seeded with plain signed PUTs outside
// the store under test.
template <class Self>
struct ObjectStoreOn {
    static std::string uri(const std::string& path) {
        std::string uri = Self::kScheme;
        uri.append("://test-bucket").append(path);
        return uri;
    }
    static std::shared_ptr<WdoStore> makeStore(std::map<std::string, std::string> settings = {}) {
        return wirax::testing::objectStore(Self::kScheme, Self::endpoint(), std::move(settings), Self::kAccessKey,
                                           Self::kSecret);
    }
    static std::shared_ptr<WdcObjectHttpOptions> writer() {
        return wirax::testing::callOptions(Self::endpoint(), wirax::testing::kCallSigners[Self::kSignerIndex],
                                           Self::kAccessKey, Self::kSecret);
    }
    static void seed(const std::string& path, int64_t size, bool dir) {
        std::string key = path.substr(1);
        if (dir) key.push_back('/');
        auto status = wirax::testing::rawPut(writer(), key, std::string(dir ? 0 : static_cast<size_t>(size), 'x'), {});
        ASSERT_EQ(status->code, 0) << status->toString();
    }
};

inline constexpr char kObjectStoreScript[] = "object_store.py";

// The object store in the Kvy dialect on the object-store emulator (which verifies every
// signature): it serves everything, the Kvy-only calls too.
struct KvyEmulatorKind : OnEmulator<KvyEmulatorKind, kObjectStoreScript>, ObjectStoreOn<KvyEmulatorKind> {
    static constexpr const char* kName = "Kvy dialect on the object-store emulator";
    static constexpr const char* kTestName = "KvyEmulator";
    static constexpr unsigned kServes = kObjectCalls | kKvyOnlyCalls | kVersionListing | kPartCalls | kServerControl |
                                        kImpliedDirectories | kFileStreams | kForbidOverwrite | kListDir | kMkdir |
                                        kMknod | kRemove | kRename | kCopyPath | kSetOwner | kArchive |
                                        kContentSummary | kSymlinkCalls | kDotSegmentKeys;
    static constexpr const char* kScheme = "kvy";
    static constexpr int kSignerIndex = 0;  // Kvy V4
    static constexpr const char* kAccessKey = "test-ak";
    static constexpr const char* kSecret = "test-sk";
    static constexpr const char* kArchiveClass = "ColdArchive";
    static constexpr const char* kHeaderPrefix = "x-kvy-";
    static constexpr bool kHandsOnContentRange = true;
    static constexpr bool kSendsRangeBehavior = true;
    static constexpr bool kLargePartsGoChunked = true;
    using ObjectStoreOn::writer;
    using OnEmulator::control;
};

// The object store in the S3 dialect on the object-store emulator (V4 signatures checked
// with botocore's signers): the Kvy-only calls are refused (4001) without a request.
struct S3EmulatorKind : OnEmulator<S3EmulatorKind, kObjectStoreScript>, ObjectStoreOn<S3EmulatorKind> {
    static constexpr const char* kName = "S3 dialect on the object-store emulator";
    static constexpr const char* kTestName = "S3Emulator";
    static constexpr unsigned kServes = kObjectCalls | kKvyOnlyRefusal | kVersionListing | kPartCalls | kServerControl |
                                        kImpliedDirectories | kFileStreams | kForbidOverwrite | kListDir | kMkdir |
                                        kMknod | kRemove | kRename | kCopyPath | kSetOwner | kArchive |
                                        kContentSummary | kDotSegmentKeys;
    static constexpr const char* kScheme = "s3";
    static constexpr int kSignerIndex = 3;  // S3 V4
    static constexpr const char* kAccessKey = "test-ak";
    static constexpr const char* kSecret = "test-sk";
    static constexpr const char* kArchiveClass = "DEEP_ARCHIVE";
    static constexpr const char* kHeaderPrefix = "x-amz-";
    static constexpr size_t kMarkerStatusRequests = 3;
    static constexpr bool kFolderObjectIsDirectory = true;
    static constexpr bool kDirectoryStatusShowsMetaInfo = false;
    using ObjectStoreOn::writer;
    using OnEmulator::control;
};

// The object store in the S3 dialect on s3rver, an independent S3 server with its own
// answers. s3rver checks no version-4 signature (it serves a request signed with a wrong
// secret), so signing is verified by the emulator kinds only. It keeps no versions, answers
// upload-part-copy with NotImplemented, serves neither the part nor the upload listing nor
// the abort, overwrites when asked not to, counts only keys (no common prefixes) in a V2
// listing's key count, resolves "." and ".." segments of a key on its file tree (a delete of
// "d/x/../v" removes "d/v"), and has no request journal or fault rules. Outside CI a missing s3rver skips
// its cases, saying so; under CI setup has run, so a missing one fails them.
struct S3rverKind : KindDefaults, ObjectStoreOn<S3rverKind> {
    static constexpr const char* kName = "S3 dialect on s3rver";
    static constexpr const char* kTestName = "S3rver";
    static constexpr unsigned kServes = kObjectCalls | kImpliedDirectories | kFileStreams | kListDir | kMkdir | kMknod |
                                        kRemove | kRename | kCopyPath | kContentSummary;
    static constexpr const char* kScheme = "s3";
    static constexpr int kSignerIndex = 3;  // S3 V4
    static constexpr const char* kAccessKey = "S3RVER";
    static constexpr const char* kSecret = "S3RVER";
    static constexpr const char* kHeaderPrefix = "x-amz-";
    static constexpr bool kKeyCountHasPrefixes = false;
    static constexpr size_t kMarkerStatusRequests = 3;
    static constexpr bool kFolderObjectIsDirectory = true;
    // s3rver does not store an object under a key holding "//" (the put fails).
    static constexpr bool kKeepsDoubleSlashKeys = false;
    // s3rver deletes the keys of one multi-delete at once on its file tree, and the removal of
    // "d/s/" and of "d/s/y" race there: it answers 500 for a tree it did delete.
    static constexpr bool kRacesOnNestedMultiDelete = true;
    using ObjectStoreOn::writer;

    static void startServer() {
        if (!wirax::testing::S3rverProcess::installed()) return;
        server_ = std::make_unique<wirax::testing::S3rverProcess>();
        startError_ = server_->start();
    }
    static void stopServer() { server_.reset(); }
    static void prepareServer() {
        if (!wirax::testing::S3rverProcess::installed()) {
            if (wirax::testing::S3rverProcess::required()) FAIL() << "s3rver is missing although setup ran (CI)";
            GTEST_SKIP() << "s3rver could not be installed by scripts/setup.sh (npm); the S3 peer cases need it";
        }
        ASSERT_TRUE(startError_.empty()) << "s3rver did not start: " << startError_;
    }
    static std::string endpoint() { return server_->endpoint(); }

    static inline std::unique_ptr<wirax::testing::S3rverProcess> server_;
    static inline std::string startError_;
};

// The file-system store on the namespace emulator: files and directories are inodes. It has
// no table of raw object operations and lists through listDir; its file streams are not
// built yet, so an open fails (4001) before it asks whether the file exists.
struct FileSystemKind : OnEmulator<FileSystemKind, wirax::testing::kNamespaceScript> {
    static constexpr const char* kName = "file-system store on the namespace emulator";
    static constexpr const char* kTestName = "FileSystem";
    static constexpr unsigned kServes =
        kServerControl | kListDir | kMkdir | kRemove | kRename | kSetOwner | kArchive | kContentSummary | kSymlinkCalls;
    // The namespace's delete answers false for a path that is not there.
    static constexpr bool kRemoveOfMissingIsFalse = true;

    static void prepareServer() {
        OnEmulator::prepareServer();
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(process_->request("POST", "/__control/reset").status, 200);
    }
    static std::string uri(const std::string& path) { return "tqr://ns1." + endpoint() + path; }
    static std::shared_ptr<WdoStore> makeStore() {
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = callStr(uri("/"));
        config->loginUser = std::make_shared<WdoLoginUser>(callStr("alice"));
        for (const auto& [key, value] : wirax::testing::namespaceStoreKeys()) config->setString("fs.tqr." + key, value);
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
        EXPECT_TRUE(store) << ctx->getStatus()->toString();
        return store;
    }
    static void seed(const std::string& path, int64_t size, bool dir) {
        const std::string json = dir ? R"([{"path": ")" + path + R"(", "isDir": true}])"
                                     : R"([{"path": ")" + path + R"(", "length": )" + std::to_string(size) + "}]";
        ASSERT_EQ(process_->request("POST", "/__control/inodes", json).status, 200) << json;
    }
};

template <class Kind>
class WdoStoreConformanceTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        if (started_) Kind::stopServer();
        started_ = false;
    }

    void SetUp() override {
        // The suite's server starts with its first case that runs.
        if (!started_) {
            Kind::startServer();
            started_ = true;
        }
        Kind::prepareServer();
        if (HasFatalFailure() || IsSkipped()) return;
        WfsBuiltinKinds::registerAll();
        store_ = Kind::makeStore();
        ASSERT_TRUE(store_);
        objects_ = store_->getObjectOperation();
        meta_ = store_->getMetaOperation();
        io_ = store_->getIOOperation();
        ASSERT_TRUE(meta_ && io_) << "every store has its meta and IO tables";
    }

    // The emulator behind the kind, for its journal, state, fault rules and seeding; only
    // cases of kinds that serve kServerControl reach it.
    EmulatorProcess& server() const {
        EmulatorProcess* process = Kind::control();
        if (!process) throw std::logic_error(std::string(Kind::kName) + " has no server control");
        return *process;
    }
    std::string journal() const { return server().request("GET", "/__control/requests").body; }
    // Requests the emulator received that name `text` in their path or a header's name
    // (lower case), or that went with `text` as their method when it is quoted ("\"GET\"").
    size_t journalCount(const std::string& text) const {
        const auto journal = server().journal();
        if (text.size() > 2 && text.front() == '"' && text.back() == '"')
            return journal.countMethod(text.substr(1, text.size() - 2));
        return journal
            .where([&](const auto& r) {
                if (r.path.find(text) != std::string::npos) return true;
                for (const auto& [name, value] : r.headers) {
                    if (name.find(text) != std::string::npos) return true;
                }
                return false;
            })
            .size();
    }
    std::string state() const { return server().request("GET", "/__control/state").body; }
    // The emulator's own record of an object: its size in the bucket.
    bool serverHolds(const std::string& key, size_t size) const {
        return state().find("\"" + key + "\": {\"size\": " + std::to_string(size) + ",") != std::string::npos;
    }

    std::string uri(const std::string& path) const { return Kind::uri(path); }
    void seed(const std::string& path, int64_t size, bool dir = false) { Kind::seed(path, size, dir); }

    // An object stored outside the store under test, with the dialect's headers.
    void put(const std::string& key, const std::string& body, const std::string& storageClass = "",
             const std::map<std::string, std::string>& meta = {}) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!storageClass.empty())
            headers.emplace_back(std::string(Kind::kHeaderPrefix) + "storage-class", storageClass);
        for (const auto& [name, value] : meta)
            headers.emplace_back(std::string(Kind::kHeaderPrefix) + "meta-" + name, value);
        auto writer = Kind::writer();
        ASSERT_TRUE(writer) << Kind::kName << " has no object writer";
        auto status = wirax::testing::rawPut(writer, key, body, headers);
        ASSERT_EQ(status->code, 0) << status->toString();
    }

    // Runs one call through perform; the handle context tells the outcome.
    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> perform(const std::shared_ptr<Call>& call) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        EXPECT_TRUE(call);
        if (call) store_->perform(ctx, call);
        return ctx;
    }

    std::shared_ptr<WdoHeadObjectCall> status(const std::string& key) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->headObjectOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        return objects_->headObjectCall(ctx, options);
    }
    bool holds(const std::string& key) { return perform(status(key))->isOk(); }

    std::shared_ptr<WdoGetObjectCall> get(const std::string& key) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->getObjectOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        return objects_->getObjectCall(ctx, options);
    }

    // The body's bytes are kept by the fixture: the call sends them from the caller's memory.
    std::shared_ptr<WdoPutObjectCall> putCall(const std::string& key, const std::string& text) {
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
        auto call = get(key);
        auto ctx = perform(call);
        if (!ctx->isOk() || !call->result) return std::string("<").append(std::to_string(ctx->getStatus()->code)) + ">";
        return std::string(call->result->dataView.data(), call->result->dataView.size());
    }

    // The status of a path through the meta table, as the open call asks it (the extended
    // status: the object's own headers in the Kvy dialect).
    std::shared_ptr<WdoGetFileStatusCall> pathStatus(const std::string& path, bool extended = false) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = meta_->getFileStatusOptions(ctx);
        options->path = callStr(uri(path));
        options->extended = extended;
        return meta_->getFileStatusCall(ctx, options);
    }
    // The status of a path without following a symbolic link.
    std::shared_ptr<WdoGetFileLinkStatusCall> linkStatus(const std::string& path) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = meta_->getFileLinkStatusOptions(ctx);
        options->path = callStr(uri(path));
        return meta_->getFileLinkStatusCall(ctx, options);
    }
    // A symbolic link written through the object table.
    void link(const std::string& key, const std::string& target) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->putSymlinkOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        options->target = callStr(target);
        auto done = perform(objects_->putSymlinkCall(ctx, options));
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    }

    struct Opened {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoIOContext> io;
    };
    Opened open(const std::string& path, int32_t flags) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = io_->openOptions(ctx);
        options->path = callStr(uri(path));
        options->flags = flags;
        auto call = io_->openCall(ctx, options);
        EXPECT_TRUE(call);
        if (!call) return {ctx, nullptr};
        store_->perform(ctx, call);
        return {ctx, call->result};
    }

    // A multi-delete call of `keys`; `parallel` sets the batch route's flag when not null.
    std::shared_ptr<WdoDeleteMultipleObjectsCall> multiDelete(const std::vector<std::string>& keys, bool quiet,
                                                              const char* parallel) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->deleteMultipleObjectsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->quiet = quiet;
        options->objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
        for (const auto& key : keys) {
            auto summary = std::make_shared<WdoObjectSummary>();
            summary->setKey(callStr(key));
            options->objects->push_back(summary);
        }
        if (parallel) options->setString("WDO_DELETE_OBJECTS_OPTS_PARALLEL", parallel);
        return objects_->deleteMultipleObjectsCall(ctx, options);
    }

    // A stream opened on `store` (a store of the kind with settings of its own) with open
    // option keys.
    Opened openOn(const std::shared_ptr<WdoStore>& store, const std::string& path, int32_t flags,
                  const std::map<std::string, std::string>& keys) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = store->getIOOperation()->openOptions(ctx);
        options->path = callStr(uri(path));
        options->flags = flags;
        for (const auto& [key, value] : keys) options->setString(key, value);
        auto call = store->getIOOperation()->openCall(ctx, options);
        EXPECT_TRUE(call);
        if (!call) return {ctx, nullptr};
        store->perform(ctx, call);
        return {ctx, call->result};
    }
    // The emulator's bucket as it holds it, each key with its size, and the multipart uploads
    // it keeps open: what a failed change left behind.
    std::map<std::string, int64_t> bucketOnServer() const {
        rapidjson::Document document;
        document.Parse(state().c_str());
        std::map<std::string, int64_t> keys;
        if (document.HasParseError() || !document.HasMember("buckets")) {
            ADD_FAILURE() << "the emulator's state does not parse";
            return keys;
        }
        const auto& buckets = document["buckets"];
        if (!buckets.HasMember("test-bucket")) return keys;
        for (const auto& entry : buckets["test-bucket"].GetObject())
            keys[entry.name.GetString()] = entry.value["size"].GetInt64();
        return keys;
    }
    // A header the emulator keeps with an object ("<absent>" when there is no such object or
    // header).
    std::string storedHeader(const std::string& key, const std::string& name) const {
        rapidjson::Document document;
        document.Parse(state().c_str());
        if (document.HasParseError() || !document.HasMember("buckets")) return "<absent>";
        const auto& buckets = document["buckets"];
        if (!buckets.HasMember("test-bucket") || !buckets["test-bucket"].HasMember(key.c_str())) return "<absent>";
        const auto& headers = buckets["test-bucket"][key.c_str()]["headers"];
        if (!headers.HasMember(name.c_str())) return "<absent>";
        return headers[name.c_str()].GetString();
    }
    size_t openUploadsOnServer() const {
        rapidjson::Document document;
        document.Parse(state().c_str());
        if (document.HasParseError() || !document.HasMember("uploads")) {
            ADD_FAILURE() << "the emulator's state does not parse";
            return 0;
        }
        return document["uploads"].MemberCount();
    }

    std::shared_ptr<WdoStore> store_;
    std::shared_ptr<WdoObjectOperation> objects_;
    std::shared_ptr<WdoMetaOperation> meta_;
    std::shared_ptr<WdoIOOperation> io_;
    std::deque<std::string> bodies_;
    static inline bool started_ = false;
};

// The kinds of the suite that serve every bit of `needs`, as the type list of a case.
template <class... Kinds>
struct KindList {};
template <unsigned needs, class Kept, class... Rest>
struct ServingFilter {
    using type = Kept;
};
template <unsigned needs, class... Kept, class Kind, class... Rest>
struct ServingFilter<needs, KindList<Kept...>, Kind, Rest...> {
    using type = typename ServingFilter<
        needs, std::conditional_t<(Kind::kServes & needs) == needs, KindList<Kept..., Kind>, KindList<Kept...>>,
        Rest...>::type;
};
template <class List>
struct AsTestTypes;
template <class... Kinds>
struct AsTestTypes<KindList<Kinds...>> {
    using type = ::testing::Types<Kinds...>;
};
template <unsigned needs>
using KindsServing = typename AsTestTypes<
    typename ServingFilter<needs, KindList<>, KvyEmulatorKind, S3EmulatorKind, S3rverKind, FileSystemKind>::type>::type;

// Test names carry the kind ("PutThenGetThenStatus/S3rver.OnEveryServingKind").
struct KindTestName {
    template <class Kind>
    static std::string GetName(int) {
        return Kind::kTestName;
    }
};

STORE_CASE(StatusOfPresentAndMissingEntries, kObjectCalls) {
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
    present->options->key = callStr("conf/none");
    this->perform(present);
    EXPECT_FALSE(present->result);
}

STORE_CASE(ListingPagesCoverEveryEntryOnce, kObjectCalls) {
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
        options->maxKeys = 2;
        options->marker = callStr(marker);
        auto call = this->objects_->listObjectsCall(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ++pages;
        for (const auto& entry : *call->result->objectList) EXPECT_TRUE(keys.insert(*entry->getKey()).second);
        for (const auto& prefix : *call->result->commonPrefixes) prefixes.insert(*prefix);
        if (!call->result->truncated) break;
        ASSERT_FALSE(call->result->nextMarker->empty()) << "a truncated page names where to go on";
        marker = *call->result->nextMarker;
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"list/k0", "list/k1", "list/k2", "list/k3", "list/k4"}));
    EXPECT_EQ(prefixes, std::set<std::string>{"list/sub/"});
    EXPECT_GE(pages, 3);
}

STORE_CASE(CopyThenDeleteChangeWhatStatusSees, kObjectCalls) {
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
    EXPECT_EQ(dst->result->size, 11);

    // A forbid-overwrite flag that is no boolean is refused before anything is sent.
    copyOptions->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "yes");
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

// Forbid-overwrite through the option key refuses a second copy onto the same key.
STORE_CASE(CopyWithForbidOverwriteKeepsAPresentTarget, kObjectCalls | kForbidOverwrite) {
    this->put("cf/src", "copied body");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto copyOptions = this->objects_->copyObjectOptions(ctx);
    copyOptions->srcBucket = callStr("test-bucket");
    copyOptions->srcKey = callStr("cf/src");
    copyOptions->bucket = callStr("test-bucket");
    copyOptions->key = callStr("cf/dst");
    auto copy = this->objects_->copyObjectCall(ctx, copyOptions);
    ASSERT_TRUE(this->perform(copy)->isOk());
    ASSERT_TRUE(copy->result);
    copyOptions->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    EXPECT_FALSE(this->perform(copy)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(copy->result) << "a failure drops the earlier result";
    EXPECT_EQ(this->readBack("cf/dst"), "copied body");
}

STORE_CASE(RestoreOfAnArchivedEntry, kKvyOnlyCalls) {
    this->put("ar/obj", "archived", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->restoreObjectOptions(ctx);
    EXPECT_EQ(options->days, 1) << "a defined number of days";
    options->bucket = callStr("test-bucket");
    options->key = callStr("ar/obj");
    auto restore = this->objects_->restoreObjectCall(ctx, options);
    auto done = this->perform(restore);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(restore->result);
    auto head = this->status("ar/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    EXPECT_EQ(head->result->restoreState, 1) << "restoring";
    EXPECT_EQ(*head->result->storageClass, TypeParam::kArchiveClass);
}

STORE_CASE(ReadsWholeRangedAndIntoTheCallersBuffer, kObjectCalls) {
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

    struct Case {
        const char* name;
        bool useRange;
        int64_t offset, length;
        const char* rangeText;  // the raw Range option, when not null
        size_t capacity;        // of the caller's buffer; 0 for none
        std::string expected;
    };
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
        auto call = this->get("rd/obj");
        call->options->useRange = c.useRange;
        call->options->offset = c.offset;
        call->options->length = c.length;
        if (c.rangeText) call->options->setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", c.rangeText);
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
            EXPECT_EQ(view.data(), buffer.data()) << "the view addresses the caller's buffer";
            EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
        }
        if (c.useRange || c.rangeText) {
            // The S3 answer's Content-Range is checked by the read but not handed on.
            EXPECT_EQ(static_cast<bool>(call->result->contentRange), TypeParam::kHandsOnContentRange);
            if (call->result->contentRange) {
                EXPECT_EQ(call->result->contentRange->rfind("bytes ", 0), 0u) << *call->result->contentRange;
            }
        }
    }

    // A buffer the body does not fill is a short read (3009), not a smaller object.
    std::string large(64, '\0');
    auto shortRead = this->get("rd/obj");
    shortRead->options->buffer = large.data();
    shortRead->options->bufferSize = large.size();
    EXPECT_EQ(this->perform(shortRead)->getStatus()->code, 3009) << TypeParam::kName;
    EXPECT_FALSE(shortRead->result);

    auto empty = this->get("rd/empty");
    ASSERT_TRUE(this->perform(empty)->isOk());
    ASSERT_TRUE(empty->result);
    EXPECT_EQ(empty->result->size, 0);
    EXPECT_TRUE(!empty->result->data || empty->result->data->empty());
    EXPECT_EQ(empty->result->dataView.size(), 0u);

    // A missing object is 3001, and a failure after a success drops the earlier result.
    whole->options->key = callStr("rd/none");
    EXPECT_EQ(this->perform(whole)->getStatus()->code, 3001) << TypeParam::kName;
    EXPECT_FALSE(whole->result);
}

STORE_CASE(RangeOptionsBecomeHeadersOnlyAsAllowed, kObjectCalls | kServerControl) {
    this->put("rh/obj", "0123456789");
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
              TypeParam::kSendsRangeBehavior ? 1u : 0u);
    // An empty behaviour sends none; a behaviour without a Range text sends none.
    EXPECT_EQ(behaviorSends([](auto& o) {
                  o.setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", "bytes=1-2");
                  o.setString("WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER", "");
              }),
              0u);
    EXPECT_EQ(behaviorSends([](auto& o) { o.setString("WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER", "standard"); }), 0u);
    // An unknown key does not stop the read.
    EXPECT_EQ(behaviorSends([](auto& o) { o.setString("WDO_GET_OBJECT_OPTS_SOMETHING_ELSE", "x"); }), 0u);

    // A line break in the Range text would add a header of the caller's making: refused
    // before anything is sent.
    const size_t gets = this->journalCount("\"GET\"");
    auto call = this->get("rh/obj");
    call->options->setString("WDO_GET_OBJECT_OPTS_RANGE_HEADER", "bytes=0-1\r\nx-injected: 1");
    EXPECT_EQ(this->perform(call)->getStatus()->code, 1008);
    EXPECT_FALSE(call->result);
    EXPECT_EQ(this->journalCount("\"GET\""), gets);
    EXPECT_EQ(this->journalCount("x-injected"), 0u);
}

STORE_CASE(PutThenGetThenStatus, kObjectCalls) {
    const std::string body = "put through the store";
    auto put = this->putCall("pt/mem", body);
    auto ctx = this->perform(put);
    ASSERT_TRUE(ctx->isOk()) << TypeParam::kName << " " << ctx->getStatus()->toString();
    ASSERT_TRUE(put->result && put->result->etag);
    EXPECT_FALSE(put->result->etag->empty());
    EXPECT_EQ(this->readBack("pt/mem"), body);
    auto head = this->status("pt/mem");
    ASSERT_TRUE(this->perform(head)->isOk());
    EXPECT_EQ(head->result->size, static_cast<int64_t>(body.size()));
    EXPECT_EQ(*head->result->etag, *put->result->etag);

    // A second put replaces the body; a forbid-overwrite flag that is no boolean is refused.
    const std::string second = "second body";
    auto again = this->putCall("pt/mem", second);
    ASSERT_TRUE(this->perform(again)->isOk());
    EXPECT_EQ(this->readBack("pt/mem"), second);
    again->options->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "yes");
    EXPECT_EQ(this->perform(again)->getStatus()->code, 1008);

    // An empty body makes an empty object.
    auto empty = this->putCall("pt/empty", "");
    ASSERT_TRUE(this->perform(empty)->isOk());
    EXPECT_EQ(this->readBack("pt/empty"), "");
    auto emptyHead = this->status("pt/empty");
    ASSERT_TRUE(this->perform(emptyHead)->isOk());
    EXPECT_EQ(emptyHead->result->size, 0);
}

// The server's own record of a put: the body's size, and an empty object for an empty body.
STORE_CASE(PutObjectsAreHeldByTheServerAsSent, kObjectCalls | kServerControl) {
    for (const std::string& body : {std::string("put through the store"), std::string()}) {
        const std::string key = "ph/" + std::to_string(body.size());
        ASSERT_TRUE(this->perform(this->putCall(key, body))->isOk()) << key;
        EXPECT_TRUE(this->serverHolds(key, body.size())) << key;
    }
}

// A key with "." or ".." segments names that key and no other, over every transport: the
// path goes out as it was signed (with the segments removed, "dot/x/../victim" would reach
// "dot/victim", or be refused by a store that checks the signature).
STORE_CASE(KeysWithDotSegmentsArePutReadAndDeletedOverEveryTransport, kObjectCalls | kDotSegmentKeys) {
    this->put("dot/victim", "another object");
    const std::string keys[] = {"dot/x/../victim", "dot/./here", "dot/gone/..", "dot/a/./../b/."};
    auto requestsFor = [this](const std::string& key) {
        return this->server().journal().where([target = "/test-bucket/" + key](const auto& r) {
            return wirax::testing::percentDecoded(r.target()) == target;
        });
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        SCOPED_TRACE(transport);
        // The fixture's calls go through a store on this transport.
        this->store_ = TypeParam::makeStore({{"fs.wdo.http.impl", transport}});
        ASSERT_TRUE(this->store_);
        this->objects_ = this->store_->getObjectOperation();
        size_t victimRequests = 0;
        if constexpr ((TypeParam::kServes & kServerControl) != 0) victimRequests = requestsFor("dot/victim").size();
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const std::string body = "under " + key + " over " + transport;
            auto put = this->perform(this->putCall(key, body));
            ASSERT_TRUE(put->isOk()) << put->getStatus()->toString();
            EXPECT_EQ(this->readBack(key), body);
            auto ctx = this->store_->createStoreHandleCtx(nullptr);
            auto options = this->objects_->deleteObjectOptions(ctx);
            options->bucket = callStr("test-bucket");
            options->key = callStr(key);
            auto removed = this->perform(this->objects_->deleteObjectCall(ctx, options));
            EXPECT_TRUE(removed->isOk()) << removed->getStatus()->toString();
            EXPECT_EQ(this->perform(this->status(key))->getStatus()->code, 3001);
            if constexpr ((TypeParam::kServes & kServerControl) != 0) {
                // The request lines the server saw name the key as signed.
                const auto seen = requestsFor(key);
                for (const char* method : {"PUT", "GET", "DELETE", "HEAD"}) {
                    EXPECT_GE(seen.countMethod(method), 1u) << method << "\n" << this->server().journal().describe();
                }
            }
        }
        if constexpr ((TypeParam::kServes & kServerControl) != 0) {
            EXPECT_EQ(requestsFor("dot/victim").size(), victimRequests) << this->server().journal().describe();
        }
        EXPECT_EQ(this->readBack("dot/victim"), "another object");
    }
}

// A put answered 200 with an error document stored nothing: it fails and leaves no result.
STORE_CASE(APutAnsweredWithAnErrorDocumentFails, kObjectCalls | kServerControl) {
    ASSERT_TRUE(this->server().addFault(
        R"({"method": "PUT", "path_regex": "pe(/|%2F)obj", "status": 200,)"
        R"( "reply_headers": {"Content-Type": "application/xml"},)"
        R"( "body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>InternalError</Code></Error>"})"));
    auto call = this->putCall("pe/obj", "refused body");
    auto done = this->perform(call);
    EXPECT_FALSE(done->isOk()) << TypeParam::kName;
    EXPECT_FALSE(call->result) << TypeParam::kName;
    EXPECT_FALSE(this->holds("pe/obj")) << TypeParam::kName;
    // The next put of the same key goes through.
    EXPECT_TRUE(this->perform(this->putCall("pe/obj", "stored"))->isOk()) << TypeParam::kName;
    EXPECT_EQ(this->readBack("pe/obj"), "stored");
}

// A put the server stored but answered with a head that answers nothing (a 101 nobody asked
// for, a status outside 100..599) fails on every transport: nothing says the object is the
// put's, and the call leaves no result. The next put of the key goes through.
STORE_CASE(APutAnsweredByAHeadThatAnswersNothingFailsOnEveryTransport, kObjectCalls | kServerControl) {
    const char* heads[] = {
        R"(HTTP/1.1 600 Beyond\r\nContent-Length: 0\r\n\r\n)",
        R"(HTTP/1.1 999 Beyond\r\nContent-Length: 0\r\n\r\n)",
        R"(HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n)",
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        auto store = TypeParam::makeStore({{"fs.wdo.retry.count", "1"}, {"fs.wdo.http.impl", transport}});
        ASSERT_TRUE(store);
        this->store_ = store;
        this->objects_ = store->getObjectOperation();
        for (const char* head : heads) {
            SCOPED_TRACE(std::string(transport) + ": " + std::string(head).substr(0, 20));
            ASSERT_TRUE(this->server().addFault(
                std::string(R"({"method": "PUT", "path_regex": "pn(/|%2F)obj", "serve_first": true, "raw": ")") + head +
                R"("})"));
            auto call = this->putCall("pn/obj", "stored, answered with nothing");
            auto done = this->perform(call);
            EXPECT_FALSE(done->isOk());
            EXPECT_FALSE(call->result);
            EXPECT_TRUE(this->perform(this->putCall("pn/obj", "stored"))->isOk());
            EXPECT_EQ(this->readBack("pn/obj"), "stored");
        }
    }
}

// Forbid-overwrite through the option key refuses a second put onto the key.
STORE_CASE(PutWithForbidOverwriteKeepsAPresentObject, kObjectCalls | kForbidOverwrite) {
    const std::string second = "second body";
    auto again = this->putCall("pw/obj", second);
    ASSERT_TRUE(this->perform(again)->isOk());
    again->options->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "TRUE");
    EXPECT_FALSE(this->perform(again)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(again->result) << "a failure drops the earlier result";
    EXPECT_EQ(this->readBack("pw/obj"), second);
}

// The HTTP transports a store can be set to ("fs.wdo.http.impl"), each at the default retry
// count (5) and with one attempt: store behaviours that hang on what a transport sends,
// resends or reports run on each.
constexpr std::pair<const char*, const char*> kHttpImplsAndRetries[] = {{"coro", "5"}, {"curl", "5"}, {"brpc", "5"},
                                                                        {"coro", "1"}, {"curl", "1"}, {"brpc", "1"}};

// A refusal of a write onto a present key is the store's last word: a resend meets the same
// precondition, so the put goes out once, in either dialect, over every transport.
STORE_CASE(ARefusalOfAPresentKeyIsSentOnce, kObjectCalls | kForbidOverwrite | kServerControl) {
    this->put("pw/once", "the first object");
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        SCOPED_TRACE(std::string(transport) + ", retry count " + retries);
        this->store_ = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        ASSERT_TRUE(this->store_);
        this->objects_ = this->store_->getObjectOperation();
        const auto before = this->server().journal().mark();
        auto again = this->putCall("pw/once", "another object");
        again->options->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "true");
        EXPECT_FALSE(this->perform(again)->isOk());
        const auto puts = this->server().journal().after(before).where([](const auto& r) {
            return r.method == "PUT" && wirax::testing::percentDecoded(r.target()) == "/test-bucket/pw/once";
        });
        EXPECT_EQ(puts.size(), 1u) << this->server().journal().describe();
        EXPECT_EQ(this->readBack("pw/once"), "the first object");
    }
}

// A copy through the object table that forbids overwriting and went out again after a send
// that may have been stored (its answer lost, or a server error after the store acted on it)
// may be refused because that send stored it: the call reads its key then and succeeds when
// the object there is the copy of its source; another writer's object there leaves the
// refusal, "already exists". At the default retry count the retries send the copy again;
// with one attempt only the transport's own resend on a kept connection does (after a lost
// answer, never after a server error), and a copy whose one send met a server error reads
// its key all the same: its own copy succeeds, another writer's object leaves the server
// error as the failure.
STORE_CASE(AForbidOverwriteCopySentAgainSucceedsWhenTheKeyHoldsItsCopy,
           kObjectCalls | kForbidOverwrite | kServerControl) {
    const bool kvy = std::string_view(TypeParam::kHeaderPrefix) == "x-kvy-";
    enum First { Answered, Lost, ServerError };
    enum class Outcome { Own, Taken, ServerError };
    struct Case {
        const char* name;
        bool otherWriter;  // another writer stores the copy's key just before the copy is served
        First first;
        Outcome atDefault;  // the outcome at the default retry count (5)
        Outcome atOne;      // the outcome with one attempt
    };
    const Case cases[] = {
        {"its own copy, the answer lost", false, Lost, Outcome::Own, Outcome::Own},
        {"its own copy, a server error", false, ServerError, Outcome::Own, Outcome::Own},
        {"another writer's object, the answer lost", true, Lost, Outcome::Taken, Outcome::Taken},
        {"another writer's object, a server error", true, ServerError, Outcome::Taken, Outcome::ServerError},
        {"another writer's object, the only send", true, Answered, Outcome::Taken, Outcome::Taken},
    };
    const std::string source = "the copied body";
    const std::string theirs = "theirs";
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        const bool oneAttempt = std::string_view(retries) == "1";
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        ASSERT_TRUE(store);
        auto objects = store->getObjectOperation();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            ASSERT_TRUE(this->server().reset());
            this->put("cf/src", source);
            if (c.first == Lost) {
                ASSERT_TRUE(this->server().addFault(
                    R"({"method": "PUT", "path_regex": "cf(/|%2F)dst$", "drop_answer": true, "count": 1})"));
            } else if (c.first == ServerError) {
                ASSERT_TRUE(this->server().addFault(
                    R"({"method": "PUT", "path_regex": "cf(/|%2F)dst$", "serve_first": true, "status": 500,)"
                    R"( "count": 1})"));
            }
            if (c.otherWriter) {
                ASSERT_TRUE(this->server().configure(
                    R"({"another_writer": {"bucket": "test-bucket", "key": "cf/dst", "body": ")" + theirs + R"("}})"));
            }
            auto ctx = store->createStoreHandleCtx(nullptr);
            // A request of the store just before the copy leaves it a kept connection, on which
            // a lost answer is one the transport itself sends again.
            auto headOptions = objects->headObjectOptions(ctx);
            headOptions->bucket = callStr("test-bucket");
            headOptions->key = callStr("cf/src");
            auto head = objects->headObjectCall(ctx, headOptions);
            store->perform(ctx, head);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            const auto before = this->server().journal().mark();
            auto options = objects->copyObjectOptions(ctx);
            options->srcBucket = callStr("test-bucket");
            options->srcKey = callStr("cf/src");
            options->bucket = callStr("test-bucket");
            options->key = callStr("cf/dst");
            options->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
            auto copy = objects->copyObjectCall(ctx, options);
            ASSERT_TRUE(copy);
            store->perform(ctx, copy);
            const auto journal = this->server().journal().after(before);
            const auto copies = journal.where(
                [](const auto& r) { return r.method == "PUT" && r.decodedPath() == "/test-bucket/cf/dst"; });
            if (c.first == Lost || (c.first == ServerError && !oneAttempt)) {
                EXPECT_GE(copies.size(), 2u) << "the copy went out again\n" << journal.describe();
            } else {
                EXPECT_EQ(copies.size(), 1u) << journal.describe();
            }
            const std::string message = ctx->getStatus()->toString();
            switch (oneAttempt ? c.atOne : c.atDefault) {
                case Outcome::Own:
                    EXPECT_TRUE(ctx->isOk()) << message;
                    ASSERT_TRUE(copy->result) << message;
                    {
                        // The result is the object the key holds.
                        auto head = this->status("cf/dst");
                        ASSERT_TRUE(this->perform(head)->isOk());
                        ASSERT_TRUE(head->result && head->result->etag && copy->result->etag);
                        EXPECT_EQ(*copy->result->etag, *head->result->etag);
                    }
                    EXPECT_EQ(this->readBack("cf/dst"), source);
                    break;
                case Outcome::Taken:
                    EXPECT_FALSE(copy->result);
                    EXPECT_EQ(ctx->getStatus()->code, kvy ? 6409 : 6412) << message;
                    EXPECT_EQ(this->readBack("cf/dst"), theirs) << "the other writer's object stays";
                    break;
                case Outcome::ServerError:
                    EXPECT_FALSE(copy->result);
                    EXPECT_NE(ctx->getStatus()->code, kvy ? 6409 : 6412) << message;
                    EXPECT_NE(message.find("500"), std::string::npos) << message;
                    EXPECT_EQ(this->readBack("cf/dst"), theirs) << "the other writer's object stays";
                    break;
            }
        }
    }
}

STORE_CASE(PutFromALocalFileSendsOnlyRegularFiles, kObjectCalls | kServerControl) {
    char dir[] = "/tmp/wdc-put-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/body";
    std::ofstream(file) << "0123456789abcdef";

    struct Case {
        const char* key;
        int64_t offset;
        uint64_t length;
        std::string expected;
    };
    for (const Case& c :
         {Case{"pf/whole", 0, 16, "0123456789abcdef"}, Case{"pf/middle", 4, 6, "456789"}, Case{"pf/none", 16, 0, ""}}) {
        SCOPED_TRACE(std::string(TypeParam::kName) + " " + c.key);
        auto put = this->putCall(c.key, "the view is ignored when a file is named");
        put->options->localFilePath = callStr(file);
        put->options->localFileOffset = c.offset;
        put->options->localFileLength = c.length;
        auto ctx = this->perform(put);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_TRUE(this->serverHolds(c.key, c.expected.size()));
        EXPECT_EQ(this->readBack(c.key), c.expected);
    }
    // An empty path sends the caller's bytes.
    auto fromView = this->putCall("pf/view", "view");
    fromView->options->localFilePath = callStr("");
    ASSERT_TRUE(this->perform(fromView)->isOk());
    EXPECT_EQ(this->readBack("pf/view"), "view");

    // A range beyond the file's end, a FIFO (whose open or read would block) and a symbolic
    // link (even to the regular file) are refused before anything is sent.
    const std::string fifo = std::string(dir) + "/fifo";
    const std::string link = std::string(dir) + "/link";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    struct Refused {
        std::string path;
        uint64_t length;
    };
    for (const Refused& r : {Refused{file, 17}, Refused{fifo, 4}, Refused{link, 4}, Refused{std::string(dir), 0},
                             Refused{std::string(dir) + "/missing", 1}}) {
        SCOPED_TRACE(std::string(TypeParam::kName) + " " + r.path);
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
    EXPECT_EQ(this->readBack("pf/refused"), "<3001>");
    ::unlink(fifo.c_str());
    ::unlink(link.c_str());
    ::unlink(file.c_str());
    ::rmdir(dir);
}

STORE_CASE(AppendGrowsAnAppendableObject, kKvyOnlyCalls | kServerControl) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->appendObjectOptions(ctx);
    options->bucket = callStr("test-bucket");
    options->key = callStr("ap/obj");
    const std::string first = "hello";
    options->buffer = first.data();
    options->length = 5;
    options->position = callStr("0");
    auto append = this->objects_->appendObjectCall(ctx, options);
    auto done = this->perform(append);
    ASSERT_TRUE(options->body) << "the body is copied once into the record";
    EXPECT_EQ(*options->body, "hello");
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(append->result);
    EXPECT_EQ(append->result->nextPosition, 5);

    // A present body wins over the caller's bytes; the next append goes where the last ended.
    options->body = callStr(" world");
    options->position = callStr(std::to_string(append->result->nextPosition));
    ASSERT_TRUE(this->perform(append)->isOk());
    EXPECT_EQ(append->result->nextPosition, 11);
    EXPECT_TRUE(this->serverHolds("ap/obj", 11));
    EXPECT_EQ(this->readBack("ap/obj"), "hello world");
    auto head = this->status("ap/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    EXPECT_EQ(head->result->objectKind, 1) << "appendable";

    // An append at a stale position fails and drops the earlier result.
    options->position = callStr("5");
    EXPECT_FALSE(this->perform(append)->isOk());
    EXPECT_FALSE(append->result);
    EXPECT_EQ(this->readBack("ap/obj"), "hello world");
}

STORE_CASE(TagsArePutReadAndDeleted, kKvyOnlyCalls) {
    this->put("tg/obj", "tagged");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto putOptions = this->objects_->putObjectTaggingOptions(ctx);
    putOptions->bucket = callStr("test-bucket");
    putOptions->key = callStr("tg/obj");
    (*putOptions->tags)[callStr("team")] = callStr("storage");
    (*putOptions->tags)[callStr("key two")] = callStr("a&b<c>=d");
    auto putTags = this->objects_->putObjectTaggingCall(ctx, putOptions);
    auto getOptions = this->objects_->getObjectTaggingOptions(ctx);
    getOptions->bucket = callStr("test-bucket");
    getOptions->key = callStr("tg/obj");
    auto getTags = this->objects_->getObjectTaggingCall(ctx, getOptions);
    auto deleteOptions = this->objects_->deleteObjectTaggingOptions(ctx);
    deleteOptions->bucket = callStr("test-bucket");
    deleteOptions->key = callStr("tg/obj");
    auto deleteTags = this->objects_->deleteObjectTaggingCall(ctx, deleteOptions);
    auto tagsOf = [&] {
        std::map<std::string, std::string> tags;
        if (getTags->result && getTags->result->tagPair) {
            for (const auto& [k, v] : *getTags->result->tagPair) tags[*k] = *v;
        }
        return tags;
    };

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
        options->key = callStr("tg/none");
    }
    EXPECT_FALSE(this->perform(putTags)->isOk());
    EXPECT_FALSE(putTags->result);
    EXPECT_FALSE(this->perform(getTags)->isOk());
    EXPECT_FALSE(getTags->result);
    EXPECT_FALSE(this->perform(deleteTags)->isOk());
    EXPECT_FALSE(deleteTags->result);
}

STORE_CASE(BucketInfoAsTheStoreReportsIt, kKvyOnlyCalls) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->getBucketInfoOptions(ctx);
    options->bucket = callStr("test-bucket");
    auto info = this->objects_->getBucketInfoCall(ctx, options);
    auto done = this->perform(info);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(info->result);
    // 2026-01-02T03:04:05.678Z, kept to the whole second.
    EXPECT_EQ(info->result->createTime, 1767323045000);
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

STORE_CASE(ObjectMetaAgreesWithStatus, kKvyOnlyCalls) {
    this->put("om/obj", "meta body", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->getObjectMetaOptions(ctx);
    options->bucket = callStr("test-bucket");
    options->key = callStr("om/obj");
    auto meta = this->objects_->getObjectMetaCall(ctx, options);
    auto done = this->perform(meta);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(meta->result);
    EXPECT_EQ(meta->result->size, 9);
    EXPECT_GT(meta->result->lastModified, 0);
    auto head = this->status("om/obj");
    ASSERT_TRUE(this->perform(head)->isOk());
    ASSERT_TRUE(meta->result->etag && head->result->etag);
    EXPECT_EQ(*meta->result->etag, *head->result->etag);
    EXPECT_EQ(meta->result->lastModified, head->result->lastModified);

    options->key = callStr("om/none");
    EXPECT_EQ(this->perform(meta)->getStatus()->code, 3001);
    EXPECT_FALSE(meta->result) << "a failure drops the earlier result";
}

STORE_CASE(SymlinksAreWrittenAndReadBack, kKvyOnlyCalls | kServerControl) {
    this->put("sl/plain", "data");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto putOptions = this->objects_->putSymlinkOptions(ctx);
    putOptions->bucket = callStr("test-bucket");
    putOptions->key = callStr("sl/plain");
    putOptions->target = callStr("dir/a b.txt");
    auto putLink = this->objects_->putSymlinkCall(ctx, putOptions);
    auto getOptions = this->objects_->getSymlinkOptions(ctx);
    getOptions->bucket = callStr("test-bucket");
    getOptions->key = callStr("sl/plain");
    auto getLink = this->objects_->getSymlinkCall(ctx, getOptions);

    // Without forbidOverwrite the object already under the key is replaced by the link.
    auto done = this->perform(putLink);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(putLink->result);
    EXPECT_FALSE(putLink->result->etag->empty());
    EXPECT_FALSE(putLink->result->versionId->empty());
    EXPECT_EQ(this->journalCount("forbid-overwrite"), 0u);
    const std::string state = this->state();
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
    putOptions->target = callStr("other");
    done = this->perform(putLink);
    EXPECT_EQ(done->getStatus()->code, 4111);
    EXPECT_EQ(done->getStatus()->message->rfind("Original ErrorCode is 409. ", 0), 0u);
    EXPECT_FALSE(putLink->result) << "the earlier result is dropped";
    EXPECT_EQ(this->journalCount("forbid-overwrite"), 1u);
    ASSERT_TRUE(this->perform(getLink)->isOk());
    EXPECT_EQ(*getLink->result->target, "dir/a b.txt");

    // Reading a missing key or a plain object fails and drops the earlier result.
    this->put("sl/data", "plain");
    for (auto [key, code, start] : {std::tuple{"sl/none", 3001, "NoSuchKey. The specified key does not exist."},
                                    std::tuple{"sl/data", 6400, "Original ErrorCode is 400, Not Symlink."}}) {
        getOptions->key = callStr(key);
        done = this->perform(getLink);
        EXPECT_EQ(done->getStatus()->code, code) << key;
        EXPECT_EQ(done->getStatus()->message->rfind(start, 0), 0u) << *done->getStatus()->message;
        EXPECT_FALSE(getLink->result) << key;
    }
}

STORE_CASE(MultipartUploadIsOpenedFilledCompletedOrAborted, kObjectCalls | kPartCalls | kServerControl) {
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto initOptions = this->objects_->initiateMultipartUploadOptions(ctx);
    initOptions->bucket = callStr("test-bucket");
    initOptions->key = callStr("mp/obj");
    auto initiate = this->objects_->initiateMultipartUploadCall(ctx, initOptions);
    auto done = this->perform(initiate);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(initiate->result);
    EXPECT_EQ(initiate->result->bucket, initOptions->bucket) << "the request's own bucket and key";
    EXPECT_EQ(initiate->result->key, initOptions->key);
    const auto uploadId = initiate->result->uploadId;
    ASSERT_TRUE(uploadId && !uploadId->empty());
    EXPECT_NE(this->state().find("\"" + *uploadId + "\""), std::string::npos);

    char dir[] = "/tmp/wdc-mpu-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/part";
    const std::string link = std::string(dir) + "/link";
    std::ofstream(file) << "xxPART-TWOxx";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string one = "part-one|";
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
    EXPECT_EQ(this->readBack("mp/obj"), "part-one|PART-TWO");
    EXPECT_TRUE(this->serverHolds("mp/obj", 17));
    EXPECT_EQ(this->state().find("\"" + *uploadId + "\""), std::string::npos) << "the upload is gone";

    // Completing again fails (the upload is gone) and drops the earlier result.
    EXPECT_FALSE(this->perform(complete)->isOk());
    EXPECT_FALSE(complete->result);

    // Forbid-overwrite through the option key: the complete onto the existing object fails.
    ASSERT_TRUE(this->perform(initiate)->isOk());
    auto again = part(1, &one, "");
    again->options->uploadId = initiate->result->uploadId;
    ASSERT_TRUE(this->perform(again)->isOk());
    auto info = std::make_shared<WdoObjectPartInfo>();
    info->partNumber = 1;
    info->etag = again->result->etag;
    completeOptions->uploadId = initiate->result->uploadId;
    completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(1, info);
    completeOptions->setString("WDO_COMPLETE_MPU_OPTS_FORBID_OVERWRITE", "true");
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
    abortOptions->uploadId = initiate->result->uploadId;
    done = this->perform(abort);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(abort->result);
    EXPECT_EQ(this->state().find("\"" + *abortOptions->uploadId + "\""), std::string::npos);
}

// Forbid-overwrite when opening an upload: the Kvy dialect carries it to the complete (the
// S3 dialect cannot send it at this step and refuses: KvyOnlyCallsAreRefusedWithoutARequest).
STORE_CASE(ForbidOverwriteWhenOpeningAnUploadIsSent, kKvyOnlyCalls | kServerControl) {
    this->put("mpf/obj", "present");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto initOptions = this->objects_->initiateMultipartUploadOptions(ctx);
    initOptions->bucket = callStr("test-bucket");
    initOptions->key = callStr("mpf/obj");
    initOptions->setString("WDO_INIT_MPU_OPTS_FORBID_OVERWRITE", "1");
    auto initiate = this->objects_->initiateMultipartUploadCall(ctx, initOptions);
    const size_t forbids = this->journalCount("forbid-overwrite");
    auto done = this->perform(initiate);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_EQ(this->journalCount("forbid-overwrite"), forbids + 1);
}

STORE_CASE(ContinuationListingPagesCoverEveryEntryOnce, kObjectCalls) {
    for (int i = 0; i < 5; ++i) this->put("v2/k" + std::to_string(i), "x");
    this->put("v2/sub/deep", "x");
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
        options->continuationToken = callStr(token);
        auto call = this->objects_->listObjectsV2Call(ctx, options);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ++pages;
        EXPECT_EQ(*call->result->prefix, "v2/");
        EXPECT_EQ(call->result->keyCount,
                  static_cast<int64_t>(call->result->objectList->size() +
                                       (TypeParam::kKeyCountHasPrefixes ? call->result->commonPrefixes->size() : 0)));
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
}

// Versions: the twice-written key shows twice, a deleted key once more as a marker.
STORE_CASE(VersionListingPagesCoverEveryVersionOnce, kObjectCalls | kVersionListing) {
    for (int i = 0; i < 5; ++i) this->put("vl/k" + std::to_string(i), "x");
    this->put("vl/sub/deep", "x");
    this->put("vl/k1", "second version");
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto deleteOptions = this->objects_->deleteObjectOptions(ctx);
    deleteOptions->bucket = callStr("test-bucket");
    deleteOptions->key = callStr("vl/k2");
    ASSERT_TRUE(this->perform(this->objects_->deleteObjectCall(ctx, deleteOptions))->isOk());
    std::map<std::string, int> versions;
    std::string keyMarker, versionMarker;
    int32_t sizes = 0;
    for (int pages = 0;; ++pages) {
        auto options = this->objects_->listObjectVersionsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr("vl/k");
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
        keyMarker = *call->result->nextKeyMarker;
        versionMarker = *call->result->nextVersionIdMarker;
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(versions,
              (std::map<std::string, int>{{"vl/k0", 1}, {"vl/k1", 2}, {"vl/k2", 2}, {"vl/k3", 1}, {"vl/k4", 1}}));
    EXPECT_EQ(sizes, 7);
}

STORE_CASE(ListingsFailOnAnAnswerTheyCannotRead, kObjectCalls | kServerControl) {
    this->put("bad/k", "x");
    for (const char* body : {"<ListBucketResult><Contents><Key>bad/k", "not xml at all"}) {
        ASSERT_TRUE(this->server().addFault(std::string(R"({"method": "GET", "status": 200, "body": ")") + body +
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

STORE_CASE(PartsAndUploadsAreListedAndPartsCopied, kObjectCalls | kPartCalls | kServerControl) {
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
    EXPECT_EQ((*parts->result->partList)[0]->size, 4);
    EXPECT_EQ((*parts->result->partList)[1]->size, 20);
    EXPECT_EQ(*(*parts->result->partList)[0]->etag, *infos[0]->etag);
    EXPECT_EQ(*parts->result->uploadId, *uploadId);
    EXPECT_FALSE(parts->result->truncated);

    auto uploadsOptions = this->objects_->listMultipartUploadsOptions(ctx);
    EXPECT_EQ(uploadsOptions->maxUploads, 1000);
    uploadsOptions->bucket = callStr("test-bucket");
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
    EXPECT_EQ(this->readBack("pc/target"), "23450123456789abcdefghij");

    // Parts of an upload that is gone, or a copy from a missing source, fail with no result.
    done = this->perform(parts);
    EXPECT_FALSE(done->isOk());
    EXPECT_FALSE(parts->result);
    uploadsOptions->key = callStr("pc/");
    done = this->perform(uploads);
    ASSERT_TRUE(done->isOk());
    EXPECT_TRUE(!uploads->result->uploadList || uploads->result->uploadList->empty());
}

STORE_CASE(ArchiveDirectReadIsSetAndRead, kKvyOnlyCalls | kServerControl) {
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
    for (const bool enabled : {true, false, true}) {
        auto put = set(enabled);
        ASSERT_TRUE(this->perform(put)->isOk());
        EXPECT_TRUE(put->result);
        auto read = get();
        ASSERT_TRUE(this->perform(read)->isOk());
        EXPECT_EQ(read->result, enabled);
    }
    // A failed read answers false, and the context says why.
    ASSERT_TRUE(this->server().addFault(R"({"method": "GET", "status": 500, "count": 5})"));
    auto failed = get();
    EXPECT_FALSE(this->perform(failed)->isOk());
    EXPECT_FALSE(failed->result);
}

// Multi-delete, on one request or on the batch route: one result per deleted key, none in
// quiet mode or on the batch route, never an absent list. Keys with a space and keys below
// a folder go; a key not listed stays.
STORE_CASE(MultiDeleteRemovesEveryListedKey, kObjectCalls) {
    // s3rver drops a folder it has emptied, which races with a second delete emptying the
    // same folder: a key that stays keeps "md/" from emptying.
    this->put("md/keep", "k");
    for (const char* parallel : {static_cast<const char*>(nullptr), "false", "true"}) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string("parallel ") + (parallel ? parallel : "unset") + (quiet ? ", quiet" : ""));
            this->put("md/del a", "x");
            this->put("md/del/b", "y");
            auto call = this->multiDelete({"md/del a", "md/del/b"}, quiet, parallel);
            auto done = this->perform(call);
            ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
            ASSERT_TRUE(call->result);
            std::set<std::string> deleted;
            for (const auto& entry : *call->result) deleted.insert(*entry->key);
            const bool listed = !quiet && !(parallel && std::string(parallel) == "true");
            EXPECT_EQ(deleted, (listed ? std::set<std::string>{"md/del a", "md/del/b"} : std::set<std::string>{}));
            for (const char* key : {"md/del a", "md/del/b"}) {
                EXPECT_EQ(this->perform(this->status(key))->getStatus()->code, 3001) << key;
            }
        }
    }
    EXPECT_EQ(this->readBack("md/keep"), "k");
}

// A key the store keeps (the emulator refuses to delete an object stored with the metadata
// "locked: true") fails the call, quiet or not, naming the key; the other keys go.
STORE_CASE(MultiDeleteFailsOnAKeyTheStoreKeeps, kObjectCalls | kServerControl) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "verbose");
        this->put("mk/free", "x");
        this->put("mk/locked", "x", "", {{"locked", "true"}});
        auto call = this->multiDelete({"mk/free", "mk/locked"}, quiet, "false");
        auto done = this->perform(call);
        EXPECT_EQ(done->getStatus()->code, 3005);
        EXPECT_NE(done->getErrMsg()->find("mk/locked (AccessDenied"), std::string::npos) << *done->getErrMsg();
        EXPECT_FALSE(call->result);
        EXPECT_FALSE(this->holds("mk/free"));
        EXPECT_TRUE(this->holds("mk/locked"));
    }
}

// What multi-delete sends: one request, or on the batch route requests of at most 1000
// keys; nothing for a flag that is no boolean (1008), an empty list (an empty result) or a
// list with a hole (4120).
STORE_CASE(MultiDeleteSendsOneRequestOrBatchesOfAtMost1000Keys, kObjectCalls | kServerControl) {
    for (const bool quiet : {false, true}) {
        this->put("ms/a", "x");
        this->put("ms/b", "y");
        auto one = this->multiDelete({"ms/a", "ms/b"}, quiet, nullptr);
        const size_t posts = this->journalCount("\"POST\"");
        ASSERT_TRUE(this->perform(one)->isOk());
        EXPECT_EQ(this->journalCount("\"POST\""), posts + 1) << "quiet " << quiet;
    }

    std::vector<std::string> many;
    for (int i = 0; i < 2001; ++i) many.push_back("ms/many/" + std::to_string(i));
    auto seed = std::string(R"({"bucket": "test-bucket", "objects": [)");
    for (size_t i = 0; i < many.size(); ++i)
        seed.append(i ? "," : "").append(R"({"key": ")").append(many[i]).append(R"(", "size": 1})");
    seed += "]}";
    ASSERT_EQ(this->server().request("POST", "/__control/objects", seed).status, 200);
    auto batch = this->multiDelete(many, false, "true");
    const size_t posts = this->journalCount("\"POST\"");
    auto done = this->perform(batch);
    ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
    ASSERT_TRUE(batch->result);
    EXPECT_TRUE(batch->result->empty());
    EXPECT_EQ(this->journalCount("\"POST\"") - posts, 3u) << "1000, 1000 and 1 key";
    EXPECT_FALSE(this->holds("ms/many/0"));
    EXPECT_FALSE(this->holds("ms/many/2000"));

    const size_t before = this->journalCount("\"POST\"");
    auto bad = this->multiDelete({"ms/free"}, false, "yes");
    EXPECT_EQ(this->perform(bad)->getStatus()->code, 1008);
    auto none = this->multiDelete({}, false, nullptr);
    EXPECT_TRUE(this->perform(none)->isOk());
    ASSERT_TRUE(none->result);
    EXPECT_TRUE(none->result->empty());
    auto broken = this->multiDelete({"ms/free"}, false, nullptr);
    broken->options->objects->push_back(nullptr);
    done = this->perform(broken);
    EXPECT_EQ(done->getStatus()->code, 4120);
    EXPECT_EQ(*done->getErrMsg(), "delete multiple object is null");
    EXPECT_FALSE(broken->result);
    EXPECT_EQ(this->journalCount("\"POST\""), before) << "nothing sent";
}

// On the batch route a key the store keeps is tried once more on its own, and only that key;
// when that try fails too the call fails naming the key, quiet or not.
STORE_CASE(BatchDeleteRetriesOnlyTheKeysTheStoreKept, kObjectCalls | kServerControl) {
    for (const bool retryFails : {false, true}) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(retryFails ? "retry refused" : "retry served") + (quiet ? ", quiet" : ""));
            this->put("mb/free", "x");
            this->put("mb/other", "x");
            this->put("mb/locked", "x", "", {{"locked", "true"}});
            if (retryFails) {
                ASSERT_EQ(this->server()
                              .request("POST", "/__control/fault",
                                       R"({"method": "DELETE", "path_regex": "locked", "status": 403})")
                              .status,
                          200);
            }
            const size_t deletes = this->journalCount("\"DELETE\"");
            auto call = this->multiDelete({"mb/free", "mb/locked", "mb/other"}, quiet, "true");
            auto done = this->perform(call);
            EXPECT_EQ(this->journalCount("\"DELETE\"") - deletes, 1u) << "the kept key alone";
            EXPECT_FALSE(this->holds("mb/free"));
            EXPECT_FALSE(this->holds("mb/other"));
            EXPECT_EQ(this->holds("mb/locked"), retryFails);
            if (retryFails) {
                ASSERT_FALSE(done->isOk());
                EXPECT_NE(done->getErrMsg()->find("mb/locked"), std::string::npos) << *done->getErrMsg();
                EXPECT_FALSE(call->result);
            } else {
                EXPECT_TRUE(done->isOk()) << done->getStatus()->toString();
            }
        }
    }
}

// The S3 dialect refuses the calls only the Kvy dialect has (4001, naming the call) before
// anything is sent, and leaves no result.
STORE_CASE(KvyOnlyCallsAreRefusedWithoutARequest, kKvyOnlyRefusal | kServerControl) {
    this->put("ko/obj", "archived", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    const auto& objects = this->objects_;
    auto on = [](auto options) {
        options->bucket = callStr("test-bucket");
        return options;
    };
    auto onObject = [&](auto options) {
        on(options)->key = callStr("ko/obj");
        return options;
    };
    using Outcome = std::pair<std::shared_ptr<WdoStoreHandleCtx>, bool>;  // the context, and whether a result came
    auto run = [&](auto call) {
        auto done = this->perform(call);
        return Outcome{done, call && static_cast<bool>(call->result)};
    };
    const std::string hello = "hello";
    struct Row {
        const char* name;
        bool namedInMessage;
        std::function<Outcome()> perform;
    };
    const Row rows[] = {
        {"RestoreObject", true,
         [&] {
             auto options = onObject(objects->restoreObjectOptions(ctx));
             EXPECT_EQ(options->days, 1) << "a defined number of days";
             return run(objects->restoreObjectCall(ctx, options));
         }},
        {"AppendObject", true,
         [&] {
             auto options = onObject(objects->appendObjectOptions(ctx));
             options->buffer = hello.data();
             options->length = 5;
             options->position = callStr("0");
             auto outcome = run(objects->appendObjectCall(ctx, options));
             EXPECT_TRUE(options->body && *options->body == "hello") << "the body is copied once into the record";
             return outcome;
         }},
        {"PutObjectTagging", true,
         [&] {
             auto options = onObject(objects->putObjectTaggingOptions(ctx));
             (*options->tags)[callStr("team")] = callStr("storage");
             return run(objects->putObjectTaggingCall(ctx, options));
         }},
        {"GetObjectTagging", true,
         [&] { return run(objects->getObjectTaggingCall(ctx, onObject(objects->getObjectTaggingOptions(ctx)))); }},
        {"DeleteObjectTagging", true,
         [&] {
             return run(objects->deleteObjectTaggingCall(ctx, onObject(objects->deleteObjectTaggingOptions(ctx))));
         }},
        {"GetBucketInfo", true,
         [&] { return run(objects->getBucketInfoCall(ctx, on(objects->getBucketInfoOptions(ctx)))); }},
        {"GetObjectMeta", true,
         [&] { return run(objects->getObjectMetaCall(ctx, onObject(objects->getObjectMetaOptions(ctx)))); }},
        {"PutSymlink", true,
         [&] {
             auto options = onObject(objects->putSymlinkOptions(ctx));
             options->target = callStr("dir/a b.txt");
             return run(objects->putSymlinkCall(ctx, options));
         }},
        {"GetSymlink", true,
         [&] { return run(objects->getSymlinkCall(ctx, onObject(objects->getSymlinkOptions(ctx)))); }},
        {"PutArchiveDirectRead", true,
         [&] {
             auto options = on(objects->putArchiveDirectReadOptions(ctx));
             options->archiveDirectRead = true;
             return run(objects->putArchiveDirectReadCall(ctx, options));
         }},
        {"GetArchiveDirectRead", true,
         [&] { return run(objects->getArchiveDirectReadCall(ctx, on(objects->getArchiveDirectReadOptions(ctx)))); }},
        // Forbid-overwrite when opening an upload cannot be sent at this step in the S3 dialect.
        {"InitiateMultipartUpload with forbid-overwrite", false,
         [&] {
             auto options = onObject(objects->initiateMultipartUploadOptions(ctx));
             options->setString("WDO_INIT_MPU_OPTS_FORBID_OVERWRITE", "1");
             return run(objects->initiateMultipartUploadCall(ctx, options));
         }},
    };
    const std::string before = this->journal();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [done, hasResult] = row.perform();
        EXPECT_EQ(done->getStatus()->code, 4001);
        if (row.namedInMessage) {
            EXPECT_EQ(*done->getErrMsg(),
                      std::string("The path scheme should be kvy, only kvy support ") + row.name + ".");
        }
        EXPECT_FALSE(hasResult);
    }
    EXPECT_EQ(this->journal(), before) << "nothing sent";
}

// The status of a path through the meta table, which the open call asks: a file, a
// directory (for the object store a marker object "<key>/"), the root and missing paths.
STORE_CASE(PathStatusOfFilesDirectoriesAndMissingPaths, 0) {
    this->seed("/ps", 0, true);
    this->seed("/ps/file", 5);
    this->seed("/ps/dir", 0, true);
    struct Case {
        const char* path;
        int code;
        int32_t type;
        int64_t size;
    } cases[] = {
        {"/ps/file", 0, 2, 5},       {"/ps/dir", 0, 1, 0},         {"/ps/dir/", 0, 1, 0},   {"/", 0, 1, 0},
        {"/ps/missing", 3001, 0, 0}, {"/ps/missing/", 3001, 0, 0}, {"/ps/fil", 3001, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto call = this->pathStatus(c.path);
        ASSERT_TRUE(call);
        auto done = this->perform(call);
        EXPECT_EQ(done->getStatus()->code, c.code) << done->getStatus()->toString();
        if (c.code != 0) {
            EXPECT_FALSE(call->result);
            continue;
        }
        ASSERT_TRUE(call->result);
        EXPECT_EQ(call->result->type, c.type);
        EXPECT_EQ(call->result->size, c.size);
    }
}

// In the object store a key prefix with keys below it is a directory, though no object
// names it.
STORE_CASE(PathStatusOfADirectoryImpliedByKeysBelowIt, kImpliedDirectories) {
    this->put("pi/implicit/child", "x");
    auto call = this->pathStatus("/pi/implicit");
    auto done = this->perform(call);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(call->result);
    EXPECT_EQ(call->result->type, 1);
    EXPECT_EQ(call->result->size, 0);
}

// What a path status costs: the root nothing, a file one request, a directory marker
// the kind's count, an implicit directory or a missing path three, whose listing asks for
// a single key.
STORE_CASE(PathStatusCostsOneRequestPerProbe, kServerControl | kImpliedDirectories) {
    this->seed("/rc/file", 5);
    this->seed("/rc/dir", 0, true);
    this->put("rc/implicit/child", "x");
    const size_t marker = TypeParam::kMarkerStatusRequests;
    struct Case {
        const char* path;
        int code;
        int32_t type;
        size_t requests;
    } cases[] = {
        {"/", 0, 1, 0},
        {"/rc/file", 0, 2, 1},
        {"/rc/dir", 0, 1, marker},
        {"/rc/dir/", 0, 1, marker - 1},
        {"/rc/implicit", 0, 1, 3},
        {"/rc/missing", 3001, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t mark = this->server().journal().size();
        auto call = this->pathStatus(c.path);
        auto done = this->perform(call);
        ASSERT_EQ(done->getStatus()->code, c.code) << done->getStatus()->toString();
        if (c.code == 0) {
            ASSERT_TRUE(call->result);
            EXPECT_EQ(call->result->type, c.type);
        }
        const auto journal = this->server().journal().since(mark);
        EXPECT_EQ(journal.size(), c.requests);
        const auto listings = journal.withPathContaining("prefix=");
        for (const auto& listing : listings) EXPECT_EQ(listing.queryValue("max-keys"), "1") << listing.path;
    }
    // The missing path's answer names its key and bucket.
    auto missing = this->perform(this->pathStatus("/rc/missing"));
    EXPECT_EQ(*missing->getErrMsg(), "File not found: rc/missing in bucket test-bucket");
}

// A probe the store refuses (403) is a failure, never a missing path: no later probe and
// no listing follow a refused object probe, and a refused directory probe is the outcome
// even when nothing is listed under the key.
STORE_CASE(PathStatusOfARefusedProbeIsAnError, kObjectCalls | kServerControl) {
    this->put("ed/file", "data");
    ASSERT_TRUE(this->server().addFault(
        R"j({"method": "HEAD", "path_regex": "ed(/|%2F)file($|\\?)", "status": 403, "count": -1})j"));
    const size_t mark = this->server().journal().size();
    auto done = this->perform(this->pathStatus("/ed/file"));
    EXPECT_NE(done->getStatus()->code, 0);
    EXPECT_NE(done->getStatus()->code, 3001) << done->getStatus()->toString();
    const auto sent = this->server().journal().since(mark);
    EXPECT_GT(sent.size(), 0u);
    EXPECT_EQ(sent.withPathContaining("file/").size() + sent.withPathContaining("file%2F").size() +
                  sent.withPathContaining("folder").size() + sent.withPathContaining("prefix=").size(),
              0u);

    ASSERT_TRUE(this->server().reset());
    ASSERT_TRUE(this->server().addFault(
        R"j({"method": "HEAD", "path_regex": "ed(/|%2F)gone(/|%2F|_)", "status": 403, "count": -1})j"));
    done = this->perform(this->pathStatus("/ed/gone"));
    EXPECT_NE(done->getStatus()->code, 0);
    EXPECT_NE(done->getStatus()->code, 3001) << done->getStatus()->toString();
}

// The listing probe reads on past an empty truncated page, from the position the page
// names and with pages of 100 keys; an empty truncated page that names no position is an
// error, never a restart.
STORE_CASE(PathStatusListsOnPastEmptyTruncatedPages, kObjectCalls | kServerControl | kImpliedDirectories) {
    this->put("lt/implicit/child", "x");
    const std::string page = R"(<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>test-bucket</Name>)"
                             R"(<Prefix>lt/implicit/</Prefix><MaxKeys>1</MaxKeys><IsTruncated>true</IsTruncated>)";
    const std::string rule = R"({"method": "GET", "path_regex": "prefix=lt", "status": 200, "body": ")";
    ASSERT_TRUE(this->server().addFault(rule + page + R"(<NextMarker>lt/implicit/</NextMarker></ListBucketResult>"})"));
    size_t mark = this->server().journal().size();
    auto call = this->pathStatus("/lt/implicit");
    auto done = this->perform(call);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_EQ(call->result->type, 1);
    const auto listings = this->server().journal().since(mark).withPathContaining("prefix=lt");
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[1].queryValue("max-keys"), "100");
    EXPECT_TRUE(listings[1].queryValue("marker").has_value());

    ASSERT_TRUE(this->server().addFault(rule + page + R"(</ListBucketResult>"})"));
    mark = this->server().journal().size();
    done = this->perform(this->pathStatus("/lt/implicit"));
    EXPECT_NE(done->getStatus()->code, 0);
    EXPECT_NE(done->getStatus()->code, 3001) << done->getStatus()->toString();
    EXPECT_EQ(this->server().journal().since(mark).withPathContaining("prefix=lt").size(), 1u);
}

// The S3 dialect's folder object "<key>_$folder$" makes a directory where the dialect
// knows it; keys with "//" are paths of their own.
STORE_CASE(PathStatusOfFolderObjectsAndDoubleSlashKeys, kImpliedDirectories) {
    this->put("fo/dir_$folder$", "");
    if (TypeParam::kKeepsDoubleSlashKeys) this->put("fo//x", "y");
    struct Case {
        const char* path;
        int code;
        int32_t type;
    } cases[] = {
        {"/fo/dir", TypeParam::kFolderObjectIsDirectory ? 0 : 3001, 1},
        {"/fo//x", 0, 2},
        {"/fo/", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (!TypeParam::kKeepsDoubleSlashKeys && std::string_view(c.path).find("//") != std::string_view::npos)
            continue;
        auto call = this->pathStatus(c.path);
        auto done = this->perform(call);
        ASSERT_EQ(done->getStatus()->code, c.code) << done->getStatus()->toString();
        if (c.code == 0) {
            EXPECT_EQ(call->result->type, c.type);
        }
    }
}

// A file's status carries the object's meta info; meta info without a time of its own keeps
// the store's modification time.
STORE_CASE(PathStatusTakesMetaInfoAndKeepsTheStoresTime, kKvyOnlyCalls) {
    auto metaOf = [](int64_t mtime) {
        auto info = std::make_shared<WdoFileMetaInfo>();
        info->setOwner(callStr("alice"));
        info->setMtime(mtime);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        return *WdcKvyUtils::fileMetaInfoToJsonString(ctx, info);
    };
    this->put("mi/unset", "data", "", {{"wirax", metaOf(-1)}});
    this->put("mi/set", "data", "", {{"wirax", metaOf(12345)}});
    for (auto [path, keepsStoreTime] : {std::pair{"/mi/unset", true}, std::pair{"/mi/set", false}}) {
        SCOPED_TRACE(path);
        auto call = this->pathStatus(path, true);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result->owner);
        EXPECT_EQ(*call->result->owner, "alice");
        if (keepsStoreTime) {
            EXPECT_GT(call->result->mtime, 12345);
        } else {
            EXPECT_EQ(call->result->mtime, 12345);
        }
    }
}

// A symbolic link: the file status follows it and reports the target (its type too), the
// link status reports the link with its target's path; a link whose target is missing has
// the target's not-found status.
STORE_CASE(StatusOfSymbolicLinksAndTheirTargets, kKvyOnlyCalls | kServerControl) {
    this->put("sy/data", "0123456789");
    this->seed("/sy/dir", 0, true);
    this->link("sy/tofile", "sy/data");
    this->link("sy/todir", "sy/dir");
    this->link("sy/dangling", "sy/none");
    struct Case {
        const char* path;
        int32_t type;
        int64_t size;
        const char* shownPath;
    } cases[] = {
        {"/sy/tofile", 2, 10, "/sy/data"},
        {"/sy/todir", 1, 0, "/sy/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto call = this->pathStatus(c.path, true);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        EXPECT_EQ(call->result->type, c.type);
        EXPECT_EQ(call->result->size, c.size);
        EXPECT_EQ(*call->result->path->getPath(), c.shownPath);
    }
    auto dangling = this->pathStatus("/sy/dangling", true);
    EXPECT_EQ(this->perform(dangling)->getStatus()->code, 3001);

    auto own = this->linkStatus("/sy/tofile");
    auto done = this->perform(own);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_EQ(own->result->type, 3);
    EXPECT_EQ(*own->result->path->getPath(), "/sy/tofile");
    ASSERT_TRUE(own->result->symlink);
    EXPECT_EQ(*own->result->symlink->getPath(), "/sy/data");
    auto plain = this->linkStatus("/sy/data");
    ASSERT_TRUE(this->perform(plain)->isOk());
    EXPECT_EQ(plain->result->type, 2);
    EXPECT_EQ(plain->result->size, 10);
}

// The S3 dialect has no links: the link status is refused without a request.
STORE_CASE(LinkStatusIsRefusedWithoutARequest, kKvyOnlyRefusal | kServerControl) {
    this->put("lr/data", "x");
    const size_t mark = this->server().journal().size();
    auto call = this->linkStatus("/lr/data");
    auto done = this->perform(call);
    EXPECT_EQ(done->getStatus()->code, 4001);
    EXPECT_EQ(*done->getErrMsg(), "The path scheme should be kvy, only kvy support GetFileLinkStatus.");
    EXPECT_FALSE(call->result);
    EXPECT_EQ(this->server().journal().size(), mark);
}

// Flags outside the supported range are refused (4001) before anything else; the open of a
// missing file, and creating without overwriting a file that is there, fail without a stream.
STORE_CASE(OpenRefusesFlagsOutOfRangeAndFailsWithoutAStream, 0) {
    this->seed("/op", 0, true);
    this->seed("/op/file", 5);
    for (int32_t flags : {0, -1, 262143}) {
        auto opened = this->open("/op/file", flags);
        EXPECT_EQ(opened.ctx->getStatus()->code, 4001) << flags;
        EXPECT_EQ(*opened.ctx->getErrMsg(), "open flags not supported") << flags;
        EXPECT_FALSE(opened.io) << flags;
    }
    auto missing = this->open("/op/missing", 0x10000);
    EXPECT_FALSE(missing.ctx->isOk());
    EXPECT_FALSE(missing.io);
    auto exists = this->open("/op/file", 1);
    EXPECT_FALSE(exists.ctx->isOk());
    EXPECT_FALSE(exists.io);
}

// With its streams the open asks whether the file is there: a missing file is 3001, and
// creating without overwriting finds the file there (4111).
STORE_CASE(OpenFindsWhetherTheFileIsThere, kFileStreams) {
    this->seed("/oe", 0, true);
    this->seed("/oe/file", 5);
    auto missing = this->open("/oe/missing", 0x10000);
    EXPECT_EQ(missing.ctx->getStatus()->code, 3001) << missing.ctx->getStatus()->toString();
    EXPECT_FALSE(missing.io);
    auto exists = this->open("/oe/file", 1);
    EXPECT_EQ(exists.ctx->getStatus()->code, 4111) << exists.ctx->getStatus()->toString();
    EXPECT_FALSE(exists.io);
}

// What an opened stream writes is the file: an empty one, one below a part and one of several
// parts (a multipart upload) read back byte for byte through a read open.
STORE_CASE(WrittenFilesReadBackByteForByte, kFileStreams | kObjectCalls) {
    this->seed("/wb", 0, true);
    for (size_t size : {size_t{0}, size_t{1000}, size_t{(17 << 20) + 3}}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        uint32_t x = static_cast<uint32_t>(size) + 7;
        for (auto& c : body) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        const std::string path = "/wb/f" + std::to_string(size);
        auto written = this->open(path, 0x2 | 0x1);
        ASSERT_TRUE(written.ctx->isOk()) << written.ctx->getStatus()->toString();
        ASSERT_TRUE(written.io && written.io->writer);
        for (size_t at = 0; at < body.size(); at += 3 << 20) {
            auto ctx = this->store_->createStoreHandleCtx(nullptr);
            written.io->writer->write(ctx, body.data() + at,
                                      static_cast<int64_t>(std::min(body.size() - at, size_t{3} << 20)));
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        }
        auto closed = this->store_->createStoreHandleCtx(nullptr);
        written.io->writer->close(closed, true);
        ASSERT_TRUE(closed->isOk()) << closed->getStatus()->toString();

        auto read = this->open(path, 0x10000);
        ASSERT_TRUE(read.ctx->isOk()) << read.ctx->getStatus()->toString();
        ASSERT_TRUE(read.io && read.io->reader);
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        EXPECT_EQ(read.io->reader->getFileLength(ctx), static_cast<int64_t>(size));
        std::string back(size, '\0');
        int64_t n = 0;
        if (size > 0) read.io->reader->pread(ctx, 0, static_cast<int64_t>(size), back.data(), n);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        EXPECT_EQ(n, static_cast<int64_t>(size));
        EXPECT_TRUE(back == body);
    }
}

// A fault rule's pattern of a key in a request path: its '/' may travel as %2F.
std::string keyPattern(const std::string& key) {
    std::string pattern;
    for (char c : key) pattern += c == '/' ? std::string("(/|%2F)") : std::string(1, c);
    return pattern;
}

// A flushable stream keeps what it uploaded directly: a write after the flush rebuilds the
// file from those bytes too, so the file holds them followed by the write, and every call
// is OK.
STORE_CASE(FlushableStreamKeepsDirectlyUploadedBytes, kFileStreams | kObjectCalls) {
    this->seed("/fd", 0, true);
    auto opened = this->openOn(this->store_, "/fd/f", 0x2 | 0x1, {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}});
    ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
    ASSERT_TRUE(opened.io && opened.io->writer);
    auto& writer = opened.io->writer;
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    writer->directUpload(ctx, "hello ", 6);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    writer->flush(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(this->readBack("fd/f"), "hello ");
    writer->write(ctx, "world", 5);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(writer->tell(ctx), 11);
    writer->close(ctx, true);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(this->readBack("fd/f"), "hello world");
}

// A direct upload on an append stream is appended like a write.
STORE_CASE(AppendStreamAppendsADirectUpload, kKvyOnlyCalls) {
    this->seed("/ad", 0, true);
    auto opened = this->openOn(this->store_, "/ad/f", 0x4 | 0x2 | 0x1, {});
    ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
    ASSERT_TRUE(opened.io && opened.io->writer);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    opened.io->writer->write(ctx, "head|", 5);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    opened.io->writer->directUpload(ctx, "direct", 6);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    opened.io->writer->close(ctx, true);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(this->readBack("ad/f"), "head|direct");
}

// An append stream opened on an object whose status names no CRC-64, or names two, goes on
// from the object's length with its CRC-64 unknown: it checks nothing against it, and every
// append is taken, never failed as a mismatch. A status that names one other CRC-64 than the
// object's is a true mismatch: the first append the store answers with the object's own fails
// (1005), and its bytes stay in the store. On every transport, at the default retry count and
// with one attempt.
STORE_CASE(AnAppendOnAnObjectWhoseCrc64IsUnknownChecksNothingAgainstIt, kKvyOnlyCalls | kServerControl) {
    struct Case {
        const char* name;
        const char* head;  // how every HEAD of the key answers while the stream opens
        bool mismatch;
    } cases[] = {
        {"no CRC-64", R"("omit_headers": ["x-kvy-hash-crc64ecma"])", false},
        {"CRC-64 twice", R"("add_headers": [["x-kvy-hash-crc64ecma", "1"]])", false},
        {"an empty CRC-64",
         R"("omit_headers": ["x-kvy-hash-crc64ecma"], "add_headers": [["x-kvy-hash-crc64ecma", ""]])", false},
        {"another CRC-64",
         R"("omit_headers": ["x-kvy-hash-crc64ecma"], "add_headers": [["x-kvy-hash-crc64ecma", "1"]])", true},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            this->seed("/au", 0, true);
            const std::string key = "au/f" + std::to_string(n++);
            {
                auto first = this->openOn(store, "/" + key, 0x4 | 0x2 | 0x1, {});
                ASSERT_TRUE(first.ctx->isOk()) << first.ctx->getStatus()->toString();
                ASSERT_TRUE(first.io && first.io->writer);
                auto ctx = store->createStoreHandleCtx(nullptr);
                first.io->writer->write(ctx, "first|", 6);
                first.io->writer->close(ctx, true);
                ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            }
            ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": ")" + keyPattern(key) +
                                                R"($", "count": -1, )" + c.head + "}"));
            auto opened = this->openOn(store, "/" + key, 0x4 | 0x2 | 0x1, {});
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            auto ctx = store->createStoreHandleCtx(nullptr);
            opened.io->writer->write(ctx, "second", 6);
            const std::string message = ctx->getStatus()->toString();
            if (c.mismatch) {
                EXPECT_EQ(ctx->getStatus()->code, 1005) << message;
                EXPECT_NE(message.find("crc64 mismatch"), std::string::npos) << message;
                EXPECT_EQ(this->readBack(key), "first|second") << "the store took the append";
                continue;
            }
            ASSERT_TRUE(ctx->isOk()) << message;
            opened.io->writer->write(ctx, "|third", 6);
            opened.io->writer->close(ctx, true);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            EXPECT_EQ(this->readBack(key), "first|second|third");
        }
        this->server().reset();
    }
}

// A stream that goes on from a file's length, or reads up to it, is not opened on a file
// whose status names no length: read as 0, a flushing append would write over the file's
// bytes, an append would go on at 0 and a reader would find the file empty. The open fails
// naming the unknown length, and the file stays as it was. On every transport, at the
// default retry count and with one attempt.
STORE_CASE(AStreamIsNotOpenedFromALengthTheStatusDidNotName, kFileStreams | kServerControl | kObjectCalls) {
    const bool kvy = std::string_view(TypeParam::kHeaderPrefix) == "x-kvy-";
    struct Case {
        const char* name;
        int32_t flags;
        std::map<std::string, std::string> keys;
        bool kvyOnly;
    } cases[] = {
        {"a flushing append", 0x4 | 0x2 | 0x1, {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}}, false},
        {"an append", 0x4 | 0x2 | 0x1, {}, true},
        {"a reader", 0x10000, {}, false},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        for (const auto& c : cases) {
            if (c.kvyOnly && !kvy) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            this->seed("/lu", 0, true);
            this->put("lu/f", "first|");
            ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": "lu(/|%2F)f$", "count": -1, )"
                                                R"("omit_headers": ["Content-Length"]})"));
            auto opened = this->openOn(store, "/lu/f", c.flags, c.keys);
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            const std::string message = opened.ctx->getStatus()->toString();
            EXPECT_FALSE(opened.ctx->isOk()) << "opened";
            EXPECT_NE(message.find("length of the"), std::string::npos) << message;
            EXPECT_NE(message.find("is unknown"), std::string::npos) << message;
            if (opened.io && opened.io->writer) {
                // Should it have opened, what it writes must not take the file's bytes.
                auto ctx = store->createStoreHandleCtx(nullptr);
                opened.io->writer->write(ctx, "second", 6);
                opened.io->writer->close(ctx, true);
            }
            EXPECT_EQ(this->readBack("lu/f"), "first|");
        }
    }
}

// The store's CRC-64 of a put is a decimal number: one written with leading zeros is the
// same number and the put stands; a text that is no decimal number of 64 bits tells nothing
// of the bytes, so the put stands as with a store that gives none, and the object it wrote
// over an older one stays. Only another number is a mismatch: the put fails (1005), and only
// its own object is removed. On every transport, at the default retry count and with one
// attempt.
STORE_CASE(APutIsCheckedAgainstTheNumberItsCrc64Writes, kKvyOnlyCalls | kServerControl | kFileStreams) {
    const std::string body = "some bytes";
    const std::string crc = std::to_string(WcomCrc64::CalcCrc(0, body.data(), body.size()));
    struct Case {
        std::string name;
        std::string answered;
        bool mismatch;
    } cases[] = {
        {"not a number", "abc", false},
        {"the number and a letter", crc + "x", false},
        {"past 64 bits", "18446744073709551616", false},
        {"the number with a leading zero", "0" + crc, false},
        {"another number with a leading zero", "0" + std::to_string(std::stoull(crc) ^ 1u), true},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + ", " + transport + ", retry count " + retries);
            this->seed("/pc", 0, true);
            this->put("pc/f", "an older object");
            ASSERT_TRUE(this->server().addFault(R"({"method": "PUT", "path_regex": "pc(/|%2F)f$", "count": 1, )"
                                                R"("omit_headers": ["x-kvy-hash-crc64ecma"], )"
                                                R"("add_headers": [["x-kvy-hash-crc64ecma", ")" +
                                                c.answered + R"("]]})"));
            auto opened = this->openOn(store, "/pc/f", 0x2 | 0x1, {});
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            auto ctx = store->createStoreHandleCtx(nullptr);
            opened.io->writer->write(ctx, body.data(), static_cast<int64_t>(body.size()));
            opened.io->writer->close(ctx, true);
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            const std::string message = ctx->getStatus()->toString();
            if (c.mismatch) {
                EXPECT_EQ(ctx->getStatus()->code, 1005) << message;
                EXPECT_EQ(this->bucketOnServer().count("pc/f"), 0u) << "the put's own object is removed";
            } else {
                EXPECT_TRUE(ctx->isOk()) << message;
                EXPECT_EQ(this->readBack("pc/f"), body);
            }
        }
    }
}
// An append the store served whose answer was a server error or lost is settled by reading
// the object back: its new length and CRC-64 show the append, which then succeeds, whether the
// retries sent it again and the store refused the resend (PositionNotEqualToLength) or there was
// one send; a read-back that cannot show it (no CRC-64, no Content-Length) leaves the outcome
// unknown (3005), never a refusal. The bytes are stored either way. On every transport, at the
// default retry count and with one attempt.
STORE_CASE(AnAppendServedWithAnUnclearAnswerIsSettledByReadingItBack, kKvyOnlyCalls | kServerControl) {
    struct Case {
        const char* name;
        const char* first;  // the rule of the second append's first send
        const char* head;   // what every HEAD of the key then leaves off, or null
    } cases[] = {
        {"a server error", R"("serve_first": true, "status": 503)", nullptr},
        {"its answer lost", R"("drop_answer": true)", nullptr},
        {"a server error, a head without CRC-64", R"("serve_first": true, "status": 503)", "x-kvy-hash-crc64ecma"},
        {"a server error, a head without its length", R"("serve_first": true, "status": 503)", "Content-Length"},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            this->seed("/ap", 0, true);
            const std::string key = "ap/f" + std::to_string(n++);
            auto opened = this->openOn(store, "/" + key, 0x4 | 0x2 | 0x1, {});
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            auto ctx = store->createStoreHandleCtx(nullptr);
            opened.io->writer->write(ctx, "first|", 6);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            ASSERT_TRUE(this->server().addFault(R"({"method": "POST", "path_regex": ")" + keyPattern(key) +
                                                R"(\\?append", "count": 1, )" + c.first + "}"));
            if (c.head) {
                ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": ")" + keyPattern(key) +
                                                    R"($", "count": -1, "omit_headers": [")" + c.head + R"("]})"));
            }
            auto appended = store->createStoreHandleCtx(nullptr);
            opened.io->writer->write(appended, "second", 6);
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            const std::string message = appended->getStatus()->toString();
            EXPECT_EQ(this->readBack(key), "first|second") << "the store served the append";
            if (c.head) {
                EXPECT_EQ(appended->getStatus()->code, 3005) << message;
                EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
                continue;
            }
            ASSERT_TRUE(appended->isOk()) << message;
            opened.io->writer->write(appended, "|third", 6);
            opened.io->writer->close(appended, true);
            ASSERT_TRUE(appended->isOk()) << appended->getStatus()->toString();
            EXPECT_EQ(this->readBack(key), "first|second|third");
        }
        this->server().reset();
    }
}

// Another client's tag set put on an object as that client sends it: the Tagging document
// in a signed PUT, outside the store under test (its tag calls drop a tag without a value).
std::shared_ptr<WdoStatus> putTagsRaw(const std::shared_ptr<WdcObjectHttpOptions>& o, const std::string& key,
                                      const std::map<std::string, std::string>& tags) {
    std::string body = "<Tagging><TagSet>";
    for (const auto& [name, value] : tags) body += "<Tag><Key>" + name + "</Key><Value>" + value + "</Value></Tag>";
    body += "</TagSet></Tagging>";
    auto r = std::make_shared<WdcObjectHttpRequest>();
    r->setMethod(PUT);
    r->setObjectType(o->getObjectType());
    r->setOperation(WDC_OP_PUT_OBJECT_TAGGING);
    WdcObjectHttpBaseCall(o).initRequestWithOptions(r);
    r->setBucket(callStr("test-bucket"));
    r->setObject(callStr(key));
    r->addQueryParam(callStr("tagging"), callStr(""));
    r->setBody(callStr(body));
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, o);
    if (!client) return ctx->getStatus();
    auto response = std::make_shared<WdcObjectHttpResponse>();
    client->sendRequest(r, response);
    return response->getStatus();
}

// A complete the store served although its answer was lost or a server error, and that was
// sent again and told NoSuchUpload, holds its object: the key's object is the one assembled
// from its parts, and the complete succeeds with it. A head of the key that answers no ETag
// shows nothing either way: the outcome is unknown (3005), never NoSuchUpload. With one
// attempt a server error is not sent again: the key is read all the same, its object assembled
// from the parts is the complete's, and only when nothing shows it does the failure stand as
// it came. On every transport, at the default retry count and with one attempt.
STORE_CASE(ACompleteTheStoreServedHoldsItsObject, kObjectCalls | kPartCalls | kServerControl) {
    struct Case {
        const char* name;
        const char* firstAnswer;  // the rule of the complete's first send
        bool headWithoutEtag;     // every head of the key leaves its ETag off
    } cases[] = {
        {"the answer lost", R"("drop_answer": true)", false},
        {"a server error after the store served it", R"("serve_first": true, "status": 500)", false},
        {"a server error after the store served it, a head without ETag", R"("serve_first": true, "status": 500)",
         true},
    };
    const std::string one = "part one, ";
    const std::string two = "part two";
    for (const auto& [impl, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.retry.count", retries}, {"fs.wdo.http.impl", impl}});
        auto objects = store->getObjectOperation();
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(impl) + ", retry count " + retries + ": " + c.name);
            const std::string key = "cs/" + std::string(impl) + "/" + retries + "/f" + std::to_string(n++);
            auto ctx = store->createStoreHandleCtx(nullptr);
            auto initOptions = objects->initiateMultipartUploadOptions(ctx);
            initOptions->bucket = callStr("test-bucket");
            initOptions->key = callStr(key);
            auto initiate = objects->initiateMultipartUploadCall(ctx, initOptions);
            store->perform(ctx, initiate);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            std::vector<std::shared_ptr<WdoObjectPartInfo>> infos;
            int32_t number = 0;
            for (const std::string* body : {&one, &two}) {
                auto options = objects->uploadPartOptions(ctx);
                options->bucket = callStr("test-bucket");
                options->key = callStr(key);
                options->uploadId = initiate->result->uploadId;
                options->partNumber = ++number;
                options->buffer = body->data();
                options->length = static_cast<int64_t>(body->size());
                auto part = objects->uploadPartCall(ctx, options);
                store->perform(ctx, part);
                ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
                auto info = std::make_shared<WdoObjectPartInfo>();
                info->partNumber = number;
                info->etag = part->result->etag;
                infos.push_back(info);
            }
            ASSERT_TRUE(this->server().addFault(R"({"method": "POST", "path_regex": ")" + keyPattern(key) +
                                                R"(\\?uploadId=", "count": 1, )" + c.firstAnswer + "}"));
            if (c.headWithoutEtag) {
                ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": ")" + keyPattern(key) +
                                                    R"($", "count": -1, "omit_headers": ["ETag"]})"));
            }
            auto completeOptions = objects->completeMultipartUploadOptions(ctx);
            completeOptions->bucket = callStr("test-bucket");
            completeOptions->key = callStr(key);
            completeOptions->uploadId = initiate->result->uploadId;
            completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(infos);
            auto complete = objects->completeMultipartUploadCall(ctx, completeOptions);
            const auto before = this->server().journal().mark();
            auto done = store->createStoreHandleCtx(nullptr);
            store->perform(done, complete);
            const auto journal = this->server().journal().after(before);
            const auto completes =
                journal.where([](const auto& r) { return r.method == "POST" && r.queryValue("uploadId").has_value(); });
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            const std::string message = done->getStatus()->toString();
            EXPECT_EQ(this->readBack(key), one + two) << "the store served the complete";
            // With one attempt only a transport's own resend of a lost answer on a kept
            // connection sends the complete again; a server error is never sent again then.
            const bool oneAttempt = std::string_view(retries) == "1";
            const bool sentAgain = completes.size() == 2;
            ASSERT_LE(completes.size(), 2u) << journal.describe();
            if (!oneAttempt || std::string_view(c.firstAnswer).find("500") != std::string_view::npos) {
                EXPECT_EQ(sentAgain, !oneAttempt) << journal.describe();
            }
            if (c.headWithoutEtag && !sentAgain) {
                // One send, a server error, and nothing shows the object: the error stands.
                EXPECT_FALSE(done->isOk()) << message;
                EXPECT_NE(done->getStatus()->code, 6404) << message;
            } else if (c.headWithoutEtag) {
                EXPECT_EQ(done->getStatus()->code, 3005) << message;
                EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
            } else {
                EXPECT_TRUE(done->isOk()) << message;
                ASSERT_TRUE(complete->result);
                EXPECT_NE(complete->result->etag->find("-2"), std::string::npos) << *complete->result->etag;
            }
        }
        this->server().reset();
    }
}

// What a conversion for append works on: a file with a non-Standard class, a content type,
// user metadata and tags, one of them with an empty value and one whose text does not
// percent-decode, as another client stored them.
template <class Kind>
class ConversionForAppendTest : public WdoStoreConformanceTest<Kind> {
protected:
    const std::string old_ = "0123456789";
    const std::string prefix_ = Kind::kHeaderPrefix;
    // The tags as the store's tag read hands them on (decoded)...
    const std::map<std::string, std::string> tags_ = {{"flag", ""}, {"team", "storage"}, {"tier", "warm"}};
    // ...and every tag as the store keeps it, the one the read cannot decode too.
    const std::map<std::string, std::string> storedTags_ = {
        {"flag", ""}, {"rate", "100%"}, {"team", "storage"}, {"tier", "warm"}};

    // The tag set the emulator keeps for key, its texts as they were sent.
    std::map<std::string, std::string> tagsOnServer(const std::string& key) {
        rapidjson::Document document;
        document.Parse(this->state().c_str());
        std::map<std::string, std::string> found;
        const std::string name = "test-bucket/" + key;
        if (document.HasParseError() || !document.HasMember("reads")) return found;
        const auto& tags = document["reads"]["tags"];
        if (!tags.HasMember(name.c_str())) return found;
        for (const auto& pair : tags[name.c_str()].GetArray()) found[pair[0].GetString()] = pair[1].GetString();
        return found;
    }

    std::map<std::string, std::string> tagsOf(const std::string& key) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->getObjectTaggingOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key);
        auto call = this->objects_->getObjectTaggingCall(ctx, options);
        std::map<std::string, std::string> found;
        if (!this->perform(call)->isOk() || !call->result || !call->result->tagPair) return found;
        for (const auto& [name, value] : *call->result->tagPair) found[*name] = *value;
        return found;
    }
    void seedFile(const std::string& key) {
        auto status = wirax::testing::rawPut(Kind::writer(), key, old_,
                                             {{prefix_ + "storage-class", "IA"},
                                              {prefix_ + "meta-note", "kept"},
                                              {"Content-Type", "application/x-ledger"}});
        ASSERT_EQ(status->code, 0) << status->toString();
        status = putTagsRaw(Kind::writer(), key, storedTags_);
        ASSERT_EQ(status->code, 0) << status->toString();
        ASSERT_EQ(tagsOf(key), tags_);
        ASSERT_EQ(tagsOnServer(key), storedTags_);
    }
    // The key holds the file as it was: its bytes, class, content type, metadata and tags.
    void expectAsItWas(const std::string& key) {
        EXPECT_EQ(this->readBack(key), old_);
        EXPECT_EQ(this->storedHeader(key, prefix_ + "meta-note"), "kept");
        EXPECT_EQ(this->storedHeader(key, prefix_ + "storage-class"), "IA");
        EXPECT_EQ(this->storedHeader(key, "Content-Type"), "application/x-ledger");
        EXPECT_EQ(tagsOf(key), tags_);
        EXPECT_EQ(tagsOnServer(key), storedTags_) << "every tag goes back as it was stored";
    }
};

// Every later call of a writer whose conversion failed reports the failure (4115).
void expectLatched(const std::shared_ptr<WdoStore>& store, const std::shared_ptr<WdoWriter>& writer) {
    using Step = std::function<void(const std::shared_ptr<WdoStoreHandleCtx>&)>;
    for (const auto& [what, step] : std::vector<std::pair<const char*, Step>>{
             {"write", [&](auto ctx) { writer->write(ctx, "CD", 2); }},
             {"direct upload", [&](auto ctx) { writer->directUpload(ctx, "CD", 2); }},
             {"flush", [&](auto ctx) { writer->flush(ctx); }},
             {"close", [&](auto ctx) { writer->close(ctx, true); }}}) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        step(ctx);
        EXPECT_EQ(ctx->getStatus()->code, 4115) << what << ": " << ctx->getStatus()->toString();
    }
}

// A plain file opened for append is converted by its first write: its bytes are read, the
// object deleted and the bytes with the write appended at 0. When a step fails the bucket
// holds the file as it was (its old bytes, storage class, content type, user metadata and
// every tag, an empty-valued one too) and nothing else, and the stream reports the failure
// from every later call, close included. A tag read that answers no tag set is a failed
// step: the file is not deleted. On every transport.
STORE_CASE_OF(ConversionForAppendTest, AFailedConversionForAppendLeavesTheFileAsItWas, kKvyOnlyCalls | kServerControl) {
    struct Case {
        const char* step;
        const char* fault;  // %s: the file's key
    } cases[] = {
        // Every fault lasts: a retry meets it again. (Every transport runs with one retry: the
        // Beast channel is made within the retry count's attempts.)
        {"read", R"({"method": "GET", "path_regex": "%s$", "status": 500, "count": -1})"},
        // A success without a tag set says nothing of the tags: taken for "none", the
        // conversion would go on and the tags be lost.
        {"tag read answered without a tag set",
         R"({"method": "GET", "path_regex": "%s\\?tagging", "status": 200, "count": -1})"},
        {"delete", R"({"method": "DELETE", "path_regex": "%s$", "status": 500, "count": -1})"},
        // The delete took the object but no answer came.
        {"delete answer lost", R"({"method": "DELETE", "path_regex": "%s$", "drop_answer": true, "count": -1})"},
        {"append", R"({"method": "POST", "path_regex": "%s\\?append", "status": 500, "count": -1})"},
        // The append landed (the object now holds old bytes and the write) but no answer came.
        {"append answer lost", R"({"method": "POST", "path_regex": "%s\\?append", "drop_answer": true, "count": -1})"},
    };
    for (const auto& [impl, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.retry.count", retries}, {"fs.wdo.http.impl", impl}});
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(impl) + ", retry count " + retries + ": " + c.step);
            const std::string key = "cv/" + std::string(impl) + "/" + retries + "/f" + std::to_string(n++);
            this->seedFile(key);
            if (::testing::Test::HasFatalFailure()) return;
            auto opened = this->openOn(store, "/" + key, 0x4 | 0x2 | 0x1, {});
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            std::string fault = c.fault;
            fault.replace(fault.find("%s"), 2, keyPattern(key));
            ASSERT_TRUE(this->server().addFault(fault));
            auto& writer = opened.io->writer;
            auto written = store->createStoreHandleCtx(nullptr);
            writer->write(written, "AB", 2);
            EXPECT_FALSE(written->isOk());
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            EXPECT_EQ(this->bucketOnServer(), (std::map<std::string, int64_t>{{key, 10}}));
            this->expectAsItWas(key);
            expectLatched(store, writer);
            EXPECT_EQ(this->readBack(key), this->old_);
            this->server().reset();  // the rules left and the bucket
        }
    }
}

// A stream whose write or flush failed stays failed, whichever writer stands behind it: every
// later write, direct upload, flush and close fails with 4115 and sends nothing, so the file
// holds what it held before the failure (what an earlier flush or append made of it, or
// nothing) and never later bytes behind a gap. Each failure lasts through every attempt: a
// server error at the default retry count (five of them) and with one attempt, on every
// transport.
STORE_CASE(AStreamThatFailedStaysFailed, kFileStreams | kObjectCalls | kServerControl) {
    using Writer = std::shared_ptr<WdoWriter>;
    using Step = std::function<void(const Writer&, const std::shared_ptr<WdoStoreHandleCtx>&)>;
    const std::string part(1 << 20, 'p');  // one part at "blocklet.size.mb" 1
    const auto write = [](const std::string& bytes) -> Step {
        return [bytes](const Writer& w, const auto& ctx) { w->write(ctx, bytes.data(), int64_t(bytes.size())); };
    };
    const Step flush = [](const Writer& w, const auto& ctx) { w->flush(ctx); };
    // The writer behind the stream: the multipart writer of a plain file, the magic-commit
    // writer (its data goes to the file below the "__base" element), the flushable writer and
    // the appendable writer (Kvy only).
    enum Stream { kPlain, kMagic, kFlushable, kAppend };
    struct Case {
        const char* name;
        Stream stream;
        std::vector<Step> before;  // each succeeds
        const char* method;        // the fault: every request of this method to the data's key
        const char* query;         // with this query, or none
        int status;
        Step failing;
        int64_t left;  // the size the file holds after the failure; -1: nothing in its folder
    };
    const auto steps = [](auto... each) { return std::vector<Step>{each...}; };
    const Case cases[] = {
        {"a plain stream whose upload cannot start", kPlain, steps(write("first|")), "POST", "uploads", 500,
         write(part), -1},
        {"a magic-path stream whose upload cannot start", kMagic, steps(write("first|")), "POST", "uploads", 500,
         write(part), -1},
        {"a flushable stream whose flush fails", kFlushable, steps(write("first|"), flush, write("second|")), "PUT", "",
         500, flush, 6},
        {"a flushable stream whose rebuild cannot read the file", kFlushable, steps(write("first|"), flush), "GET", "",
         500, write("second|"), 6},
        {"an append stream whose append meets server errors", kAppend, steps(write("first|")), "POST", "append", 500,
         write("second|"), 6},
        {"an append stream whose append is refused", kAppend, steps(write("first|")), "POST", "append", 400,
         write("second|"), 6},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport},
                                           {"fs.wdo.retry.count", retries},
                                           {"fs.wdo.magic.commit.enable", "true"},
                                           {"fs.wdo.blocklet.size.mb", "1"}});
        ASSERT_TRUE(store);
        int n = 0;
        for (const auto& c : cases) {
            if (c.stream == kAppend && (TypeParam::kServes & kKvyOnlyCalls) == 0) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            const std::string folder = std::string("sf/") + transport + retries + "/" + std::to_string(n++) + "/";
            const std::string key = folder + (c.stream == kMagic ? "__magic/job/task/__base/file" : "file");
            const std::string dataKey = folder + "file";
            std::map<std::string, std::string> keys;
            if (c.stream == kFlushable) keys.emplace("WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true");
            auto opened = this->openOn(store, "/" + key, c.stream == kAppend ? 0x4 | 0x2 | 0x1 : 0x2 | 0x1, keys);
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            const auto& writer = opened.io->writer;
            for (const auto& step : c.before) {
                auto ctx = store->createStoreHandleCtx(nullptr);
                step(writer, ctx);
                ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            }
            const std::string query = *c.query ? std::string("\\\\?") + c.query : std::string("$");
            ASSERT_TRUE(this->server().addFault(std::string(R"({"method": ")") + c.method + R"(", "path_regex": ")" +
                                                keyPattern(dataKey) + query + R"(", "status": )" +
                                                std::to_string(c.status) + R"(, "count": -1})"));
            auto failed = store->createStoreHandleCtx(nullptr);
            c.failing(writer, failed);
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            ASSERT_FALSE(failed->isOk()) << "the fault fails the step";
            EXPECT_NE(failed->getStatus()->code, 4115) << "the first failure is the failure itself";
            const auto mark = this->server().journal().mark();
            expectLatched(store, writer);
            EXPECT_EQ(this->server().journal().after(mark).size(), 0u) << this->server().journal().describe();
            std::map<std::string, int64_t> inFolder;
            for (const auto& [name, size] : this->bucketOnServer()) {
                if (name.starts_with(folder)) inFolder.emplace(name, size);
            }
            EXPECT_EQ(inFolder, c.left < 0 ? (std::map<std::string, int64_t>{})
                                           : (std::map<std::string, int64_t>{{key, c.left}}));
            EXPECT_EQ(this->openUploadsOnServer(), 0u);
        }
    }
}

// The put-back of a failed conversion never replaces an object another writer stored at
// the key after the conversion's delete: that object stays, untagged by this writer, and the
// failure says the old content was not put back and why. An append refused with no earlier
// send that may have been stored stored nothing, so no object at the key is its own, whatever
// its bytes, and the refusal is not sent again; after an append whose answer was lost, only an
// object shown to be its bytes (their MD5 where the store answers a plain MD5 ETag, not only
// their length and CRC-64; never an object stored in parts) is removed as its own. A put-back
// whose own answer was lost finds its object and counts as done. On every transport, at the
// default retry count and with one attempt.
STORE_CASE_OF(ConversionForAppendTest, AFailedConversionPutsNothingBackOverAnotherWritersObject,
              kKvyOnlyCalls | kServerControl) {
    const std::string theirs = "theirs, stored after the delete";
    // A write long enough that another object of the converted file's length and CRC-64 can
    // be made from it (crc64Twin).
    const std::string longWrite = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string twin = wirax::testing::crc64Twin(this->old_ + longWrite, "theirs");
    ASSERT_FALSE(twin.empty());
    // The twin's head as a store that spells its field names in lower case answers it (names
    // are case-insensitive): its MD5 ETag still tells it from the append.
    const auto twinPrint = wdcPrintOfBytes(twin);
    const std::string lowerCaseHead = R"({"method": "HEAD", "path_regex": "%s$", "status": 200, "count": -1,
        "reply_headers": {"Content-Length": ")" +
                                      std::to_string(twin.size()) + R"(", "etag": "\")" + *twinPrint.etag +
                                      R"(\"", "x-kvy-hash-crc64ecma": ")" + *twinPrint.crc64 + R"("}})";
    struct Case {
        const char* name;
        std::vector<std::string> faults;  // %s: the file's key
        bool otherWriter;                 // another writer stores the key just before the append
        const char* said;                 // in the failure message
        std::string body = "";            // the other writer's object (theirs when empty)
        std::string write = "AB";         // what the writer writes
        bool gone = false;                // the key is left free
        int parts = 0;                    // the other writer uploaded its object in this many parts
        bool appendable = false;          // the other writer appended its object
        size_t appendSends = 0;           // the appends the store receives (0: not counted)
    } cases[] = {
        // The append is refused: the key holds another writer's object. The refusal is final
        // and goes out once.
        {"another writer's object refuses the append",
         {},
         true,
         "the old content was not put back because the key holds another writer's object",
         "",
         "AB",
         false,
         0,
         false,
         1},
        // Another writer appended the same bytes first (the old content and "AB", as this
        // writer's append would have left it): this append is refused, and the other
        // writer's acknowledged object stays.
        {"another writer's object of this append's very bytes refuses the append",
         {},
         true,
         "the old content was not put back because the key holds another writer's object",
         this->old_ + "AB",
         "AB",
         false,
         0,
         false,
         1},
        // Two writers append "AB" to the 10-byte object; the other's append lands first, so
        // this one's position is refused (PositionNotEqualToLength), once.
        {"another writer's append of the same bytes refuses this append's position",
         {},
         true,
         "the old content was not put back because the key holds another writer's object",
         this->old_ + "AB",
         "AB",
         false,
         0,
         true,
         1},
        // Every answer of the append is lost; the key holds another writer's object of the
        // append's length and CRC-64, uploaded in parts: this append went out whole, so that
        // object is not its own.
        {"every append answer lost, another writer's object of the append's length and CRC-64 in parts",
         {R"({"method": "POST", "path_regex": "%s\\?append", "drop_answer": true, "count": -1})"},
         true,
         "the old content was not put back because the key holds another writer's object",
         twin,
         longWrite,
         false,
         2},
        // The append fails; another writer stores the old content's very bytes before the
        // put-back, which is refused at its only send: the object is that writer's, not the
        // put-back's, and the old tags stay off it.
        {"another writer's object of the old content's very bytes refuses the put-back",
         {R"({"method": "POST", "path_regex": "%s\\?append", "status": 500, "count": -1})"},
         true,
         "the old content was not put back because the key holds another writer's object",
         this->old_},
        // Every answer of the append is lost; the key holds another writer's object of the
        // length and CRC-64 the append would have left, with another MD5.
        {"every append answer lost, another writer's object of the append's length and CRC-64",
         {R"({"method": "POST", "path_regex": "%s\\?append", "drop_answer": true, "count": -1})"},
         true,
         "the old content was not put back because the key holds another writer's object",
         twin,
         longWrite},
        // The same, from a store whose answers name the ETag field "etag".
        {"every append answer lost, the twin's ETag field named in lower case",
         {R"({"method": "POST", "path_regex": "%s\\?append", "drop_answer": true, "count": -1})", lowerCaseHead},
         true,
         "the old content was not put back because the key holds another writer's object",
         twin,
         longWrite},
        // The append fails; the put-back is refused because the key holds an object, which
        // another client removes before the put-back looks at the key: it finds the key free,
        // and says so rather than blame the refusal.
        {"the put-back refused for an object another client then removed",
         {R"({"method": "POST", "path_regex": "%s\\?append", "status": 500, "count": -1})",
          R"({"method": "PUT", "path_regex": "%s$", "status": 409, "count": 1,
              "reply_headers": {"x-kvy-ec": "FileAlreadyExists", "Content-Type": "application/xml"},
              "body": "<Error><Code>FileAlreadyExists</Code><Message>present</Message></Error>"})"},
         false,
         "the key was found free right after: another client removed it",
         "",
         "AB",
         true},
        // Another writer's object refuses the append, and the head of what the key holds has
        // the old length but neither ETag nor CRC-64: the put-back, refused at its only send,
        // stored nothing, so the object is another writer's whatever its head shows, and stays.
        {"another writer's object of the old length, no CRC-64 answered",
         {R"({"method": "HEAD", "path_regex": "%s$", "status": 200, "count": -1,
              "reply_headers": {"Content-Length": "10"}})"},
         true,
         "the old content was not put back because the key holds another writer's object"},
        // The append fails, so the key may hold it; the head of what the key holds has the
        // append's length but neither ETag nor CRC-64: it is not shown to be this writer's
        // append, and stays.
        {"the append failed, an object of its length, no CRC-64 answered",
         {R"({"method": "POST", "path_regex": "%s\\?append", "status": 500, "count": -1})",
          R"({"method": "HEAD", "path_regex": "%s$", "status": 200, "count": -1,
              "reply_headers": {"Content-Length": "12"}})"},
         true,
         "not shown to be this writer's"},
        // The append fails; the put-back is stored but its answer lost.
        {"the put-back's answer lost",
         {R"({"method": "POST", "path_regex": "%s\\?append", "status": 500, "count": -1})",
          R"({"method": "PUT", "path_regex": "%s$", "drop_answer": true, "count": 1})"},
         false,
         "the object's content was put back"},
    };
    for (const auto& [impl, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.retry.count", retries}, {"fs.wdo.http.impl", impl}});
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(impl) + ", retry count " + retries + ": " + c.name);
            const std::string key = "pb/" + std::string(impl) + "/" + retries + "/f" + std::to_string(n++);
            this->seedFile(key);
            if (::testing::Test::HasFatalFailure()) return;
            auto opened = this->openOn(store, "/" + key, 0x4 | 0x2 | 0x1, {});
            ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
            ASSERT_TRUE(opened.io && opened.io->writer);
            for (std::string rule : c.faults) {
                rule.replace(rule.find("%s"), 2, keyPattern(key));
                ASSERT_TRUE(this->server().addFault(rule)) << rule;
            }
            const std::string& other = c.body.empty() ? theirs : c.body;
            if (c.otherWriter) {
                const std::string race = R"({"another_writer": {"bucket": "test-bucket", "key": ")" + key +
                                         R"(", "body": ")" + other + R"(", "parts": )" + std::to_string(c.parts) +
                                         R"(, "appendable": )" + (c.appendable ? "true" : "false") + "}}";
                ASSERT_TRUE(this->server().configure(race)) << race;
            }
            auto& writer = opened.io->writer;
            const auto before = this->server().journal().mark();
            auto written = store->createStoreHandleCtx(nullptr);
            writer->write(written, c.write.data(), static_cast<int64_t>(c.write.size()));
            EXPECT_FALSE(written->isOk());
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            if (c.appendSends > 0) {
                const auto journal = this->server().journal().after(before);
                const auto appends = journal.where([](const auto& r) { return r.queryValue("append").has_value(); });
                EXPECT_EQ(appends.size(), c.appendSends) << journal.describe();
            }
            const std::string message = written->getStatus()->toString();
            EXPECT_NE(message.find(c.said), std::string::npos) << message;
            if (c.otherWriter) {
                EXPECT_EQ(this->bucketOnServer(), (std::map<std::string, int64_t>{{key, int64_t(other.size())}}));
                EXPECT_EQ(this->readBack(key), other);
                EXPECT_EQ(this->storedHeader(key, this->prefix_ + "meta-note"), "<absent>");
                EXPECT_TRUE(this->tagsOf(key).empty()) << "the old tags stay off another writer's object";
                EXPECT_EQ(message.find("was put back"), std::string::npos) << message;
            } else if (c.gone) {
                EXPECT_TRUE(this->bucketOnServer().empty());
                EXPECT_EQ(message.find("was put back"), std::string::npos) << message;
            } else {
                EXPECT_EQ(this->bucketOnServer(), (std::map<std::string, int64_t>{{key, 10}}));
                this->expectAsItWas(key);
            }
            expectLatched(store, writer);
            this->server().reset();  // the rules, the switches and the bucket
        }
    }
}

// A magic-path stream records its open upload at close with a holder object and its
// pending record. When either PUT fails, or is stored but its answer lost, the close fails,
// the upload is aborted and neither object is left: the bucket is as it was. A second
// close reports the failure again and sends nothing.
STORE_CASE(AFailedMagicCommitLeavesNoUploadAndNoHolder, kObjectCalls | kServerControl | kFileStreams) {
    auto store = TypeParam::makeStore(
        {{"fs.wdo.retry.count", "0"}, {"fs.wdo.magic.commit.enable", "true"}, {"fs.wdo.blocklet.size.mb", "1"}});
    struct Case {
        const char* step;
        const char* fault;  // %s: the holder's key
    } cases[] = {
        {"holder", R"({"method": "PUT", "path_regex": "%s$", "status": 500})"},
        {"pending record", R"({"method": "PUT", "path_regex": "%s\\.pending$", "status": 500})"},
        {"pending record answer lost", R"({"method": "PUT", "path_regex": "%s\\.pending$", "drop_answer": true,
                                           "count": -1})"},
    };
    const std::string body((1 << 20) + 5, 'm');
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string holder = "mc/__magic/job/task" + std::to_string(n++) + "/__base/out/part";
        auto opened = this->openOn(store, "/" + holder, 0x2 | 0x1, {});
        ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
        ASSERT_TRUE(opened.io && opened.io->writer);
        auto& writer = opened.io->writer;
        auto ctx = store->createStoreHandleCtx(nullptr);
        writer->write(ctx, body.data(), static_cast<int64_t>(body.size()));
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        std::string fault = c.fault;
        fault.replace(fault.find("%s"), 2, keyPattern(holder));
        ASSERT_TRUE(this->server().addFault(fault));
        writer->close(ctx, true);
        const int code = ctx->getStatus()->code;
        EXPECT_NE(code, 0);
        EXPECT_EQ(this->bucketOnServer(), (std::map<std::string, int64_t>{}));
        EXPECT_EQ(this->openUploadsOnServer(), 0u);
        const size_t sent = this->server().journal().size();
        auto again = store->createStoreHandleCtx(nullptr);
        writer->close(again, true);
        EXPECT_EQ(again->getStatus()->code, code) << again->getStatus()->toString();
        // A stream whose commit failed stays failed.
        auto later = store->createStoreHandleCtx(nullptr);
        writer->write(later, "more", 4);
        EXPECT_EQ(later->getStatus()->code, 4115) << later->getStatus()->toString();
        auto flushed = store->createStoreHandleCtx(nullptr);
        writer->flush(flushed);
        EXPECT_EQ(flushed->getStatus()->code, 4115) << flushed->getStatus()->toString();
        EXPECT_EQ(this->server().journal().size(), sent) << "a second close sends nothing";
        this->server().reset();
    }
}

// A magic-path stream's data belongs to the destination under its plain name, whatever bytes
// the name holds: the upload is opened at the plain key (encoded once on the wire), the holder
// and the pending record sit at the plain magic names, the record is valid JSON naming the
// plain key and the URI encoded once, and an upload completed from the record gives the object
// at the plain name. A name with nothing to encode keeps the record's stored forms.
STORE_CASE(MagicStreamsKeepThePlainNameOfTheirDestination, kObjectCalls | kFileStreams) {
    auto store = TypeParam::makeStore({{"fs.wdo.magic.commit.enable", "true"}, {"fs.wdo.blocklet.size.mb", "1"}});
    const std::string body((1 << 20) + 5, 'n');
    const std::string names[] = {
        "part-0",
        "part 1",
        "q\"uote",
        "back\\slash",
        "ctl\x01\x1f\x7f",
        "tab\there\nline",
        "2-\xC3\xA9",
        "3-\xE4\xB8\xAD",
        "4-\xF0\x9F\x98\x80",
        R"({"k":"v\n"})",
        "100%",
        "a%20b",
    };
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const std::string holder = "mn/__magic/job/task" + std::to_string(n++) + "/__base/" + name;
        const std::string destination = "mn/" + name;
        const uint64_t mark = [&] {
            if constexpr ((TypeParam::kServes & kServerControl) != 0) return this->server().journal().mark();
            return uint64_t{0};
        }();
        auto opened = this->openOn(store, "/" + holder, 0x2 | 0x1, {});
        ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
        ASSERT_TRUE(opened.io && opened.io->writer);
        auto ctx = store->createStoreHandleCtx(nullptr);
        opened.io->writer->write(ctx, body.data(), static_cast<int64_t>(body.size()));
        opened.io->writer->close(ctx, true);
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();

        EXPECT_EQ(this->readBack(holder), "");
        EXPECT_FALSE(this->holds(destination)) << "nothing there before the commit";
        const std::string pending = this->readBack(holder + ".pending");
        rapidjson::Document record;
        record.Parse(pending.c_str(), pending.size());
        ASSERT_FALSE(record.HasParseError()) << pending;
        ASSERT_TRUE(record.IsObject() && record.HasMember("destinationKey") && record.HasMember("uri") &&
                    record.HasMember("uploadId") && record.HasMember("etags"))
            << pending;
        const std::string key(record["destinationKey"].GetString(), record["destinationKey"].GetStringLength());
        EXPECT_EQ(key, "/" + destination);
        EXPECT_EQ(std::string(record["bucket"].GetString()), "test-bucket");
        const std::string uri(record["uri"].GetString(), record["uri"].GetStringLength());
        const std::string root = std::string(TypeParam::kScheme) + "://test-bucket";
        ASSERT_EQ(uri.rfind(root + "/", 0), 0u) << uri;
        EXPECT_EQ(wirax::testing::percentDecoded(uri.substr(root.size())), "/" + destination) << uri;
        if (name == "part-0") {
            EXPECT_EQ(uri, root + "/mn/part-0");
        }
        const std::string uploadId = record["uploadId"].GetString();

        if constexpr ((TypeParam::kServes & kServerControl) != 0) {
            rapidjson::Document state;
            state.Parse(this->state().c_str());
            ASSERT_TRUE(state.HasMember("uploads") && state["uploads"].HasMember(uploadId.c_str()));
            const auto& upload = state["uploads"][uploadId.c_str()];
            EXPECT_EQ(std::string(upload["key"].GetString(), upload["key"].GetStringLength()), destination);
            const auto opens = this->server().journal().after(mark).where(
                [](const auto& r) { return r.method == "POST" && r.queryValue("uploads").has_value(); });
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_EQ(wirax::testing::percentDecoded(opens[0].target()), "/test-bucket/" + destination)
                << opens[0].path;
        }

        // The job's committer completes the upload from the record.
        auto completeCtx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->completeMultipartUploadOptions(completeCtx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(key.substr(1));
        options->uploadId = callStr(uploadId);
        options->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
        int32_t number = 0;
        for (const auto& etag : record["etags"].GetArray()) {
            auto part = std::make_shared<WdoObjectPartInfo>();
            part->partNumber = ++number;
            part->etag = callStr(etag.GetString());
            options->parts->push_back(part);
        }
        auto done = this->perform(this->objects_->completeMultipartUploadCall(completeCtx, options));
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        EXPECT_TRUE(this->readBack(destination) == body);
    }
}

// A part above the large-part threshold goes from its staging file with one framing of its
// body, Content-Length or chunked, never both: a server may refuse a request with both, and
// the file is whole. Only a large part of a kind that sends them chunked goes chunked; every
// other part carries its length.
STORE_CASE(LargePartsGoWithOneFraming, kFileStreams | kObjectCalls) {
    this->seed("/lp", 0, true);
    std::string body((8 << 20) + 1000, '\0');
    uint32_t x = 11;
    for (auto& c : body) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    auto opened =
        this->openOn(this->store_, "/lp/f", 0x2 | 0x1, {{"WDO_CREATE_OPTS_OBJECT_LARGE_PART_THREHOLD", "4096"}});
    ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
    ASSERT_TRUE(opened.io && opened.io->writer);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    opened.io->writer->write(ctx, body.data(), static_cast<int64_t>(body.size()));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    opened.io->writer->close(ctx, true);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_TRUE(this->readBack("lp/f") == body);
    if constexpr ((TypeParam::kServes & kServerControl) != 0) {
        const auto parts = this->server().journal().where(
            [](const auto& r) { return r.method == "PUT" && r.query().find("partNumber") != std::string::npos; });
        ASSERT_EQ(parts.size(), 2u) << "a part over the threshold and one below it";
        for (const auto& part : parts) {
            const bool length = part.header("Content-Length").has_value();
            const bool chunked = part.header("Transfer-Encoding").has_value();
            EXPECT_NE(length, chunked) << part.path;
            EXPECT_EQ(chunked, part.bodySize > 4096 && TypeParam::kLargePartsGoChunked)
                << part.path << " of " << part.bodySize << " bytes";
        }
    }
}

// The meta table's directory listing: a directory lists its children one level deep (a
// sub-directory as a directory, never its own entry), everything below it when recursive,
// and a missing path fails without a result.
STORE_CASE(DirectoryListingOfChildrenFilesAndMissingPaths, kListDir) {
    this->seed("/ld", 0, true);
    this->seed("/ld/a", 3);
    this->seed("/ld/sub", 0, true);
    this->seed("/ld/sub/x", 1);
    struct Case {
        const char* path;
        bool recursive;
        // "<path> <type> <size>" of every entry, sorted; empty for a failure.
        std::set<std::string> entries;
    } cases[] = {
        {"/ld", false, {"/ld/a 2 3", "/ld/sub 1 0"}},
        {"/ld/", false, {"/ld/a 2 3", "/ld/sub 1 0"}},
        {"/ld", true, {"/ld/a 2 3", "/ld/sub 1 0", "/ld/sub/x 2 1"}},
        {"/ld/none", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.recursive ? " recursive" : ""));
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->listDirOptions(ctx);
        options->path = callStr(this->uri(c.path));
        options->recursive = c.recursive;
        auto call = this->meta_->listDirCall(ctx, options);
        auto done = this->perform(call);
        if (c.entries.empty()) {
            EXPECT_FALSE(done->isOk());
            EXPECT_FALSE(call->result);
            continue;
        }
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result && call->result->fileStatuses);
        std::set<std::string> seen;
        for (const auto& status : *call->result->fileStatuses) {
            ASSERT_TRUE(status->path);
            seen.insert(*status->path->getPath() + " " + std::to_string(status->type) + " " +
                        std::to_string(status->size));
        }
        EXPECT_EQ(seen, c.entries);
        EXPECT_FALSE(call->result->truncated);
    }
}

// mkdir makes the directory and its missing parents, which listDir then sees; a file at the
// path or at a parent is refused.
STORE_CASE(MkdirMakesWhatListDirSees, kListDir | kMkdir) {
    this->seed("/mk", 0, true);
    auto mkdir = [&](const std::string& path) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->mkdirOptions(ctx);
        options->path = callStr(this->uri(path));
        options->createParent = true;
        auto call = this->meta_->mkdirCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_EQ(call->result, done->isOk());
        return done;
    };
    auto children = [&](const std::string& path) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->listDirOptions(ctx);
        options->path = callStr(this->uri(path));
        auto call = this->meta_->listDirCall(ctx, options);
        auto done = this->perform(call);
        std::set<std::string> seen;
        EXPECT_TRUE(done->isOk()) << path << ": " << done->getStatus()->toString();
        if (!call->result) return seen;
        for (const auto& status : *call->result->fileStatuses)
            seen.insert(*status->path->getPath() + " " + std::to_string(status->type));
        return seen;
    };
    auto made = mkdir("/mk/a/b");
    ASSERT_TRUE(made->isOk()) << made->getStatus()->toString();
    EXPECT_EQ(children("/mk"), std::set<std::string>{"/mk/a 1"});
    EXPECT_EQ(children("/mk/a"), std::set<std::string>{"/mk/a/b 1"});
    EXPECT_TRUE(children("/mk/a/b").empty());
    this->seed("/mk/a/f", 3);
    EXPECT_FALSE(mkdir("/mk/a/f")->isOk()) << "a file at the path";
    EXPECT_FALSE(mkdir("/mk/a/f/g")->isOk()) << "a file at a parent";
    EXPECT_EQ(children("/mk/a"), (std::set<std::string>{"/mk/a/b 1", "/mk/a/f 2"}));
}

// A content summary counts the bytes and files below a directory and the directories with
// the directory itself; a single file counts as one file of its length.
STORE_CASE(ContentSummaryCountsBytesFilesAndDirectories, kContentSummary) {
    this->seed("/cs", 0, true);
    this->seed("/cs/sub", 0, true);
    this->seed("/cs/a", 5);
    this->seed("/cs/sub/b", 3);
    auto summary = [&](const std::string& path) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->getContentSummaryOptions(ctx);
        options->path = callStr(this->uri(path));
        auto call = this->meta_->getContentSummaryCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_TRUE(done->isOk()) << path << ": " << done->getStatus()->toString();
        return call->result ? *call->result : WdoContentSummary{-9, -9, -9, -9, -9, -9};
    };
    const auto dir = summary("/cs");
    EXPECT_EQ(dir.length, 8);
    EXPECT_EQ(dir.fileCount, 2);
    EXPECT_EQ(dir.directoryCount, 2);
    const auto file = summary("/cs/a");
    EXPECT_EQ(file.length, 5);
    EXPECT_EQ(file.fileCount, 1);
    EXPECT_EQ(file.directoryCount, 0);
}

// A directory of many pages whose names begin with characters of one to four UTF-8 bytes:
// the sequential and the parallel summary count the same under either listing request
// (ListObjects or ListObjectsV2), page after page.
STORE_CASE(ContentSummaryIsTheSameInParallelUnderEitherListing, kContentSummary) {
    this->seed("/su", 0, true);
    this->seed("/su/sub", 0, true);
    this->seed("/su/sub/x", 7);
    int64_t length = 7;
    for (const std::string first : {"a", "z", "\xc3\xa9", "\xc3\xbc", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}) {
        for (int i = 0; i < 5; ++i) {
            this->seed("/su/" + first + std::to_string(i), i + 1);
            length += i + 1;
        }
    }
    for (bool parallel : {false, true}) {
        for (const char* listType : {"1", "2"}) {
            SCOPED_TRACE(std::string(parallel ? "parallel" : "sequential") + " list type " + listType);
            auto ctx = this->store_->createStoreHandleCtx(nullptr);
            auto options = this->meta_->getContentSummaryOptions(ctx);
            options->path = callStr(this->uri("/su"));
            options->parallel = parallel;
            options->maxKeys = 4;
            options->setString("WDO_LIST_OPTS_TYPE", listType);
            auto call = this->meta_->getContentSummaryCall(ctx, options);
            auto done = this->perform(call);
            ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
            ASSERT_TRUE(call->result);
            EXPECT_EQ(call->result->length, length);
            EXPECT_EQ(call->result->fileCount, 31);
            EXPECT_EQ(call->result->directoryCount, 2);
        }
    }
}

// A directory cut into several ranges by the parallel summary, whose pages after the first
// fail in every range, is one failure under either listing request: the status names the
// directory once and counts no further failures.
STORE_CASE(AParallelSummaryCountsADirectoryThatFailsInSeveralRangesOnce,
           kContentSummary | kServerControl | kObjectCalls) {
    for (const char* listType : {"1", "2"}) {
        SCOPED_TRACE(std::string("list type ") + listType);
        ASSERT_TRUE(this->server().reset());
        std::string objects = R"({"key": "t/x", "size": 5})";
        for (int i = 0; i < 400; ++i) objects += R"(, {"key": "t/bad/)" + std::to_string(1000 + i) + R"(", "size": 1})";
        ASSERT_EQ(
            this->server()
                .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                .status,
            200);
        // Every page that starts after a key of the directory, whichever range asks for it.
        const std::string later =
            std::string(listType) == "2" ? "(continuation-token|start-after)=t%2Fbad%2F[^&]" : "marker=t%2Fbad%2F[^&]";
        ASSERT_EQ(
            this->server()
                .request("POST", "/__control/error",
                         R"({"code": "AccessDenied", "count": -1, "method": "GET", "path_regex": ")" + later + R"("})")
                .status,
            200);
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->getContentSummaryOptions(ctx);
        options->path = callStr(this->uri("/t"));
        options->parallel = true;
        options->maxKeys = 100;
        options->setString("WDO_LIST_OPTS_TYPE", listType);
        auto call = this->meta_->getContentSummaryCall(ctx, options);
        this->store_->perform(ctx, call);
        ASSERT_FALSE(ctx->isOk());
        ASSERT_TRUE(ctx->getStatus()->message);
        const std::string message = *ctx->getStatus()->message;
        EXPECT_NE(message.find(" on t/bad/"), std::string::npos) << message;
        EXPECT_EQ(message.find("more failures"), std::string::npos) << message;
        // The pages that failed: more than one range went past the directory's first page.
        const auto failed = this->server().journal().where([](const auto& r) {
            for (const char* name : {"marker=", "start-after=", "continuation-token="}) {
                if (r.path.find(std::string(name) + "t%2Fbad%2F") != std::string::npos) return true;
            }
            return false;
        });
        EXPECT_GT(failed.size(), 1u) << this->journal();
    }
}

// A symbolic link is made once and reads back its target; a path that is taken is never
// replaced by a link.
STORE_CASE(SymlinkCallsMakeALinkOnceAndReadItsTarget, kSymlinkCalls) {
    this->seed("/ln", 0, true);
    this->seed("/ln/data", 4);
    auto create = [&](const std::string& link) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->createSymlinkOptions(ctx);
        options->linkPath = callStr(this->uri(link));
        options->targetPath = callStr(this->uri("/ln/data"));
        auto call = this->meta_->createSymlinkCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_EQ(call->result, done->isOk());
        return done;
    };
    auto made = create("/ln/link");
    ASSERT_TRUE(made->isOk()) << made->getStatus()->toString();
    EXPECT_FALSE(create("/ln/link")->isOk()) << "a link over a link";
    EXPECT_FALSE(create("/ln/data")->isOk()) << "a link over a file";
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->meta_->getLinkTargetOptions(ctx);
    options->path = callStr(this->uri("/ln/link"));
    auto call = this->meta_->getLinkTargetCall(ctx, options);
    auto done = this->perform(call);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    ASSERT_TRUE(call->result);
    const std::string target = *call->result;
    EXPECT_TRUE(target.ends_with("/ln/data")) << target;
}

// A link sent again after a send that may have been stored (its answer lost, or a server
// error after the store acted on it) may be refused because that send stored it: the call
// reads the key's link then, and succeeds when it names this target; it still fails as
// "already exists" when another writer's object holds the key, at the only send as after a
// resend. With one attempt only the transport's own resend on a kept connection sends the
// link again (after a lost answer, never after a server error); a link whose one send met a
// server error reads the key all the same: its own link succeeds, another writer's object
// leaves the server error as the failure, never "already exists".
STORE_CASE(ACreateSymlinkSentAgainSucceedsWhenTheKeyHoldsItsLink, kSymlinkCalls | kKvyOnlyCalls | kServerControl) {
    // What becomes of the link's first send: answered as the store acted, its answer lost
    // after the store acted, or answered with a server error after the store acted.
    enum First { Answered, Lost, ServerError };
    // The call succeeds with its own link; fails as "already exists" with another writer's
    // object left; its outcome is unknown (3005); or it fails with the server error as it came.
    enum class Outcome { Own, Taken, Unknown, ServerError };
    struct Case {
        const char* name;
        bool otherWriter;  // another writer stores the link's key just before the link is served
        First first;
        Outcome atDefault;  // the outcome at the default retry count (5)
        Outcome atOne;      // the outcome with one attempt
        // Every read of the key's link fails with a server error: nothing shows whose it is.
        bool keyUnread = false;
    };
    const Case cases[] = {
        {"its own link", false, Lost, Outcome::Own, Outcome::Own},
        {"its own link, the key cannot be read", false, Lost, Outcome::Unknown, Outcome::Unknown, true},
        {"another writer's object, sent again", true, Lost, Outcome::Taken, Outcome::Taken},
        {"another writer's object, the only send", true, Answered, Outcome::Taken, Outcome::Taken},
        {"its own link, a server error", false, ServerError, Outcome::Own, Outcome::Own},
        {"another writer's object, a server error", true, ServerError, Outcome::Taken, Outcome::ServerError},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        ASSERT_TRUE(store);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            ASSERT_TRUE(this->server().reset());
            this->seed("/sl", 0, true);
            this->seed("/sl/data", 4);
            if (c.first == Lost) {
                ASSERT_TRUE(this->server().addFault(
                    R"({"method": "PUT", "path_regex": "sl(/|%2F)link\\?symlink", "drop_answer": true, "count": 1})"));
            } else if (c.first == ServerError) {
                ASSERT_TRUE(this->server().addFault(
                    R"({"method": "PUT", "path_regex": "sl(/|%2F)link\\?symlink", "serve_first": true, "status": 500,)"
                    R"( "count": 1})"));
            }
            if (c.otherWriter) {
                ASSERT_TRUE(this->server().configure(
                    R"({"another_writer": {"bucket": "test-bucket", "key": "sl/link", "body": "theirs"}})"));
            }
            if (c.keyUnread) {
                ASSERT_TRUE(this->server().addFault(
                    R"({"method": "GET", "path_regex": "sl(/|%2F)link\\?symlink", "status": 503, "count": -1})"));
            }
            const auto before = this->server().journal().mark();
            {
                // A request of the store just before the link leaves it a kept connection, on
                // which a lost answer is one the transport itself sends again.
                auto statusCtx = store->createStoreHandleCtx(nullptr);
                auto statusOptions = store->getMetaOperation()->getFileStatusOptions(statusCtx);
                statusOptions->path = callStr(this->uri("/sl/data"));
                auto status = store->getMetaOperation()->getFileStatusCall(statusCtx, statusOptions);
                store->perform(statusCtx, status);
                EXPECT_TRUE(statusCtx->isOk()) << statusCtx->getStatus()->toString();
            }
            auto ctx = store->createStoreHandleCtx(nullptr);
            auto options = store->getMetaOperation()->createSymlinkOptions(ctx);
            options->linkPath = callStr(this->uri("/sl/link"));
            options->targetPath = callStr(this->uri("/sl/data"));
            auto call = store->getMetaOperation()->createSymlinkCall(ctx, options);
            ASSERT_TRUE(call);
            store->perform(ctx, call);
            const auto journal = this->server().journal().after(before);
            const auto puts = journal.where([](const auto& r) {
                return r.method == "PUT" && wirax::testing::percentDecoded(r.target()) == "/test-bucket/sl/link" &&
                       r.queryValue("symlink").has_value();
            });
            // Sent again by the retries, or with one attempt by the transport after a lost
            // answer on its kept connection; a server error is sent again only by the retries.
            const bool oneAttempt = std::string_view(retries) == "1";
            if (c.first == Lost || (c.first == ServerError && !oneAttempt)) {
                EXPECT_GE(puts.size(), 2u) << "the link went out again\n" << journal.describe();
            } else {
                EXPECT_EQ(puts.size(), 1u) << journal.describe();
            }
            const std::string message = ctx->getStatus()->toString();
            const Outcome outcome = oneAttempt ? c.atOne : c.atDefault;
            if (outcome == Outcome::Taken || outcome == Outcome::ServerError) {
                EXPECT_FALSE(call->result);
                if (outcome == Outcome::Taken) {
                    EXPECT_EQ(ctx->getStatus()->code, 4111) << message;
                } else {
                    // One send, answered with a server error: nothing says the key was taken.
                    EXPECT_NE(ctx->getStatus()->code, 4111) << message;
                    EXPECT_NE(ctx->getStatus()->code, 3005) << message;
                    EXPECT_NE(message.find("500"), std::string::npos) << message;
                }
                EXPECT_EQ(this->readBack("sl/link"), "theirs") << "the other writer's object stays";
                continue;
            }
            if (outcome == Outcome::Unknown) {
                // Its own link may be there: the outcome is unknown, never "already exists".
                EXPECT_FALSE(call->result);
                EXPECT_EQ(ctx->getStatus()->code, 3005) << message;
                EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
                continue;
            }
            EXPECT_TRUE(call->result) << message;
            EXPECT_TRUE(ctx->isOk()) << message;
            auto readCtx = store->createStoreHandleCtx(nullptr);
            auto readOptions = store->getMetaOperation()->getLinkTargetOptions(readCtx);
            readOptions->path = callStr(this->uri("/sl/link"));
            auto read = store->getMetaOperation()->getLinkTargetCall(readCtx, readOptions);
            store->perform(readCtx, read);
            ASSERT_TRUE(readCtx->isOk()) << readCtx->getStatus()->toString();
            ASSERT_TRUE(read->result);
            EXPECT_TRUE(read->result->ends_with("/sl/data")) << *read->result;
        }
    }
}

// mknod makes an empty file that status sees; where the server refuses overwriting, it never
// replaces a file that is there.
STORE_CASE(MknodMakesAnEmptyFile, kMknod) {
    this->seed("/mn", 0, true);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->meta_->mknodOptions(ctx);
    options->path = callStr(this->uri("/mn/new"));
    auto call = this->meta_->mknodCall(ctx, options);
    auto done = this->perform(call);
    ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    EXPECT_TRUE(call->result);
    auto status = this->pathStatus("/mn/new");
    ASSERT_TRUE(this->perform(status)->isOk());
    EXPECT_EQ(status->result->type, 2);
    EXPECT_EQ(status->result->size, 0);
}

STORE_CASE(MknodNeverOverwritesAFile, kMknod | kForbidOverwrite) {
    this->seed("/mn", 0, true);
    this->seed("/mn/f", 7);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->meta_->mknodOptions(ctx);
    options->path = callStr(this->uri("/mn/f"));
    auto call = this->meta_->mknodCall(ctx, options);
    auto done = this->perform(call);
    EXPECT_EQ(done->getStatus()->code, 4111) << done->getStatus()->toString();
    EXPECT_FALSE(call->result);
    auto status = this->pathStatus("/mn/f");
    ASSERT_TRUE(this->perform(status)->isOk());
    EXPECT_EQ(status->result->size, 7);
}

// A write that forbids overwriting and went out again after a send that may have been stored
// (its answer lost, or a server error after the store acted on it) may be refused by the
// store because that send stored it: mknod and a forbid-overwrite writer's close (one put, or
// a multipart upload completed with the protection) read the key then, succeed when it holds
// their own object, and still fail as "already exists" when it holds another writer's, at the
// only send as after a resend. At the default retry count the retries send the write again;
// with one attempt only the transport's own resend on a kept connection does (after a lost
// answer, never after a server error), and a write whose one send met a server error reads
// the key all the same: its own object succeeds, another writer's leaves the server error as
// the failure, never "already exists".
STORE_CASE(AConditionalWriteSentAgainSucceedsWhenTheKeyHoldsItsOwnObject,
           kMknod | kForbidOverwrite | kServerControl | kFileStreams | kObjectCalls | kPartCalls) {
    const bool kvy = std::string_view(TypeParam::kHeaderPrefix) == "x-kvy-";
    enum Write { Mknod, OnePut, InParts };
    // What becomes of the write's first send: answered as the store acted, its answer lost
    // after the store acted, or answered with a server error after the store acted.
    enum First { Answered, Lost, ServerError };
    // What the write ends in: it succeeds with its own object at the key; it fails as "already
    // exists" and another writer's object stays; its outcome is unknown (3005) and the object
    // stays; or it fails with the server error as it came and another writer's object stays.
    enum class Outcome { Own, Taken, Unknown, ServerError };
    struct Case {
        const char* name;
        Write write;
        bool otherWriter;  // another writer stores the key just before the write is served
        First first;
        Outcome atDefault;  // the outcome at the default retry count (5)
        Outcome atOne;      // the outcome with one attempt
        // The resend is refused as a write onto a present key before the store looks at the
        // upload (as a store that checks the precondition first does), not told NoSuchUpload.
        bool resendRefused = false;
        // Every HEAD of the key fails with a server error: nothing shows whose object it holds.
        bool keyUnread = false;
        // The other writer's object has this write's length and CRC-64 and was uploaded in two
        // parts (a write of one put only).
        bool twinInParts = false;
        // Every HEAD of the key answers the object without its Content-Length (which a HEAD
        // may leave off), or without its ETag: what is unknown shows nothing, so the outcome
        // is unknown.
        bool headWithoutLength = false;
        bool headWithoutEtag = false;
    };
    const Case cases[] = {
        {"mknod, its own object", Mknod, false, Lost, Outcome::Own, Outcome::Own},
        {"mknod, its own object, the key cannot be read", Mknod, false, Lost, Outcome::Unknown, Outcome::Unknown, false,
         true},
        {"mknod, another writer's object, sent again", Mknod, true, Lost, Outcome::Taken, Outcome::Taken},
        {"mknod, another writer's object, the only send", Mknod, true, Answered, Outcome::Taken, Outcome::Taken},
        {"mknod, its own object, a server error", Mknod, false, ServerError, Outcome::Own, Outcome::Own},
        {"mknod, another writer's object, a server error", Mknod, true, ServerError, Outcome::Taken,
         Outcome::ServerError},
        {"one put, its own object", OnePut, false, Lost, Outcome::Own, Outcome::Own},
        {"one put, its own object, the key cannot be read", OnePut, false, Lost, Outcome::Unknown, Outcome::Unknown,
         false, true},
        {"one put, another writer's object, sent again", OnePut, true, Lost, Outcome::Taken, Outcome::Taken},
        {"one put, another writer's object, the only send", OnePut, true, Answered, Outcome::Taken, Outcome::Taken},
        {"one put, its own object, a server error", OnePut, false, ServerError, Outcome::Own, Outcome::Own},
        {"one put, another writer's object, a server error", OnePut, true, ServerError, Outcome::Taken,
         Outcome::ServerError},
        {"in parts, its own object", InParts, false, Lost, Outcome::Own, Outcome::Own},
        {"in parts, its own object, the resend refused as present", InParts, false, Lost, Outcome::Own, Outcome::Own,
         true},
        {"in parts, its own object, the resend refused as present, the key cannot be read", InParts, false, Lost,
         Outcome::Unknown, Outcome::Unknown, true, true},
        {"in parts, another writer's object, sent again", InParts, true, Lost, Outcome::Taken, Outcome::Taken},
        {"in parts, another writer's object, the only send", InParts, true, Answered, Outcome::Taken, Outcome::Taken},
        {"in parts, its own object, a server error", InParts, false, ServerError, Outcome::Own, Outcome::Own},
        {"in parts, another writer's object, a server error", InParts, true, ServerError, Outcome::Taken,
         Outcome::ServerError},
        {"one put, another writer's object of its length and CRC-64 in parts, sent again", OnePut, true, Lost,
         Outcome::Taken, Outcome::Taken, false, false, true},
        {"one put, its own object, a head without its length", OnePut, false, Lost, Outcome::Unknown, Outcome::Unknown,
         false, false, false, true},
        {"in parts, its own object, the resend refused as present, a head without ETag", InParts, false, Lost,
         Outcome::Unknown, Outcome::Unknown, true, false, false, false, true},
        {"in parts, its own object, the upload gone at the resend, a head without ETag", InParts, false, Lost,
         Outcome::Unknown, Outcome::Unknown, false, false, false, false, true},
    };
    const std::string theirs = "theirs";
    // A put long enough for another object of its length and CRC-64 (crc64Twin).
    const std::string twinned = "a put long enough to have a CRC-64 twin of its own";
    const std::string twin = wirax::testing::crc64Twin(twinned, "theirs");
    ASSERT_FALSE(twin.empty());
    // Three parts of 1 MiB at most; a few bytes go in one put.
    std::string large((5 << 19) + 7, '\0');
    uint32_t x = 11;
    for (auto& c : large) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const std::string small = "a few bytes";
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        const bool oneAttempt = std::string_view(retries) == "1";
        auto store = TypeParam::makeStore(
            {{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}, {"fs.wdo.blocklet.size.mb", "1"}});
        ASSERT_TRUE(store);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            ASSERT_TRUE(this->server().reset());
            this->seed("/cw", 0, true);
            const std::string key = "cw/f";
            const std::string& body = c.write == Mknod    ? std::string()
                                      : c.twinInParts     ? twinned
                                      : c.write == OnePut ? small
                                                          : large;
            const std::string& other = c.twinInParts ? twin : theirs;
            // The write whose first send fails: the put of the key, or the complete of its upload.
            const std::string fault = c.write == InParts
                                          ? R"({"method": "POST", "path_regex": "cw(/|%2F)f\\?uploadId=", )"
                                          : R"({"method": "PUT", "path_regex": "cw(/|%2F)f$", )";
            if (c.first == Lost) {
                ASSERT_TRUE(this->server().addFault(fault + R"("drop_answer": true, "count": 1})"));
            } else if (c.first == ServerError) {
                ASSERT_TRUE(this->server().addFault(fault + R"("serve_first": true, "status": 500, "count": 1})"));
            }
            if (c.resendRefused) {
                const std::string refusal =
                    kvy ? R"("status": 409, "body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?>)"
                          R"(<Error><Code>FileAlreadyExists</Code><Message>taken</Message></Error>")"
                        : R"("status": 412, "body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?>)"
                          R"(<Error><Code>PreconditionFailed</Code><Message>taken</Message></Error>")";
                ASSERT_TRUE(this->server().addFault(
                    fault + refusal + R"(, "reply_headers": {"Content-Type": "application/xml"}, "count": 1})"));
            }
            if (c.otherWriter && c.write != InParts) {
                ASSERT_TRUE(this->server().configure(R"({"another_writer": {"bucket": "test-bucket", "key": ")" + key +
                                                     R"(", "body": ")" + other + R"(", "parts": )" +
                                                     (c.twinInParts ? "2" : "0") + "}}"));
            }
            auto unreadKey = [&] {
                if (c.headWithoutLength || c.headWithoutEtag) {
                    return this->server().addFault(
                        R"({"method": "HEAD", "path_regex": "cw(/|%2F)f$", "count": -1, "omit_headers": [")" +
                        std::string(c.headWithoutLength ? "Content-Length" : "ETag") + R"("]})");
                }
                if (!c.keyUnread) return true;
                return this->server().addFault(
                    R"({"method": "HEAD", "path_regex": "cw(/|%2F)f$", "status": 503, "count": -1})");
            };
            // A request of the store just before the write leaves it a kept connection, on which
            // a lost answer is one the transport itself sends again.
            auto keepAConnection = [&] {
                // Each HTTP client keeps its own connections: a write of another object leaves
                // one to the client that writes, a status request one to the client that asks.
                if (c.write != Mknod) {
                    auto warm = this->openOn(store, "/cw-warm", 0x2 | 0x1, {});
                    ASSERT_TRUE(warm.ctx->isOk() && warm.io && warm.io->writer) << warm.ctx->getStatus()->toString();
                    auto warmCtx = store->createStoreHandleCtx(nullptr);
                    warm.io->writer->write(warmCtx, "w", 1);
                    warm.io->writer->close(warmCtx, true);
                    EXPECT_TRUE(warmCtx->isOk()) << warmCtx->getStatus()->toString();
                }
                auto statusCtx = store->createStoreHandleCtx(nullptr);
                auto options = store->getMetaOperation()->getFileStatusOptions(statusCtx);
                options->path = callStr(this->uri("/cw"));
                auto call = store->getMetaOperation()->getFileStatusCall(statusCtx, options);
                store->perform(statusCtx, call);
                EXPECT_TRUE(statusCtx->isOk()) << statusCtx->getStatus()->toString();
            };
            std::shared_ptr<WdoStoreHandleCtx> ctx;
            bool result = false;
            const auto before = this->server().journal().mark();
            if (c.write == Mknod) {
                ASSERT_TRUE(unreadKey());
                keepAConnection();
                ctx = store->createStoreHandleCtx(nullptr);
                auto options = store->getMetaOperation()->mknodOptions(ctx);
                options->path = callStr(this->uri("/" + key));
                auto call = store->getMetaOperation()->mknodCall(ctx, options);
                ASSERT_TRUE(call);
                store->perform(ctx, call);
                result = call->result;
            } else {
                auto opened =
                    this->openOn(store, "/" + key, 0x2 | 0x1, {{"WDO_CREATE_OPTS_IS_FORBID_OVERWRITE", "true"}});
                ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
                ASSERT_TRUE(opened.io && opened.io->writer);
                auto written = store->createStoreHandleCtx(nullptr);
                opened.io->writer->write(written, body.data(), static_cast<int64_t>(body.size()));
                ASSERT_TRUE(written->isOk()) << written->getStatus()->toString();
                // The parts are up; another writer's object comes before the complete.
                if (c.otherWriter && c.write == InParts) this->put(key, theirs);
                ASSERT_TRUE(unreadKey());
                keepAConnection();
                ctx = store->createStoreHandleCtx(nullptr);
                opened.io->writer->close(ctx, true);
                result = ctx->isOk();
            }
            const auto journal = this->server().journal().after(before);
            const auto writes = journal.where([&](const auto& r) {
                if (wirax::testing::percentDecoded(r.target()) != "/test-bucket/" + key) return false;
                if (c.write == InParts) return r.method == "POST" && r.queryValue("uploadId").has_value();
                return r.method == "PUT" && r.query().empty();
            });
            // Sent again by the retries, or with one attempt by the transport after a lost
            // answer on its kept connection; a server error is sent again only by the retries.
            const bool sentAgain = c.first == Lost || (c.first == ServerError && !oneAttempt);
            if (sentAgain) {
                EXPECT_GE(writes.size(), 2u) << "the write went out again\n" << journal.describe();
            } else {
                EXPECT_EQ(writes.size(), 1u) << journal.describe();
            }
            const std::string message = ctx->getStatus()->toString();
            const int taken = c.write == Mknod ? 4111 : kvy ? 6409 : 6412;
            switch (oneAttempt ? c.atOne : c.atDefault) {
                case Outcome::Unknown:
                    // Its own object may be there: the outcome is unknown, never "already exists".
                    EXPECT_FALSE(result);
                    EXPECT_EQ(ctx->getStatus()->code, 3005) << message;
                    EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
                    ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
                    EXPECT_EQ(this->readBack(key), body) << "the object stays";
                    break;
                case Outcome::Own:
                    EXPECT_TRUE(result) << message;
                    EXPECT_TRUE(ctx->isOk()) << message;
                    EXPECT_EQ(this->readBack(key), body);
                    break;
                case Outcome::Taken:
                    EXPECT_FALSE(result);
                    EXPECT_EQ(ctx->getStatus()->code, taken) << message;
                    EXPECT_EQ(this->readBack(key), other) << "the other writer's object stays";
                    break;
                case Outcome::ServerError:
                    // One send, answered with a server error: nothing says the key was taken.
                    EXPECT_FALSE(result);
                    EXPECT_NE(ctx->getStatus()->code, taken) << message;
                    EXPECT_NE(ctx->getStatus()->code, 3005) << message;
                    EXPECT_NE(message.find("500"), std::string::npos) << message;
                    EXPECT_EQ(this->readBack(key), other) << "the other writer's object stays";
                    break;
            }
        }
    }
}

// A write whose last answer was lost or a server error after the store acted is settled from
// its key: the resend told that the upload is gone, or refused because the key is present, or a
// server error the retries cannot send again, leaves the object at the key to show whether it is
// the write's. The HEAD that shows it may carry no CRC-64, or two, its ETag unquoted or in upper
// case, or no Content-Length: a field it does not carry is unknown, and a check against it
// neither passes nor fails. The write that found its own object succeeds and its object stays,
// never deleted because its CRC-64 was unknown: a plain writer in parts over an older object, a
// forbid-overwrite writer of one put and in parts (its resend refused as present), and a
// flushable writer whose close completes in parts. Only a put whose length is unknown cannot be shown to be its own:
// sent again, its outcome is unknown (3005); sent once and answered with a server error, that error stands; its object
// stays either way. On every transport, at the default retry count and with one attempt.
STORE_CASE(AWriteSettledFromItsKeyStandsWhenTheHeadLeavesAFieldUnknown,
           kForbidOverwrite | kServerControl | kFileStreams | kObjectCalls | kPartCalls) {
    enum Write { PlainInParts, ForbidOnePut, ForbidInParts, Flushable };
    struct WriteCase {
        const char* name;
        Write write;
    } writes[] = {
        {"a plain writer in parts over an older object", PlainInParts},
        {"a forbid-overwrite writer of one put", ForbidOnePut},
        {"a forbid-overwrite writer in parts", ForbidInParts},
        {"a flushable writer, flushed, then written again", Flushable},
    };
    struct Form {
        const char* name;
        const char* rule;    // what the settling HEAD leaves off, adds or spells otherwise
        bool lengthUnknown;  // the HEAD carries no Content-Length
    } forms[] = {
        {"no CRC-64", R"("omit_headers": ["x-kvy-hash-crc64ecma"])", false},
        {"CRC-64 twice", R"("add_headers": [["x-kvy-hash-crc64ecma", "1"]])", false},
        {"an unquoted ETag, no CRC-64", R"("omit_headers": ["x-kvy-hash-crc64ecma"], "etag_form": "unquoted")", false},
        {"an ETag in upper case, no CRC-64", R"("omit_headers": ["x-kvy-hash-crc64ecma"], "etag_form": "upper")",
         false},
        {"no Content-Length", R"("omit_headers": ["Content-Length"])", true},
    };
    struct First {
        const char* name;
        const char* rule;
    } firsts[] = {
        {"its answer lost", R"("drop_answer": true)"},
        {"a server error after the store acted", R"("serve_first": true, "status": 500)"},
    };
    // Two parts of 1 MiB at most; a few bytes go in one put.
    std::string large((1 << 20) + 7, '\0');
    uint32_t x = 7;
    for (auto& c : large) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const std::string small = "a few bytes of one put";
    const std::string flushed(3 << 19, 'f');
    const std::string more(1000, 'm');
    const std::string key = "sk/f";
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore(
            {{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}, {"fs.wdo.blocklet.size.mb", "1"}});
        ASSERT_TRUE(store);
        for (const auto& w : writes) {
            for (const auto& form : forms) {
                for (const auto& first : firsts) {
                    SCOPED_TRACE(std::string(w.name) + ", " + form.name + ", " + first.name + ", " + transport +
                                 ", retry count " + retries);
                    ASSERT_TRUE(this->server().reset());
                    this->seed("/sk", 0, true);
                    if (w.write == PlainInParts) this->put(key, "the older object");
                    const std::string body = w.write == ForbidOnePut ? small
                                             : w.write == Flushable  ? flushed + more
                                                                     : large;
                    std::map<std::string, std::string> keys;
                    if (w.write == ForbidOnePut || w.write == ForbidInParts)
                        keys["WDO_CREATE_OPTS_IS_FORBID_OVERWRITE"] = "true";
                    if (w.write == Flushable) keys["WDO_CREATE_OPTS_IS_FLUSH_ENABLED"] = "true";
                    auto opened = this->openOn(store, "/" + key, 0x2 | 0x1, keys);
                    ASSERT_TRUE(opened.ctx->isOk()) << opened.ctx->getStatus()->toString();
                    ASSERT_TRUE(opened.io && opened.io->writer);
                    auto& writer = opened.io->writer;
                    auto written = store->createStoreHandleCtx(nullptr);
                    if (w.write == Flushable) {
                        writer->write(written, flushed.data(), static_cast<int64_t>(flushed.size()));
                        writer->flush(written);
                        ASSERT_TRUE(written->isOk()) << written->getStatus()->toString();
                        writer->write(written, more.data(), static_cast<int64_t>(more.size()));
                    } else {
                        writer->write(written, body.data(), static_cast<int64_t>(body.size()));
                    }
                    ASSERT_TRUE(written->isOk()) << written->getStatus()->toString();
                    // The write whose first send fails: the put of the key, or the complete of
                    // its upload; every HEAD of the key then answers in the form.
                    const std::string write = w.write == ForbidOnePut
                                                  ? R"({"method": "PUT", "path_regex": "sk(/|%2F)f$", )"
                                                  : R"({"method": "POST", "path_regex": "sk(/|%2F)f\\?uploadId=", )";
                    ASSERT_TRUE(this->server().addFault(write + first.rule + R"(, "count": 1})"));
                    if (w.write == ForbidInParts) {
                        // The resend is refused as a write onto a present key (as a store that
                        // checks the precondition before the upload does), not told NoSuchUpload.
                        const bool kvy = std::string_view(TypeParam::kHeaderPrefix) == "x-kvy-";
                        ASSERT_TRUE(this->server().addFault(
                            write +
                            (kvy ? R"("status": 409, "body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?>)"
                                   R"(<Error><Code>FileAlreadyExists</Code><Message>taken</Message></Error>")"
                                 : R"("status": 412, "body": "<?xml version=\"1.0\" encoding=\"UTF-8\"?>)"
                                   R"(<Error><Code>PreconditionFailed</Code><Message>taken</Message></Error>")") +
                            R"(, "reply_headers": {"Content-Type": "application/xml"}, "count": 1})"));
                    }
                    ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": "sk(/|%2F)f$", )" +
                                                        std::string(form.rule) + R"(, "count": -1})"));
                    // A status request just before the close leaves the store a kept connection,
                    // on which a lost answer is one the transport itself sends again.
                    {
                        auto statusCtx = store->createStoreHandleCtx(nullptr);
                        auto options = store->getMetaOperation()->getFileStatusOptions(statusCtx);
                        options->path = callStr(this->uri("/sk"));
                        auto call = store->getMetaOperation()->getFileStatusCall(statusCtx, options);
                        store->perform(statusCtx, call);
                        ASSERT_TRUE(statusCtx->isOk()) << statusCtx->getStatus()->toString();
                    }
                    const auto before = this->server().journal().mark();
                    auto closed = store->createStoreHandleCtx(nullptr);
                    writer->close(closed, true);
                    const auto journal = this->server().journal().after(before);
                    ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
                    const std::string message = closed->getStatus()->toString();
                    const auto deletes = journal.where([&](const auto& r) {
                        return r.method == "DELETE" && !r.queryValue("uploadId") &&
                               wirax::testing::percentDecoded(r.target()) == "/test-bucket/" + key;
                    });
                    EXPECT_TRUE(deletes.empty()) << "nothing is deleted for an unknown value\n" << journal.describe();
                    EXPECT_EQ(this->readBack(key), body) << "the write's object stays";
                    const bool oneSend = std::string_view(retries) == "1" &&
                                         std::string_view(first.rule).find("500") != std::string_view::npos;
                    if (form.lengthUnknown && w.write == ForbidOnePut && oneSend) {
                        // One send, a server error, and nothing shows the object: the error
                        // stands as it came, never "already exists".
                        EXPECT_FALSE(closed->isOk());
                        EXPECT_NE(closed->getStatus()->code, 6409) << message;
                        EXPECT_NE(closed->getStatus()->code, 6412) << message;
                        EXPECT_NE(message.find("500"), std::string::npos) << message;
                    } else if (form.lengthUnknown && w.write == ForbidOnePut) {
                        EXPECT_EQ(closed->getStatus()->code, 3005) << message;
                        EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
                    } else {
                        EXPECT_TRUE(closed->isOk()) << message << "\n" << journal.describe();
                    }
                }
            }
        }
    }
}

// remove deletes a file, and a directory tree only when asked to recurse; the root and a
// missing path are refused (a kind whose remove answers false for a missing path does so
// with a good status, every other refusal is a failure); the parent of what went stays a
// directory.
STORE_CASE(RemoveDeletesFilesAndDirectoryTreesByTheirRules, kRemove) {
    this->seed("/rm", 0, true);
    this->seed("/rm/f", 3);
    this->seed("/rm/d", 0, true);
    this->seed("/rm/d/x", 2);
    this->seed("/rm/d/s", 0, true);
    this->seed("/rm/d/s/y", 1);
    this->seed("/rm/e", 0, true);
    auto remove = [&](const std::string& path, bool recursive) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->removeOptions(ctx);
        options->path = callStr(this->uri(path));
        options->recursive = recursive;
        auto call = this->meta_->removeCall(ctx, options);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (!call) return std::pair<std::shared_ptr<WdoStoreHandleCtx>, bool>(ctx, false);
        auto done = this->perform(call);
        return std::pair<std::shared_ptr<WdoStoreHandleCtx>, bool>(done, call->result);
    };
    auto type = [&](const std::string& path) {
        auto call = this->pathStatus(path);
        auto done = this->perform(call);
        return done->isOk() && call->result ? call->result->type : 0;
    };
    struct Case {
        const char* path;
        bool recursive;
        bool ok;
        std::vector<std::pair<const char*, int32_t>> after;  // path and type (0: missing)
        bool missing = false;
        bool nestedTree = false;  // one multi-delete names a marker and the keys below it
    } cases[] = {
        {"/rm/d", false, false, {{"/rm/d", 1}, {"/rm/d/x", 2}, {"/rm/d/s/y", 2}}},
        {"/rm/missing", true, false, {{"/rm", 1}}, true},
        {"/", true, false, {{"/rm", 1}, {"/rm/f", 2}}},
        {"/rm/f", false, true, {{"/rm/f", 0}, {"/rm", 1}, {"/rm/d/x", 2}}},
        {"/rm/e", false, true, {{"/rm/e", 0}, {"/rm", 1}}},
        {"/rm/d", true, true, {{"/rm/d", 0}, {"/rm/d/x", 0}, {"/rm/d/s/y", 0}, {"/rm", 1}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.recursive ? " recursive" : ""));
        auto [done, removed] = remove(c.path, c.recursive);
        const bool answersFalse = c.missing && TypeParam::kRemoveOfMissingIsFalse;
        // Where the server races, what is left is still checked below.
        if (!(c.nestedTree && TypeParam::kRacesOnNestedMultiDelete)) {
            EXPECT_EQ(done->isOk(), c.ok || answersFalse) << TypeParam::kName << " " << done->getStatus()->toString();
            EXPECT_EQ(removed, c.ok);
        }
        for (const auto& [path, expected] : c.after) EXPECT_EQ(type(path), expected) << path;
    }
}

// A remove or a rename that takes a directory's last file writes the directory's marker when
// it is absent, forbidding overwrite, so the parent stays a directory. A marker put that may
// have been stored (its answer lost, or a server error after the store acted on it) and is
// refused when sent again reads its key, and an empty marker there, its own or another
// writer's, is the directory: the call succeeds. With one attempt only the transport's own
// resend on a kept connection sends the marker again (after a lost answer, never after a
// server error), and a marker whose one send met a server error reads its key all the same.
STORE_CASE(AParentMarkerThatMayHaveBeenStoredKeepsTheDirectory, kRemove | kRename | kServerControl | kObjectCalls) {
    enum class Call { Remove, Rename };
    // What becomes of the marker's first send: its answer lost after the store acted, or
    // answered with a server error after the store acted.
    enum class First { Lost, ServerError };
    struct Case {
        const char* name;
        Call call;
        First first;
        bool otherWriter;  // another writer stores an empty marker just before this one is served
    };
    const Case cases[] = {
        {"remove, the marker's answer lost", Call::Remove, First::Lost, false},
        {"remove, a server error at the marker", Call::Remove, First::ServerError, false},
        {"remove, another writer's marker, the answer lost", Call::Remove, First::Lost, true},
        {"remove, another writer's marker, a server error", Call::Remove, First::ServerError, true},
        {"rename, the marker's answer lost", Call::Rename, First::Lost, false},
        {"rename, a server error at the marker", Call::Rename, First::ServerError, false},
        {"rename, another writer's marker, the answer lost", Call::Rename, First::Lost, true},
        {"rename, another writer's marker, a server error", Call::Rename, First::ServerError, true},
    };
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        const bool oneAttempt = std::string_view(retries) == "1";
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        ASSERT_TRUE(store);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            ASSERT_TRUE(this->server().reset());
            // The directory pm holds one file and no marker of its own.
            this->seed("/pm/f", 3);
            ASSERT_TRUE(this->server().addFault(
                std::string(R"({"method": "PUT", "path_regex": "/pm(/|%2F)$", "count": 1, )") +
                (c.first == First::Lost ? R"("drop_answer": true})" : R"("serve_first": true, "status": 500})")));
            if (c.otherWriter) {
                ASSERT_TRUE(this->server().configure(
                    R"({"another_writer": {"bucket": "test-bucket", "key": "pm/", "body": ""}})"));
            }
            const auto before = this->server().journal().mark();
            auto ctx = store->createStoreHandleCtx(nullptr);
            bool result = false;
            if (c.call == Call::Remove) {
                auto options = store->getMetaOperation()->removeOptions(ctx);
                options->path = callStr(this->uri("/pm/f"));
                auto call = store->getMetaOperation()->removeCall(ctx, options);
                ASSERT_TRUE(call);
                store->perform(ctx, call);
                result = call->result;
            } else {
                auto options = store->getMetaOperation()->renameOptions(ctx);
                options->srcPath = callStr(this->uri("/pm/f"));
                options->dstPath = callStr(this->uri("/pq"));
                auto call = store->getMetaOperation()->renameCall(ctx, options);
                ASSERT_TRUE(call);
                store->perform(ctx, call);
                result = call->result;
            }
            const auto journal = this->server().journal().after(before);
            const auto markers =
                journal.where([](const auto& r) { return r.method == "PUT" && r.decodedPath() == "/test-bucket/pm/"; });
            // The marker goes on the connection the call's earlier requests kept: a lost answer
            // there is sent again by the transport itself; a server error only by the retries.
            if (c.first == First::Lost || !oneAttempt) {
                EXPECT_GE(markers.size(), 2u) << "the marker went out again\n" << journal.describe();
            } else {
                EXPECT_EQ(markers.size(), 1u) << journal.describe();
            }
            const std::string message = ctx->getStatus()->toString();
            EXPECT_TRUE(result) << message;
            EXPECT_TRUE(ctx->isOk()) << message;
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            EXPECT_EQ(this->readBack("pm/f"), "<3001>") << "the file went";
            EXPECT_EQ(this->readBack("pm/"), "") << "the directory's marker is there";
            if (c.call == Call::Rename) {
                EXPECT_EQ(this->readBack("pq"), "xxx");
            }
        }
    }
}

// archive moves a file, or everything below a directory, to a colder class: the store either
// names each object it moved or says the service moved the path as a whole, and skips
// nothing that could move; a missing path fails and leaves no result.
STORE_CASE(ArchiveMovesAFileOrADirectoryToAColderClass, kArchive) {
    this->seed("/ar", 0, true);
    this->seed("/ar/f", 3);
    this->seed("/ar/d", 0, true);
    this->seed("/ar/d/x", 2);
    auto archive = [&](const std::string& path) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->archiveOptions(ctx);
        options->path = callStr(this->uri(path));
        options->storageClass = 3;
        auto call = this->meta_->archiveCall(ctx, options);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        // The result is read only after the call ran: the arguments of one call are
        // evaluated in no fixed order.
        auto done = call ? this->perform(call) : ctx;
        return std::make_pair(done, call ? call->result : nullptr);
    };
    struct Case {
        const char* path;
        const char* key;  // what an object store names as moved
    } cases[] = {{"/ar/f", "ar/f"}, {"/ar/d", "ar/d/x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto [done, result] = archive(c.path);
        ASSERT_TRUE(done->isOk()) << TypeParam::kName << " " << done->getStatus()->toString();
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->skipResultList->empty());
        if (result->handledByService) {
            EXPECT_TRUE(result->archiveResultList->empty());
        } else {
            ASSERT_EQ(result->archiveResultList->size(), 1u);
            EXPECT_EQ(*result->archiveResultList->front(), c.key);
        }
    }
    auto [missing, none] = archive("/ar/missing");
    EXPECT_FALSE(missing->isOk());
    EXPECT_FALSE(none);
}

// A directory restore or unarchive sends one request per object and goes on past a failed
// one: every object whose request failed is in the skipped list with the store's code and a
// message, never among those done, and the call fails with the first of them.
STORE_CASE(ADirectoryRestoreOrUnarchiveSkipsEachFailedObjectWithItsCode, kKvyOnlyCalls | kServerControl) {
    struct Case {
        const char* what;
        const char* method;  // of the request per object
    };
    for (const auto& c : {Case{"restore", "POST"}, Case{"unarchive", "PUT"}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(this->server().reset());
        const bool restoring = std::string(c.what) == "restore";
        std::string objects;
        for (const char* key : {"rs/a", "rs/b", "rs/c", "rs/d"}) {
            objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + key +
                       R"(", "size": 1, "storage_class": ")" + TypeParam::kArchiveClass + R"(")" +
                       (restoring ? "" : R"(, "restore": "restored")") + "}";
        }
        ASSERT_EQ(
            this->server()
                .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                .status,
            200);
        ASSERT_EQ(this->server()
                      .request("POST", "/__control/error",
                               std::string(R"({"code": "AccessDenied", "count": -1, "method": ")") + c.method +
                                   R"(", "path_regex": "rs(/|%2F)[bd]"})")
                      .status,
                  200);
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        std::shared_ptr<std::vector<std::shared_ptr<std::string>>> done;
        std::shared_ptr<std::vector<std::shared_ptr<WdoErrorPath>>> skipped;
        if (restoring) {
            auto options = this->meta_->restoreOptions(ctx);
            options->path = callStr(this->uri("/rs"));
            options->days = 1;
            auto call = this->meta_->restoreCall(ctx, options);
            this->store_->perform(ctx, call);
            ASSERT_TRUE(call->result) << ctx->getStatus()->toString();
            std::tie(done, skipped) = std::tuple(call->result->restoreResultList, call->result->skipResultList);
        } else {
            auto options = this->meta_->unarchiveOptions(ctx);
            options->path = callStr(this->uri("/rs"));
            options->storageClass = 1;
            auto call = this->meta_->unarchiveCall(ctx, options);
            this->store_->perform(ctx, call);
            ASSERT_TRUE(call->result) << ctx->getStatus()->toString();
            std::tie(done, skipped) = std::tuple(call->result->unarchiveResultList, call->result->skipResultList);
        }
        ASSERT_TRUE(done && skipped);
        EXPECT_FALSE(ctx->isOk());
        std::vector<std::string> doneKeys;
        for (const auto& key : *done) doneKeys.push_back(*key);
        EXPECT_EQ(doneKeys, (std::vector<std::string>{"rs/a", "rs/c"}));
        std::map<std::string, std::pair<int, std::string>> skips;
        for (const auto& skip : *skipped) skips[*skip->path] = {skip->code, skip->message ? *skip->message : ""};
        ASSERT_EQ(skips.size(), 2u);
        for (const char* key : {"rs/b", "rs/d"}) {
            ASSERT_EQ(skips.count(key), 1u) << key;
            EXPECT_EQ(skips[key].first, ctx->getStatus()->code) << key;
            EXPECT_NE(skips[key].second, "") << key;
        }
        EXPECT_TRUE(ctx->getStatus()->message && ctx->getStatus()->message->starts_with(skips["rs/b"].second))
            << ctx->getStatus()->toString();
    }
}

// rename moves a file to a free name and a directory with everything below it; a rename
// onto a file that is there does not happen, and both files stay as they were.
STORE_CASE(RenameMovesFilesAndDirectories, kRename) {
    auto rename = [&](const std::string& from, const std::string& to) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->renameOptions(ctx);
        options->srcPath = callStr(this->uri(from));
        options->dstPath = callStr(this->uri(to));
        auto call = this->meta_->renameCall(ctx, options);
        this->perform(call);
        return call && call->result;
    };
    auto sizeAt = [&](const std::string& path) -> int64_t {
        auto status = this->pathStatus(path);
        auto done = this->perform(status);
        if (!done->isOk()) return -done->getStatus()->code;
        return status->result->type == 1 ? -1 : status->result->size;
    };
    this->seed("/rn", 0, true);
    this->seed("/rn/f", 5);
    ASSERT_TRUE(rename("/rn/f", "/rn/g"));
    EXPECT_EQ(sizeAt("/rn/g"), 5);
    EXPECT_EQ(sizeAt("/rn/f"), -3001);

    this->seed("/rn/h", 2);
    EXPECT_FALSE(rename("/rn/g", "/rn/h"));
    EXPECT_EQ(sizeAt("/rn/g"), 5);
    EXPECT_EQ(sizeAt("/rn/h"), 2);

    this->seed("/rn/a", 0, true);
    this->seed("/rn/a/x", 3);
    this->seed("/rn/a/s", 0, true);
    this->seed("/rn/a/s/y", 4);
    // The sources go in one multi-delete naming "a/s/" and "a/s/y" together, which s3rver may
    // answer with a 500 after deleting them all: there only what is left tells.
    const bool renamedDirectory = rename("/rn/a", "/rn/b");
    if (!TypeParam::kRacesOnNestedMultiDelete) {
        EXPECT_TRUE(renamedDirectory);
    }
    EXPECT_EQ(sizeAt("/rn/b/x"), 3);
    EXPECT_EQ(sizeAt("/rn/b/s/y"), 4);
    EXPECT_EQ(sizeAt("/rn/b"), -1);
    EXPECT_EQ(sizeAt("/rn/a"), -3001);
    EXPECT_EQ(sizeAt("/rn/a/x"), -3001);
}

// A directory rename whose copy of one object fails leaves the destination as it was: the
// copies it stored are deleted (every source stays). A copy that the store refused stored
// nothing, and its key is never touched: refused because the key was present, it holds
// another writer's object, which stays byte for byte. A copy whose answer was lost may be
// stored all the same: it goes when the object there is the copy of its source, and stays
// when it is another writer's (a resend refused is unclear too, whichever layer sent it
// again: the retries or the transport on its own). Running the same rename again then
// moves the directory to the destination itself, not into it. A removal answered "no such
// key" finds the destination as wanted; a copy that cannot be deleted stays, and it and every
// object of another writer below the destination are named in the status.
STORE_CASE(ARenameThatFailsPartWayLeavesTheDestinationAsItWas, kRename | kServerControl | kObjectCalls) {
    auto rename = [&](const std::shared_ptr<WdoStore>& store, const std::string& from, const std::string& to) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = store->getMetaOperation()->renameOptions(ctx);
        options->srcPath = callStr(this->uri(from));
        options->dstPath = callStr(this->uri(to));
        auto call = store->getMetaOperation()->renameCall(ctx, options);
        EXPECT_TRUE(call);
        if (call) store->perform(ctx, call);
        return std::make_pair(call && call->result, ctx);
    };
    // Every key below `prefix`, listed flat through the object table.
    auto keysBelow = [&](const std::string& prefix) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->listObjectsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(prefix);
        auto call = this->objects_->listObjectsCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_TRUE(done->isOk()) << done->getStatus()->toString();
        std::vector<std::string> keys;
        if (call->result) {
            for (const auto& object : *call->result->objectList) keys.push_back(*object->getKey());
        }
        return keys;
    };
    const std::vector<std::string> sources = {"fr/d/", "fr/d/a", "fr/d/b", "fr/d/s/c"};
    auto seedSources = [&] {
        this->seed("/fr", 0, true);
        this->seed("/fr/d", 0, true);
        this->seed("/fr/d/a", 3);
        this->seed("/fr/d/b", 4);
        this->seed("/fr/d/s/c", 5);
    };
    const std::string copyOfB = R"("method": "PUT", "path_regex": "fr(/|%2F)e(/|%2F)b$")";
    const std::string refused = "{" + copyOfB + R"(, "status": 403, "count": 1})";
    // Another writer's object of the length of fr/d/b, with other bytes.
    const std::string theirs = "zzzz";
    struct Case {
        const char* name;
        const char* retries;              // fs.wdo.retry.count ("1": one attempt, no retry)
        std::vector<std::string> faults;  // emulator fault rules
        std::vector<std::string> left;    // copies that stay below the destination
        bool sentAgain = false;           // the copy to fr/e/b is sent more than once
        bool rulesOutlast = false;        // the rules hold for the rename run again too
        bool removesB = false;            // the rename sends a removal of fr/e/b
        bool otherWriter = false;         // another writer stores fr/e/b just before its copy
    };
    const std::vector<Case> cases = {
        {"copy refused, copies deleted", "1", {refused}, {}},
        // Every answer to the copy is lost, whatever sends it again.
        {"copy stored, its answer lost",
         "1",
         {"{" + copyOfB + R"(, "drop_answer": true, "count": -1})"},
         {},
         false,
         true,
         true},
        // The copy is refused at its first send: the key holds another writer's object.
        {"another writer's key present before the copy", "5", {}, {"fr/e/b"}, false, false, false, true},
        // The refusal is lost and the resend refused too: the object there is not the copy.
        {"another writer's key present, the refusal lost, refused when sent again",
         "5",
         {"{" + copyOfB + R"(, "drop_answer": true, "count": 1})"},
         {"fr/e/b"},
         true,
         false,
         false,
         true},
        {"copy refused, its removal answered no such key",
         "1",
         {refused, R"({"method": "DELETE", "path_regex": "fr(/|%2F)e(/|%2F)b$", "status": 404, "count": 1,
                       "body": "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"})"},
         {}},
        {"a copy that cannot be deleted",
         "1",
         {refused, R"({"method": "DELETE", "path_regex": "fr(/|%2F)e(/|%2F)a$", "status": 403, "count": 1})"},
         {"fr/e/a"}},
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport);
            ASSERT_TRUE(this->server().reset());
            auto store = TypeParam::makeStore({{"fs.wdo.retry.count", c.retries}, {"fs.wdo.http.impl", transport}});
            seedSources();
            for (const auto& fault : c.faults) ASSERT_TRUE(this->server().addFault(fault)) << fault;
            if (c.otherWriter) {
                const std::string race =
                    R"({"another_writer": {"bucket": "test-bucket", "key": "fr/e/b", "body": ")" + theirs + R"("}})";
                ASSERT_TRUE(this->server().configure(race)) << race;
            }
            auto [renamed, ctx] = rename(store, "/fr/d", "/fr/e");
            EXPECT_FALSE(renamed);
            EXPECT_FALSE(ctx->isOk());
            EXPECT_EQ(keysBelow("fr/d"), sources);
            EXPECT_EQ(keysBelow("fr/e"), c.left);
            auto requestsOfB = [&](const std::string& method) {
                return this->server()
                    .journal()
                    .where([&](const auto& r) {
                        return r.method == method && (r.path.ends_with("e/b") || r.path.ends_with("e%2Fb"));
                    })
                    .size();
            };
            if (c.sentAgain) {
                EXPECT_GT(requestsOfB("PUT"), 1u);
            }
            EXPECT_EQ(requestsOfB("DELETE") > 0, c.removesB);
            if (c.otherWriter) {
                EXPECT_EQ(this->readBack("fr/e/b"), theirs);
            }
            const std::string message = ctx->getStatus()->toString();
            for (const auto& key : c.left) {
                EXPECT_NE(message.find(key), std::string::npos) << message;
            }
            if (!c.left.empty()) continue;
            EXPECT_EQ(message.find("could not all be removed"), std::string::npos) << message;
            if (c.rulesOutlast) {
                // The rules go with the bucket; the bucket is seeded again as the rename left it.
                ASSERT_TRUE(this->server().reset());
                seedSources();
            }
            // The same rename again moves the directory to the destination itself.
            auto [again, againCtx] = rename(store, "/fr/d", "/fr/e");
            ASSERT_TRUE(again) << againCtx->getStatus()->toString();
            EXPECT_EQ(keysBelow("fr/e"), (std::vector<std::string>{"fr/e/", "fr/e/a", "fr/e/b", "fr/e/s/c"}));
            EXPECT_TRUE(keysBelow("fr/d").empty());
        }
    }
}

// A rename's copy that was stored, whose answer was lost, and that was sent again (by the
// retries, or by the transport on its own when the kept connection closed with no answer) is
// refused because the key is present. Every transport says that it sent the copy again, so the
// refusal is taken as unclear and the rename looks at the object there: shown to be this copy
// (the source's length and its ETag or CRC-64), the copy counts as done and the rename goes on
// (a file rename deletes its source and succeeds, a directory rename too); another writer's
// object stays, named as not this copy; an object that the heads cannot show either way (an S3
// source stored in parts has an ETag no copy carries, and S3 answers no CRC-64) stays, named
// as not shown to be this copy, never as another writer's. A file rename whose copy's outcome
// stays unclear however often it is sent (no answer ever, a server error after the store
// acted, every answer after the time-out) looks at the object there in the same way; one whose
// every send met a server error before the store acted finds nothing there, and fails with the
// source as it was. (A directory rename whose copy's answers are all lost fails and removes
// its copies: see ARenameThatFailsPartWayLeavesTheDestinationAsItWas.)
STORE_CASE(ARenameWhoseCopyMayHaveBeenStoredGoesOnWhenTheCopyIsItsOwn,
           kRename | kServerControl | kObjectCalls | kPartCalls) {
    auto rename = [&](const std::shared_ptr<WdoStore>& store, const std::string& from, const std::string& to) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = store->getMetaOperation()->renameOptions(ctx);
        options->srcPath = callStr(this->uri(from));
        options->dstPath = callStr(this->uri(to));
        auto call = store->getMetaOperation()->renameCall(ctx, options);
        EXPECT_TRUE(call);
        if (call) store->perform(ctx, call);
        return std::make_pair(call && call->result, ctx);
    };
    auto keysBelow = [&](const std::string& prefix) {
        std::vector<std::string> keys;
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->objects_->listObjectsOptions(ctx);
        options->bucket = callStr("test-bucket");
        options->key = callStr(prefix);
        auto call = this->objects_->listObjectsCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_TRUE(done->isOk()) << done->getStatus()->toString();
        if (call->result) {
            for (const auto& object : *call->result->objectList) keys.push_back(*object->getKey());
        }
        return keys;
    };
    // An object stored in two parts, as an upload of a large file leaves it.
    auto putInParts = [&](const std::string& key, const std::string& one, const std::string& two) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto initOptions = this->objects_->initiateMultipartUploadOptions(ctx);
        initOptions->bucket = callStr("test-bucket");
        initOptions->key = callStr(key);
        auto initiate = this->objects_->initiateMultipartUploadCall(ctx, initOptions);
        ASSERT_TRUE(this->perform(initiate)->isOk());
        std::vector<std::shared_ptr<WdoObjectPartInfo>> infos;
        int32_t number = 0;
        for (const std::string* body : {&one, &two}) {
            auto options = this->objects_->uploadPartOptions(ctx);
            options->bucket = callStr("test-bucket");
            options->key = callStr(key);
            options->uploadId = initiate->result->uploadId;
            options->partNumber = ++number;
            options->buffer = body->data();
            options->length = static_cast<int64_t>(body->size());
            auto part = this->objects_->uploadPartCall(ctx, options);
            ASSERT_TRUE(this->perform(part)->isOk());
            auto info = std::make_shared<WdoObjectPartInfo>();
            info->partNumber = number;
            info->etag = part->result->etag;
            infos.push_back(info);
        }
        auto completeOptions = this->objects_->completeMultipartUploadOptions(ctx);
        completeOptions->bucket = callStr("test-bucket");
        completeOptions->key = callStr(key);
        completeOptions->uploadId = initiate->result->uploadId;
        completeOptions->parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(infos);
        ASSERT_TRUE(this->perform(this->objects_->completeMultipartUploadCall(ctx, completeOptions))->isOk());
    };
    // Only the S3 dialect answers no CRC-64, so only there can a copy of a source stored in
    // parts not be shown to be the copy.
    const bool crc64Answered = std::string_view(TypeParam::kHeaderPrefix) == "x-kvy-";
    // Another writer's object of the length of the source, with other bytes.
    const std::string theirs = "zzzz";
    // A source long enough for another writer's object of its length and CRC-64 with another
    // MD5 (crc64Twin): only the MD5 ETags tell that object from the copy.
    const std::string longSource = "a source long enough to have a CRC-64 twin";
    const std::string twin = wirax::testing::crc64Twin(longSource, "theirs");
    ASSERT_FALSE(twin.empty());
    // What becomes of the copy's sends: the first answer is lost after the store acted on it,
    // and the copy is sent again and refused; every answer is lost after the store acted on
    // the send, so that no answer ever comes, whatever sends it again; every send is answered
    // with a server error after the store acted on it; every answer comes after the time-out,
    // the store having acted on the send; or every send is answered with a server error
    // before the store acts on it.
    enum class Answers { FirstLost, AllLost, ErrorAfterServing, TooLate, ServerError };
    struct Case {
        const char* name;
        bool directory;    // rr/d (with a and b) to rr/e, or the file rr/f to rr/g
        bool inParts;      // the moved file b (or f) was stored in parts
        bool otherWriter;  // another writer stores the copy's key just before the copy
        Answers answers = Answers::FirstLost;
        bool twin = false;   // the source is longSource, the other writer's object its twin
        int otherParts = 0;  // the other writer uploaded its object in this many parts
    };
    const Case cases[] = {
        {"file, its own copy", false, false, false},
        {"directory, its own copy", true, false, false},
        {"file stored in parts, its own copy", false, true, false},
        {"directory with a file stored in parts, its own copy", true, true, false},
        {"file, another writer's object", false, false, true},
        {"directory, another writer's object", true, false, true},
        {"file stored in parts, another writer's object", false, true, true},
        {"file, its own copy, no answer ever", false, false, false, Answers::AllLost},
        {"file stored in parts, its own copy, no answer ever", false, true, false, Answers::AllLost},
        {"file, another writer's object, no answer ever", false, false, true, Answers::AllLost},
        {"file stored in parts, another writer's object, no answer ever", false, true, true, Answers::AllLost},
        {"file, its own copy, a server error after the store acted", false, false, false, Answers::ErrorAfterServing},
        {"file, another writer's object, a server error after the store acted", false, false, true,
         Answers::ErrorAfterServing},
        {"file, its own copy, every answer after the time-out", false, false, false, Answers::TooLate},
        {"file, another writer's object, every answer after the time-out", false, false, true, Answers::TooLate},
        {"file, a server error at every send", false, false, false, Answers::ServerError},
        {"file, another writer's object of the source's length and CRC-64", false, false, true, Answers::FirstLost,
         true},
        {"file, another writer's object of the source's length and CRC-64, no answer ever", false, false, true,
         Answers::AllLost, true},
        // The copy is one request that stores no parts: an object at its key stored in parts
        // is another, whatever its length and CRC-64.
        {"file, another writer's object of the source's length and CRC-64 in parts", false, false, true,
         Answers::FirstLost, true, 2},
        {"file, another writer's object of the source's length and CRC-64 in parts, no answer ever", false, false, true,
         Answers::AllLost, true, 2},
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const char* retries : {"1", "3", "5"}) {
            auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
            // A store that gives up on an answer well before the store under the late rule sends it.
            auto impatient = TypeParam::makeStore({{"fs.wdo.http.impl", transport},
                                                   {"fs.wdo.retry.count", retries},
                                                   {"fs.wdo.timeout.millisecond", "400"}});
            for (const auto& c : cases) {
                // Each send waits out the time-out: one send shows the late answer, and the rows
                // whose every answer is lost show the sends after it.
                if (c.answers == Answers::TooLate && std::string_view(retries) != "1") continue;
                // Without a CRC-64 in the heads (S3) nothing but the ETags ever compared the twin
                // stored whole.
                if (c.twin && c.otherParts == 0 && !crc64Answered) continue;
                SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
                ASSERT_TRUE(this->server().reset());
                this->seed("/rr", 0, true);
                const std::string moved = c.directory ? "rr/d/b" : "rr/f";
                const std::string target = c.directory ? "rr/e/b" : "rr/g";
                if (c.directory) {
                    this->seed("/rr/d", 0, true);
                    this->seed("/rr/d/a", 3);
                }
                const std::string source = c.twin ? longSource : "xxxx";
                const std::string& other = c.twin ? twin : theirs;
                if (c.inParts) {
                    putInParts(moved, "xx", "xx");
                } else {
                    this->put(moved, source);
                }
                const std::string copyPath = c.directory ? "rr(/|%2F)e(/|%2F)b$" : "rr(/|%2F)g$";
                const std::map<Answers, const char*> actions = {
                    {Answers::FirstLost, R"("drop_answer": true, "count": 1)"},
                    {Answers::AllLost, R"("drop_answer": true, "count": -1)"},
                    {Answers::ErrorAfterServing, R"("serve_first": true, "status": 503, "count": -1)"},
                    {Answers::TooLate, R"("serve_first": true, "delay": 1.2, "count": -1)"},
                    {Answers::ServerError, R"("status": 503, "count": -1)"},
                };
                const char* action = actions.at(c.answers);
                ASSERT_TRUE(this->server().addFault(R"({"method": "PUT", "path_regex": ")" + copyPath + R"(", )" +
                                                    action + "}"));
                if (c.otherWriter) {
                    ASSERT_TRUE(this->server().configure(R"({"another_writer": {"bucket": "test-bucket", "key": ")" +
                                                         target + R"(", "body": ")" + other + R"(", "parts": )" +
                                                         std::to_string(c.otherParts) + "}}"));
                }
                const auto before = this->server().journal().mark();
                // The copies of a directory go one at a time, each on the connection the one before
                // it kept: the lost answer is then on a reused connection, which the transport
                // itself sends again, whatever the retry count (copies at once would open new
                // connections, where only the retries send a copy again, and a transport's own
                // resend would go unchecked).
                std::pair<bool, std::shared_ptr<WdoStoreHandleCtx>> done;
                tbb::task_arena oneAtATime(1);
                oneAtATime.execute([&] {
                    done = rename(c.answers == Answers::TooLate ? impatient : store, c.directory ? "/rr/d" : "/rr/f",
                                  c.directory ? "/rr/e" : "/rr/g");
                });
                auto [renamed, ctx] = done;
                const auto journal = this->server().journal().after(before);
                const auto copies = journal.where(
                    [&](const auto& r) { return r.method == "PUT" && r.decodedPath() == "/test-bucket/" + target; });
                if (c.answers == Answers::FirstLost) {
                    EXPECT_GE(copies.size(), 2u) << "the copy went out again";
                }
                ASSERT_GE(copies.size(), 1u);
                // The copy went through the transport asked for.
                EXPECT_NE(copies[0]
                              .header("User-Agent")
                              .value_or("")
                              .find(std::string_view(transport) == "coro" ? "coro_http" : transport),
                          std::string::npos)
                    << copies[0].header("User-Agent").value_or("<none>");
                const std::string message = ctx->getStatus()->toString();
                if (c.answers == Answers::ServerError) {
                    // Nothing was stored: nothing is there to count as the copy, or to leave.
                    EXPECT_FALSE(renamed);
                    EXPECT_FALSE(ctx->isOk());
                    EXPECT_EQ(this->readBack(moved), source) << "the source stays";
                    EXPECT_EQ(this->readBack(target), "<3001>") << message;
                    EXPECT_EQ(message.find("left in place"), std::string::npos) << message;
                    continue;
                }
                const bool own = !c.otherWriter && (!c.inParts || crc64Answered);
                if (own) {
                    EXPECT_TRUE(renamed) << message;
                    EXPECT_TRUE(ctx->isOk()) << message;
                    EXPECT_EQ(this->readBack(target), source);
                    EXPECT_EQ(this->readBack(moved), "<3001>");
                    if (c.directory) {
                        EXPECT_EQ(keysBelow("rr/e"), (std::vector<std::string>{"rr/e/", "rr/e/a", "rr/e/b"}));
                        EXPECT_TRUE(keysBelow("rr/d").empty());
                    }
                    continue;
                }
                EXPECT_FALSE(renamed);
                EXPECT_FALSE(ctx->isOk());
                EXPECT_EQ(this->readBack(moved), source) << "the source stays";
                EXPECT_EQ(this->readBack(target), c.otherWriter ? other : source) << "what is there stays";
                if (c.directory) {
                    EXPECT_EQ(keysBelow("rr/e"), (std::vector<std::string>{"rr/e/b"})) << "the other copies go";
                }
                EXPECT_NE(message.find(target), std::string::npos) << message;
                // Shown to be another object only where the heads can compare them.
                const bool shown = !c.inParts || crc64Answered;
                EXPECT_NE(message.find(shown ? "(not this copy of " : "(not shown to be this copy of "),
                          std::string::npos)
                    << message;
                EXPECT_EQ(message.find("another writer"), std::string::npos) << message;
            }
        }
    }
}

// A forbid-overwrite copy (of the object table, or a file rename's) whose answer was lost and
// whose resend was refused because the key is present looks at the key: the object there is
// compared with the source as it was read before the copy went out, so a source another writer
// replaced once the copy was served does not hide the copy, which counts as done; a HEAD of the
// key without its length shows nothing, and the outcome is unknown (3005), never "already
// exists". What the key holds stays either way. On every transport, at the default retry count
// and with one attempt (where the transport's own resend on a kept connection sends it again).
STORE_CASE(ACopySettledFromItsKeyIsComparedWithTheSourceItWasSentFor,
           kRename | kServerControl | kObjectCalls | kForbidOverwrite) {
    enum Call { Rename, Copy };
    enum Form { SourceReplaced, HeadWithoutLength };
    struct Case {
        const char* name;
        Call call;
        Form form;
    } cases[] = {
        {"a file rename, the source replaced once the copy was served", Rename, SourceReplaced},
        {"a file rename, the key's HEAD without its length", Rename, HeadWithoutLength},
        {"an object-table copy, the source replaced once the copy was served", Copy, SourceReplaced},
        {"an object-table copy, the key's HEAD without its length", Copy, HeadWithoutLength},
    };
    const std::string source = "the source as the copy took it";
    for (const auto& [transport, retries] : kHttpImplsAndRetries) {
        auto store = TypeParam::makeStore({{"fs.wdo.http.impl", transport}, {"fs.wdo.retry.count", retries}});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + transport + ", retry count " + retries);
            ASSERT_TRUE(this->server().reset());
            this->seed("/cc", 0, true);
            this->put("cc/src", source);
            ASSERT_TRUE(this->server().addFault(R"({"method": "PUT", "path_regex": "cc(/|%2F)dst$", )"
                                                R"("drop_answer": true, "count": 1})"));
            if (c.form == SourceReplaced) {
                ASSERT_TRUE(this->server().configure(
                    R"({"source_replaced": {"bucket": "test-bucket", "key": "cc/src", "body": "another writer's"}})"));
            } else {
                ASSERT_TRUE(this->server().addFault(R"({"method": "HEAD", "path_regex": "cc(/|%2F)dst$", )"
                                                    R"("omit_headers": ["Content-Length"], "count": -1})"));
            }
            // A status request first leaves the store a kept connection, on which a lost answer
            // is one the transport itself sends again.
            ASSERT_TRUE(this->perform(this->status("cc/src"))->isOk());
            const auto before = this->server().journal().mark();
            auto ctx = store->createStoreHandleCtx(nullptr);
            bool done = false;
            if (c.call == Rename) {
                auto options = store->getMetaOperation()->renameOptions(ctx);
                options->srcPath = callStr(this->uri("/cc/src"));
                options->dstPath = callStr(this->uri("/cc/dst"));
                auto call = store->getMetaOperation()->renameCall(ctx, options);
                ASSERT_TRUE(call);
                store->perform(ctx, call);
                done = call->result;
            } else {
                auto objects = store->getObjectOperation();
                auto options = objects->copyObjectOptions(ctx);
                options->srcBucket = callStr("test-bucket");
                options->srcKey = callStr("cc/src");
                options->bucket = callStr("test-bucket");
                options->key = callStr("cc/dst");
                options->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
                auto call = objects->copyObjectCall(ctx, options);
                ASSERT_TRUE(call);
                store->perform(ctx, call);
                done = ctx->isOk() && call->result;
            }
            const auto journal = this->server().journal().after(before);
            ASSERT_EQ(this->server().request("DELETE", "/__control/fault").status, 200);
            const auto copies = journal.where(
                [](const auto& r) { return r.method == "PUT" && r.decodedPath() == "/test-bucket/cc/dst"; });
            EXPECT_GE(copies.size(), 2u) << "the copy went out again\n" << journal.describe();
            const std::string message = ctx->getStatus()->toString();
            EXPECT_EQ(this->readBack("cc/dst"), source) << "the copy stays";
            if (c.form == SourceReplaced) {
                EXPECT_TRUE(done) << message;
                EXPECT_TRUE(ctx->isOk()) << message;
            } else {
                EXPECT_FALSE(done);
                EXPECT_EQ(ctx->getStatus()->code, 3005) << message;
                EXPECT_NE(message.find("outcome unknown"), std::string::npos) << message;
                EXPECT_EQ(this->readBack("cc/src"), source) << "the source stays";
            }
        }
    }
}

// copy puts a copy of a file or a directory tree at a free path and keeps the source; a
// copy onto a file that is there is refused and changes nothing.
STORE_CASE(CopyKeepsTheSource, kCopyPath) {
    auto copy = [&](const std::string& from, const std::string& to) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->io_->copyOptions(ctx);
        options->srcPath = callStr(this->uri(from));
        options->dstPath = callStr(this->uri(to));
        auto call = this->io_->copyCall(ctx, options);
        this->perform(call);
        return call && call->result;
    };
    auto sizeAt = [&](const std::string& path) -> int64_t {
        auto status = this->pathStatus(path);
        auto done = this->perform(status);
        if (!done->isOk()) return -done->getStatus()->code;
        return status->result->size;
    };
    this->seed("/cp", 0, true);
    this->seed("/cp/f", 6);
    ASSERT_TRUE(copy("/cp/f", "/cp/g"));
    EXPECT_EQ(sizeAt("/cp/f"), 6);
    EXPECT_EQ(sizeAt("/cp/g"), 6);

    this->seed("/cp/h", 1);
    EXPECT_FALSE(copy("/cp/f", "/cp/h"));
    EXPECT_EQ(sizeAt("/cp/h"), 1);

    ASSERT_TRUE(copy("/cp", "/cq"));
    EXPECT_EQ(sizeAt("/cq/f"), 6);
    EXPECT_EQ(sizeAt("/cq/h"), 1);
    EXPECT_EQ(sizeAt("/cp/f"), 6);
}

// The tables: meta and IO in every store, the object table where the kind serves object
// calls; the meta table's directory listing, or its
// refusal (4001, no call) where the kind lists otherwise.
STORE_CASE(TablesOfTheStore, 0) {
    EXPECT_TRUE(this->store_->getMetaOperation());
    EXPECT_TRUE(this->store_->getIOOperation());
    EXPECT_EQ(static_cast<bool>(this->store_->getObjectOperation()), (TypeParam::kServes & kObjectCalls) != 0);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->meta_->listDirOptions(ctx);
    options->path = callStr(this->uri("/"));
    auto call = this->meta_->listDirCall(ctx, options);
    EXPECT_EQ(static_cast<bool>(call), (TypeParam::kServes & kListDir) != 0);
    if (!call) {
        EXPECT_EQ(ctx->getStatus()->code, 4001);
    }
}

}  // namespace

// setOwner and setPermission change what the path's status and its ACL status report, on
// files and directories; an empty user keeps the owner, the permission keeps owner and group
// (each change starts from what the path holds); a path that is not there is refused.
STORE_CASE(SetOwnerAndPermissionShowInTheStatus, kSetOwner) {
    this->seed("/own", 0, true);
    this->seed("/own/f", 3);
    this->seed("/own/d", 0, true);
    auto setOwner = [&](const std::string& path, const char* user, const char* group) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->setOwnerOptions(ctx);
        options->path = callStr(this->uri(path));
        options->user = callStr(user);
        options->group = callStr(group);
        auto call = this->meta_->setOwnerCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_EQ(call->result, done->isOk());
        return done;
    };
    auto setPermission = [&](const std::string& path, int16_t mode) {
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto options = this->meta_->setPermissionOptions(ctx);
        options->path = callStr(this->uri(path));
        options->permission = mode;
        auto call = this->meta_->setPermissionCall(ctx, options);
        auto done = this->perform(call);
        EXPECT_EQ(call->result, done->isOk());
        return done;
    };
    for (const std::string path : {"/own/f", "/own/d"}) {
        SCOPED_TRACE(path);
        auto owned = setOwner(path, "carol", "staff");
        ASSERT_TRUE(owned->isOk()) << owned->getStatus()->toString();
        ASSERT_TRUE(setOwner(path, "", "wheel")->isOk());
        auto moded = setPermission(path, 0750);
        ASSERT_TRUE(moded->isOk()) << moded->getStatus()->toString();
        auto ctx = this->store_->createStoreHandleCtx(nullptr);
        auto aclOptions = this->meta_->getAclStatusOptions(ctx);
        aclOptions->path = callStr(this->uri(path));
        auto aclCall = this->meta_->getAclStatusCall(ctx, aclOptions);
        auto aclDone = this->perform(aclCall);
        ASSERT_TRUE(aclDone->isOk()) << aclDone->getStatus()->toString();
        ASSERT_TRUE(aclCall->result);
        ASSERT_TRUE(aclCall->result->getOwner() && aclCall->result->getGroup() && aclCall->result->getPermission());
        EXPECT_EQ(*aclCall->result->getOwner(), "carol");
        EXPECT_EQ(*aclCall->result->getGroup(), "wheel");
        EXPECT_EQ(aclCall->result->getPermission()->toShort(), 0750);
        if (path == "/own/d" && !TypeParam::kDirectoryStatusShowsMetaInfo) continue;
        auto call = this->pathStatus(path, true);
        auto done = this->perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ASSERT_TRUE(call->result->owner && call->result->group && call->result->permission);
        EXPECT_EQ(*call->result->owner, "carol");
        EXPECT_EQ(*call->result->group, "wheel");
        EXPECT_EQ(call->result->permission->toShort(), 0750);
    }
    EXPECT_FALSE(setOwner("/own/missing", "x", "y")->isOk());
    EXPECT_FALSE(setPermission("/own/missing", 0700)->isOk());
}
