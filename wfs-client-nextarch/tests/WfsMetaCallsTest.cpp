// The namespace operation calls of the file-system store, end to end: made by the store's
// meta table, performed on the caller's thread and in the background against the namespace
// service emulator, with the requests the emulator saw counted.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/meta/WfsListDirBatchCall.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoAllowSnapshotCall.h"
#include "wirax-store/core/WdoArchiveCall.h"
#include "wirax-store/core/WdoArchiveResult.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoCheckStoragePolicyCall.h"
#include "wirax-store/core/WdoConcatCall.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoCreateSnapshotCall.h"
#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoDeleteSnapshotCall.h"
#include "wirax-store/core/WdoDisallowSnapshotCall.h"
#include "wirax-store/core/WdoFallocateCall.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetAclStatusCall.h"
#include "wirax-store/core/WdoGetBatchJobResultCall.h"
#include "wirax-store/core/WdoGetContentSummaryBatchCall.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileLinkStatusCall.h"
#include "wirax-store/core/WdoGetFileStatusBatchCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksCall.h"
#include "wirax-store/core/WdoGetLocalStoragePolicyCall.h"
#include "wirax-store/core/WdoGetLockCall.h"
#include "wirax-store/core/WdoGetServerDefaultsCall.h"
#include "wirax-store/core/WdoGetStoragePolicyCall.h"
#include "wirax-store/core/WdoGetXAttrsCall.h"
#include "wirax-store/core/WdoIsFileClosedCall.h"
#include "wirax-store/core/WdoListAccessPolicyCall.h"
#include "wirax-store/core/WdoListDirBatchCall.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoLockInfo.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMknodCall.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoSetRootPolicyCall.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoUnsetRootPolicyCall.h"
#include "wirax-store/core/WdoXAttr.h"

namespace wfs_meta_calls_test {

using Ctx = std::shared_ptr<WdoStoreHandleCtx>;
using wirax::testing::kModes;
using wirax::testing::Mode;
using wirax::testing::nameOf;
using wirax::testing::text;

class WfsMetaCallsTest : public wirax::testing::WfsNamespaceStoreSuite {
protected:
    WfsMetaCallsTest() : WfsNamespaceStoreSuite(true) {}

    void SetUp() override {
        WfsNamespaceStoreSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto config = storeConfig(
            {{"upload.async.enable", "false"}, {"download.async.enable", "false"}, {"data.accessKeyId", "data-ak"}});
        for (const auto& [key, value] : extraConfig()) {
            config->setString(key, value);
        }
        store_ = startStore(config);
        ASSERT_TRUE(store_);
        meta_ = store_->getMetaOperation();
        ASSERT_TRUE(meta_);
    }

    virtual std::map<std::string, std::string> extraConfig() const { return {}; }

    Ctx newCtx() { return store_->createStoreHandleCtx(nullptr); }

    // Performs the call: on the caller's thread, or in the background (a call with a
    // completion callback runs there) and then waited for.
    template <class Call>
    Ctx perform(const std::shared_ptr<Call>& call, Mode mode) {
        auto ctx = newCtx();
        if (mode == Mode::Background) {
            auto callbacks = std::make_shared<int>(0);
            call->callback = [callbacks](Ctx, std::shared_ptr<WdoCoreTask>) { ++*callbacks; };
            store_->perform(ctx, call);
            auto waitCtx = newCtx();
            call->timeWait(waitCtx, 60000);
            EXPECT_TRUE(waitCtx->isOk()) << "the background run did not end";
            EXPECT_EQ(*callbacks, 1);
            EXPECT_NE(call->taskId, 0u);
        } else {
            store_->perform(ctx, call);
            EXPECT_EQ(call->taskId, 0u);
        }
        return ctx;
    }

    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    int sent(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    int sentAll() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return static_cast<int>(doc["rpcs"].Size());
    }

    static int code(const Ctx& ctx) { return ctx->getStatus()->code; }
    static std::string message(const Ctx& ctx) {
        auto m = ctx->getStatus()->message;
        return m ? *m : "";
    }

    std::shared_ptr<WdoGetContentSummaryCall> summaryCall(const std::string& path,
                                                          std::function<void(WdoGetContentSummaryOptions&)> fill = {}) {
        auto options = meta_->getContentSummaryOptions(newCtx());
        options->path = text(path);
        if (fill) fill(*options);
        return meta_->getContentSummaryCall(newCtx(), options);
    }
    std::shared_ptr<WdoGetAclStatusCall> aclCall(const std::string& path) {
        auto options = meta_->getAclStatusOptions(newCtx());
        options->path = text(path);
        return meta_->getAclStatusCall(newCtx(), options);
    }

    // Performs a snapshot operation: "allow", "disallow", "create" or "delete".
    std::pair<bool, Ctx> snapshot(const std::string& what, const std::string& path, const char* name, Mode mode) {
        auto ctx = newCtx();
        auto fill = [&](auto options) {
            options->path = text(path);
            if constexpr (requires { options->snapshotName; }) {
                if (name) options->snapshotName = text(name);
            }
            return options;
        };
        if (what == "allow") {
            auto call = meta_->allowSnapshotCall(ctx, fill(meta_->allowSnapshotOptions(ctx)));
            auto done = perform(call, mode);
            return {call->result, done};
        }
        if (what == "disallow") {
            auto call = meta_->disallowSnapshotCall(ctx, fill(meta_->disallowSnapshotOptions(ctx)));
            auto done = perform(call, mode);
            return {call->result, done};
        }
        if (what == "create") {
            auto call = meta_->createSnapshotCall(ctx, fill(meta_->createSnapshotOptions(ctx)));
            auto done = perform(call, mode);
            return {call->result, done};
        }
        auto call = meta_->deleteSnapshotCall(ctx, fill(meta_->deleteSnapshotOptions(ctx)));
        auto done = perform(call, mode);
        return {call->result, done};
    }
    std::string snapshotsOf(const std::string& path) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        for (auto& node : doc["inodes"].GetArray()) {
            if (node["path"].GetString() == path) {
                std::string names;
                for (auto& n : node["snapshots"].GetArray())
                    names += std::string(names.empty() ? "" : ",") + n.GetString();
                return names;
            }
        }
        return "<no inode>";
    }

    // A field of an inode as the emulator keeps it, as JSON text.
    std::string inodeField(const std::string& path, const char* field) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        for (auto& node : doc["inodes"].GetArray()) {
            if (node["path"].GetString() == path) {
                if (!node.HasMember(field)) return "<absent>";
                rapidjson::StringBuffer buffer;
                rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                node[field].Accept(writer);
                return buffer.GetString();
            }
        }
        return "<no inode>";
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WdoMetaOperation> meta_;
};

// A tree whose totals are known independently of the service's own count: 3 files of
// 10 + 20 + 5 bytes in 3 directories (the root of the walk counts).
constexpr char kTree[] = R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 10},
    {"path": "/d/s", "isDir": true}, {"path": "/d/s/b", "length": 20}, {"path": "/d/s/t", "isDir": true},
    {"path": "/d/s/t/c", "length": 5}])";

TEST_F(WfsMetaCallsTest, ContentSummaryOfADirectoryInBothModes) {
    inodes(kTree);
    for (Mode mode : kModes) {
        const int before = sent("getContentSummary");
        auto call = summaryCall("/d");
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << ": " << message(ctx);
        ASSERT_TRUE(call->result) << nameOf(mode);
        EXPECT_EQ(call->result->length, 35);
        EXPECT_EQ(call->result->fileCount, 3);
        EXPECT_EQ(call->result->directoryCount, 3);
        EXPECT_EQ(sent("getContentSummary") - before, 1) << "a path without links costs one request";
    }
}

TEST_F(WfsMetaCallsTest, AnEmptyPathIsRefusedBeforeAnyRequest) {
    for (Mode mode : kModes) {
        const int before = sentAll();
        LogCapture log;
        auto summary = summaryCall("");
        auto ctx = perform(summary, mode);
        EXPECT_EQ(code(ctx), 4120) << nameOf(mode);
        EXPECT_EQ(message(ctx), "Caused by error 30004: Invalid argument: Empty path");
        EXPECT_FALSE(summary->result);
        auto acl = aclCall("");
        auto aclCtx = perform(acl, mode);
        EXPECT_EQ(code(aclCtx), 4120);
        EXPECT_FALSE(acl->result);
        EXPECT_EQ(sentAll(), before);
        EXPECT_TRUE(log.contains("Caused by error 30004: Invalid argument: Empty path")) << log.text();
    }
}

