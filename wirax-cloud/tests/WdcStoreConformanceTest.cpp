// The store-interface behaviours that every store kind keeps, written once and run against
// each kind on its emulator through the store repository, the operation tables and
// perform: status of present and missing entries, listing, copy, delete and restore. A
// kind states the differences it is allowed (here: restore exists only in the Kvy
// dialect). New store calls arrive with their rows here.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoCopyObjectResult.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoHeadObjectResult.h"
#include "wirax-store/core/WdoListObjectsCall.h"
#include "wirax-store/core/WdoListObjectsResult.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoRestoreObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

using wirax::testing::callStr;

// The object store in the Kvy dialect.
struct KvyObjectStoreKind {
    static constexpr const char* kName = "WdcStore kvy";
    static constexpr const char* kScheme = "kvy";
    static constexpr int kSignerIndex = 0;  // how the fixture stores objects
    static constexpr const char* kArchiveClass = "ColdArchive";
    static constexpr bool kHasRestore = true;
};

// The object store in the S3 dialect: restore is refused (4001) without a request.
struct S3ObjectStoreKind {
    static constexpr const char* kName = "WdcStore s3";
    static constexpr const char* kScheme = "s3";
    static constexpr int kSignerIndex = 3;
    static constexpr const char* kArchiveClass = "DEEP_ARCHIVE";
    static constexpr bool kHasRestore = false;
};

template <class Kind>
class WdcStoreConformanceTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        auto config = std::make_shared<WdcStoreConfig>();
        config->storeUri = callStr(std::string(Kind::kScheme) + "://test-bucket/");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.endpoint", emulator().endpoint()},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.accessKeyId", "test-ak"},
                                                                     {"fs.wdo.accessKeySecret", "test-sk"},
                                                                     {"fs.wdo.retry.count", "1"},
                                                                     {"fs.wdo.retry.interval.millisecond", "10"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"}}) {
            config->setString(k, v);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        store_ = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
        ASSERT_TRUE(store_) << ctx->getStatus()->toString();
        objects_ = std::dynamic_pointer_cast<WdoObjectOperation>(store_->getStoreOperation(3));
        ASSERT_TRUE(objects_);
    }

    void put(const std::string& key, const std::string& body, const std::string& storageClass = "") {
        const auto& signer = wirax::testing::kCallSigners[Kind::kSignerIndex];
        std::vector<std::pair<std::string, std::string>> headers;
        if (!storageClass.empty()) {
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

    std::shared_ptr<WdoStore> store_;
    std::shared_ptr<WdoObjectOperation> objects_;
};

using StoreKinds = ::testing::Types<KvyObjectStoreKind, S3ObjectStoreKind>;
TYPED_TEST_SUITE(WdcStoreConformanceTest, StoreKinds);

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
    present->options->key = callStr("conf/none");
    this->perform(present);
    EXPECT_FALSE(present->result);
}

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
    EXPECT_EQ(dst->result->size, 11);

    // Forbid-overwrite through the option key refuses a second copy onto the same key.
    copyOptions->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    EXPECT_FALSE(this->perform(copy)->isOk()) << TypeParam::kName;
    EXPECT_FALSE(copy->result);
    // ... and a flag that is no boolean is refused before anything is sent.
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

TYPED_TEST(WdcStoreConformanceTest, RestoreOfAnArchivedEntry) {
    this->put("ar/obj", "archived", TypeParam::kArchiveClass);
    auto ctx = this->store_->createStoreHandleCtx(nullptr);
    auto options = this->objects_->restoreObjectOptions(ctx);
    EXPECT_EQ(options->days, 1) << "a defined number of days";
    options->bucket = callStr("test-bucket");
    options->key = callStr("ar/obj");
    auto restore = this->objects_->restoreObjectCall(ctx, options);
    const std::string before = this->emulator().request("GET", "/__control/requests").body;
    auto done = this->perform(restore);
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
    EXPECT_EQ(head->result->restoreState, 1) << "restoring";
    EXPECT_EQ(*head->result->storageClass, TypeParam::kArchiveClass);
}

TYPED_TEST(WdcStoreConformanceTest, TablesOfTheStore) {
    for (int type : {1, 2, 3}) EXPECT_TRUE(this->store_->getStoreOperation(type)) << type;
    for (int type : {0, 4, 7, -1}) EXPECT_FALSE(this->store_->getStoreOperation(type)) << type;
}

}  // namespace
