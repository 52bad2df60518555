// The namespace queries and updates of the file-system store (mkdir, status, listing,
// server defaults, remove, rename ...), end to end against the namespace service emulator:
// made by the store's meta table, performed on the caller's thread and in the background,
// with the emulator's state after each call and the requests it saw checked.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
#include "wirax-store/core/WdoGetLocalStoragePolicyCall.h"
#include "wirax-store/core/WdoGetLockCall.h"
#include "wirax-store/core/WdoGetServerDefaultsCall.h"
#include "wirax-store/core/WdoGetStoragePolicyCall.h"
#include "wirax-store/core/WdoGetXAttrsCall.h"
#include "wirax-store/core/WdoIsFileClosedCall.h"
#include "wirax-store/core/WdoListAccessPolicyCall.h"
#include "wirax-store/core/WdoListAccessPolicyResult.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoListXAttrsCall.h"
#include "wirax-store/core/WdoLockInfo.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoModifyAclEntriesCall.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoRecoverLeaseCall.h"
#include "wirax-store/core/WdoRemoveAclCall.h"
#include "wirax-store/core/WdoRemoveAclEntriesCall.h"
#include "wirax-store/core/WdoRemoveBatchCall.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRemoveXAttrCall.h"
#include "wirax-store/core/WdoRenameBatchCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoRenameSnapshotCall.h"
#include "wirax-store/core/WdoRestoreCall.h"
#include "wirax-store/core/WdoRestoreResult.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoSetAclCall.h"
#include "wirax-store/core/WdoSetLockCall.h"
#include "wirax-store/core/WdoSetMetaCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"
#include "wirax-store/core/WdoSetRootPolicyCall.h"
#include "wirax-store/core/WdoSetStoragePolicyCall.h"
#include "wirax-store/core/WdoSetTimesCall.h"
#include "wirax-store/core/WdoSetXAttrCall.h"
#include "wirax-store/core/WdoSnapshotDiffCall.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoTruncateCall.h"
#include "wirax-store/core/WdoUnarchiveCall.h"
#include "wirax-store/core/WdoUnarchiveResult.h"
#include "wirax-store/core/WdoUnsetRootPolicyCall.h"
#include "wirax-store/core/WdoUnsetStoragePolicyCall.h"
#include "wirax-store/core/WdoXAttr.h"

namespace wfs_namespace_update_calls_test {

using Ctx = std::shared_ptr<WdoStoreHandleCtx>;
using wirax::testing::kModes;
using wirax::testing::Mode;
using wirax::testing::nameOf;
using wirax::testing::text;

// Gives each case a store of its own on the freshly reset emulator and the helpers to drive it. A
// case seeds the tree with inodes(), builds a call with make() or a wrapper of it, runs it with
// perform(), then reads the emulator's state back with inodeField(), stateItem(), sent() or
// sentAll(). The outcome comes back in two places: the status in the context perform() returns,
// and the value in the call's own result.
class WfsNamespaceUpdateCallsTest : public wirax::testing::WfsNamespaceStoreSuite {
protected:
    // Needs the base SetUp() first, since that resets the emulator the store is then started on. A
    // case may call it again to get another store with a changed period_; the start counter makes
    // that a different configuration.
    void SetUp() override {
        WfsNamespaceStoreSuite::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function alone, so without this
        // check the store would be started on an emulator that was not reset.
        if (HasFatalFailure()) {
            return;
        }
        // Stores are kept for the process, one per configuration, and some tests change
        // their store's state (its server-defaults record): a key of each start's own gives
        // every test a store no other test has touched, as a process of its own would.
        static int starts = 0;
        // storeConfig() puts "fs.tqr." before these keys. period_ is read here, so a new value
        // takes effect only when it is set before SetUp() runs. The counter is static and goes up
        // before use: the first start gets "1", the next "2", in whatever case it happens.
        store_ = startStore(storeConfig({{"upload.async.enable", "false"},
                                         {"download.async.enable", "false"},
                                         {"server-defaults.validity.period.ms", period_},
                                         {"test.start", std::to_string(++starts)}}));
        // startStore() reports a failure with a non-fatal expectation and returns null, so the
        // case has to be stopped here before store_ is dereferenced.
        ASSERT_TRUE(store_);
        meta_ = store_->getMetaOperation();
        ASSERT_TRUE(meta_);
        // Unlike rootUri() this has no slash at the end, so that root_ + "/d/f" gives a full URL
        // with a single slash between the endpoint and the path.
        root_ = "tqr://ns1." + emulator().endpoint();
    }

    // A context carries the status of what was done with it, so perform() takes a new one for each
    // run and an earlier failure can't show up in a later check.
    Ctx newCtx() { return store_->createStoreHandleCtx(nullptr); }

    // Runs the call in the given mode and returns the context holding its status once the run has
    // ended. The callback set for a background run stays on the call object, so a call that is to
    // run again on the caller's thread should not have run in the background before.
    template <class Call>
    Ctx perform(const std::shared_ptr<Call>& call, Mode mode) {
        auto ctx = newCtx();
        if (mode == Mode::Background) {
            // The callback has nothing to do: that one is set is what asks for a background run.
            // The wait below tells when the run has ended.
            call->callback = [](Ctx, std::shared_ptr<WdoCoreTask>) {};
            store_->perform(ctx, call);
            // The wait gets a context of its own, which keeps its outcome, such as a timeout,
            // apart from the status the call leaves in ctx. A case that expects the call to fail
            // can therefore still require that the wait succeeded.
            auto waitCtx = newCtx();
            call->timeWait(waitCtx, 60000);
            EXPECT_TRUE(waitCtx->isOk()) << "the background run did not end";
        } else {
            store_->perform(ctx, call);
        }
        return ctx;
    }

    // Seeds the emulator's tree from a JSON array of inodes. The ASSERT needs a function returning
    // void, and when it fails it leaves this helper but not the case that called it.
    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    // Makes the emulator answer a request as the JSON describes. Cases add the fault right before
    // the call that is to fail, after the calls that must succeed.
    void fault(const std::string& json) { ASSERT_TRUE(emulator().addFault(json)) << json; }
    // The number of requests of one type the emulator has seen. The count runs on through a case
    // until the emulator is reset, so cases that send the same type more than once compare the
    // count before and after.
    int sent(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        // A type that was not sent yet has no entry in the counts, and rapidjson's operator[] must
        // not be used for a missing member, hence the check and the 0.
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // The number of requests of all types. Cases take it before and after a call that must be
    // refused and expect the same number, which works because the control requests used for
    // reading it are not among those counted.
    int sentAll() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return static_cast<int>(doc["rpcs"].Size());
    }
    // A field of an inode as the emulator keeps it, as JSON text; "<no inode>" when absent.
    std::string inodeField(const std::string& path, const char* field) {
        // The state is fetched anew at each call, so the answer shows the tree as it is now and
        // not as it was when the case seeded it.
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        // The path is compared as plain text and links are not followed: after a directory was
        // made through the link /l, it is found under /d/new and not under /l/new.
        for (auto& node : doc["inodes"].GetArray()) {
            if (node["path"].GetString() == path) {
                // An inode without the field gives another text than a missing inode. exists()
                // relies on this: it asks for "isDir" and takes every answer but "<no inode>" as
                // proof that the inode is there.
                if (!node.HasMember(field)) return "<absent>";
                rapidjson::StringBuffer buffer;
                // Writing the value as JSON keeps its type visible in the comparison: a string
                // comes with its quotes, as "\"bob\"", a number in decimal, as "448", and a flag
                // as "true" or "false".
                rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                node[field].Accept(writer);
                return buffer.GetString();
            }
        }
        return "<no inode>";
    }
    // A top-level item of the emulator's state, as JSON text.
    std::string stateItem(const char* name) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // There is no check for a missing item here, so the name has to be one the emulator's
        // state really has.
        doc[name].Accept(writer);
        return buffer.GetString();
    }
    bool exists(const std::string& path) { return inodeField(path, "isDir") != "<no inode>"; }

    static int code(const Ctx& ctx) { return ctx->getStatus()->code; }
    // The message pointer may be null, so a status without a message is given as an empty string
    // and can be streamed into a failure text.
    static std::string message(const Ctx& ctx) {
        auto m = ctx->getStatus()->message;
        return m ? *m : "";
    }