TEST_F(WfsMetaCallsTest, AclStatusIsHandedOnAsTheServiceAnswered) {
    inodes(R"([{"path": "/p", "isDir": true, "owner": "bob", "ownerGroup": "staff", "permission": 493,
               "aclSpec": [{"type": 1, "scope": 0, "permission": 7, "name": "carol"}]},
              {"path": "/p/sticky", "isDir": true, "permission": 1005}])");
    for (Mode mode : kModes) {
        auto call = aclCall("/p");
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << ": " << message(ctx);
        ASSERT_TRUE(call->result);
        EXPECT_EQ(*call->result->getOwner(), "bob");
        EXPECT_EQ(*call->result->getGroup(), "staff");
        ASSERT_TRUE(call->result->getPermission());
        EXPECT_EQ(call->result->getPermission()->toShort(), 493);
        ASSERT_TRUE(call->result->getEntries());
        EXPECT_EQ(call->result->getEntries()->size(), 1u);
        auto sticky = aclCall("/p/sticky");
        perform(sticky, mode);
        ASSERT_TRUE(sticky->result && sticky->result->getPermission());
        EXPECT_TRUE(sticky->result->isStickyBit());
        EXPECT_EQ(sticky->result->getPermission()->toShort(), 1005);
    }
    auto missing = aclCall("/nowhere");
    auto ctx = perform(missing, Mode::Caller);
    EXPECT_EQ(code(ctx), 3001);
    EXPECT_FALSE(missing->result);
}

// /l -> /d: the service answers 4133 for /l/s; the call resolves the link itself and asks
// once more with /d/s. A relative target is taken from the link's own directory.
TEST_F(WfsMetaCallsTest, ALinkOnThePathIsResolvedByTheClientAndAskedOnceMore) {
    inodes(kTree);
    inodes(R"([{"path": "/l", "symlink": "/d"}, {"path": "/d/rel", "symlink": "s/t"}])");
    for (Mode mode : kModes) {
        const int summaries = sent("getContentSummary");
        auto call = summaryCall("/l/s");
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << ": " << message(ctx);
        ASSERT_TRUE(call->result);
        EXPECT_EQ(call->result->length, 25);
        EXPECT_EQ(call->result->directoryCount, 2);
        EXPECT_EQ(sent("getContentSummary") - summaries, 2);

        auto relative = aclCall("/d/rel");
        auto relCtx = perform(relative, mode);
        ASSERT_TRUE(relCtx->isOk()) << message(relCtx);
        EXPECT_TRUE(relative->result);
    }
}

TEST_F(WfsMetaCallsTest, ALinkLoopEndsTheResolutionWithoutASecondAttempt) {
    inodes(R"([{"path": "/x", "symlink": "/y"}, {"path": "/y", "symlink": "/x"}])");
    for (Mode mode : kModes) {
        const int summaries = sent("getContentSummary");
        auto call = summaryCall("/x/below");
        auto ctx = perform(call, mode);
        EXPECT_EQ(code(ctx), 4134) << nameOf(mode);
        EXPECT_EQ(message(ctx), "WiraxFS Too many symbolic links encountered");
        EXPECT_FALSE(call->result);
        EXPECT_EQ(sent("getContentSummary") - summaries, 1);
    }
    // A missing component behind the link: the lookup's own error, still one attempt.
    inodes(R"([{"path": "/m", "symlink": "/gone"}])");
    const int summaries = sent("getContentSummary");
    auto call = summaryCall("/m/a");
    auto ctx = perform(call, Mode::Caller);
    EXPECT_EQ(code(ctx), 3001);
    EXPECT_EQ(sent("getContentSummary") - summaries, 1);
}

