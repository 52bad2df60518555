// The object store as a store of the store layer: registration under "WdcStore", identity
// and caching by the repository, the three tables by type, capabilities, handle contexts,
// and perform running calls to their end.
#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"
#include "wirax-store/core/WdoOperationCap.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

std::shared_ptr<std::string> sysText(const std::string& value) { return std::make_shared<std::string>(value); }

class WdcStoreSystemTest : public ::testing::Test {
protected:
    void SetUp() override { WdcBuiltinKinds::registerAll(); }

    static std::shared_ptr<WdcStoreConfig> config(const std::string& uri,
                                                  std::map<std::string, std::string> extra = {}) {
        auto c = std::make_shared<WdcStoreConfig>();
        c->storeUri = sysText(uri);
        c->setString("fs.wdo.endpoint", "127.0.0.1:9");
        c->setString("fs.wdo.accessKeyId", "AK");
        c->setString("fs.wdo.accessKeySecret", "SK");
        c->setString("fs.wdo.tmp.data.cleaner.enable", "false");
        c->setString("fs.wdo.upload.async.enable", "false");
        c->setString("fs.wdo.download.async.enable", "false");
        for (const auto& [k, v] : extra) c->setString(k, v);
        return c;
    }

    static std::shared_ptr<WdcStoreSystem> store(const std::shared_ptr<WdoStoreConfig>& c,
                                                 std::shared_ptr<WdoHandleCtx> ctx = std::make_shared<WdoHandleCtx>()) {
        return std::dynamic_pointer_cast<WdcStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, c));
    }
};

TEST_F(WdcStoreSystemTest, RepositoryCreatesAndCachesByIdentity) {
    auto a = store(config("kvy://sys-bucket/"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isInitialized());
    EXPECT_EQ(store(config("kvy://sys-bucket/")), a) << "same settings, same store";
    EXPECT_NE(store(config("kvy://sys-bucket/", {{"fs.wdo.retry.count", "2"}})), a);
    EXPECT_NE(store(config("s3://sys-bucket/")), a);

    auto withUser = config("kvy://sys-bucket/");
    withUser->loginUser = std::make_shared<WdoLoginUser>(sysText("alice"), sysText("TOKEN"), sysText("tok-secret"));
    auto ctx = std::make_shared<WdoHandleCtx>();
    const std::string identity = WdcStoreSystem::identify(ctx, withUser);
    EXPECT_EQ(identity.rfind("TYPE:WdcStore.URI:kvy://sys-bucket/;USER:alice|method=TOKEN|token=fp:", 0), 0u);
    EXPECT_EQ(identity.find("tok-secret"), std::string::npos);
}

TEST_F(WdcStoreSystemTest, IdentityOfEmptyKeyAndMissingConfig) {
    class EmptyKey : public WdcStoreConfig {
    public:
        std::shared_ptr<std::string> getCacheKey() override { return sysText(""); }
    };
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(WdcStoreSystem::identify(ctx, std::make_shared<EmptyKey>()), "TYPE:WdcStore;OPTIONS:");
    EXPECT_TRUE(ctx->isOk());
    EXPECT_EQ(WdcStoreSystem::identify(ctx, nullptr), "TYPE:WdcStore");
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_EQ(*ctx->getStatus()->message, "config is null");
    auto untouched = std::make_shared<WdoHandleCtx>();
    EXPECT_FALSE(WdcStoreSystem::create(untouched, nullptr));
    EXPECT_TRUE(untouched->isOk());
}

// The cache key carries a 64-bit hash of the options, and two different values can have
// the same hash: the identity must still tell their configurations apart, or one store
// would serve the other's credentials.
TEST_F(WdcStoreSystemTest, OptionsWithTheSameHashAreDifferentStores) {
    // An 8-byte value whose string hash equals that of "x".
    const std::string twin("\xf9\xa2\x16\x6b\xef\xe7\x87\x4b", 8);
    auto plain = config("kvy://sys-bucket/", {{"fs.wdo.accessKeySecret", "x"}});
    auto colliding = config("kvy://sys-bucket/", {{"fs.wdo.accessKeySecret", twin}});
    ASSERT_EQ(*plain->getCacheKey(), *colliding->getCacheKey()) << "the hash does not tell them apart";

    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_NE(WdcStoreSystem::identify(ctx, plain), WdcStoreSystem::identify(ctx, colliding));
    EXPECT_TRUE(ctx->isOk());
    auto a = store(plain);
    auto b = store(colliding);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
}

// Other threads read a published store's tables and context without locks: a second init
// must neither replace them nor load the configuration again.
TEST_F(WdcStoreSystemTest, SecondInitIsRefusedAndChangesNothing) {
    auto s = store(config("kvy://sys-bucket/", {{"fs.wdo.retry.count", "4"}}));
    ASSERT_TRUE(s);
    auto objects = s->getObjectOperation();
    auto meta = s->getMetaOperation();
    auto loaded = s->getWdcStoreContext()->getConfig();
    auto credentials = s->getWdcStoreContext()->getCredentialOptions();

    auto handle = s->createStoreHandleCtx(nullptr);
    s->init(handle, nullptr);
    EXPECT_EQ(handle->getStatus()->code, 3005);
    EXPECT_EQ(*handle->getStatus()->message, "WdcStore: already connected.");
    EXPECT_TRUE(s->isInitialized());
    EXPECT_EQ(s->getObjectOperation(), objects);
    EXPECT_EQ(s->getMetaOperation(), meta);
    EXPECT_EQ(s->getWdcStoreContext()->getConfig(), loaded);
    EXPECT_EQ(s->getWdcStoreContext()->getCredentialOptions(), credentials);
}

TEST_F(WdcStoreSystemTest, FailedContextIsNeitherReturnedNorCached) {
    auto bad = config("kvy://sys-bad/", {{"fs.wdo.accessKeyId", ""}, {"fs.wdo.accessKeySecret", ""}});
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(store(bad, ctx));
        EXPECT_EQ(ctx->getStatus()->code, 1001);
        EXPECT_EQ(*ctx->getStatus()->message, "Init credential failed");
    }
}