    // Makes the operation's call from options filled by fill.
    template <class Options, class Call>
    std::shared_ptr<Call> make(
        std::shared_ptr<Options> (WdoMetaOperation::*options)(std::shared_ptr<WdoStoreHandleCtx>),
        std::shared_ptr<Call> (WdoMetaOperation::*call)(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<Options>),
        const std::function<void(Options&)>& fill) {
        // The two member pointers fix the types Options and Call. The compiler also deduces
        // Options from fill, which a bare lambda does not allow, so callers wrap theirs in
        // std::function. fill has run by the time make() returns, so it may capture the caller's
        // locals by reference.
        auto ctx = newCtx();
        auto record = ((*meta_).*options)(ctx);
        fill(*record);
        auto made = ((*meta_).*call)(ctx, record);
        // When the table makes no call, the expectation fails with the context's message and null
        // is still returned; the caller's next use of the call would then dereference null.
        EXPECT_TRUE(made) << message(ctx);
        return made;
    }
    // Builds the call without running it, like the other wrappers below. Path rules are therefore
    // checked when the call is performed, and a case can build a call for a bad path and look at
    // the status of the run.
    std::shared_ptr<WdoMkdirCall> mkdir(const std::string& path, bool createParent) {
        return make(&WdoMetaOperation::mkdirOptions, &WdoMetaOperation::mkdirCall,
                    std::function([&](WdoMkdirOptions& o) {
                        o.path = text(path);
                        o.createParent = createParent;
                        // Octal 0700 is 7 * 64 = 448, the decimal number inodeField() shows for
                        // the permission.
                        o.permission = 0700;
                    }));
    }
    std::shared_ptr<WdoGetFileStatusCall> fileStatus(const std::string& path) {
        return make(&WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
                    std::function([&](WdoGetFileStatusOptions& o) { o.path = text(path); }));
    }
    // fill runs after the path is set and may use the typed fields or the string map of getAll();
    // cases use both ways, also mixed in one call.
    std::shared_ptr<WdoListDirCall> listDir(const std::string& path,
                                            const std::function<void(WdoListDirOptions&)>& fill) {
        return make(&WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall,
                    std::function([&](WdoListDirOptions& o) {
                        o.path = text(path);
                        fill(o);
                    }));
    }
    std::shared_ptr<WdoGetServerDefaultsCall> serverDefaults() {
        return make(&WdoMetaOperation::getServerDefaultsOptions, &WdoMetaOperation::getServerDefaultsCall,
                    std::function([](WdoGetServerDefaultsOptions&) {}));
    }
    std::shared_ptr<WdoRemoveCall> remove(const std::string& path, bool recursive) {
        return make(&WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall,
                    std::function([&](WdoRemoveOptions& o) {
                        o.path = text(path);
                        o.recursive = recursive;
                    }));
    }
    // Either path may be plain, such as "/d/a", or a full URL, which is how a case names a path in
    // another bucket.
    std::shared_ptr<WdoRenameCall> rename(const std::string& src, const std::string& dst) {
        return make(&WdoMetaOperation::renameOptions, &WdoMetaOperation::renameCall,
                    std::function([&](WdoRenameOptions& o) {
                        o.srcPath = text(src);
                        o.dstPath = text(dst);
                    }));
    }
    // Gives the full URLs in the order of the listing, so comparing with a vector checks order as
    // well as content. The listing must not be null: callers assert that the call succeeded first.
    std::vector<std::string> names(const std::shared_ptr<WdoListDirResult>& listing) {
        std::vector<std::string> out;
        for (const auto& entry : *listing->fileStatuses) out.push_back(*entry->path->toString());
        return out;
    }

    // One hour in milliseconds, far longer than a case takes, so a record of the server defaults
    // stays valid unless a case chooses another period and calls SetUp() again.
    std::string period_ = "3600000";
    std::string root_;
    std::shared_ptr<WfsStoreSystem> store_;
    // Belongs to the store started last: a second SetUp() replaces it together with store_, and
    // calls made afterwards go to the new store.
    std::shared_ptr<WdoMetaOperation> meta_;
};

// The same path is tried without and with createParent while its parent /a is missing. The first
// try must fail and leave no trace, not even /a; the second makes both levels.
TEST_F(WfsNamespaceUpdateCallsTest, MkdirMakesTheDirectoryWithItsParentsOnlyWhenAsked) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        // Both modes use /a/b, so the second round needs an empty tree again. The reset also
        // clears the request counts, without which the count at the end of the second round would
        // be 4 and not 2.
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        auto lone = mkdir("/a/b", false);
        auto ctx = perform(lone, mode);
        EXPECT_EQ(code(ctx), 3001) << message(ctx);
        EXPECT_FALSE(lone->result);
        EXPECT_FALSE(exists("/a"));

        auto withParents = mkdir("/a/b", true);
        ctx = perform(withParents, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_TRUE(withParents->result);
        EXPECT_EQ(inodeField("/a/b", "isDir"), "true");
        EXPECT_EQ(inodeField("/a/b", "permission"), "448");
        // The refused call counts as well: it is the service that finds the parent missing, not
        // the client, so two calls mean two requests.
        EXPECT_EQ(sent("mkdirs"), 2);
    }
}

// /l -> /d: the first mkdirs answers 4133; the call resolves the link and makes /d/new.
TEST_F(WfsNamespaceUpdateCallsTest, MkdirBelowALinkMakesTheDirectoryWhereTheLinkLeads) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/l", "symlink": "/d"}])");
    for (Mode mode : kModes) {
        // Each mode takes a name of its own, so that neither finds its directory already made. On
        // the caller's thread /l/new needs no missing parent; in the background /l/x/y lacks /l/x,
        // so createParent is set for that mode.
        const std::string name = mode == Mode::Caller ? "/l/new" : "/l/x/y";
        const int before = sent("mkdirs");
        auto call = mkdir(name, mode == Mode::Background);
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << ": " << message(ctx);
        EXPECT_TRUE(call->result);
        // The first request meets the link and the second goes to the resolved path. A count of 1
        // would mean the link was not met, a count of 3 that the call resolved more than once.
        EXPECT_EQ(sent("mkdirs") - before, 2);
    }
    EXPECT_EQ(inodeField("/d/new", "isDir"), "true");
    EXPECT_EQ(inodeField("/d/x/y", "isDir"), "true");
    // The directory must not appear under the link's own name as well; inodeField() compares the
    // stored paths and would show it.
    EXPECT_EQ(inodeField("/l/new", "isDir"), "<no inode>");
}

// Each bad path goes through mkdir, status and remove, as the check has to hold for queries and
// updates alike. The expected code differs with the reason: 4120 for an empty path and 4112 for a
// path in another bucket.
TEST_F(WfsNamespaceUpdateCallsTest, PathsThatCannotBeServedAreRefusedBeforeAnyRequest) {
    // The endpoint is the emulator's own and the bucket name alone differs, so the refusal can't
    // come from an unknown host.
    const std::string foreign = "tqr://other." + emulator().endpoint() + "/x";
    struct Case {
        std::string path;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"", 4120, "Caused by error 30004: Invalid argument: Empty path"},
        // Only the path inside the bucket is sent: another bucket would be served from ns1.
        {foreign, 4112, "path in bucket other is not in the store's bucket ns1"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Taken once before the three calls and compared after them, so a request sent by any of
        // the three makes the case fail.
        const int before = sentAll();
        auto made = mkdir(c.path, true);
        auto ctx = perform(made, Mode::Caller);
        EXPECT_EQ(code(ctx), c.code);
        EXPECT_EQ(message(ctx), c.message);
        EXPECT_FALSE(made->result);
        auto status = fileStatus(c.path);
        ctx = perform(status, Mode::Caller);
        EXPECT_EQ(code(ctx), c.code);
        EXPECT_FALSE(status->result);
        auto removed = remove(c.path, true);
        ctx = perform(removed, Mode::Caller);
        EXPECT_EQ(code(ctx), c.code);
        EXPECT_EQ(sentAll(), before);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
    // If the bucket had been dropped from the URL and the rest sent, /x would now stand in the
    // store's own bucket.
    EXPECT_FALSE(exists("/x"));
}

// Checks type, size and path together. The path in the result is the full URL of the inode that
// was found, which need not be the text that was asked for.
TEST_F(WfsNamespaceUpdateCallsTest, FileStatusIsAFullUrlStatusOfTheRightType) {
    inodes(R"([{"path": "/d", "isDir": true, "mtime": 1700}, {"path": "/d/f", "length": 42, "mtime": 1800},
               {"path": "/d/ln", "symlink": "/d/f"}, {"path": "/l", "symlink": "/d"}])");
    struct Case {
        const char* path;
        int type;
        int64_t size;
        const char* urlPath;  // the path after the request's root
    };
    // A type of 1 is a directory, with size 0, and 2 is a file with its length. In "/d/./f/" the
    // dot segment and the last slash go, and "/l/f" follows /l to /d, so three of the four cases
    // end at /d/f.
    const Case cases[] = {
        {"/d", 1, 0, "/d"},
        {"/d/f", 2, 42, "/d/f"},
        {"/d/./f/", 2, 42, "/d/f"},
        {"/l/f", 2, 42, "/d/f"},  // through the link: the status of the resolved path
    };
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " " + c.path);
            auto call = fileStatus(c.path);
            auto ctx = perform(call, mode);
            ASSERT_TRUE(ctx->isOk()) << message(ctx);
            ASSERT_TRUE(call->result);
            EXPECT_EQ(call->result->type, c.type);
            EXPECT_EQ(call->result->size, c.size);
            EXPECT_EQ(*call->result->path->toString(), root_ + c.urlPath);
        }
    }
    // A missing path is an error with a code of its own, and the result stays empty: a caller can
    // tell it from a status by either.
    auto missing = fileStatus("/d/none");
    auto ctx = perform(missing, Mode::Caller);
    EXPECT_EQ(code(ctx), 3001);
    EXPECT_FALSE(missing->result);
}