TEST_F(WfsMetaCallsTest, ContentSummaryOptionsAreHonouredOrRefused) {
    inodes(kTree);
    // The request's own traversal mode holds: false counts on the client side (listings).
    const int summaries = sent("getContentSummary");
    const int listings = sent("getListing");
    auto walked = summaryCall(
        "/d", [](WdoGetContentSummaryOptions& o) { o.getAll()["WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE"] = "false"; });
    auto ctx = perform(walked, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_EQ(walked->result->length, 35);
    EXPECT_EQ(walked->result->fileCount, 3);
    EXPECT_EQ(sent("getContentSummary"), summaries);
    EXPECT_GT(sent("getListing"), listings);

    const int before = sentAll();
    struct Case {
        const char* name;
        std::function<void(WdoGetContentSummaryOptions&)> fill;
        int code;
    };
    const Case cases[] = {
        {"non-recursive", [](WdoGetContentSummaryOptions& o) { o.recursive = false; }, 4001},
        {"server mode not a boolean",
         [](WdoGetContentSummaryOptions& o) { o.getAll()["WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE"] = "yes"; }, 4120},
    };
    for (const auto& c : cases) {
        auto call = summaryCall("/d", c.fill);
        auto refused = perform(call, Mode::Background);
        EXPECT_EQ(code(refused), c.code) << c.name;
        EXPECT_FALSE(call->result) << c.name;
    }
    EXPECT_EQ(sentAll(), before);
}

TEST_F(WfsMetaCallsTest, UnknownOptionsAreLoggedByKeyOnly) {
    inodes(kTree);
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    LogCapture log;
    auto call = summaryCall("/d", [](WdoGetContentSummaryOptions& o) {
        o.getAll()["fs.tqr.accessKeySecret"] = "s3cr3t-value";
        o.getAll()["WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE"] = "true";
    });
    auto ctx = perform(call, Mode::Caller);
    wcomlog::setVerbosity(saved);
    EXPECT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(log.contains("unknown options fs.tqr.accessKeySecret")) << log.text();
    EXPECT_FALSE(log.contains("unknown options WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE"));
    EXPECT_FALSE(log.contains("s3cr3t-value"));
    EXPECT_TRUE(log.contains("Successfully GetContentSummary /d from bucket ns1 fileSize 35 fileCount 3"))
        << log.text();
}

TEST_F(WfsMetaCallsTest, TheTableMakesCallsOverTheCallersRecordAndRefusesPutTagging) {
    EXPECT_EQ(meta_->type, 1);
    auto ctx = newCtx();
    auto tagging = meta_->putTaggingOptions(ctx);
    EXPECT_FALSE(meta_->putTaggingCall(ctx, tagging));
    EXPECT_EQ(code(ctx), 4001);
    EXPECT_EQ(message(ctx), "current store not support put tagging yet.");

    // A context that already holds an error still gets its call, and keeps its status.
    auto failed = newCtx();
    failed->setError(4120, "earlier failure");
    auto options = meta_->getContentSummaryOptions(failed);
    auto first = meta_->getContentSummaryCall(failed, options);
    auto second = meta_->getContentSummaryCall(failed, options);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(message(failed), "earlier failure");
    EXPECT_EQ(first->options, options) << "the record is shared, not copied";
    EXPECT_EQ(second->options, options);
    EXPECT_TRUE(meta_->getBatchJobResultCall(failed, meta_->getBatchJobResultOptions(failed)));
    EXPECT_TRUE(meta_->getContentSummaryBatchCall(failed, meta_->getContentSummaryBatchOptions(failed)));
    EXPECT_TRUE(meta_->getFileStatusBatchCall(failed, meta_->getFileStatusBatchOptions(failed)));
    EXPECT_EQ(message(failed), "earlier failure");
}

// Every slot of the table makes its call, those the store layer refuses included; only
// tagging, which the file-system store does not have, keeps the table's refusal.
TEST_F(WfsMetaCallsTest, EverySlotButTaggingMakesItsCall) {
    int made = 0;
#define WFS_TEST_SLOT_MAKES(op, Op, ...)                                                              \
    {                                                                                                 \
        auto ctx = newCtx();                                                                          \
        const bool tagging = std::string(#op) == "putTagging";                                        \
        EXPECT_EQ(static_cast<bool>(meta_->op##Call(ctx, meta_->op##Options(ctx))), !tagging) << #op; \
        EXPECT_EQ(code(ctx), tagging ? 4001 : 0) << #op;                                              \
        made += tagging ? 0 : 1;                                                                      \
    }
    WDO_META_OPERATIONS(WFS_TEST_SLOT_MAKES, WFS_TEST_SLOT_MAKES)
#undef WFS_TEST_SLOT_MAKES
    EXPECT_EQ(made, 56);
}

TEST_F(WfsMetaCallsTest, SnapshotsAreAllowedTakenDeletedAndDisallowed) {
    inodes(R"([{"path": "/snap", "isDir": true}, {"path": "/file"}])");
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        struct Step {
            const char* what;
            const char* path;
            const char* name;
            int code;  // 0: the result is true and the handle OK
            const char* snapshots;
        };
        const Step steps[] = {
            {"create", "/snap", "s1", 4125, ""},  // not snapshottable yet
            {"allow", "/snap", nullptr, 0, ""},
            {"create", "/snap", "s1", 0, "s1"},
            {"create", "/snap", "s1", 4125, "s1"},  // already there
            {"create", "/snap", "s2", 0, "s1,s2"},
            {"disallow", "/snap", nullptr, 4125, "s1,s2"},  // still has snapshots
            {"delete", "/snap", "s1", 0, "s2"},
            {"delete", "/snap", "s1", 4125, "s2"},
            {"delete", "/snap", "s2", 0, ""},
            {"disallow", "/snap", nullptr, 0, ""},
            {"allow", "/file", nullptr, 4125, ""},
            {"allow", "/missing", nullptr, 3001, ""},
        };
        for (const auto& step : steps) {
            const int before = sentAll();
            auto [result, ctx] = snapshot(step.what, step.path, step.name, mode);
            EXPECT_EQ(code(ctx), step.code) << step.what << " " << step.path << ": " << message(ctx);
            EXPECT_EQ(result, step.code == 0) << step.what;
            EXPECT_EQ(sentAll() - before, 1) << step.what;
            EXPECT_EQ(snapshotsOf("/snap"), step.snapshots) << step.what << " " << (step.name ? step.name : "");
        }
    }
}

TEST_F(WfsMetaCallsTest, ASnapshotThroughALinkLandsOnTheTarget) {
    inodes(R"([{"path": "/real", "isDir": true}, {"path": "/alias", "symlink": "/real"}])");
    for (Mode mode : kModes) {
        const int before = sent("allowSnapshot");
        auto [allowed, allowCtx] = snapshot("allow", "/alias", nullptr, mode);
        EXPECT_TRUE(allowed) << message(allowCtx);
        EXPECT_EQ(sent("allowSnapshot") - before, 2) << "one refused attempt, one on the target";
        auto [created, ctx] = snapshot("create", "/alias", mode == Mode::Caller ? "a" : "b", mode);
        EXPECT_TRUE(created) << message(ctx);
    }
    EXPECT_EQ(snapshotsOf("/real"), "a,b");
    EXPECT_EQ(snapshotsOf("/alias"), "");
    // An empty path sends nothing and leaves the flag false.
    const int before = sentAll();
    auto [result, ctx] = snapshot("create", "", "x", Mode::Background);
    EXPECT_FALSE(result);
    EXPECT_EQ(code(ctx), 4120);
    EXPECT_EQ(sentAll(), before);
}

TEST_F(WfsMetaCallsTest, ArchiveSendsThePolicyOfTheStorageClass) {
    inodes(R"([{"path": "/f", "length": 3}])");
    struct Case {
        int storageClass;
        int policy;  // 0: refused before sending
    };
    const Case cases[] = {{1, 65}, {2, 66}, {3, 67}, {4, 68}, {5, 69}, {0, 0}, {6, 0}, {-1, 0}};
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " class " + std::to_string(c.storageClass));
            ASSERT_EQ(emulator().request("POST", "/__control/inodes", R"([{"path": "/f", "storagePolicy": 0}])").status,
                      200);
            auto ctx = newCtx();
            auto options = meta_->archiveOptions(ctx);
            EXPECT_EQ(options->storageClass, 0) << "no class until the caller sets one";
            options->path = text("/f");
            options->storageClass = static_cast<int8_t>(c.storageClass);
            auto call = meta_->archiveCall(ctx, options);
            const int before = sent("archive");
            auto done = perform(call, mode);
            if (c.policy == 0) {
                EXPECT_EQ(code(done), 4120);
                EXPECT_EQ(message(done), "Caused by error 30004: Invalid argument: Invalid storage class " +
                                             std::to_string(c.storageClass));
                EXPECT_FALSE(call->result);
                EXPECT_EQ(sent("archive"), before);
                continue;
            }
            ASSERT_TRUE(done->isOk()) << message(done);
            ASSERT_TRUE(call->result);
            EXPECT_TRUE(call->result->handledByService);
            EXPECT_TRUE(call->result->archiveResultList && call->result->archiveResultList->empty());
            EXPECT_TRUE(call->result->skipResultList && call->result->skipResultList->empty());
            EXPECT_EQ(inodeField("/f", "storagePolicy"), std::to_string(c.policy));
        }
    }
}

TEST_F(WfsMetaCallsTest, FallocateSendsOnlyTheModesTheServiceKnows) {
    inodes(R"([{"path": "/f", "length": 10}, {"path": "/l", "symlink": "/f"}])");
    struct Case {
        int flag;
        const char* path;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {0, "/f", 0, ""},
        {1, "/f", 0, ""},
        {3, "/l", 0, ""},  // through the link
        {2, "/f", 4001, "Caused by error 30003: Not implemented: PUNCH_HOLE flag should be used with KEEP_SIZE flag"},
        {4, "/f", 4001, "Caused by error 30003: Not implemented: Not supported flag 4"},
        {8, "/f", 4001, "Caused by error 30003: Not implemented: Not supported flag 8"},
        {16, "/f", 4001, "Caused by error 30003: Not implemented: Not supported flag 16"},
    };
    int accepted = 0;
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " flag " + std::to_string(c.flag));
            auto ctx = newCtx();
            auto options = meta_->fallocateOptions(ctx);
            options->path = text(c.path);
            options->offset = 100;
            options->length = 50;
            options->flag = c.flag;
            auto call = meta_->fallocateCall(ctx, options);
            const int before = sent("fallocate");
            auto done = perform(call, mode);
            EXPECT_EQ(code(done), c.code) << message(done);
            EXPECT_EQ(call->result, c.code == 0);
            if (c.code != 0) {
                EXPECT_EQ(message(done), c.message);
                EXPECT_EQ(sent("fallocate"), before);
            } else {
                ++accepted;
            }
        }
    }
    // Every accepted request reached the file itself, the link's one after resolution.
    const auto recorded = inodeField("/f", "fallocated");
    size_t count = 0;
    for (size_t at = recorded.find("\"offset\":100"); at != std::string::npos;
         at = recorded.find("\"offset\":100", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, static_cast<size_t>(accepted)) << recorded;
    EXPECT_EQ(inodeField("/f", "length"), "150");  // mode 0 grew the file; keep-size modes did not
}

TEST_F(WfsMetaCallsTest, CheckStoragePolicyGivesTheServicesMessage) {
    inodes(R"([{"path": "/c", "storagePolicy": 67}, {"path": "/lc", "symlink": "/c"}])");
    for (Mode mode : kModes) {
        for (const char* path : {"/c", "/lc"}) {
            auto ctx = newCtx();
            auto options = meta_->checkStoragePolicyOptions(ctx);
            options->path = text(path);
            auto call = meta_->checkStoragePolicyCall(ctx, options);
            auto done = perform(call, mode);
            ASSERT_TRUE(done->isOk()) << path << ": " << message(done);
            ASSERT_TRUE(call->result) << path;
            EXPECT_EQ(*call->result, "storage policy 67 of /c is consistent");
        }
        auto ctx = newCtx();
        auto options = meta_->checkStoragePolicyOptions(ctx);
        options->path = text("/none");
        auto call = meta_->checkStoragePolicyCall(ctx, options);
        EXPECT_EQ(code(perform(call, mode)), 3001);
        EXPECT_FALSE(call->result);
    }
}

