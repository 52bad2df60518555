// The object store's meta table over every operation of the store layer, on stores of both
// dialects: which slots make their object-store call and the exact words of each refusal.
// The operations fall in three lists: those the table serves, the namespace-only ones it
// refuses in its own words, and the newer ones left to the store layer's refusal; together
// they name every slot exactly once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-cloud/tests/WdcObjectStoreSuite.h"
#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoGetFileLinkStatusCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

using wirax::testing::callStr;

// The operations the object store serves on objects: each slot makes its call.
const std::vector<std::string>& madeOperations() {
    static const std::vector<std::string> ops = {
        "mkdir",      "remove",        "getFileStatus",   "listDir",           "rename",       "getContentSummary",
        "setOwner",   "setPermission", "getFileChecksum", "setMeta",           "getAclStatus", "getXAttrs",
        "listXAttrs", "createSymlink", "getLinkTarget",   "getFileLinkStatus", "mknod",        "archive",
        "unarchive",  "restore",       "putTagging",
    };
    return ops;
}

struct Refusal {
    std::string op;
    std::string message;
};

// The namespace-only operations, which the object store's table refuses in its own words:
// "cloud store", no closing period.
const std::vector<Refusal>& namespaceOnlyRefusals() {
    static const std::vector<Refusal> rows = {
        {"setTimes", "cloud store not support set times yet"},
        {"truncate", "cloud store not support truncate yet"},
        {"concat", "cloud store not support concat yet"},
        {"getServerDefaults", "cloud store not support get server defaults yet"},
        {"recoverLease", "cloud store not support recover lease yet"},
        {"isFileClosed", "cloud store not support is file closed yet"},
        {"createSnapshot", "cloud store not support create snapshot yet"},
        {"deleteSnapshot", "cloud store not support delete snapshot yet"},
        {"renameSnapshot", "cloud store not support rename snapshot yet"},
        {"snapshotDiff", "cloud store not support snapshot diff yet"},
        {"allowSnapshot", "cloud store not support allow snapshot yet"},
        {"disallowSnapshot", "cloud store not support disallow snapshot yet"},
        {"setAcl", "cloud store not support set acl yet"},
        {"removeAcl", "cloud store not support remove acl yet"},
        {"removeAclEntries", "cloud store not support remove acl entries yet"},
        {"modifyAclEntries", "cloud store not support modify acl entries yet"},
        {"setXAttr", "cloud store not support set xattr yet"},
        {"removeXAttr", "cloud store not support remove xattr yet"},
        {"fallocate", "cloud store not support fallocate yet"},
        {"setLock", "cloud store not support set lock yet"},
        {"getLock", "cloud store not support get lock yet"},
        {"setStoragePolicy", "cloud store not support set storage policy yet"},
        {"unsetStoragePolicy", "cloud store not support unset storage policy yet"},
        {"getStoragePolicy", "cloud store not support get storage policy yet"},
        {"getLocalStoragePolicy", "cloud store not support get local storage policy yet"},
        {"checkStoragePolicy", "cloud store not support check storage policy yet"},
    };
    return rows;
}

// The newer operations left to the store layer's own refusal: "current store", with a period.
const std::vector<Refusal>& baseRefusals() {
    static const std::vector<Refusal> rows = {
        {"getListingCorruptFileBlocks", "current store not support list corrupt file blocks yet."},
        {"setRootPolicy", "current store not support set root policy yet."},
        {"unsetRootPolicy", "current store not support unset root policy yet."},
        {"listAccessPolicy", "current store not support list access policy yet."},
        {"renameBatch", "current store not support rename batch yet."},
        {"removeBatch", "current store not support remove batch yet."},
        {"getContentSummaryBatch", "current store not support get content summary batch yet."},
        {"getFileStatusBatch", "current store not support get file status batch yet."},
        {"listDirBatch", "current store not support list dir batch yet."},
        {"getBatchJobResult", "current store not support get batch job result yet."},
    };
    return rows;
}

// Operation -> the 4001 message of its refusal, or nullopt for a slot that makes its call.
// Built from the three lists; an operation listed twice is a fault of the lists.
const std::map<std::string, std::optional<std::string>>& expectedSlots() {
    static const auto rows = [] {
        std::map<std::string, std::optional<std::string>> all;
        for (const auto& op : madeOperations()) {
            EXPECT_TRUE(all.emplace(op, std::nullopt).second) << "listed twice: " << op;
        }
        for (const auto* list : {&namespaceOnlyRefusals(), &baseRefusals()}) {
            for (const auto& row : *list) {
                EXPECT_TRUE(all.emplace(row.op, row.message).second) << "listed twice: " << row.op;
            }
        }
        return all;
    }();
    return rows;
}

// Every slot of the table: its name and a factory run (options from the table, then the call).
struct Slot {
    std::string op;
    std::function<bool(WdoMetaOperation&, const std::shared_ptr<WdoStoreHandleCtx>&)> makes;
};

