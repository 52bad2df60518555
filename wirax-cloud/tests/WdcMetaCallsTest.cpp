// The object store's handle context, its meta table and the meta call frame as the file
// status calls run it: statuses that are never changed under an earlier holder, the
// table's three kinds of slot, refused handles, paths and numbers, the option keys that
// choose the listing, and results without user info.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/meta/WdcGetFileStatusCall.h"
#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-cloud/tests/WdcObjectStoreSuite.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileLinkStatusCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

using wirax::testing::callStr;

TEST(WdcStoreHandleCtxTest, FailuresAndClearInstallNewStatusesAndKeepTheEarlierHoldersOutcome) {
    WdcStoreHandleCtx ctx;
    auto answered = std::make_shared<WdcObjectStatus>(6403, callStr("denied"));
    answered->length = 7;
    answered->requestId = callStr("req-1");
    answered->endPoint = callStr("host:1");
    ctx.setObjectStatus(answered);

    // clear: OK again, the answer's object fields carried over, the held answer untouched.
    ctx.clear();
    EXPECT_TRUE(ctx.isOk());
    EXPECT_FALSE(ctx.getErrMsg());
    EXPECT_EQ(*ctx.getEndPoint(), "host:1");
    EXPECT_EQ(*ctx.getRequestId(), "req-1");
    EXPECT_EQ(answered->code, 6403);
    EXPECT_EQ(*answered->message, "denied");

    // setError: a complete new object status, nothing of the answer's.
    ctx.setObjectStatus(answered);
    ctx.setError(4001, "refused");
    EXPECT_EQ(ctx.getStatus()->code, 4001);
    EXPECT_EQ(*ctx.getErrMsg(), "refused");
    ASSERT_TRUE(ctx.getObjectStatus());
    EXPECT_EQ(ctx.getLength(), 0);
    EXPECT_TRUE(ctx.getRequestId()->empty());
    EXPECT_EQ(answered->code, 6403);
    ctx.setError(4001, std::shared_ptr<std::string>());
    ASSERT_TRUE(ctx.getObjectStatus());
    EXPECT_FALSE(ctx.getErrMsg());
}

TEST(WdcStoreHandleCtxTest, AccessorsFallBackOnAStatusOfAnotherKindAndAbsentParts) {
    WdcStoreHandleCtx ctx;
    ctx.setStatus(std::make_shared<WdoStatus>());
    EXPECT_FALSE(ctx.getObjectStatus());
    ctx.setTruncated(true);
    EXPECT_FALSE(ctx.isTruncated());
    EXPECT_EQ(ctx.getLength(), 0);
    ASSERT_TRUE(ctx.getMarker());
    EXPECT_TRUE(ctx.getMarker()->empty());
    EXPECT_FALSE(ctx.getWdcStoreSystem());
    EXPECT_FALSE(ctx.getWdcStoreContext());
    EXPECT_FALSE(ctx.getWdcIOContext());
    // clear of a status of another kind installs an object status.
    ctx.clear();
    EXPECT_TRUE(ctx.getObjectStatus());
}

