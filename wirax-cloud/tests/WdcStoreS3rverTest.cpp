// The object store's calls through the store repository, the tables and perform against
// s3rver, an independent S3 server, where s3rver serves the operation: the continuation
// listing, multi-object delete on both routes and the path status the open call asks.
// (s3rver keeps no versions, serves neither the part nor the upload listing and answers
// upload-part-copy with NotImplemented; those rows run on the object-store emulator only.)
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/S3rverSuite.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsCall.h"
#include "wirax-store/core/WdoDeleteMultipleObjectsResult.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoListObjectsV2Call.h"
#include "wirax-store/core/WdoListObjectsV2Result.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoPutObjectCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

std::shared_ptr<std::string> s3sStr(const std::string& text) { return std::make_shared<std::string>(text); }

class WdcStoreS3rverTest : public wirax::testing::S3rverSuite<WdcStoreS3rverTest> {
protected:
    void SetUp() override {
        S3rverSuite::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        WdcBuiltinKinds::registerAll();
        store_ = wirax::testing::objectStore("s3", server().endpoint(), {}, "S3RVER", "S3RVER");
        ASSERT_TRUE(store_);
        objects_ = store_->getObjectOperation();
        ASSERT_TRUE(objects_);
    }

    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> perform(const std::shared_ptr<Call>& call) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        EXPECT_TRUE(call);
        if (call) store_->perform(ctx, call);
        return ctx;
    }

    void put(const std::string& key, const std::string& text) {
        const std::string& body = bodies_.emplace_back(text);
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->putObjectOptions(ctx);
        options->bucket = s3sStr("test-bucket");
        options->key = s3sStr(key);
        options->buffer = body.data();
        options->length = static_cast<int64_t>(body.size());
        auto done = perform(objects_->putObjectCall(ctx, options));
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
    }

    bool holds(const std::string& key) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->headObjectOptions(ctx);
        options->bucket = s3sStr("test-bucket");
        options->key = s3sStr(key);
        return perform(objects_->headObjectCall(ctx, options))->isOk();
    }

    std::shared_ptr<WdoStore> store_;
    std::shared_ptr<WdoObjectOperation> objects_;
    std::vector<std::string> bodies_ = [] {
        std::vector<std::string> v;
        v.reserve(64);
        return v;
    }();
};

TEST_F(WdcStoreS3rverTest, ContinuationListingPagesCoverEveryKeyOnce) {
    for (int i = 0; i < 5; ++i) put("v2/k" + std::to_string(i), "x");
    put("v2/sub/deep", "x");
    std::set<std::string> keys, prefixes;
    std::string token;
    int pages = 0;
    for (;;) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = objects_->listObjectsV2Options(ctx);
        options->bucket = s3sStr("test-bucket");
        options->key = s3sStr("v2/");
        options->delimiter = s3sStr("/");
        options->maxKeys = 2;
        options->continuationToken = s3sStr(token);
        auto call = objects_->listObjectsV2Call(ctx, options);
        auto done = perform(call);
        ASSERT_TRUE(done->isOk()) << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        ++pages;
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

TEST_F(WdcStoreS3rverTest, MultiDeleteOnBothRoutes) {
    auto ctx = store_->createStoreHandleCtx(nullptr);
    auto deleteCall = [&](const std::vector<std::string>& keys, const char* parallel) {
        auto options = objects_->deleteMultipleObjectsOptions(ctx);
        options->bucket = s3sStr("test-bucket");
        options->objects = std::make_shared<std::vector<std::shared_ptr<WdoObjectSummary>>>();
        for (const auto& key : keys) {
            auto summary = std::make_shared<WdoObjectSummary>();
            summary->setKey(s3sStr(key));
            options->objects->push_back(summary);
        }
        if (parallel) options->setString("WDO_DELETE_OBJECTS_OPTS_PARALLEL", parallel);
        return objects_->deleteMultipleObjectsCall(ctx, options);
    };
    // s3rver drops a folder it has emptied, which can race with the answer: keep one object.
    put("md/keep", "k");
    for (const char* parallel : {"false", "true"}) {
        put("md/a", "x");
        put("md/b", "y");
        auto call = deleteCall({"md/a", "md/b"}, parallel);
        auto done = perform(call);
        ASSERT_TRUE(done->isOk()) << parallel << ": " << done->getStatus()->toString();
        ASSERT_TRUE(call->result);
        std::set<std::string> deleted;
        for (const auto& entry : *call->result) deleted.insert(*entry->key);
        EXPECT_EQ(deleted, (std::string(parallel) == "true" ? std::set<std::string>{}
                                                            : std::set<std::string>{"md/a", "md/b"}));
        EXPECT_FALSE(holds("md/a")) << parallel;
        EXPECT_FALSE(holds("md/b")) << parallel;
    }
    EXPECT_TRUE(holds("md/keep"));
}

TEST_F(WdcStoreS3rverTest, PathStatusAsTheOpenCallAsksIt) {
    put("ps/file", "12345");
    put("ps/implicit/child", "x");
    auto meta = store_->getMetaOperation();
    ASSERT_TRUE(meta);
    struct Case {
        const char* path;
        int code;
        int32_t type;
        int64_t size;
    } cases[] = {{"s3://test-bucket/ps/file", 0, 2, 5},
                 {"s3://test-bucket/ps/implicit", 0, 1, 0},
                 {"s3://test-bucket/", 0, 1, 0},
                 {"s3://test-bucket/ps/missing", 3001, 0, 0}};
    for (const auto& c : cases) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        auto options = meta->getFileStatusOptions(ctx);
        options->path = s3sStr(c.path);
        auto call = meta->getFileStatusCall(ctx, options);
        auto done = perform(call);
        EXPECT_EQ(done->getStatus()->code, c.code) << c.path << ": " << done->getStatus()->toString();
        if (c.code != 0) {
            EXPECT_FALSE(call->result);
            continue;
        }
        ASSERT_TRUE(call->result) << c.path;
        EXPECT_EQ(call->result->type, c.type) << c.path;
        EXPECT_EQ(call->result->size, c.size) << c.path;
    }
}

}  // namespace