TEST_F(WfsNamespaceUpdateCallsTest, LinkTargetsAreFullUrlsAndRelativeOnesStartAtTheLinksDirectory) {
    // The parent of /d/rel and /d/up is /d, so "s/t" becomes /d/s/t and "../top" becomes /top.
    // /d/s/t is not in the tree: the target is worked out from the link's text and does not have
    // to exist.
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/s", "isDir": true}, {"path": "/d/abs", "symlink": "/d/s"},
               {"path": "/d/rel", "symlink": "s/t"}, {"path": "/d/up", "symlink": "../top"},
               {"path": "/top", "isDir": true},
               {"path": "/d/f", "length": 1}])");
    const std::pair<const char*, const char*> cases[] = {
        {"/d/abs", "/d/s"},
        {"/d/rel", "/d/s/t"},
        {"/d/up", "/top"},
    };
    for (Mode mode : kModes) {
        for (const auto& [link, target] : cases) {
            auto call = make(&WdoMetaOperation::getLinkTargetOptions, &WdoMetaOperation::getLinkTargetCall,
                             std::function([&](WdoGetLinkTargetOptions& o) { o.path = text(link); }));
            auto ctx = perform(call, mode);
            ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << " " << link << ": " << message(ctx);
            ASSERT_TRUE(call->result);
            EXPECT_EQ(*call->result, root_ + target) << link;
        }
    }
    // A plain file has no target, so the call must fail and not hand back the file's own path.
    auto notALink = make(&WdoMetaOperation::getLinkTargetOptions, &WdoMetaOperation::getLinkTargetCall,
                         std::function([&](WdoGetLinkTargetOptions& o) { o.path = text("/d/f"); }));
    auto ctx = perform(notALink, Mode::Caller);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_FALSE(notALink->result);
}

// An open file is no error: the call succeeds in both cases and the answer is in the result, so
// the status alone tells nothing about the file.
TEST_F(WfsNamespaceUpdateCallsTest, IsFileClosedFollowsTheWriterState) {
    inodes(R"([{"path": "/closed", "length": 3}, {"path": "/open", "underConstruction": true}])");
    for (Mode mode : kModes) {
        for (const auto& [path, closed] : {std::pair{"/closed", true}, std::pair{"/open", false}}) {
            auto call = make(&WdoMetaOperation::isFileClosedOptions, &WdoMetaOperation::isFileClosedCall,
                             std::function([&](WdoIsFileClosedOptions& o) { o.path = text(path); }));
            auto ctx = perform(call, mode);
            ASSERT_TRUE(ctx->isOk()) << message(ctx);
            EXPECT_EQ(call->result, closed) << path;
        }
    }
}

// Checks three ways of listing one directory: whole, in pages of two, and recursive. The tree has
// a subdirectory with a file in it, /d/c/x, which must appear in the recursive listing alone.
TEST_F(WfsNamespaceUpdateCallsTest, ListingsComePageByPageWholeOrRecursive) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 1}, {"path": "/d/b", "length": 1},
               {"path": "/d/c", "isDir": true}, {"path": "/d/c/x", "length": 1}, {"path": "/d/e", "length": 1},
               {"path": "/d/f", "length": 1}, {"path": "/ld", "symlink": "/d"}])");
    const std::string d = root_ + "/d/";
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        auto whole = listDir("/d", [](WdoListDirOptions&) {});
        auto ctx = perform(whole, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(names(whole->result), (std::vector<std::string>{d + "a", d + "b", d + "c", d + "e", d + "f"}));
        EXPECT_FALSE(whole->result->truncated);

        // The first page sets its options as strings and the second mostly through the typed
        // fields; both forms have to lead to the same paging.
        auto first = listDir("/d", [](WdoListDirOptions& o) {
            o.getAll()["WDO_LIST_OPTS_IS_ITERATIVE"] = "true";
            o.getAll()["WDO_LIST_OPTS_MAX_KEYS"] = "2";
        });
        ctx = perform(first, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(names(first->result), (std::vector<std::string>{d + "a", d + "b"}));
        EXPECT_TRUE(first->result->truncated);
        ASSERT_TRUE(first->result->nextMarker);
        // The marker from the first page is what the second one starts after. With a page size of
        // 2, the entries a, b, c, e, f come as {a, b} and then {c, e}, so f would be left for a
        // third page.
        const std::string marker = *first->result->nextMarker;
        auto second = listDir("/d", [&](WdoListDirOptions& o) {
            o.iterative = true;
            o.maxKeys = 2;
            o.getAll()["WDO_LIST_OPTS_MARKER"] = marker;
        });
        ctx = perform(second, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(names(second->result), (std::vector<std::string>{d + "c", d + "e"}));

        // The listing is asked for through the link /ld, yet the names come back under /d. A
        // directory stands before what it holds: c, then c/x, then e.
        auto tree = listDir("/ld", [](WdoListDirOptions& o) { o.recursive = true; });
        ctx = perform(tree, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(names(tree->result),
                  (std::vector<std::string>{d + "a", d + "b", d + "c", d + "c/x", d + "e", d + "f"}));
    }
}

// Both settings are refused on the client, before a request, and each with a message that names
// the cause. The result stays empty, so a refused listing can't be taken for an empty directory.
TEST_F(WfsNamespaceUpdateCallsTest, ListingSettingsThatCannotHoldAreRefused) {
    inodes(R"([{"path": "/d", "isDir": true}])");
    struct Case {
        const char* what;
        std::function<void(WdoListDirOptions&)> fill;
        const char* message;
    };
    const Case cases[] = {
        {"iterative with recursive",
         [](WdoListDirOptions& o) {
             // One flag is set as a field and the other as a string, so the conflict has to be
             // looked for after both forms are brought together. "1" counts as true here just as
             // "true" does in the paging case.
             o.recursive = true;
             o.getAll()["WDO_LIST_OPTS_IS_ITERATIVE"] = "1";
         },
         "Caused by error 30004: Invalid argument: not support iterative and recursive at same time."},
        // 2^32 cut to 32 bits would be a page size of 0.
        {"max keys past 32 bits", [](WdoListDirOptions& o) { o.getAll()["WDO_LIST_OPTS_MAX_KEYS"] = "4294967296"; },
         "Caused by error 30004: Invalid argument: max keys 4294967296 out of range"},
    };
    for (const auto& c : cases) {
        const int before = sentAll();
        auto call = listDir("/d", c.fill);
        auto ctx = perform(call, Mode::Caller);
        EXPECT_EQ(code(ctx), 4120) << c.what;
        EXPECT_EQ(message(ctx), c.message) << c.what;
        EXPECT_FALSE(call->result) << c.what;
        EXPECT_EQ(sentAll(), before) << c.what;
    }
}

// The first call asks the service and fills the store's cache; the later ones must be served from
// it in both modes. The store is new for this case, so the cache is empty at the start.
TEST_F(WfsNamespaceUpdateCallsTest, ServerDefaultsComeFromTheCacheWhileValid) {
    LogCapture log;
    // The calls run at verbosity 3, so the log checks below cover what is written at that level.
    // The old level is put back by hand, as setVerbosity() is not bound to a scope.
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(3);
    auto first = serverDefaults();
    auto ctx = perform(first, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    ASSERT_TRUE(first->result);
    // 134217728 is 128 * 1024 * 1024, so a block size of 128 MiB.
    EXPECT_EQ(first->result->blockSize, 134217728);
    for (Mode mode : kModes) {
        auto again = serverDefaults();
        ctx = perform(again, mode);
        EXPECT_TRUE(ctx->isOk());
        // This compares pointers, not contents: an equal record fetched again from the service
        // would fail here.
        EXPECT_EQ(again->result, first->result) << "the same record, from the cache";
    }
    wcomlog::setVerbosity(saved);
    // Three calls were made, one here and one in each mode, and one request was sent.
    EXPECT_EQ(sent("getServerDefaults"), 1);
    // The text is matched exactly as it is logged, spelling included, so a change to the log
    // message has to be made here too.
    EXPECT_TRUE(log.contains("Sucessfully get cached serverDefaults")) << log.text();
    EXPECT_FALSE(log.contains("0x")) << "no addresses in the log: " << log.text();
}

TEST_F(WfsNamespaceUpdateCallsTest, ServerDefaultsAreAskedAgainWithoutAPeriodAndAFailureKeepsTheCache) {
    // period_ is read when the store is started, so the second SetUp() is needed for the new value
    // to count. It also resets the emulator, and with it the request counts used below.
    period_ = "0";
    SetUp();
    for (int i = 0; i < 3; ++i) {
        auto call = serverDefaults();
        ASSERT_TRUE(perform(call, Mode::Caller)->isOk());
    }
    // With a period of 0 no record is valid for a later call, so three calls make three requests.
    EXPECT_EQ(sent("getServerDefaults"), 3);
    auto cached = store_->getWfsStoreContext()->getServerDefaults();
    ASSERT_TRUE(cached);
    // The record and its time are both kept for comparison, so that a failed refresh that left the
    // record but moved the time forward would be noticed too.
    const auto stamp = store_->getWfsStoreContext()->getServerDefaultsLastUpdateMs();
    fault(R"({"method": "POST", "status": 403, "body": "denied"})");
    auto failed = serverDefaults();
    auto ctx = perform(failed, Mode::Caller);
    EXPECT_FALSE(ctx->isOk());
    // The cache still holds a record at this point, but it has expired, so the call has to report
    // the failure and give no result.
    EXPECT_FALSE(failed->result) << "an expired record is not handed out";
    // The failed request must leave the cache as it was: the same record object, and the same time
    // of its last update.
    EXPECT_EQ(store_->getWfsStoreContext()->getServerDefaults(), cached);
    EXPECT_EQ(store_->getWfsStoreContext()->getServerDefaultsLastUpdateMs(), stamp);
}

// Readers on many threads while the record is replaced: each gets a whole record.
TEST_F(WfsNamespaceUpdateCallsTest, TheServerDefaultsCacheIsReplacedWhileRead) {
    auto context = store_->getWfsStoreContext();
    std::vector<std::shared_ptr<WdoServerDefaults>> records;
    for (int i = 0; i < 4; ++i) {
        // The block sizes are 1000 to 1003 and the other fields are the same in all four, so a
        // reader can tell a proper record by a block size within that range.
        records.push_back(std::make_shared<WdoServerDefaults>(1000 + i, 512, 65536, 3, 4096, false, 0, 2, nullptr, 0));
    }
    // Set before the readers start, so that none of them can rightly see an empty cache; a missing
    // entry counts as bad below.
    context->setServerDefaults(records[0]);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                // The entry is fetched once and its fields are read through that pointer. Asking
                // the context again for each field could mix values from two records, as the
                // writer replaces them all the while.
                auto entry = context->getServerDefaultsEntry();
                if (!entry || !entry->defaults || entry->defaults->blockSize < 1000 ||
                    entry->defaults->blockSize > 1003)
                    ++bad;
            }
        });
    }
    // The writer goes round the four records, so readers run into replacements again and again
    // rather than once.
    for (int i = 0; i < 20000; ++i) context->setServerDefaults(records[i % 4]);
    stop = true;
    // The threads use stop, bad and context by reference, so they have to end before these go out
    // of scope, and before bad is read for the result.
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad, 0);
}