TEST_F(WfsMetaCallsTest, SymlinksAreCreatedWhereTheLinkPathLeads) {
    inodes(R"([{"path": "/t", "isDir": true}, {"path": "/dir", "isDir": true}, {"path": "/dl", "symlink": "/dir"}])");
    struct Case {
        const char* link;
        const char* target;
        bool createParent;
        int code;
        const char* createdAt;  // where the link must be afterwards
        int requests;           // createSymlink requests sent
    };
    const Case cases[] = {
        {"/l1", "/t", false, 0, "/l1", 1},
        {"/dl/l2", "/t/x", false, 0, "/dir/l2", 2},  // under a link: resolved, then sent again
        {"/dl/p/q/l3", "/t", true, 0, "/dir/p/q/l3", 2},
        {"/dl/p2/l4", "/t", false, 3001, nullptr, 1},  // missing parent without createParent
        {"/l1", "/t", false, 4111, nullptr, 1},        // exists
        {"", "/t", false, 4120, nullptr, 0},
        {"/l5", "", false, 4120, nullptr, 0},
    };
    for (Mode mode : kModes) {
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://blocks.data/", "uid": "u-7"}})")
                      .status,
                  200);
        inodes(
            R"([{"path": "/t", "isDir": true}, {"path": "/dir", "isDir": true}, {"path": "/dl", "symlink": "/dir"}])");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " " + c.link);
            auto ctx = newCtx();
            auto options = meta_->createSymlinkOptions(ctx);
            options->linkPath = text(c.link);
            options->targetPath = text(c.target);
            options->createParent = c.createParent;
            auto call = meta_->createSymlinkCall(ctx, options);
            const int before = sent("createSymlink");
            auto done = perform(call, mode);
            EXPECT_EQ(code(done), c.code) << message(done);
            EXPECT_EQ(call->result, c.code == 0);
            EXPECT_EQ(sent("createSymlink") - before, c.requests);
            if (c.createdAt) {
                EXPECT_EQ(inodeField(c.createdAt, "symlink"), std::string("\"") + c.target + "\"");
            }
        }
        EXPECT_EQ(inodeField("/dl/l2", "symlink"), "<no inode>");
    }
}

TEST_F(WfsMetaCallsTest, ASymlinkTargetInAnotherBucketIsRefused) {
    inodes(R"([{"path": "/t"}])");
    auto ctx = newCtx();
    auto options = meta_->createSymlinkOptions(ctx);
    options->linkPath = text("/lx");
    options->targetPath = text("tqr://other." + emulator().endpoint() + "/t");
    auto call = meta_->createSymlinkCall(ctx, options);
    const int before = sentAll();
    auto done = perform(call, Mode::Caller);
    EXPECT_EQ(code(done), 4120);
    EXPECT_EQ(message(done), "symlink target in bucket other but link in bucket ns1");
    EXPECT_FALSE(call->result);
    EXPECT_EQ(sentAll(), before);
    // The same bucket spelled as a full URI is accepted.
    options = meta_->createSymlinkOptions(ctx);
    options->linkPath = text("/ly");
    options->targetPath = text("tqr://ns1." + emulator().endpoint() + "/t");
    call = meta_->createSymlinkCall(ctx, options);
    auto same = perform(call, Mode::Caller);
    EXPECT_TRUE(same->isOk()) << message(same);
    EXPECT_EQ(inodeField("/ly", "symlink"), "\"/t\"");
}

TEST_F(WfsMetaCallsTest, FileLinkStatusKeepsTheLastLink) {
    inodes(
        R"([{"path": "/dir", "isDir": true}, {"path": "/dir/f", "length": 7}, {"path": "/dir/ln", "symlink": "/dir/f"},
               {"path": "/dl", "symlink": "/dir"}])");
    struct Case {
        const char* path;
        int code;
        int type;
        int64_t size;
        int requests;  // the attempts, and the lookups of a resolution
    };
    const Case cases[] = {
        {"/dir", 0, 1, 0, 1},    {"/dir/f", 0, 2, 7, 1},
        {"/dir/ln", 0, 3, 0, 1},                          // the link itself, not its target
        {"/dl", 0, 3, 0, 1},     {"/dl/ln", 0, 3, 0, 4},  // /dl and /dir looked up, the last link kept
        {"/dl/f", 0, 2, 7, 4},   {"/dir/none", 3001, 0, 0, 1},
    };
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " " + c.path);
            auto ctx = newCtx();
            auto options = meta_->getFileLinkStatusOptions(ctx);
            options->path = text(c.path);
            auto call = meta_->getFileLinkStatusCall(ctx, options);
            const int before = sent("getFileLinkInfo");
            auto done = perform(call, mode);
            EXPECT_EQ(code(done), c.code) << message(done);
            EXPECT_EQ(sent("getFileLinkInfo") - before, c.requests);
            if (c.code != 0) {
                EXPECT_FALSE(call->result);
                continue;
            }
            ASSERT_TRUE(call->result);
            EXPECT_EQ(call->result->type, c.type);
            if (c.type == 2) {
                EXPECT_EQ(call->result->size, c.size);
            }
            ASSERT_TRUE(call->result->path);
        }
    }
}

TEST_F(WfsMetaCallsTest, ConcatAppendsTheSourcesInOrderAndRefusesBadOnes) {
    auto source = [&](const std::string& path) {
        auto s = std::make_shared<WdoConcatSource>();
        if (!path.empty()) s->path = text(path);
        return path == "<null>" ? nullptr : s;
    };
    auto concat = [&](const std::string& target, std::vector<std::string> sources, Mode mode, bool list = true) {
        auto ctx = newCtx();
        auto options = meta_->concatOptions(ctx);
        options->path = text(target);
        if (list) {
            options->sources = std::make_shared<std::vector<std::shared_ptr<WdoConcatSource>>>();
            for (const auto& s : sources) options->sources->push_back(source(s));
        }
        auto call = meta_->concatCall(ctx, options);
        auto done = perform(call, mode);
        return std::make_pair(call->result, done);
    };
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://blocks.data/", "uid": "u-7"}})")
                      .status,
                  200);
        inodes(R"([{"path": "/t", "length": 5}, {"path": "/a", "length": 3}, {"path": "/b", "length": 4},
                   {"path": "/d", "isDir": true}, {"path": "/d/c", "length": 6}, {"path": "/ld", "symlink": "/d"},
                   {"path": "/lt", "symlink": "/t"}])");
        auto [ok, ctx] = concat("/t", {"/a", "/b"}, mode);
        EXPECT_TRUE(ok) << message(ctx);
        EXPECT_EQ(inodeField("/t", "length"), "12");
        EXPECT_EQ(inodeField("/a", "length"), "<no inode>");

        // A source and the target behind links: resolved once, sent once more.
        const int before = sent("concatFile");
        auto [linked, linkedCtx] = concat("/lt", {"/ld/c"}, mode);
        EXPECT_TRUE(linked) << message(linkedCtx);
        EXPECT_EQ(sent("concatFile") - before, 2);
        EXPECT_EQ(inodeField("/t", "length"), "18");

        struct Refusal {
            std::vector<std::string> sources;
            bool list;
            const char* message;
        };
        const std::string other = "tqr://ak:secret-sk@other." + emulator().endpoint() + "/b";
        const Refusal refusals[] = {
            {{}, false, "Caused by error 30004: Invalid argument: WiraxFS concat srcs shouldn't be NULL."},
            {{}, true, "Caused by error 30004: Invalid argument: WiraxFS concat srcs shouldn't be NULL."},
            {{"/b", "<null>"},
             true,
             "Caused by error 30004: Invalid argument: WiraxFS concat source shouldn't be NULL."},
            {{"/b", ""}, true, "Caused by error 30004: Invalid argument: WiraxFS concat source shouldn't be NULL."},
            {{other},
             true,
             "Caused by error 30004: Invalid argument: WiraxFS concat source /b in bucket other is not in the "
             "target's bucket ns1"},
        };
        for (const auto& r : refusals) {
            const int sentBefore = sentAll();
            auto [refused, refusedCtx] = concat("/t", r.sources, mode, r.list);
            EXPECT_FALSE(refused);
            EXPECT_EQ(code(refusedCtx), 4120);
            EXPECT_EQ(message(refusedCtx), r.message);
            EXPECT_EQ(sentAll(), sentBefore);
        }
        EXPECT_EQ(inodeField("/t", "length"), "18");
    }
}