// The table's slots: namespace-only operations refused in the object store's words, the
// store layer's refusals in its own, and the status calls made without touching the handle.
TEST(WdcMetaOperationTest, SlotsRefuseInTheirOwnWordsOrMakeTheirCall) {
    WdcMetaOperation table;
    using Factory = std::function<bool(const std::shared_ptr<WdoStoreHandleCtx>&)>;
    auto made = [](auto call) { return static_cast<bool>(call); };
    struct Row {
        const char* op;
        Factory factory;
        const char* message;  // null: a call is made
    } rows[] = {
        {"truncate", [&](auto ctx) { return made(table.truncateCall(ctx, table.truncateOptions(ctx))); },
         "cloud store not support truncate yet"},
        {"deleteSnapshot",
         [&](auto ctx) { return made(table.deleteSnapshotCall(ctx, table.deleteSnapshotOptions(ctx))); },
         "cloud store not support delete snapshot yet"},
        {"setXAttr", [&](auto ctx) { return made(table.setXAttrCall(ctx, table.setXAttrOptions(ctx))); },
         "cloud store not support set xattr yet"},
        {"removeAclEntries",
         [&](auto ctx) { return made(table.removeAclEntriesCall(ctx, table.removeAclEntriesOptions(ctx))); },
         "cloud store not support remove acl entries yet"},
        {"getLocalStoragePolicy",
         [&](auto ctx) { return made(table.getLocalStoragePolicyCall(ctx, table.getLocalStoragePolicyOptions(ctx))); },
         "cloud store not support get local storage policy yet"},
        {"renameBatch", [&](auto ctx) { return made(table.renameBatchCall(ctx, table.renameBatchOptions(ctx))); },
         "current store not support rename batch yet."},
        {"getFileStatus", [&](auto ctx) { return made(table.getFileStatusCall(ctx, table.getFileStatusOptions(ctx))); },
         nullptr},
        {"getFileLinkStatus",
         [&](auto ctx) { return made(table.getFileLinkStatusCall(ctx, table.getFileLinkStatusOptions(ctx))); },
         nullptr},
        {"setOwner", [&](auto ctx) { return made(table.setOwnerCall(ctx, table.setOwnerOptions(ctx))); }, nullptr},
        {"setPermission", [&](auto ctx) { return made(table.setPermissionCall(ctx, table.setPermissionOptions(ctx))); },
         nullptr},
        {"setMeta", [&](auto ctx) { return made(table.setMetaCall(ctx, table.setMetaOptions(ctx))); }, nullptr},
        {"restore", [&](auto ctx) { return made(table.restoreCall(ctx, table.restoreOptions(ctx))); }, nullptr},
        {"unarchive", [&](auto ctx) { return made(table.unarchiveCall(ctx, table.unarchiveOptions(ctx))); }, nullptr},
        {"putTagging", [&](auto ctx) { return made(table.putTaggingCall(ctx, table.putTaggingOptions(ctx))); },
         nullptr},
        {"archive", [&](auto ctx) { return made(table.archiveCall(ctx, table.archiveOptions(ctx))); }, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        ctx->setError(1234, "earlier");
        const bool call = row.factory(ctx);
        EXPECT_EQ(call, row.message == nullptr);
        if (row.message) {
            EXPECT_EQ(ctx->getStatus()->code, 4001);
            EXPECT_EQ(*ctx->getErrMsg(), row.message);
        } else {
            EXPECT_EQ(ctx->getStatus()->code, 1234) << "a factory that makes its call leaves the handle alone";
        }
    }
}

class WdcMetaCallFrameTest : public wirax::testing::ObjectStoreSuite {
protected:
    struct Ran {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoGetFileStatusCall> call;
    };
    Ran status(const std::shared_ptr<WdoStore>& s, const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& keys = {}) {
        auto meta = s->getMetaOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getFileStatusOptions(ctx);
        options->path = callStr(path);
        for (const auto& [k, v] : keys) options->setString(k, v);
        auto call = meta->getFileStatusCall(ctx, options);
        EXPECT_TRUE(call);
        if (call) s->perform(ctx, call);
        return {ctx, call};
    }
};

// A handle that is not the object store's is refused, never used as one.
TEST_F(WdcMetaCallFrameTest, AHandleOfAnotherKindIsRefused) {
    auto options = std::make_shared<WdoGetFileStatusOptions>();
    options->path = callStr("kvy://test-bucket/a");
    WdcGetFileStatusCall call(options);
    auto foreign = std::make_shared<WdoStoreHandleCtx>();
    call.execute(foreign);
    EXPECT_EQ(foreign->getStatus()->code, 4120);
    EXPECT_FALSE(call.result);
    EXPECT_EQ(emulator().journal().size(), 0u);
}

// A path that does not resolve and a list type that is no number end the call before any
// request; the list type option chooses the listing; an unknown key changes nothing.
TEST_F(WdcMetaCallFrameTest, OptionKeysAndPathsAreCheckedBeforeAnyRequest) {
    auto s = store("kvy");
    auto bad = status(s, "kvy://");
    EXPECT_EQ(bad.ctx->getStatus()->code, 1001);
    EXPECT_EQ(*bad.ctx->getErrMsg(), "url is not valid");
    EXPECT_FALSE(bad.call->result);
    for (const char* value : {"abc", "99999999999", ""}) {
        auto refused = status(s, "kvy://test-bucket/a", {{"WDO_LIST_OPTS_TYPE", value}});
        EXPECT_EQ(refused.ctx->getStatus()->code, 1008) << value;
    }
    EXPECT_EQ(emulator().journal().size(), 0u);

    put("kvy", "lk/implicit/child", "x");
    const size_t mark = emulator().journal().size();
    auto v2 = status(s, "kvy://test-bucket/lk/implicit", {{"WDO_LIST_OPTS_TYPE", "2"}, {"foo", "bar"}});
    ASSERT_TRUE(v2.ctx->isOk()) << v2.ctx->getStatus()->toString();
    EXPECT_EQ(v2.call->result->type, 1);
    EXPECT_EQ(v2.call->result->mtime, -1) << "an implicit directory has no time of its own";
    const auto listings = emulator().journal().since(mark).withPathContaining("prefix=");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].queryValue("list-type"), "2");
}

// The store's listing version: 2 asks for the version-2 listing, any other value (negative
// ones and the type's ends too) for version 1.
TEST_F(WdcMetaCallFrameTest, TheStoresListTypeChoosesTheListing) {
    put("kvy", "lt/implicit/child", "x");
    const struct {
        const char* value;
        std::optional<std::string> listType;  // the listing's "list-type", absent for version 1
    } cases[] = {{"2", "2"},           {"1", std::nullopt},           {"0", std::nullopt},         {"3", std::nullopt},
                 {"-1", std::nullopt}, {"-2147483648", std::nullopt}, {"2147483647", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto s = wirax::testing::objectStore("kvy", emulator().endpoint(), {{"fs.kvy.list.type", c.value}});
        ASSERT_TRUE(s);
        const size_t mark = emulator().journal().size();
        auto ran = status(s, "kvy://test-bucket/lt/implicit");
        ASSERT_TRUE(ran.ctx->isOk()) << ran.ctx->getStatus()->toString();
        EXPECT_EQ(ran.call->result->type, 1);
        const auto listings = emulator().journal().since(mark).withPathContaining("prefix=");
        ASSERT_EQ(listings.size(), 1u);
        EXPECT_EQ(listings[0].queryValue("list-type"), c.listType);
    }
}

// User info of the caller's path never reaches the result.
TEST_F(WdcMetaCallFrameTest, ResultPathsCarryNoUserInfo) {
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        auto s = store(scheme);
        put(scheme, "ui/file", "data");
        for (const std::string path : {"/ui/file", "/"}) {
            auto ran = status(s, scheme + "://id:secret:token@test-bucket" + path);
            ASSERT_TRUE(ran.ctx->isOk()) << ran.ctx->getStatus()->toString();
            const auto shown = *ran.call->result->path->toString();
            EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
            EXPECT_EQ(shown, scheme + "://test-bucket" + path);
        }
    }
}

}  // namespace