// The policies are put into the emulator first and read back in both modes. Looking at the second
// entry checks that the list has both and keeps their order.
TEST_F(WfsNamespaceUpdateCallsTest, AccessPoliciesAreListed) {
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/access",
                           R"({"policies": [{"policyType": 1, "policyStr": "kvy://a/"}, )"
                           R"({"policyType": 2, "policyStr": "kvy://b/"}]})")
                  .status,
              200);
    for (Mode mode : kModes) {
        auto call = make(&WdoMetaOperation::listAccessPolicyOptions, &WdoMetaOperation::listAccessPolicyCall,
                         std::function([](WdoListAccessPolicyOptions&) {}));
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        ASSERT_TRUE(call->result && call->result->accessPolicies);
        ASSERT_EQ(call->result->accessPolicies->size(), 2u);
        EXPECT_EQ(*call->result->accessPolicies->at(1)->policyStr, "kvy://b/");
    }
    // A refused request must give an error and no result, so that a caller can't mistake it for an
    // empty list of policies.
    fault(R"({"method": "POST", "status": 403, "body": "denied"})");
    auto failed = make(&WdoMetaOperation::listAccessPolicyOptions, &WdoMetaOperation::listAccessPolicyCall,
                       std::function([](WdoListAccessPolicyOptions&) {}));
    EXPECT_FALSE(perform(failed, Mode::Caller)->isOk());
    EXPECT_FALSE(failed->result);
}

// A link is followed when it stands in the middle of a path but not when it is the path's last
// part: /ld/g removes /d/g, while removing /d/lt takes the link and leaves its target /t.
TEST_F(WfsNamespaceUpdateCallsTest, RemoveTakesAwayThePathAndALinkItselfNotItsTarget) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/f", "length": 1}, {"path": "/d/g", "length": 1},
               {"path": "/t", "isDir": true}, {"path": "/t/keep", "length": 1}, {"path": "/d/lt", "symlink": "/t"},
               {"path": "/ld", "symlink": "/d"}])");
    for (Mode mode : kModes) {
        const char* path = mode == Mode::Caller ? "/d/f" : "/ld/g";  // the second through a link in a parent
        auto call = remove(path, false);
        auto ctx = perform(call, mode);
        ASSERT_TRUE(ctx->isOk()) << nameOf(mode) << ": " << message(ctx);
        EXPECT_TRUE(call->result);
    }
    EXPECT_FALSE(exists("/d/f"));
    EXPECT_FALSE(exists("/d/g"));
    // The link that was passed through on the way to /d/g has to remain.
    EXPECT_TRUE(exists("/ld"));
    auto link = remove("/d/lt", false);
    ASSERT_TRUE(perform(link, Mode::Caller)->isOk());
    EXPECT_FALSE(exists("/d/lt"));
    EXPECT_TRUE(exists("/t/keep"));

    // A directory with something in it is refused without the recursive flag and must stay whole.
    // The same directory is then removed with the flag, which shows that the flag made the
    // difference.
    auto nonEmpty = remove("/t", false);
    EXPECT_FALSE(perform(nonEmpty, Mode::Caller)->isOk());
    EXPECT_TRUE(exists("/t/keep"));
    auto whole = remove("/t", true);
    ASSERT_TRUE(perform(whole, Mode::Caller)->isOk());
    EXPECT_FALSE(exists("/t"));
    EXPECT_FALSE(exists("/t/keep"));
}

TEST_F(WfsNamespaceUpdateCallsTest, RemoveRefusesWhatItCannotSend) {
    inodes(R"([{"path": "/f", "length": 1}])");
    // Each option is tried alone, so either one is enough for a refusal. The call fails with 4001
    // before a request goes out, rather than removing the file as if the option had not been
    // given.
    for (auto fill : {std::function([](WdoRemoveOptions& o) { o.withVersions = true; }),
                      std::function([](WdoRemoveOptions& o) { o.ignoreHidden = true; })}) {
        const int before = sentAll();
        auto call = make(&WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall,
                         std::function([&](WdoRemoveOptions& o) {
                             o.path = text("/f");
                             fill(o);
                         }));
        auto ctx = perform(call, Mode::Caller);
        EXPECT_EQ(code(ctx), 4001);
        EXPECT_FALSE(call->result);
        EXPECT_EQ(sentAll(), before);
    }
    EXPECT_TRUE(exists("/f"));
}

// Goes from a plain rename to one with links on both sides and then to two that must be refused.
// The different lengths, 5 and 6, show afterwards which file arrived at which name.
TEST_F(WfsNamespaceUpdateCallsTest, RenameMovesWithinTheBucketAndThroughLinks) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 5}, {"path": "/d/b", "length": 6},
               {"path": "/e", "isDir": true}, {"path": "/ld", "symlink": "/d"}, {"path": "/le", "symlink": "/e"}])");
    auto plain = rename("/d/a", "/e/a2");
    ASSERT_TRUE(perform(plain, Mode::Caller)->isOk());
    EXPECT_TRUE(plain->result);
    EXPECT_FALSE(exists("/d/a"));
    EXPECT_EQ(inodeField("/e/a2", "length"), "5");

    const int before = sent("rename");
    auto linked = rename("/ld/b", "/le/b2");
    auto ctx = perform(linked, Mode::Background);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(linked->result);
    // Source and target both cross a link, /ld and /le, and still the call needs no more than two
    // requests: one that meets the links and one with both paths resolved.
    EXPECT_EQ(sent("rename") - before, 2);
    EXPECT_EQ(inodeField("/e/b2", "length"), "6");
    EXPECT_FALSE(exists("/d/b"));

    // Serves both refusals below: neither the rename into another bucket nor the one with an empty
    // source may send anything, so the number stays the same to the end.
    const int all = sentAll();
    auto across = rename("/e/a2", "tqr://other." + emulator().endpoint() + "/a2");
    ctx = perform(across, Mode::Caller);
    EXPECT_EQ(code(ctx), 4112);
    EXPECT_EQ(sentAll(), all);
    EXPECT_TRUE(exists("/e/a2"));

    auto empty = rename("", "/x");
    ctx = perform(empty, Mode::Caller);
    EXPECT_EQ(code(ctx), 4120);
    EXPECT_EQ(sentAll(), all);
}

using RemoveTasks = std::vector<std::pair<std::string, bool>>;
using RenameTasks = std::vector<std::pair<std::string, std::string>>;

// One removeBatch job, the token (when given) naming it.
std::shared_ptr<WdoRemoveBatchOptions> removeBatchOptions(WdoMetaOperation& meta, const Ctx& ctx,
                                                          const RemoveTasks& tasks, const char* token = nullptr) {
    // The options come from the meta table, like those make() uses, but the task list is built
    // here, since its entries are shared objects. The order of the tasks matters: the results are
    // matched to them by position.
    auto options = meta.removeBatchOptions(ctx);
    options->tasks = std::make_shared<std::vector<std::shared_ptr<WdoRemoveBatchTask>>>();
    for (const auto& [path, recursive] : tasks) {
        options->tasks->push_back(std::make_shared<WdoRemoveBatchTask>(WdoRemoveBatchTask{text(path), recursive}));
    }
    // Without a token the option is left unset rather than set to an empty text; the emulator then
    // records an empty token for the job.
    if (token) options->setString("WDO_BATCH_JOB_REQUEST_TOKEN", token);
    return options;
}

std::shared_ptr<WdoRenameBatchOptions> renameBatchOptions(WdoMetaOperation& meta, const Ctx& ctx,
                                                          const RenameTasks& tasks, const char* token = nullptr) {
    // Works as removeBatchOptions() does, with a source and a target for each task. Paths are
    // passed on as given, so a case can mix plain paths and URLs of any bucket.
    auto options = meta.renameBatchOptions(ctx);
    options->tasks = std::make_shared<std::vector<std::shared_ptr<WdoRenameBatchTask>>>();
    for (const auto& [src, dst] : tasks) {
        options->tasks->push_back(std::make_shared<WdoRenameBatchTask>(WdoRenameBatchTask{text(src), text(dst)}));
    }
    if (token) options->setString("WDO_BATCH_JOB_REQUEST_TOKEN", token);
    return options;
}