#define WDC_TABLE_SLOT(op, ...)                                                      \
    Slot{#op, [](WdoMetaOperation& t, const std::shared_ptr<WdoStoreHandleCtx>& c) { \
             return static_cast<bool>(t.op##Call(c, t.op##Options(c)));              \
         }},
const std::vector<Slot>& allSlots() {
    static const std::vector<Slot> slots = {WDO_META_OPERATIONS(WDC_TABLE_SLOT, WDC_TABLE_SLOT)};
    return slots;
}
#undef WDC_TABLE_SLOT

class WdcMetaTableTest : public wirax::testing::ObjectStoreSuite {};

TEST_F(WdcMetaTableTest, EveryOperationIsMadeOrRefusedWithItsOwnWordsInBothDialects) {
    EXPECT_EQ(madeOperations().size(), 21u);
    EXPECT_EQ(namespaceOnlyRefusals().size(), 26u);
    EXPECT_EQ(baseRefusals().size(), 10u);
    ASSERT_EQ(allSlots().size(), 57u);
    std::set<std::string> seen;
    for (const auto& slot : allSlots()) {
        seen.insert(slot.op);
    }
    for (const auto& [op, message] : expectedSlots()) {
        EXPECT_TRUE(seen.count(op)) << "a row for an operation the table does not have: " << op;
    }
    for (const std::string scheme : {"kvy", "s3"}) {
        auto s = store(scheme);
        ASSERT_TRUE(s);
        auto table = s->getMetaOperation();
        for (const auto& slot : allSlots()) {
            SCOPED_TRACE(scheme + " " + slot.op);
            auto row = expectedSlots().find(slot.op);
            ASSERT_NE(row, expectedSlots().end()) << "no row for this operation";
            auto ctx = s->createStoreHandleCtx(nullptr);
            const bool made = slot.makes(*table, ctx);
            if (!row->second) {
                EXPECT_TRUE(made);
                EXPECT_TRUE(ctx->isOk()) << "a factory that makes its call leaves the handle alone";
                // An earlier failure on the handle stays until the call runs.
                auto failed = s->createStoreHandleCtx(nullptr);
                failed->setError(WdoCode::FileNotFound, "earlier failure");
                EXPECT_TRUE(slot.makes(*table, failed));
                EXPECT_EQ(failed->getStatus()->code, WdoCode::FileNotFound);
                ASSERT_TRUE(failed->getErrMsg());
                EXPECT_EQ(*failed->getErrMsg(), "earlier failure");
            } else {
                EXPECT_FALSE(made);
                EXPECT_EQ(ctx->getStatus()->code, 4001);
                ASSERT_TRUE(ctx->getErrMsg());
                EXPECT_EQ(*ctx->getErrMsg(), *row->second);
            }
        }
    }
    EXPECT_EQ(emulator().journal().size(), 0u) << "no slot sends a request";
}

// The calls that only the Kvy dialect's objects can serve are made in both dialects and
// refused by the S3 store when they run, before any request.
TEST_F(WdcMetaTableTest, KvyOnlyCallsAreRefusedInTheS3DialectBeforeAnyRequest) {
    auto s = store("s3");
    ASSERT_TRUE(s);
    auto table = s->getMetaOperation();
    struct Case {
        const char* word;
        std::function<std::shared_ptr<WdoOperationCall>(const std::shared_ptr<WdoStoreHandleCtx>&)> make;
    } cases[] = {
        {"CreateSymlink",
         [&](auto ctx) {
             auto o = table->createSymlinkOptions(ctx);
             o->linkPath = callStr("s3://test-bucket/link");
             o->targetPath = callStr("s3://test-bucket/data");
             return std::shared_ptr<WdoOperationCall>(table->createSymlinkCall(ctx, o));
         }},
        {"GetLinkTarget",
         [&](auto ctx) {
             auto o = table->getLinkTargetOptions(ctx);
             o->path = callStr("s3://test-bucket/link");
             return std::shared_ptr<WdoOperationCall>(table->getLinkTargetCall(ctx, o));
         }},
        {"GetFileLinkStatus",
         [&](auto ctx) {
             auto o = table->getFileLinkStatusOptions(ctx);
             o->path = callStr("s3://test-bucket/link");
             return std::shared_ptr<WdoOperationCall>(table->getFileLinkStatusCall(ctx, o));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto call = c.make(ctx);
        ASSERT_TRUE(call);
        s->perform(ctx, call);
        EXPECT_EQ(ctx->getStatus()->code, 4001);
        EXPECT_EQ(*ctx->getErrMsg(), std::string("The path scheme should be kvy, only kvy support ") + c.word + ".");
    }
    EXPECT_EQ(emulator().journal().size(), 0u);
}

}  // namespace