TEST_F(WdcStoreSystemTest, TablesByTypeAndNothingForOtherTypes) {
    auto s = store(config("kvy://sys-bucket/"));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->getMetaOperation() && s->getIOOperation() && s->getObjectOperation());
    EXPECT_EQ(s->getMetaOperation()->type, 1);
    EXPECT_EQ(s->getIOOperation()->type, 2);
    EXPECT_EQ(s->getObjectOperation()->type, 3);

    WdcStoreSystem bare(config("kvy://sys-bucket/"), sysText("kvy://sys-bucket/"));
    EXPECT_FALSE(bare.getObjectOperation()) << "not initialised";
    EXPECT_FALSE(bare.getMetaOperation());

    // A second table of a type is refused and the first stays; so is a table of a type
    // the store has no slot for, and a table whose class is not its type's.
    auto first = s->getObjectOperation();
    EXPECT_FALSE(s->registerStoreOperation(std::make_shared<WdcObjectOperation>()));
    EXPECT_FALSE(s->registerStoreOperation(std::make_shared<WdoStoreOperation>(3)));
    EXPECT_FALSE(s->registerStoreOperation(std::make_shared<WdoStoreOperation>(0)));
    EXPECT_FALSE(s->registerStoreOperation(std::make_shared<WdoStoreOperation>(4)));
    EXPECT_EQ(s->getObjectOperation(), first);
}

TEST_F(WdcStoreSystemTest, CapabilitiesGoThroughTheContext) {
    auto kvy = store(config("kvy://sys-bucket/"));
    auto s3 = store(config("s3://sys-bucket/"));
    ASSERT_TRUE(kvy && s3);
    auto ctx = kvy->createStoreHandleCtx(nullptr);
    EXPECT_TRUE(kvy->hasCapOf(ctx, WDO_OPERATION_CAP_GET_SYMLINK, nullptr));
    EXPECT_FALSE(s3->hasCapOf(s3->createStoreHandleCtx(nullptr), WDO_OPERATION_CAP_GET_SYMLINK, nullptr));
    EXPECT_TRUE(kvy->hasCapOf(ctx, WDO_OPERATION_CAP_OPEN, nullptr));
    EXPECT_FALSE(kvy->hasCapOf(ctx, 0x5000A, nullptr)) << "group 5";
    EXPECT_FALSE(kvy->hasCapOf(ctx, -WDO_OPERATION_CAP_OPEN, nullptr));
    WdcStoreSystem bare(config("kvy://sys-bucket/"), sysText("kvy://sys-bucket/"));
    EXPECT_FALSE(bare.hasCapOf(ctx, WDO_OPERATION_CAP_MKDIR, nullptr));
}