// Several tasks travel in one request and each gets its own result. For a removal a missing path
// is a success with the result false; for a rename a missing source is an error of that task,
// while the job as a whole still succeeds.
TEST_F(WfsNamespaceUpdateCallsTest, BatchRemoveAndRenameChangeTheTreeInOneRequest) {
    inodes(R"([{"path": "/c", "isDir": true}, {"path": "/c/a", "length": 1}, {"path": "/c/b", "length": 1},
               {"path": "/c/s", "isDir": true}, {"path": "/c/s/f", "length": 1},
               {"path": "/k", "isDir": true}, {"path": "/k/a", "length": 1}, {"path": "/k/s", "isDir": true},
               {"path": "/k/s/f", "length": 1}, {"path": "/m", "isDir": true}, {"path": "/m/a", "length": 7},
               {"path": "/m/b", "length": 8}, {"path": "/n", "isDir": true}, {"path": "/n/a", "length": 9}])");
    struct Case {
        Mode mode;
        const char* dir;
        const char* token;
    };
    // The two modes work on trees of their own, /c and /k, as the first run removes what the
    // second would need. One job names a token and the other does not, which covers both forms.
    for (const Case& c : {Case{Mode::Caller, "/c", "tok-1"}, Case{Mode::Background, "/k", nullptr}}) {
        SCOPED_TRACE(nameOf(c.mode));
        const std::string d = c.dir;
        const int removes = sent("removeBatch");
        // A directory with children needs recursive; a missing path is no error, only false.
        auto call = meta_->removeBatchCall(
            newCtx(), removeBatchOptions(*meta_, newCtx(), {{d + "/a", false}, {d + "/none", false}, {d + "/s/", true}},
                                         c.token));
        auto ctx = perform(call, c.mode);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(sent("removeBatch") - removes, 1);
        ASSERT_TRUE(call->result);
        EXPECT_FALSE(call->result->jobId->empty());
        EXPECT_EQ(*call->result->state, "SUCCESS");
        ASSERT_EQ(call->result->resultList->size(), 3u);
        // One entry per task: /a is there and goes, /none was not there, and /s goes with the file
        // in it, although it is given with a slash at the end.
        const bool expected[] = {true, false, true};
        for (uint32_t i = 0; i < 3; ++i) {
            const auto& detail = (*call->result->resultList)[i];
            // The results come in the order of the tasks, numbered from 0.
            EXPECT_EQ(detail->taskNo, i);
            // The status is 0 for the missing path as well; only the result below tells it from a
            // removal that took place.
            EXPECT_EQ(detail->status->code, 0);
            EXPECT_EQ(detail->result, expected[i]) << "task " << i;
        }
        EXPECT_FALSE(exists(d + "/a"));
        EXPECT_FALSE(exists(d + "/s"));
        EXPECT_FALSE(exists(d + "/s/f"));
        EXPECT_TRUE(exists(d));
        rapidjson::Document jobs;
        jobs.Parse(stateItem("batchJobs").c_str());
        // The emulator keeps its jobs under the job id, so finding it there shows that the id
        // handed to the caller is the one of the service's job.
        ASSERT_TRUE(jobs.HasMember(call->result->jobId->c_str()));
        EXPECT_STREQ(jobs[call->result->jobId->c_str()]["requestToken"].GetString(), c.token ? c.token : "");
    }

    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        const std::string from = mode == Mode::Caller ? "/m/a" : "/m/b";
        const std::string to = mode == Mode::Caller ? "/n/a2" : "/n/b2";
        const int renames = sent("renameBatch");
        auto call = meta_->renameBatchCall(newCtx(),
                                           renameBatchOptions(*meta_, newCtx(), {{from, to}, {"/m/none", "/n/none"}}));
        auto ctx = perform(call, mode);
        // The second task of this job fails, and still the call is fine: its status speaks for the
        // job, and a caller has to look at the details for the tasks.
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        EXPECT_EQ(sent("renameBatch") - renames, 1);
        ASSERT_TRUE(call->result);
        ASSERT_EQ(call->result->resultList->size(), 2u);
        const auto& details = *call->result->resultList;
        EXPECT_EQ(details[0]->status->code, 0);
        EXPECT_TRUE(details[0]->result);
        EXPECT_EQ(details[1]->taskNo, 1u);
        EXPECT_NE(details[1]->status->code, 0) << "a missing source fails its own task only";
        EXPECT_FALSE(exists(from));
        EXPECT_TRUE(exists(to));
    }
    // The lengths tell the files apart: 7 came from /m/a and 8 from /m/b. /n/a was in the target
    // directory before and must keep its 9.
    EXPECT_EQ(inodeField("/n/a2", "length"), "7");
    EXPECT_EQ(inodeField("/n/b2", "length"), "8");
    EXPECT_EQ(inodeField("/n/a", "length"), "9");
}

// Three things are checked in a row: that a job has tasks, that all of its paths name one bucket,
// and that this bucket is the store's. The first two give 4120 and the last 4112.
TEST_F(WfsNamespaceUpdateCallsTest, BatchJobsThatCannotBeServedFromOneBucketAreRefusedBeforeAnyRequest) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 1}, {"path": "/d/b", "length": 1}])");
    const std::string other = "tqr://other." + emulator().endpoint() + "/d/b";
    // A full URL in the store's own bucket. It shows that the check compares buckets, not whether
    // a path is written as a URL.
    const std::string mine = root_ + "/d/b";
    const int before = sentAll();
    struct Case {
        RemoveTasks removes;
        RenameTasks renames;
        const char* message;
    };
    // The rows are an empty list, a plain path beside one of another bucket, and two URLs of
    // different buckets. A plain path counts as one of the store's bucket, and for a rename the
    // target is checked as well as the source, as the last row shows.
    const Case cases[] = {
        {{}, {}, "Caused by error 30004: Invalid argument: Empty task list"},
        {{{"/d/a", false}, {other, false}},
         {{"/d/a", "/d/a2"}, {other, "/d/b2"}},
         "Caused by error 30004: Invalid argument: All path must belong to the same bucket."},
        {{{mine, false}, {other, false}},
         {{"/d/a", other}},
         "Caused by error 30004: Invalid argument: All path must belong to the same bucket."},
    };
    for (Mode mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(mode)) + ": " + c.message);
            auto removal = meta_->removeBatchCall(newCtx(), removeBatchOptions(*meta_, newCtx(), c.removes, "t"));
            auto removed = perform(removal, mode);
            EXPECT_EQ(code(removed), 4120);
            EXPECT_EQ(message(removed), c.message);
            EXPECT_FALSE(removal->result);
            auto renaming = meta_->renameBatchCall(newCtx(), renameBatchOptions(*meta_, newCtx(), c.renames));
            auto renamed = perform(renaming, mode);
            EXPECT_EQ(code(renamed), 4120);
            EXPECT_EQ(message(renamed), c.message);
            EXPECT_FALSE(renaming->result);
        }
        // A job wholly in another bucket is not served from the store's bucket.
        const std::string otherA = "tqr://other." + emulator().endpoint() + "/d/a";
        // All paths agree on one bucket here, so the check for mixed buckets lets the job pass and
        // the next one refuses it, with 4112 in place of 4120.
        auto elsewhere =
            meta_->removeBatchCall(newCtx(), removeBatchOptions(*meta_, newCtx(), {{otherA, false}, {other, false}}));
        EXPECT_EQ(code(perform(elsewhere, mode)), 4112);
        auto renamedElsewhere =
            meta_->renameBatchCall(newCtx(), renameBatchOptions(*meta_, newCtx(), {{otherA, other}}));
        EXPECT_EQ(code(perform(renamedElsewhere, mode)), 4112);
        auto missing = meta_->removeBatchOptions(newCtx());  // no task list at all
        auto none = meta_->removeBatchCall(newCtx(), missing);
        EXPECT_EQ(message(perform(none, mode)), "Caused by error 30004: Invalid argument: Empty task list");
    }
    // Covers all jobs of both modes at once, as the number was taken before the loop.
    EXPECT_EQ(sentAll(), before);
    EXPECT_TRUE(exists("/d/a"));
    EXPECT_TRUE(exists("/d/b"));

    // A failing job keeps the result of the call's earlier run.
    auto call = meta_->removeBatchCall(newCtx(), removeBatchOptions(*meta_, newCtx(), {{"/d/a", false}}));
    ASSERT_TRUE(perform(call, Mode::Caller)->isOk());
    // The call object is used a second time, with the same tasks, so its result is kept here to be
    // compared with what the failed run leaves.
    auto first = call->result;
    fault(R"({"method": "POST", "status": 403, "body": "denied"})");
    EXPECT_FALSE(perform(call, Mode::Caller)->isOk());
    // The very same object has to be there still. After a failed second run the result therefore
    // says nothing about that run; the status has to be looked at.
    EXPECT_EQ(call->result, first);
}