// Three files of known sizes; the batch jobs page their answers two details at a time.
constexpr char kBatchTree[] = R"([{"path": "/b", "isDir": true}, {"path": "/b/x", "length": 1},
    {"path": "/b/y", "length": 22}, {"path": "/b/z", "length": 333}])";

TEST_F(WfsMetaCallsTest, BatchStatusJobsArePagedAndMappedBackToTheirTasks) {
    inodes(kBatchTree);
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"batchPageSize": 2})").status, 200);
    const std::vector<std::string> paths = {"/b/x", "/b/none", "/b/z", "/b/y"};
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        auto ctx = newCtx();
        auto options = meta_->getFileStatusBatchOptions(ctx);
        options->tasks = std::make_shared<std::vector<std::shared_ptr<WdoGetFileStatusBatchTask>>>();
        for (const auto& p : paths) {
            options->tasks->push_back(std::make_shared<WdoGetFileStatusBatchTask>(WdoGetFileStatusBatchTask{text(p)}));
        }
        auto call = meta_->getFileStatusBatchCall(ctx, options);
        auto done = perform(call, mode);
        ASSERT_TRUE(done->isOk()) << message(done);
        ASSERT_TRUE(call->result);
        EXPECT_TRUE(call->result->truncated);
        ASSERT_EQ(call->result->resultList->size(), 2u);
        const auto& first = *call->result->resultList;
        EXPECT_EQ(first[0]->taskNo, 0u);
        ASSERT_TRUE(first[0]->fileStatus);
        EXPECT_EQ(first[0]->fileStatus->size, 1);
        EXPECT_EQ(first[1]->taskNo, 1u);
        EXPECT_EQ(first[1]->status->code, 3001) << "a failed task travels with its own status";
        EXPECT_FALSE(first[1]->fileStatus);

        // The next page, by job id and token, mapped back through the submitted task list.
        auto pageOptions = meta_->getBatchJobResultOptions(ctx);
        pageOptions->jobType = text("GET_FILE_INFO");
        pageOptions->jobId = call->result->jobId;
        pageOptions->continuationToken = call->result->nextContinuationToken;
        pageOptions->taskList = std::make_shared<std::vector<std::shared_ptr<WdoBatchJobTask>>>();
        for (const auto& p : paths) {
            pageOptions->taskList->push_back(std::make_shared<WdoBatchJobTask>(WdoGetFileStatusBatchTask{text(p)}));
        }
        auto page = meta_->getBatchJobResultCall(ctx, pageOptions);
        auto pageDone = perform(page, mode);
        ASSERT_TRUE(pageDone->isOk()) << message(pageDone);
        auto statuses = std::dynamic_pointer_cast<WdoGetFileStatusBatchResult>(page->result);
        ASSERT_TRUE(statuses);
        EXPECT_FALSE(statuses->truncated);
        ASSERT_EQ(statuses->resultList->size(), 2u);
        EXPECT_EQ((*statuses->resultList)[0]->taskNo, 2u);
        EXPECT_EQ((*statuses->resultList)[0]->fileStatus->size, 333);
        EXPECT_EQ((*statuses->resultList)[1]->fileStatus->size, 22);
        ASSERT_TRUE((*statuses->resultList)[1]->fileStatus->path);
        EXPECT_NE((*statuses->resultList)[1]->fileStatus->path->toString()->find("/b/y"), std::string::npos);

        // A task list that does not match the job: refused after the page came.
        pageOptions->taskList->at(3) = std::make_shared<WdoBatchJobTask>(WdoRemoveBatchTask{text("/b/y")});
        auto mismatch = meta_->getBatchJobResultCall(ctx, pageOptions);
        auto mismatchDone = perform(mismatch, mode);
        EXPECT_EQ(message(mismatchDone), "Caused by error 30004: Invalid argument: Task type mismatch");
        EXPECT_FALSE(mismatch->result);
        pageOptions->taskList->resize(3);  // task 3 named by the page is not in the list
        auto shortList = meta_->getBatchJobResultCall(ctx, pageOptions);
        auto shortDone = perform(shortList, mode);
        EXPECT_EQ(message(shortDone), "Caused by error 30004: Invalid argument: Invalid taskNo 3");
        EXPECT_FALSE(shortList->result);
    }
}

TEST_F(WfsMetaCallsTest, BatchSummaryJobsAndTheirRefusals) {
    inodes(kBatchTree);
    auto summaryOptions = [&](std::vector<std::string> paths) {
        auto options = meta_->getContentSummaryBatchOptions(newCtx());
        options->tasks = std::make_shared<std::vector<std::shared_ptr<WdoGetContentSummaryBatchTask>>>();
        for (const auto& p : paths) {
            options->tasks->push_back(
                std::make_shared<WdoGetContentSummaryBatchTask>(WdoGetContentSummaryBatchTask{text(p)}));
        }
        return options;
    };
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        auto call = meta_->getContentSummaryBatchCall(newCtx(), summaryOptions({"/b", "/b/y"}));
        auto done = perform(call, mode);
        ASSERT_TRUE(done->isOk()) << message(done);
        ASSERT_TRUE(call->result);
        ASSERT_EQ(call->result->resultList->size(), 2u);
        EXPECT_EQ((*call->result->resultList)[0]->summary->length, 356);
        EXPECT_EQ((*call->result->resultList)[0]->summary->fileCount, 3);
        EXPECT_EQ((*call->result->resultList)[1]->summary->length, 22);

        const int before = sentAll();
        const std::string other = "tqr://other." + emulator().endpoint() + "/b";
        struct Refusal {
            std::vector<std::string> paths;
            const char* message;
        };
        const Refusal refusals[] = {
            {{}, "Caused by error 30004: Invalid argument: Empty task list"},
            {{"/b", other}, "Caused by error 30004: Invalid argument: All path must belong to the same bucket."},
            {{"/b", ""}, "Caused by error 30004: Invalid argument: Empty path"},
        };
        for (const auto& r : refusals) {
            auto refused = meta_->getContentSummaryBatchCall(newCtx(), summaryOptions(r.paths));
            auto refusedCtx = perform(refused, mode);
            EXPECT_EQ(code(refusedCtx), 4120);
            EXPECT_EQ(message(refusedCtx), r.message);
            EXPECT_FALSE(refused->result);
        }
        EXPECT_EQ(sentAll(), before);

        struct PageRefusal {
            const char* type;
            const char* id;
            const char* token;
            const char* message;
        };
        const PageRefusal pageRefusals[] = {
            {nullptr, "j", "t", "Job type is not provided."},
            {"get_file_info", "j", "t", "Job type is unknown: get_file_info"},
            {"REMOVE", "", "t", "Job id is not provided."},
            {"REMOVE", "j", nullptr, "Continuation token is not provided."},
        };
        for (const auto& r : pageRefusals) {
            auto options = meta_->getBatchJobResultOptions(newCtx());
            if (r.type) options->jobType = text(r.type);
            if (r.id) options->jobId = text(r.id);
            if (r.token) options->continuationToken = text(r.token);
            auto page = meta_->getBatchJobResultCall(newCtx(), options);
            auto pageCtx = perform(page, mode);
            EXPECT_EQ(message(pageCtx), std::string("Caused by error 30004: Invalid argument: ") + r.message);
        }
        EXPECT_EQ(sentAll(), before);
    }
    // The request token makes a repeated submission answer the same job.
    auto first = summaryOptions({"/b/x"});
    first->getAll()["WDO_BATCH_JOB_REQUEST_TOKEN"] = "tok-1";
    auto a = meta_->getContentSummaryBatchCall(newCtx(), first);
    perform(a, Mode::Caller);
    auto again = summaryOptions({"/b/x"});
    again->getAll()["WDO_BATCH_JOB_REQUEST_TOKEN"] = "tok-1";
    auto b = meta_->getContentSummaryBatchCall(newCtx(), again);
    perform(b, Mode::Caller);
    ASSERT_TRUE(a->result && b->result);
    EXPECT_EQ(*a->result->jobId, *b->result->jobId);
}

// The full paths of the entries of a listed directory, as the conversion names them.
std::vector<std::string> listedPaths(const std::shared_ptr<WdoListDirBatchResultDetail>& detail) {
    std::vector<std::string> out;
    if (detail->fileStatuses) {
        for (const auto& entry : *detail->fileStatuses) out.push_back(*entry->path->getPath());
    }
    return out;
}