TEST_F(WdcStoreSystemTest, HandleContextsCarryStoreContextAndStream) {
    auto s = store(config("kvy://sys-bucket/"));
    ASSERT_TRUE(s);
    auto stream = std::make_shared<WdcIOContext>();
    auto ctx = s->createStoreHandleCtx(stream);
    ASSERT_TRUE(std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx));
    EXPECT_EQ(ctx->ioContext, stream);
    EXPECT_EQ(ctx->storeContext, s->getStoreContext());
    EXPECT_EQ(ctx->store.lock(), s);
    EXPECT_TRUE(ctx->isOk());
    // An IO context of another kind is not kept.
    EXPECT_FALSE(s->createStoreHandleCtx(std::make_shared<WdoIOContext>())->ioContext);
}

// The IO table makes a call for every one of its slots, the writer's finalize reply too, and
// leaves the handle alone.
TEST_F(WdcStoreSystemTest, TheIOTableMakesACallForEverySlot) {
    auto s = store(config("kvy://sys-bucket/"));
    ASSERT_TRUE(s);
    auto io = s->getIOOperation();
    ASSERT_TRUE(io);
    auto ctx = s->createStoreHandleCtx(nullptr);
#define WDC_TEST_IO_SLOT_MAKES(op, Op, ...) EXPECT_TRUE(io->op##Call(ctx, io->op##Options(ctx))) << #op;
    WDO_IO_OPERATIONS(WDC_TEST_IO_SLOT_MAKES, WDC_TEST_IO_SLOT_MAKES)
#undef WDC_TEST_IO_SLOT_MAKES
    EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
}

// The object table makes a call for every one of its slots, whatever the dialect; a call the
// dialect lacks refuses when it runs, not when it is made.
TEST_F(WdcStoreSystemTest, TheObjectTableMakesACallForEverySlot) {
    for (const char* uri : {"kvy://sys-bucket/", "s3://sys-bucket/"}) {
        auto s = store(config(uri));
        ASSERT_TRUE(s) << uri;
        auto objects = s->getObjectOperation();
        ASSERT_TRUE(objects) << uri;
        auto ctx = s->createStoreHandleCtx(nullptr);
#define WDC_TEST_SLOT_MAKES(op, Op, ...) \
    EXPECT_TRUE(objects->op##Call(ctx, objects->op##Options(ctx))) << uri << " " << #op;
        WDO_OBJECT_OPERATIONS(WDC_TEST_SLOT_MAKES, WDC_TEST_SLOT_MAKES)
#undef WDC_TEST_SLOT_MAKES
        EXPECT_TRUE(ctx->isOk()) << uri;
    }
}

class CountingCall : public WdoAsyncCall<CountingCall, WdoHeadObjectOptions, int> {
public:
    CountingCall() : WdoAsyncCall(std::make_shared<WdoHeadObjectOptions>()) {}
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++runs;
        ctx->setError(4001, "ran");
    }
    std::atomic<int> runs{0};
};

TEST_F(WdcStoreSystemTest, PerformRunsCallsToTheirEnd) {
    for (const char* async : {"false", "true"}) {
        auto s = store(config("kvy://sys-bucket/", {{"fs.wdo.async.enable", async}}));
        ASSERT_TRUE(s);
        auto call = std::make_shared<CountingCall>();
        auto ctx = s->createStoreHandleCtx(nullptr);
        s->perform(ctx, call);
        EXPECT_EQ(call->runs, 1) << "async.enable=" << async;
        EXPECT_EQ(ctx->getStatus()->code, 4001) << async;
    }
    // Only a call with a completion callback is left to run on its own.
    auto s = store(config("kvy://sys-bucket/"));
    auto call = std::make_shared<CountingCall>();
    std::atomic<bool> called{false};
    call->callback = [&called](std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoCoreTask>) { called = true; };
    auto ctx = s->createStoreHandleCtx(nullptr);
    s->perform(ctx, call);
    auto waitCtx = s->createStoreHandleCtx(nullptr);
    call->timeWait(waitCtx, 5000);
    ASSERT_TRUE(waitCtx->isOk());
    EXPECT_TRUE(called);
    EXPECT_EQ(call->runs, 1);
}

TEST_F(WdcStoreSystemTest, LazyPerformWithoutCoroutinePathSaysSo) {
    auto s = store(config("kvy://sys-bucket/"));
    ASSERT_TRUE(s);
    auto ctx = s->createStoreHandleCtx(nullptr);
    auto call = std::make_shared<CountingCall>();
    fluxcoro::coro::syncAwait(s->lazyPerform(ctx, call));
    EXPECT_EQ(call->runs, 0);
    EXPECT_EQ(ctx->getStatus()->code, 4001);
    EXPECT_EQ(*ctx->getStatus()->message, "operation not support lazyExecute");
}

}  // namespace