// The policy ids of the two layers are the same eight; the character of the id is logged.
TEST_F(WfsNamespaceUpdateCallsTest, StoragePoliciesAreSetReadBackAndUnset) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/f", "length": 1}, {"path": "/ld", "symlink": "/d"}])");
    for (Mode mode : kModes) {
        // As characters these ids are A, D, E and R. std::to_string() takes them as int, so the
        // trace and the comparison with the emulator's state use the number and not the letter.
        for (int8_t id : {65, 68, 69, 82}) {
            SCOPED_TRACE(std::string(nameOf(mode)) + " policy " + std::to_string(id));
            auto set = make(&WdoMetaOperation::setStoragePolicyOptions, &WdoMetaOperation::setStoragePolicyCall,
                            std::function([&](WdoSetStoragePolicyOptions& o) {
                                // The policy is set through the link /ld and looked up at /d/f, so
                                // the case fails if the policy ends up anywhere but on the file
                                // itself.
                                o.path = text("/ld/f");
                                o.storagePolicyId = id;
                                o.getAll()["WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS"] = "7";
                            }));
            auto ctx = perform(set, mode);
            ASSERT_TRUE(ctx->isOk()) << message(ctx);
            EXPECT_TRUE(set->result);
            EXPECT_EQ(inodeField("/d/f", "storagePolicy"), std::to_string(id));
            EXPECT_EQ(inodeField("/d/f", "restoreDays"), "7");
            auto get = make(&WdoMetaOperation::getStoragePolicyOptions, &WdoMetaOperation::getStoragePolicyCall,
                            std::function([&](WdoGetStoragePolicyOptions& o) { o.path = text("/ld/f"); }));
            ASSERT_TRUE(perform(get, mode)->isOk());
            EXPECT_EQ(get->result, id);
            // This query is asked for the resolved path and must agree with the one before it,
            // which went through the link.
            auto local =
                make(&WdoMetaOperation::getLocalStoragePolicyOptions, &WdoMetaOperation::getLocalStoragePolicyCall,
                     std::function([&](WdoGetLocalStoragePolicyOptions& o) { o.path = text("/d/f"); }));
            ASSERT_TRUE(perform(local, mode)->isOk());
            EXPECT_EQ(local->result, id);
        }
    }
    auto unset = make(&WdoMetaOperation::unsetStoragePolicyOptions, &WdoMetaOperation::unsetStoragePolicyCall,
                      std::function([](WdoUnsetStoragePolicyOptions& o) { o.path = text("/d/f"); }));
    ASSERT_TRUE(perform(unset, Mode::Caller)->isOk());
    EXPECT_TRUE(unset->result);
    // After unsetting, the field is still there with the value 0, which is also why 0 is not
    // accepted as an id to set.
    EXPECT_EQ(inodeField("/d/f", "storagePolicy"), "0");
}

// A wrong id and a wrong path are refused on the client in the same way, with 4120 and a message,
// and before any request.
TEST_F(WfsNamespaceUpdateCallsTest, UndefinedPolicyIdsAndTheRootAreRefused) {
    inodes(R"([{"path": "/f", "length": 1, "storagePolicy": 66}])");
    struct Case {
        const char* path;
        int8_t id;
        const char* message;
    };
    // 0, 70 and 83 lie just outside the ids in use, and -65 shows that the sign is not dropped.
    // The last row has a valid id, 65, so its refusal is due to the root path alone.
    const Case cases[] = {
        {"/f", 0, "Caused by error 30004: Invalid argument: storage policy id 0 is not defined"},
        {"/f", 70, "Caused by error 30004: Invalid argument: storage policy id 70 is not defined"},
        {"/f", 83, "Caused by error 30004: Invalid argument: storage policy id 83 is not defined"},
        {"/f", -65, "Caused by error 30004: Invalid argument: storage policy id -65 is not defined"},
        {"/", 65, "Caused by error 30004: Invalid argument: Should not set policy on root."},
    };
    const int before = sentAll();
    for (const auto& c : cases) {
        auto set = make(&WdoMetaOperation::setStoragePolicyOptions, &WdoMetaOperation::setStoragePolicyCall,
                        std::function([&](WdoSetStoragePolicyOptions& o) {
                            o.path = text(c.path);
                            o.storagePolicyId = c.id;
                        }));
        auto ctx = perform(set, Mode::Caller);
        // An int8_t goes to a stream as a character, so it is turned into an int to have the
        // number in the failure text.
        EXPECT_EQ(code(ctx), 4120) << int(c.id);
        EXPECT_EQ(message(ctx), c.message);
        EXPECT_FALSE(set->result);
    }
    EXPECT_EQ(sentAll(), before);
    // The file had the policy 66 from the start; a refused call must leave it and not set it to 0.
    EXPECT_EQ(inodeField("/f", "storagePolicy"), "66");
}

TEST_F(WfsNamespaceUpdateCallsTest, RestoreAndUnarchiveAreHandledByTheService) {
    inodes(R"([{"path": "/a", "length": 1, "storagePolicy": 67}, {"path": "/la", "symlink": "/a"}])");
    for (Mode mode : kModes) {
        auto restore = make(&WdoMetaOperation::restoreOptions, &WdoMetaOperation::restoreCall,
                            std::function([](WdoRestoreOptions& o) {
                                o.path = text("/la");
                                o.days = 3;
                            }));
        ASSERT_TRUE(perform(restore, mode)->isOk());
        ASSERT_TRUE(restore->result);
        // The service did the work itself, so there is nothing to report for single objects and
        // the list is empty, but not null.
        EXPECT_TRUE(restore->result->handledByService);
        EXPECT_TRUE(restore->result->restoreResultList->empty());
    }
    // The restore was asked for through /la and is recorded for /a. Both modes write the same
    // entry, so there is one.
    EXPECT_EQ(stateItem("restored"), R"({"/a":3})");
    // Classes 1 to 5 are the policies 65 to 69; any other is refused before sending.
    for (const auto& [storageClass, policy] : {std::pair<int8_t, int>{2, 66}, {5, 69}, {0, 0}, {6, 0}}) {
        auto unarchive = make(&WdoMetaOperation::unarchiveOptions, &WdoMetaOperation::unarchiveCall,
                              std::function([&](WdoUnarchiveOptions& o) {
                                  o.path = text("/a");
                                  o.storageClass = storageClass;
                              }));
        auto ctx = perform(unarchive, Mode::Caller);
        if (policy == 0) {
            EXPECT_EQ(code(ctx), 4120) << int(storageClass);
            EXPECT_FALSE(unarchive->result);
        } else {
            ASSERT_TRUE(ctx->isOk()) << message(ctx);
            ASSERT_TRUE(unarchive->result);
            EXPECT_TRUE(unarchive->result->handledByService);
            EXPECT_EQ(inodeField("/a", "storagePolicy"), std::to_string(policy));
        }
    }
    // Zero days is no usable time for a restore: the call fails and has no result.
    auto refused =
        make(&WdoMetaOperation::restoreOptions, &WdoMetaOperation::restoreCall, std::function([](WdoRestoreOptions& o) {
            o.path = text("/a");
            o.days = 0;
        }));
    EXPECT_FALSE(perform(refused, Mode::Caller)->isOk());
    EXPECT_FALSE(refused->result);
}

// Each call changes a part of the file's record, and the checks look at the parts it did not name
// as well, since these must keep their values from the seeded inode.
TEST_F(WfsNamespaceUpdateCallsTest, OwnerPermissionTimesAndMetaAreChanged) {
    inodes(R"([{"path": "/f", "length": 1, "owner": "bob", "ownerGroup": "staff", "mtime": 5, "atime": 6},
               {"path": "/lf", "symlink": "/f"}])");
    auto owner = make(&WdoMetaOperation::setOwnerOptions, &WdoMetaOperation::setOwnerCall,
                      std::function([](WdoSetOwnerOptions& o) {
                          o.path = text("/lf");
                          o.group = text("ops");  // the user is left as it is
                      }));
    // The owner is changed through the link /lf while the checks read /f, so it is the file that
    // has to change.
    ASSERT_TRUE(perform(owner, Mode::Background)->isOk());
    EXPECT_TRUE(owner->result);
    EXPECT_EQ(inodeField("/f", "owner"), "\"bob\"");
    EXPECT_EQ(inodeField("/f", "ownerGroup"), "\"ops\"");

    auto permission = make(&WdoMetaOperation::setPermissionOptions, &WdoMetaOperation::setPermissionCall,
                           std::function([](WdoSetPermissionOptions& o) {
                               o.path = text("/f");
                               // Octal 0640 is 6 * 64 + 4 * 8 = 416 in decimal.
                               o.permission = 0640;
                           }));
    ASSERT_TRUE(perform(permission, Mode::Caller)->isOk());
    EXPECT_TRUE(permission->result);
    EXPECT_EQ(inodeField("/f", "permission"), "416");

    auto times = make(&WdoMetaOperation::setTimesOptions, &WdoMetaOperation::setTimesCall,
                      std::function([](WdoSetTimesOptions& o) {
                          o.path = text("/f");
                          o.atime = -1;  // left as it is
                          o.mtime = 1234;
                      }));
    ASSERT_TRUE(perform(times, Mode::Caller)->isOk());
    EXPECT_EQ(inodeField("/f", "mtime"), "1234");
    // The 6 comes from the seeded inode; -1 written into it would mean that the marker for "leave
    // it" was taken as a time.
    EXPECT_EQ(inodeField("/f", "atime"), "6");

    auto meta =
        make(&WdoMetaOperation::setMetaOptions, &WdoMetaOperation::setMetaCall, std::function([](WdoSetMetaOptions& o) {
            o.path = text("/f");
            // One call sets owner, permission and modification time together. The values differ
            // from those the earlier calls left, so none of the checks can pass on an old one;
            // octal 0600 is 6 * 64 = 384.
            o.metaInfo = std::make_shared<WdoFileMetaInfo>();
            o.metaInfo->setOwner(text("carol"));
            o.metaInfo->setPermission(std::make_shared<WdoFilePermission>(static_cast<int16_t>(0600)));
            o.metaInfo->setMtime(99);
        }));
    auto ctx = perform(meta, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(meta->result);
    EXPECT_EQ(inodeField("/f", "owner"), "\"carol\"");
    EXPECT_EQ(inodeField("/f", "permission"), "384");
    EXPECT_EQ(inodeField("/f", "mtime"), "99");

    // The path is what matters here, so the permission stays at the options' default. A missing
    // file gives 3001, as for the status query.
    auto missing = make(&WdoMetaOperation::setPermissionOptions, &WdoMetaOperation::setPermissionCall,
                        std::function([](WdoSetPermissionOptions& o) { o.path = text("/none"); }));
    EXPECT_EQ(code(perform(missing, Mode::Caller)), 3001);
    EXPECT_FALSE(missing->result);
}