TEST_F(WfsMetaCallsTest, BatchListingsGiveFullPathsPageByPage) {
    inodes(R"([{"path": "/b", "isDir": true}, {"path": "/b/x", "length": 1}, {"path": "/b/y", "length": 22},
               {"path": "/b/z", "length": 333}, {"path": "/e", "isDir": true}])");
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"batchPageSize": 2, "batchListPageSize": 2})").status,
              200);
    const std::vector<std::string> paths = {"/b/", "/none", "/"};
    auto listOptions = [&](const std::vector<std::string>& dirs) {
        auto options = meta_->listDirBatchOptions(newCtx());
        options->tasks = std::make_shared<std::vector<std::shared_ptr<WdoListDirBatchTask>>>();
        for (const auto& p : dirs) {
            options->tasks->push_back(std::make_shared<WdoListDirBatchTask>(WdoListDirBatchTask{text(p), false}));
        }
        return options;
    };
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        const int submitted = sent("listDirectoryBatch");
        auto call = meta_->listDirBatchCall(newCtx(), listOptions(paths));
        auto done = perform(call, mode);
        ASSERT_TRUE(done->isOk()) << message(done);
        EXPECT_EQ(sent("listDirectoryBatch") - submitted, 1);
        ASSERT_TRUE(call->result);
        EXPECT_TRUE(call->result->truncated);
        // The listing of /b came in two details of the service's page of two: one task here.
        ASSERT_EQ(call->result->resultList->size(), 1u);
        const auto& first = *call->result->resultList;
        EXPECT_EQ(first[0]->taskNo, 0u);
        EXPECT_EQ(listedPaths(first[0]), (std::vector<std::string>{"/b/x", "/b/y", "/b/z"}))
            << "a listing in two details joins into one, under the listed directory";
        EXPECT_EQ((*first[0]->fileStatuses)[2]->size, 333);
        EXPECT_EQ(*(*first[0]->fileStatuses)[0]->path->toString(), "tqr://ns1." + emulator().endpoint() + "/b/x");

        // The failed task and the root's listing on the next page, mapped back through the submitted tasks.
        auto pageOptions = meta_->getBatchJobResultOptions(newCtx());
        pageOptions->jobType = text("LIST_DIRECTORY");
        pageOptions->jobId = call->result->jobId;
        pageOptions->continuationToken = call->result->nextContinuationToken;
        pageOptions->taskList = std::make_shared<std::vector<std::shared_ptr<WdoBatchJobTask>>>();
        for (const auto& p : paths) {
            pageOptions->taskList->push_back(std::make_shared<WdoBatchJobTask>(WdoListDirBatchTask{text(p), false}));
        }
        auto page = meta_->getBatchJobResultCall(newCtx(), pageOptions);
        auto pageDone = perform(page, mode);
        ASSERT_TRUE(pageDone->isOk()) << message(pageDone);
        auto listing = std::dynamic_pointer_cast<WdoListDirBatchResult>(page->result);
        ASSERT_TRUE(listing);
        EXPECT_FALSE(listing->truncated);
        ASSERT_EQ(listing->resultList->size(), 2u);
        EXPECT_EQ((*listing->resultList)[0]->taskNo, 1u);
        EXPECT_EQ((*listing->resultList)[0]->status->code, 3001);
        EXPECT_FALSE((*listing->resultList)[0]->fileStatuses);
        EXPECT_EQ((*listing->resultList)[1]->taskNo, 2u);
        EXPECT_EQ(listedPaths((*listing->resultList)[1]), (std::vector<std::string>{"/b", "/e"}));

        pageOptions->taskList->resize(2);  // task 2 named by the page is not in the list
        auto shortList = meta_->getBatchJobResultCall(newCtx(), pageOptions);
        auto shortDone = perform(shortList, mode);
        EXPECT_EQ(message(shortDone), "Caused by error 30004: Invalid argument: Invalid taskNo 2");
        EXPECT_FALSE(shortList->result);

        const int before = sentAll();
        const std::string other = "tqr://other." + emulator().endpoint() + "/b";
        for (const auto& [dirs, refusal] : std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{}, "Empty task list"}, {{"/b", other}, "All path must belong to the same bucket."}}) {
            auto refused = meta_->listDirBatchCall(newCtx(), listOptions(dirs));
            EXPECT_EQ(message(perform(refused, mode)), "Caused by error 30004: Invalid argument: " + refusal);
            EXPECT_FALSE(refused->result);
        }
        EXPECT_EQ(sentAll(), before);
    }
}