TEST_F(WfsNamespaceUpdateCallsTest, TruncateCutsTheFileAndLeaseRecoveryClosesIt) {
    // The lengths of the blocks, 100 and 200, add up to the file's 300, which puts the one inner
    // block boundary at 100.
    inodes(
        R"([{"path": "/f", "length": 300, "blocks": [{"blockId": 1, "numBytes": 100}, {"blockId": 2, "numBytes": 200}]},
               {"path": "/open", "underConstruction": true}])");
    struct Case {
        int64_t size;
        bool done;  // cut on a block boundary: nothing left to recover
    };
    // The cuts follow each other on the same file, so the sizes have to go down. 100 drops block 2
    // and keeps block 1 whole, which is done at once; 40 falls inside block 1, so something is
    // left to recover.
    for (const auto& c : {Case{100, true}, Case{40, false}}) {
        auto call = make(&WdoMetaOperation::truncateOptions, &WdoMetaOperation::truncateCall,
                         std::function([&](WdoTruncateOptions& o) {
                             o.path = text("/f");
                             o.size = c.size;
                         }));
        auto ctx = perform(call, Mode::Caller);
        ASSERT_TRUE(ctx->isOk()) << message(ctx);
        // A result of false is no failure: the call succeeded, and the length checked next is
        // already the new one, but the last block is not finished yet.
        EXPECT_EQ(call->result, c.done) << c.size;
        EXPECT_EQ(inodeField("/f", "length"), std::to_string(c.size));
    }
    // The file was seeded as still being written. Recovery gives true and closes it, and the
    // emulator's own flag confirms it.
    auto recover = make(&WdoMetaOperation::recoverLeaseOptions, &WdoMetaOperation::recoverLeaseCall,
                        std::function([](WdoRecoverLeaseOptions& o) { o.path = text("/open"); }));
    auto ctx = perform(recover, Mode::Background);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(recover->result);
    EXPECT_EQ(inodeField("/open", "underConstruction"), "false");
}

TEST_F(WfsNamespaceUpdateCallsTest, AclEntriesAreModifiedRemovedReplacedAndANullListRefused) {
    inodes(R"([{"path": "/p", "isDir": true}])");
    // Takes scope, type, name and permission in the order of the JSON compared below, which is not
    // the order of the constructor. Three of the four are plain ints, so a swap would compile
    // without notice.
    auto entry = [](int scope, int type, const char* name, int permission) {
        return std::make_shared<WdoAclEntry>(type, text(name), permission, scope);
    };
    using List = std::vector<std::shared_ptr<WdoAclEntry>>;
    // Adds two entries that differ in scope, 0 and 1. The later steps each remove one of them, so
    // the steps build on each other and can't be reordered.
    auto modify = make(&WdoMetaOperation::modifyAclEntriesOptions, &WdoMetaOperation::modifyAclEntriesCall,
                       std::function([&](WdoModifyAclEntriesOptions& o) {
                           o.path = text("/p");
                           o.aclEntries = std::make_shared<List>(List{entry(0, 1, "carol", 7), entry(1, 1, "dave", 5)});
                       }));
    ASSERT_TRUE(perform(modify, Mode::Background)->isOk());
    EXPECT_TRUE(modify->result);
    EXPECT_EQ(
        inodeField("/p", "aclSpec"),
        R"([{"scope":0,"type":1,"name":"carol","permission":7},{"scope":1,"type":1,"name":"dave","permission":5}])");
    auto removeEntries = make(&WdoMetaOperation::removeAclEntriesOptions, &WdoMetaOperation::removeAclEntriesCall,
                              std::function([&](WdoRemoveAclEntriesOptions& o) {
                                  o.path = text("/p");
                                  // The entry to remove is found by scope, type and name. Its
                                  // permission is given as -1 while the stored one is 7, and it is
                                  // removed all the same.
                                  o.aclEntries = std::make_shared<List>(List{entry(0, 1, "carol", -1)});
                              }));
    ASSERT_TRUE(perform(removeEntries, Mode::Caller)->isOk());
    EXPECT_EQ(inodeField("/p", "aclSpec"), R"([{"scope":1,"type":1,"name":"dave","permission":5}])");
    auto removeDefault = make(&WdoMetaOperation::removeAclOptions, &WdoMetaOperation::removeAclCall,
                              std::function([&](WdoRemoveAclOptions& o) {
                                  o.path = text("/p");
                                  // The entry for dave is the one left and has scope 1, the
                                  // default scope, so nothing remains and the list is empty.
                                  o.removeDefault = true;
                              }));
    ASSERT_TRUE(perform(removeDefault, Mode::Caller)->isOk());
    EXPECT_EQ(inodeField("/p", "aclSpec"), "[]");
    // Setting replaces the whole list, while modifying adds to it or changes entries. The entry
    // made here is also what the refused call at the end must leave untouched.
    auto set =
        make(&WdoMetaOperation::setAclOptions, &WdoMetaOperation::setAclCall, std::function([&](WdoSetAclOptions& o) {
            o.path = text("/p");
            o.aclEntries = std::make_shared<List>(List{entry(0, 1, "erin", 4)});
        }));
    ASSERT_TRUE(perform(set, Mode::Caller)->isOk());
    EXPECT_EQ(inodeField("/p", "aclSpec"), R"([{"scope":0,"type":1,"name":"erin","permission":4}])");

    // A null list would replace the ACL with nothing.
    const int before = sentAll();
    LogCapture log;
    auto nullSet = make(&WdoMetaOperation::setAclOptions, &WdoMetaOperation::setAclCall,
                        std::function([&](WdoSetAclOptions& o) { o.path = text("/p"); }));
    auto ctx = perform(nullSet, Mode::Caller);
    EXPECT_EQ(code(ctx), 4120);
    EXPECT_EQ(message(ctx), "Caused by error 30004: Invalid argument: aclEntries is null");
    EXPECT_FALSE(nullSet->result);
    EXPECT_TRUE(log.contains("aclEntries is null"));
    // Refusing has to happen on the client: once sent, a request without entries could no longer
    // be told from one that means to clear the list.
    EXPECT_EQ(sentAll(), before);
    EXPECT_EQ(inodeField("/p", "aclSpec"), R"([{"scope":0,"type":1,"name":"erin","permission":4}])");
}

// The value is looked for in the log after a set at high verbosity, as attributes may hold
// credentials. Name and length may be logged, the value not.
TEST_F(WfsNamespaceUpdateCallsTest, XAttrsAreSetReadAndRemovedAndTheirValuesNeverLogged) {
    inodes(R"([{"path": "/f", "length": 1}, {"path": "/lf", "symlink": "/f"}])");
    // The value has 16 characters, the length the log line is expected to give, so a change here
    // has to be made there too.
    const std::string secret = "tok-5ecret-value";
    LogCapture log;
    const int saved = wcomlog::verbosity();
    wcomlog::setVerbosity(3);
    auto set = make(&WdoMetaOperation::setXAttrOptions, &WdoMetaOperation::setXAttrCall,
                    std::function([&](WdoSetXAttrOptions& o) {
                        o.path = text("/lf");
                        o.xattr = std::make_shared<WdoXAttr>(1, text("user.token"), text(secret));
                        o.flag = 1;  // create
                    }));
    auto ctx = perform(set, Mode::Background);
    wcomlog::setVerbosity(saved);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(set->result);
    // The attribute is stored at the file and not at the link, as a pair of its namespace number 1
    // and the value.
    EXPECT_EQ(inodeField("/f", "xattrs"), R"({"user.token":[1,"tok-5ecret-value"]})");
    EXPECT_TRUE(log.contains("user.token value length 16")) << log.text();
    EXPECT_FALSE(log.contains(secret)) << log.text();

    auto all = make(&WdoMetaOperation::getXAttrsOptions, &WdoMetaOperation::getXAttrsCall,
                    std::function([](WdoGetXAttrsOptions& o) { o.path = text("/lf"); }));
    ASSERT_TRUE(perform(all, Mode::Caller)->isOk());
    ASSERT_TRUE(all->result);
    ASSERT_EQ(all->result->size(), 1u);
    EXPECT_EQ(*all->result->at(0)->getValue(), secret);
    auto named = make(&WdoMetaOperation::getXAttrsOptions, &WdoMetaOperation::getXAttrsCall,
                      std::function([](WdoGetXAttrsOptions& o) {
                          o.path = text("/f");
                          // The attribute asked for is named by an entry without a value; the
                          // value pointer is null as there is nothing to compare with.
                          o.xattrs = std::make_shared<std::vector<std::shared_ptr<WdoXAttr>>>(
                              1, std::make_shared<WdoXAttr>(1, text("user.token"), nullptr));
                      }));
    ASSERT_TRUE(perform(named, Mode::Caller)->isOk());
    ASSERT_TRUE(named->result);
    ASSERT_EQ(named->result->size(), 1u);
    // Listing is a call of its own beside reading. The file has one attribute, so one entry is
    // expected.
    auto listed = make(&WdoMetaOperation::listXAttrsOptions, &WdoMetaOperation::listXAttrsCall,
                       std::function([](WdoListXAttrsOptions& o) { o.path = text("/f"); }));
    ASSERT_TRUE(perform(listed, Mode::Caller)->isOk());
    ASSERT_TRUE(listed->result);
    EXPECT_EQ(listed->result->size(), 1u);

    const int before = sentAll();
    // No attribute is given at all, which is refused with 4120 before sending, as a null list of
    // ACL entries is.
    auto nullSet = make(&WdoMetaOperation::setXAttrOptions, &WdoMetaOperation::setXAttrCall,
                        std::function([](WdoSetXAttrOptions& o) { o.path = text("/f"); }));
    EXPECT_EQ(code(perform(nullSet, Mode::Caller)), 4120);
    EXPECT_FALSE(nullSet->result);
    EXPECT_EQ(sentAll(), before);

    // This local name hides the fixture's remove() for the rest of the case. Again the attribute
    // is named without a value, and afterwards the emulator's record is an empty object.
    auto remove = make(&WdoMetaOperation::removeXAttrOptions, &WdoMetaOperation::removeXAttrCall,
                       std::function([](WdoRemoveXAttrOptions& o) {
                           o.path = text("/f");
                           o.xattr = std::make_shared<WdoXAttr>(1, text("user.token"), nullptr);
                       }));
    ASSERT_TRUE(perform(remove, Mode::Caller)->isOk());
    EXPECT_TRUE(remove->result);
    EXPECT_EQ(inodeField("/f", "xattrs"), "{}");
}

TEST_F(WfsNamespaceUpdateCallsTest, ByteRangeLocksAreSetAndQueried) {
    inodes(R"([{"path": "/f", "length": 100}, {"path": "/lf", "symlink": "/f"}])");
    // Fills all the fields from the arguments but the process id, which is the same for every lock
    // here. Who holds a lock is thus told apart by the owner alone.
    auto lock = [](int64_t offset, int64_t length, int16_t type, uint64_t owner) {
        auto info = std::make_shared<WdoLockInfo>();
        info->offset = offset;
        info->length = length;
        info->type = type;
        info->pid = 42;
        info->owner = owner;
        return info;
    };
    auto set = make(&WdoMetaOperation::setLockOptions, &WdoMetaOperation::setLockCall,
                    std::function([&](WdoSetLockOptions& o) {
                        o.path = text("/lf");
                        o.lockInfo = lock(10, 20, 1, 7);  // a write lock of owner 7
                    }));
    auto ctx = perform(set, Mode::Background);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(set->result);
    // Looks for a part of the item's text, so the other fields of the record don't have to be
    // spelled out. The lock was asked for through /lf and must be kept for /f.
    EXPECT_NE(stateItem("locks").find(R"("path":"/f","offset":10,"length":20)"), std::string::npos)
        << stateItem("locks");

    // Both queries cover the bytes 0 to 49, which include the locked bytes 10 to 29. Owner 8 is in
    // conflict and gets the lock's type 1; owner 7 holds it itself, so for it the answer is 2, no
    // conflict.
    for (const auto& [owner, type] : {std::pair<uint64_t, int16_t>{8, 1}, {7, 2}}) {
        auto get = make(&WdoMetaOperation::getLockOptions, &WdoMetaOperation::getLockCall,
                        std::function([&](WdoGetLockOptions& o) {
                            o.path = text("/f");
                            o.lockInfo = lock(0, 50, 1, owner);
                        }));
        ASSERT_TRUE(perform(get, Mode::Caller)->isOk());
        ASSERT_TRUE(get->result);
        EXPECT_EQ(get->result->type, type) << "owner " << owner;
        // In a conflict the result describes the lock in the way, with its own range and owner,
        // and not the range that was asked for.
        if (owner == 8) {
            EXPECT_EQ(get->result->offset, 10);
            EXPECT_EQ(get->result->length, 20);
            EXPECT_EQ(get->result->owner, 7u);
        }
    }
    const int before = sentAll();
    auto noInfo =
        make(&WdoMetaOperation::getLockOptions, &WdoMetaOperation::getLockCall, std::function([](WdoGetLockOptions& o) {
            o.path = text("/f");
            // Cleared by hand, so the case doesn't depend on whether fresh options come with a
            // lock description.
            o.lockInfo.reset();
        }));
    EXPECT_EQ(code(perform(noInfo, Mode::Caller)), 4120);
    EXPECT_FALSE(noInfo->result);
    EXPECT_EQ(sentAll(), before);
}

TEST_F(WfsNamespaceUpdateCallsTest, SnapshotsAreRenamedAndCompared) {
    inodes(R"([{"path": "/s", "isDir": true, "snapshottable": true, "snapshots": ["s1", "s2"]},)"
           R"( {"path": "/ls", "symlink": "/s"}])");
    // The difference is prepared for s1 to s3, and s3 is the name s2 gets in the rename below. The
    // space in the source path must come back as it is.
    ASSERT_EQ(
        emulator()
            .request(
                "POST", "/__control/snapshotDiff",
                R"({"path": "/s", "from": "s1", "to": "s3", "entries": [{"diffType": "Modify", "sourcePath": "a b"}]})")
            .status,
        200);
    auto rename = make(&WdoMetaOperation::renameSnapshotOptions, &WdoMetaOperation::renameSnapshotCall,
                       std::function([](WdoRenameSnapshotOptions& o) {
                           o.path = text("/ls");
                           o.srcSnapshotName = text("s2");
                           o.dstSnapshotName = text("s3");
                       }));
    auto ctx = perform(rename, Mode::Background);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(rename->result);
    // The renamed snapshot keeps its place in the list, and s2 is gone. The rename went through
    // the link /ls and took effect at /s.
    EXPECT_EQ(inodeField("/s", "snapshots"), R"(["s1","s3"])");

    auto diff = make(&WdoMetaOperation::snapshotDiffOptions, &WdoMetaOperation::snapshotDiffCall,
                     std::function([](WdoSnapshotDiffOptions& o) {
                         o.path = text("/s");
                         o.fromSnapshot = text("s1");
                         o.toSnapshot = text("s3");
                     }));
    ctx = perform(diff, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    ASSERT_TRUE(diff->result && diff->result->diffList);
    ASSERT_EQ(diff->result->diffList->size(), 1u);
    EXPECT_EQ(*diff->result->diffList->at(0)->sourcePath, "a b");

    // s2 was renamed above and no longer exists, so a second rename from it has to fail and must
    // not report success.
    auto missing = make(&WdoMetaOperation::renameSnapshotOptions, &WdoMetaOperation::renameSnapshotCall,
                        std::function([](WdoRenameSnapshotOptions& o) {
                            o.path = text("/s");
                            o.srcSnapshotName = text("s2");
                            o.dstSnapshotName = text("s4");
                        }));
    EXPECT_FALSE(perform(missing, Mode::Caller)->isOk());
    EXPECT_FALSE(missing->result);
}

// A root policy is given by a URL of its own, not by a path in the store, and has to name the root
// of its file system. The URL with a directory after the bucket is refused before a request.
TEST_F(WfsNamespaceUpdateCallsTest, RootPoliciesNameTheRootUrlOnly) {
    const std::string root = "kvy://data-bucket/";
    // Fetches the state at each use, so the same lambda shows the policies after setting and again
    // after unsetting.
    auto policies = [&] { return stateItem("policies"); };
    auto set = make(&WdoMetaOperation::setRootPolicyOptions, &WdoMetaOperation::setRootPolicyCall,
                    std::function([&](WdoSetRootPolicyOptions& o) { o.path = text(root); }));
    auto ctx = perform(set, Mode::Background);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(set->result);
    // The item is searched as text for the URL, which leaves the rest of the policy's record open.
    EXPECT_NE(policies().find(root), std::string::npos) << policies();

    const int before = sentAll();
    auto below = make(&WdoMetaOperation::setRootPolicyOptions, &WdoMetaOperation::setRootPolicyCall,
                      std::function([](WdoSetRootPolicyOptions& o) { o.path = text("kvy://data-bucket/dir"); }));
    ctx = perform(below, Mode::Caller);
    EXPECT_EQ(code(ctx), 4120);
    EXPECT_EQ(message(ctx),
              "Caused by error 30004: Invalid argument: kvy://data-bucket/dir is not a valid url, should use a path "
              "pointing to fs root.");
    EXPECT_FALSE(below->result);
    EXPECT_EQ(sentAll(), before);

    auto unset = make(&WdoMetaOperation::unsetRootPolicyOptions, &WdoMetaOperation::unsetRootPolicyCall,
                      std::function([&](WdoUnsetRootPolicyOptions& o) { o.path = text(root); }));
    ctx = perform(unset, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_TRUE(unset->result);
    // Setting the policy above made this URL appear, so its absence now is the work of the unset
    // call.
    EXPECT_EQ(policies().find(root), std::string::npos) << policies();
}

}  // namespace wfs_namespace_update_calls_test