// Every namespace call writes its start line, then its success line ending in the attempt's
// duration or its failure line with the service's error, in the call's own words; the lines
// are what operators grep for, so a call moving onto shared code keeps them.
TEST_F(WfsMetaCallsTest, EachCallWritesItsStartAndOutcomeLines) {
    inodes(R"([{"path": "/d", "isDir": true, "owner": "bob", "ownerGroup": "staff", "permission": 493},
               {"path": "/d/a", "length": 10, "mtime": 5, "storagePolicy": 68}, {"path": "/d/b", "length": 4},
               {"path": "/d/s", "length": 3}, {"path": "/ln", "symlink": "/d/a"}, {"path": "/e", "isDir": true}])");
    // Runs one call made by the table on the caller's thread, the options filled by fill.
    auto run = [&](auto optionsOf, auto callOf, auto fill) {
        auto ctx = newCtx();
        auto options = (meta_.get()->*optionsOf)(ctx);
        fill(*options);
        return perform((meta_.get()->*callOf)(ctx, options), Mode::Caller);
    };
    auto at = [](const std::string& path) { return [path](auto& o) { o.path = text(path); }; };
    auto concat = [&](const char* source) {
        return run(&WdoMetaOperation::concatOptions, &WdoMetaOperation::concatCall, [source](auto& o) {
            o.path = text("/d/a");
            auto one = std::make_shared<WdoConcatSource>();
            one->path = text(source);
            o.sources = std::make_shared<std::vector<std::shared_ptr<WdoConcatSource>>>(1, one);
        });
    };
    struct Case {
        const char* name;
        std::function<Ctx()> run;
        std::vector<std::string> lines;  // in order; " dur <t>" stands for the duration
    };
    const std::vector<Case> cases = {
        {"GetAclStatus",
         [&] { return run(&WdoMetaOperation::getAclStatusOptions, &WdoMetaOperation::getAclStatusCall, at("/d")); },
         {"info|GetAclStatus /d",
          "info|Successfully GetAclStatus /d aclEntries count 0 owner bob group staff permission 493 dur <t>"}},
        {"GetAclStatus missing",
         [&] { return run(&WdoMetaOperation::getAclStatusOptions, &WdoMetaOperation::getAclStatusCall, at("/no")); },
         {"info|GetAclStatus /no",
          "info|Failed to GetAclStatus /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: File "
          "does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetContentSummary",
         [&] {
             return run(&WdoMetaOperation::getContentSummaryOptions, &WdoMetaOperation::getContentSummaryCall,
                        at("/d"));
         },
         {"info|GetContentSummary /d from bucket ns1 recursive 1 serverMode 1",
          "info|Successfully GetContentSummary /d from bucket ns1 fileSize 17 fileCount 3 directoryCount 1 quota -1 "
          "spaceQuota -1 spaceConsumed 17 dur <t>"}},
        {"GetContentSummary missing",
         [&] {
             return run(&WdoMetaOperation::getContentSummaryOptions, &WdoMetaOperation::getContentSummaryCall,
                        at("/no"));
         },
         {"info|GetContentSummary /no from bucket ns1 recursive 1 serverMode 1",
          "info|Failed to GetContentSummary /no files from bucket ns1, errorCode: 3001, errorMessage: Caused by error "
          "30001: File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetFileStatus",
         [&] { return run(&WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall, at("/d/a")); },
         {"info|GetFileStatus /d/a from bucket ns1 versions 0 lsExtend 0",
          "info|Successfully GetFileStatus /d/a from bucket ns1 modifyTime 5 size 10 type 2 dur <t>"}},
        {"GetFileStatus missing",
         [&] { return run(&WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall, at("/no")); },
         {"info|GetFileStatus /no from bucket ns1 versions 0 lsExtend 0",
          "info|Failed to GetFileStatus /no files from bucket ns1, errorCode: 3001, errorMessage: Caused by error "
          "30001: File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetFileLinkStatus",
         [&] {
             return run(&WdoMetaOperation::getFileLinkStatusOptions, &WdoMetaOperation::getFileLinkStatusCall,
                        at("/ln"));
         },
         {"info|GetFileLinkStatus /ln from bucket ns1 versions 0 lsExtend 0",
          "info|Successfully GetFileLinkStatus /ln from bucket ns1 modifyTime 0 size 0 type 3 dur <t>"}},
        {"GetFileLinkStatus missing",
         [&] {
             return run(&WdoMetaOperation::getFileLinkStatusOptions, &WdoMetaOperation::getFileLinkStatusCall,
                        at("/no"));
         },
         {"info|GetFileLinkStatus /no from bucket ns1 versions 0 lsExtend 0",
          "info|Failed to GetFileLinkStatus /no files from bucket ns1, errorCode: 3001, errorMessage: Caused by error "
          "30001: File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetLinkTarget",
         [&] { return run(&WdoMetaOperation::getLinkTargetOptions, &WdoMetaOperation::getLinkTargetCall, at("/ln")); },
         {"info|GetLinkTarget /ln from bucket ns1",
          "info|Successfully GetLinkTarget /ln from bucket ns1 target " + rootUri() + "d/a dur <t>"}},
        {"GetLinkTarget missing",
         [&] { return run(&WdoMetaOperation::getLinkTargetOptions, &WdoMetaOperation::getLinkTargetCall, at("/no")); },
         {"info|GetLinkTarget /no from bucket ns1",
          "info|Failed to GetLinkTarget /no files from bucket ns1, errorCode: 3001, errorMessage: Caused by error "
          "30001: File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetLock",
         [&] {
             return run(&WdoMetaOperation::getLockOptions, &WdoMetaOperation::getLockCall, [](auto& o) {
                 o.path = text("/d/a");
                 o.lockInfo->length = 8;
                 o.lockInfo->owner = 3;
             });
         },
         {"info|GetLock /d/a offset 0 length 8 type 0 pid 0 owner 3",
          "info|Successfully GetLock  offset 0 length 8 type 2 pid 0 owner 3 dur <t>"}},
        {"GetLock missing",
         [&] { return run(&WdoMetaOperation::getLockOptions, &WdoMetaOperation::getLockCall, at("/no")); },
         {"info|GetLock /no offset 0 length 0 type 0 pid 0 owner 0",
          "info|Failed to GetLock /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: File does "
          "not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetXAttrs named",
         [&] {
             return run(&WdoMetaOperation::getXAttrsOptions, &WdoMetaOperation::getXAttrsCall, [](auto& o) {
                 o.path = text("/d/a");
                 o.xattrs = std::make_shared<std::vector<std::shared_ptr<WdoXAttr>>>();
             });
         },
         {"info|GetXAttrs /d/a xattrs count 0", "info|Successfully GetXAttrs /d/a xattrs count 0 dur <t>"}},
        {"GetXAttrs all",
         [&] { return run(&WdoMetaOperation::getXAttrsOptions, &WdoMetaOperation::getXAttrsCall, at("/d/a")); },
         {"info|ListXAttrs /d/a", "info|Successfully ListXAttrs /d/a xattr count 0 dur <t>"}},
        {"GetXAttrs missing",
         [&] { return run(&WdoMetaOperation::getXAttrsOptions, &WdoMetaOperation::getXAttrsCall, at("/no")); },
         {"info|ListXAttrs /no",
          "info|Failed to ListXAttrs /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: File "
          "does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"IsFileClosed",
         [&] { return run(&WdoMetaOperation::isFileClosedOptions, &WdoMetaOperation::isFileClosedCall, at("/d/a")); },
         {"info|IsFileClosed /d/a", "info|Successfully IsFileClosed /d/a from bucket ns1 result 1 dur <t>"}},
        {"IsFileClosed missing",
         [&] { return run(&WdoMetaOperation::isFileClosedOptions, &WdoMetaOperation::isFileClosedCall, at("/no")); },
         {"info|IsFileClosed /no",
          "info|Failed to IsFileClosed /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: File "
          "does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"ListDir",
         [&] { return run(&WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall, at("/d")); },
         {"info|listdir /d from bucket ns1", "info|Successfully listdir /d from bucket ns1 dur <t>"}},
        {"ListDir missing",
         [&] { return run(&WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall, at("/no")); },
         {"info|listdir /no from bucket ns1",
          "info|Failed to listdir /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: File does "
          "not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"Rename",
         [&] {
             return run(&WdoMetaOperation::renameOptions, &WdoMetaOperation::renameCall, [](auto& o) {
                 o.srcPath = text("/d/b");
                 o.dstPath = text("/d/c");
             });
         },
         {"info|Rename srcPath /d/b in srcBucket ns1 to dstPath /d/c in dstBucket ns1",
          "info|Successfully rename /d/b in srcBucket ns1 to dstPath /d/c in dstBucket ns1 result 1 dur <t>"}},
        {"Rename missing",
         [&] {
             return run(&WdoMetaOperation::renameOptions, &WdoMetaOperation::renameCall, [](auto& o) {
                 o.srcPath = text("/no");
                 o.dstPath = text("/d/e");
             });
         },
         {"info|Rename srcPath /no in srcBucket ns1 to dstPath /d/e in dstBucket ns1",
          "info|Failed rename /no in srcBucket ns1 to dstPath /d/e in dstBucket ns1, errorCode: 3001, errorMessage: "
          "Caused by error 30001: File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"Remove",
         [&] {
             return run(&WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall, [](auto& o) {
                 o.path = text("/d/c");
                 o.recursive = true;
             });
         },
         {"info|Delete path /d/c from bucket ns1 recursive 1 ignoreHidden 0 withVersions 0 quiet 1",
          "info|Successfully remove /d/c recursive 1 ignoreHidden 0 result 1 dur <t>"}},
        {"Remove missing",
         [&] { return run(&WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall, at("/no/x")); },
         {"info|Delete path /no/x from bucket ns1 recursive 0 ignoreHidden 0 withVersions 0 quiet 1",
          "info|Successfully remove /no/x recursive 0 ignoreHidden 0 result 0 dur <t>"}},
        {"CreateSymlink",
         [&] {
             return run(&WdoMetaOperation::createSymlinkOptions, &WdoMetaOperation::createSymlinkCall, [](auto& o) {
                 o.linkPath = text("/d/l");
                 o.targetPath = text("/d/a");
             });
         },
         {"info|CreateSymlink linkPath /d/l in linkBucket ns1 to targetPath /d/a in targetBucket ns1 createParent 0",
          "info|Successfully create symlink /d/l in linkBucket ns1 to targetPath /d/a in targetBucket ns1 dur <t>"}},
        {"CreateSymlink missing",
         [&] {
             return run(&WdoMetaOperation::createSymlinkOptions, &WdoMetaOperation::createSymlinkCall, [](auto& o) {
                 o.linkPath = text("/no/l");
                 o.targetPath = text("/d/a");
             });
         },
         {"info|CreateSymlink linkPath /no/l in linkBucket ns1 to targetPath /d/a in targetBucket ns1 createParent 0",
          "info|Failed to create symlink /no/l from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: "
          "Parent directory does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"Concat missing",
         [&] { return concat("/d/b2"); },
         {"info|Concat /d/a sourcesSize 1",
          "info|Failed to Concat /d/a from bucket ns1 sourcesSize 1, errorCode: 3001, errorMessage: Caused by error "
          "30001: File does not exist: /d/b2 [RequestId]: <id>  [EC]: Error30001"}},
        {"Concat",
         [&] { return concat("/d/s"); },
         {"info|Concat /d/a sourcesSize 1", "info|Successfully Concat /d/a sourcesSize 1 result 1 dur <t>"}},
        {"SetRootPolicy",
         [&] {
             return run(&WdoMetaOperation::setRootPolicyOptions, &WdoMetaOperation::setRootPolicyCall, at(rootUri()));
         },
         {"info|SetRootPolicy " + rootUri(), "info|Successfully SetRootPolicy " + rootUri() + " dur <t>"}},
        {"SetRootPolicy refused",
         [&] { return run(&WdoMetaOperation::setRootPolicyOptions, &WdoMetaOperation::setRootPolicyCall, at("/d")); },
         {"info|SetRootPolicy /d",
          "info|Failed to SetRootPolicy /d, errorCode: 4120, errorMessage: Caused by error 30004: Invalid argument: /d "
          "is not a valid url, should use a path pointing to fs root."}},
        {"UnsetRootPolicy",
         [&] {
             return run(&WdoMetaOperation::unsetRootPolicyOptions, &WdoMetaOperation::unsetRootPolicyCall,
                        at(rootUri()));
         },
         {"info|UnsetRootPolicy " + rootUri(), "info|Successfully UnsetRootPolicy " + rootUri() + " dur <t>"}},
        {"UnsetRootPolicy refused",
         [&] {
             return run(&WdoMetaOperation::unsetRootPolicyOptions, &WdoMetaOperation::unsetRootPolicyCall, at("/d"));
         },
         {"info|UnsetRootPolicy /d",
          "info|Failed to UnsetRootPolicy /d, errorCode: 4120, errorMessage: Caused by error 30004: Invalid argument: "
          "Not a root URL: /d [RequestId]: <id>  [EC]: Error30004"}},
        {"ListAccessPolicy",
         [&] {
             return run(&WdoMetaOperation::listAccessPolicyOptions, &WdoMetaOperation::listAccessPolicyCall,
                        [](auto&) {});
         },
         {"info|ListAccessPolicy start", "info|Successfully ListAccessPolicy dur <t>"}},
        {"GetServerDefaults",
         [&] {
             return run(&WdoMetaOperation::getServerDefaultsOptions, &WdoMetaOperation::getServerDefaultsCall,
                        [](auto&) {});
         },
         {"info|GetServerDefaults from bucket ns1", "info|Successfully GetServerDefaults from bucket ns1 dur <t>"}},
        {"GetStoragePolicy",
         [&] {
             return run(&WdoMetaOperation::getStoragePolicyOptions, &WdoMetaOperation::getStoragePolicyCall,
                        at("/d/a"));
         },
         {"info|GetStoragePolicy /d/a", "info|Successfully GetStoragePolicy /d/a storagePolicyId D dur <t>"}},
        {"GetStoragePolicy missing",
         [&] {
             return run(&WdoMetaOperation::getStoragePolicyOptions, &WdoMetaOperation::getStoragePolicyCall, at("/no"));
         },
         {"info|GetStoragePolicy /no",
          "info|Failed to GetStoragePolicy /no from bucket ns1, errorCode: 3001, errorMessage: Caused by error 30001: "
          "File does not exist: /no [RequestId]: <id>  [EC]: Error30001"}},
        {"GetLocalStoragePolicy",
         [&] {
             return run(&WdoMetaOperation::getLocalStoragePolicyOptions, &WdoMetaOperation::getLocalStoragePolicyCall,
                        at("/d/a"));
         },
         {"info|GetLocalStoragePolicy /d/a",
          "info|Successfully GetLocalStoragePolicy /d/a localStoragePolicyId D dur <t>"}},
        {"GetListingCorruptFileBlocks",
         [&] {
             return run(&WdoMetaOperation::getListingCorruptFileBlocksOptions,
                        &WdoMetaOperation::getListingCorruptFileBlocksCall, at("/e"));
         },
         {"info|Get listing corrupt file blocks raw path /e path /e marker <null> maxKeys 100",
          "info|Get listing invoked by corrupt file blocks check raw path /e path /e marker <null> maxKeys 100",
          "info|Successfully Get listing invoked by corrupt file blocks check raw path /e path /e marker <null> "
          "maxKeys "
          "100 dur <t>",
          "info|Successfully Get listing corrupt file blocks raw path /e path /e marker <null> maxKeys 100"}},
        {"GetListingCorruptFileBlocks missing",
         [&] {
             return run(&WdoMetaOperation::getListingCorruptFileBlocksOptions,
                        &WdoMetaOperation::getListingCorruptFileBlocksCall, at("/no"));
         },
         {"info|Get listing corrupt file blocks raw path /no path /no marker <null> maxKeys 100",
          "info|Get listing invoked by corrupt file blocks check raw path /no path /no marker <null> maxKeys 100",
          "info|Failed to Get listing invoked by corrupt file blocks check raw path /no path /no marker <null> maxKeys "
          "100, errorCode: 3001, errorMessage: Caused by error 30001: File does not exist: /no [RequestId]: <id>  "
          "[EC]: "
          "Error30001"}},
        {"Mknod",
         [&] { return run(&WdoMetaOperation::mknodOptions, &WdoMetaOperation::mknodCall, at("/d/n")); },
         {"info|mknod /d/n from bucket ns1"}},
    };
    auto joined = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    };
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> written;
        {
            LogCapture log;
            c.run();
            std::istringstream lines(log.text());
            static const std::regex duration(" dur [0-9]+\\.[0-9]{6}MS$");
            static const std::regex requestId("[0-9a-f]{32}");
            for (std::string line; std::getline(lines, line);) {
                written.push_back(
                    std::regex_replace(std::regex_replace(line, duration, " dur <t>"), requestId, "<id>"));
            }
        }
        // The expected lines appear in order among those written (the transport writes its own too).
        auto next = written.begin();
        for (const auto& line : c.lines) {
            next = std::find(next, written.end(), line);
            if (next == written.end()) {
                ADD_FAILURE() << "missing line: " << line << "\nwritten:\n" << joined(written);
                break;
            }
            ++next;
        }
    }
    wcomlog::setVerbosity(saved);
}

TEST(WfsListDirBatchConvertTest, EntriesJoinTheListedDirectory) {
    auto entry = [](const char* name) {
        auto status = std::make_shared<WfsFileStatus>();
        if (name) status->setPath(text(name));
        return status;
    };
    struct Case {
        std::shared_ptr<std::string> dir;
        std::vector<const char*> names;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {text("/a"), {"x", "y", ""}, {"/a/x", "/a/y", "/a"}},
        {text("/"), {"x"}, {"/x"}},
        {text(""), {"x", nullptr}, {"/x", "/"}},
        {nullptr, {"x"}, {"/x"}},
    };
    for (const auto& c : cases) {
        auto entries = std::make_shared<WfsListDirBatchCall::Entries>();
        for (const char* name : c.names) entries->push_back(entry(name));
        auto listed = WfsListDirBatchCall::getDirectoryListing(c.dir, entries);
        ASSERT_TRUE(listed);
        std::vector<std::string> paths;
        for (const auto& e : *listed) paths.push_back(*e->getPath());
        EXPECT_EQ(paths, c.paths) << (c.dir ? *c.dir : "<null>");
        EXPECT_EQ((*entries)[0], (*listed)[0]) << "the entries are changed in place";
    }
    EXPECT_FALSE(WfsListDirBatchCall::getDirectoryListing(text("/a"), nullptr));

    // A task with entries whose number names no task fails the page; one without entries never does.
    auto answer = std::make_shared<WfsListDirBatchResult>();
    auto failed = std::make_shared<WfsListDirBatchResultDetail>();
    failed->taskNo = 7;
    failed->status = std::make_shared<WdoStatus>();
    answer->resultList->push_back(failed);
    auto converted = WfsListDirBatchCall::convert(nullptr, {}, answer);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->resultList->size(), 1u);
    EXPECT_EQ(converted->jobId, answer->jobId) << "the job's strings are shared";
    auto listedTask = std::make_shared<WfsListDirBatchResultDetail>();
    listedTask->taskNo = 2;
    listedTask->fileStatuses = std::make_shared<WfsListDirBatchCall::Entries>(1, entry("x"));
    answer->resultList->push_back(listedTask);
    auto ctx = std::make_shared<WdoStoreHandleCtx>();
    EXPECT_FALSE(WfsListDirBatchCall::convert(ctx, {nullptr, nullptr}, answer));
    EXPECT_FALSE(ctx->isOk());
    auto noList = std::make_shared<WfsListDirBatchResult>();
    noList->resultList = nullptr;
    noList->truncated = false;
    auto empty = WfsListDirBatchCall::convert(nullptr, {}, noList);
    ASSERT_TRUE(empty && empty->resultList);
    EXPECT_TRUE(empty->resultList->empty());
    EXPECT_FALSE(empty->truncated);
}

}  // namespace wfs_meta_calls_test
