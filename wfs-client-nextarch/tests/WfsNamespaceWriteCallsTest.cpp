// The namespace RPCs that change the service's state, against the namespace service emulator:
// each call is sent signed with both schemes and its effect is read back from the emulator's
// state (inodes, leases, locks, quotas, jobs, policies), not from the call's own answer. The
// refusals that protect a target are checked by counting what reached the emulator.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/TqrLeaseRenewerImpl.h"
#include "wfs-client-nextarch/core/meta/call/WfsAddBlockCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsAppendFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCompleteFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeleteInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFsyncFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGatewayGetAssumeRoleTokenCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsMkdirsInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsModifyAclEntriesInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRecoveryLeaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclEntriesInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveBatchInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveDefaultAclInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveXAttrInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameBatchInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameSnapshotInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenewLeaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRestoreInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetMetaInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetPermissionInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetRootPolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetStoragePolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSnapshotDiffInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsTruncateFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnarchiveInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnsetRootPolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnsetStoragePolicyInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"
#include "wirax-store/core/WdoXAttr.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

// An array with a name, because a string literal cannot be a template argument and EmulatorSuite
// takes the script name as one.
constexpr char kWriteScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;
using AclList = std::vector<std::shared_ptr<WdoAclEntry>>;

// The calls' setters take shared strings, so a path has three states to test: a null pointer, an
// empty string and a text. This helper makes the last two; StringPtr() stands for the first.
StringPtr wStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The tests loop over both signature versions and also use the number as data: it builds separate
// paths such as /w1/f and /w4/f, or picks which variant of a call a pass sends. Where two passes
// touch the same inode, version 1 runs first and the later assertions depend on that order.
const int kWriteSigners[] = {1, 4};

// Fixture that drives real client calls against the emulator and looks at the outcome through its
// /__control endpoints. Seeding goes through post(), calls are built from options(), and json(),
// inode(), total() and count() read back what the service holds or has received.
class NamespaceWrites : public wirax::testing::EmulatorSuite<kWriteScript> {
protected:
    void SetUp() override {
        // Runs before the emulator is set up and again for every test, since SetUp belongs to the
        // test and not to the suite.
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        // Registers the same key pair that options() signs with. A fatal failure here makes gtest
        // skip the test body, so no test runs against an emulator that does not know the key.
        ASSERT_EQ(emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})").status,
                  200);
    }

    // Seeds or configures the emulator. The ASSERT returns from this helper and not from the
    // calling test, so after a failed seeding the test is marked as failed but its remaining lines
    // still run.
    static void post(const std::string& what, const std::string& json) {
        auto reply = emulator().request("POST", "/__control/" + what, json);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    // Builds fresh options on each call, so one call's settings cannot leak into the next. The
    // client name is the identity the service ties leases to: calls that leave the default act as
    // one writer, client-1, whichever signer they use, and a test needing a second writer passes
    // another name.
    static std::shared_ptr<WfsHttpOptions> options(int signer, const std::string& client = "client-1") {
        auto o = std::make_shared<WfsHttpOptions>();
        o->setEndpoint(wStr(emulator().endpoint()));
        o->setBucket(wStr("ns1"));
        o->setSecondLevelDomain(true);
        o->setSignerVersion(signer);
        o->setRegion(wStr("cn-test"));
        o->setClientName(wStr(client));
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(wStr("ak1"), wStr("sk1")));
        return o;
    }

    // A handle keeps its first failure, so a step that is expected to fail gets its own handle.
    // Steps that must succeed can share one as long as it is still ok.
    static Ctx ctx() { return std::make_shared<WfsStoreHandleCtx>(); }

    // Each call fetches a new snapshot, so a document does not follow later changes. The document
    // owns its values: chaining an index onto the returned temporary is fine within one
    // expression, but a reference kept for later lines needs the document held in a variable, as
    // inode() does.
    static rapidjson::Document json(const std::string& path) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", path).body.c_str());
        return doc;
    }
    // Number of RPCs the emulator has recorded. Control requests are not part of it, and neither
    // is a request answered by an injected fault, so equal values before and after a call mean
    // that no RPC reached the service.
    static int total() { return static_cast<int>(json("/__control/rpcs")["rpcs"].Size()); }
    static int count(const char* type) {
        // The counts object has a member only for RPC types that have been seen, and indexing a
        // missing member trips a RapidJSON assertion, hence the HasMember check that turns "not
        // seen" into 0.
        auto doc = json("/__control/rpcs");
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // A field of an inode in the emulator's state, as JSON text ("<none>" when absent).
    static std::string inode(const std::string& path, const char* field) {
        auto doc = json("/__control/state");
        for (const auto& node : doc["inodes"].GetArray()) {
            if (path != node["path"].GetString()) continue;
            const auto& value = node[field];
            // Strings come back without quotes and numbers in decimal, so a mode set as 0644 reads
            // "420". Containers are reduced to their size: two ACL entries read "[2]" and two
            // extended attributes read "{2}".
            if (value.IsString()) return value.GetString();
            if (value.IsBool()) return value.GetBool() ? "true" : "false";
            if (value.IsInt64()) return std::to_string(value.GetInt64());
            if (value.IsNull()) return "null";
            if (value.IsArray()) return "[" + std::to_string(value.Size()) + "]";
            if (value.IsObject()) return "{" + std::to_string(value.MemberCount()) + "}";
            return "?";
        }
        return "<none>";
    }
    static bool exists(const std::string& path) { return inode(path, "path") != "<none>"; }
    // Makes the emulator answer the next matching RPCs itself, chosen by the operation name in the
    // extend-field header. The HTTP status is 200 even for an error, so the client has to find the
    // failure in the body. The count limits the fault, and later calls of the same type reach the
    // service again.
    void fault(const std::string& type, const std::string& body, int times = 1) {
        ASSERT_TRUE(
            emulator().addFault(wirax::testing::ControlBody()
                                    .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field", type))
                                    .set("count", times)
                                    .set("status", 200)
                                    .set("body", body)));
    }
    static void expectRefused(const Ctx& c, const std::string& message) {
        // Returns early when the call succeeded, so the checks below run on a failed status only.
        // The message is matched as a substring because a caller may put a prefix before it. This
        // shows the kind of refusal; the tests pair it with total() to show that nothing was sent.
        ASSERT_FALSE(c->isOk());
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_NE(c->getWfsStatus()->getMessage().find(message), std::string::npos) << c->getWfsStatus()->getMessage();
    }
};

// Copies a block's identity with a length chosen by the test. A new object is needed because the
// given one is shared with the response it came from, and changing its length there would alter
// what later assertions read. The given block must not be null.
std::shared_ptr<WfsExtendedBlock> blockOf(const std::shared_ptr<WfsExtendedBlock>& given, int64_t bytes) {
    auto block = std::make_shared<WfsExtendedBlock>();
    block->setPoolId(given->getPoolId());
    block->setBlockId(given->getBlockId());
    block->setGenerationStamp(given->getGenerationStamp());
    block->setNumBytes(bytes);
    block->setBackendType(given->getBackendType());
    return block;
}

// create, addBlock twice, fsync, complete, then append: the file's blocks are allocated one
// after another at the offsets the earlier blocks end at, and the emulator's file ends with
// the lengths the client reported.
TEST_F(NamespaceWrites, AFileIsWrittenBlockAfterBlockWithBothSigners) {
    for (int signer : kWriteSigners) {
        // The signer number keeps the two passes on separate files. The parent directory is not
        // made beforehand.
        const std::string path = "/w" + std::to_string(signer) + "/f";
        WfsCreateFileCall create(options(signer));
        create.setPath(wStr(path));
        create.setBlockSize(1024);
        create.setReplication(1);
        create.setPermission(0644);
        auto c = ctx();
        create.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // 0644 octal is 6*64 + 4*8 + 4 = 420 in the decimal form inode() returns.
        EXPECT_EQ(inode(path, "permission"), "420");
        EXPECT_EQ(inode(path, "underConstruction"), "true");
        // The id the service gave the file is passed on to addBlock, fsync and complete below.
        const int64_t fileId = create.getResponse()->getFileStatus()->getFileId();
        ASSERT_GT(fileId, 0);

        // Stays null for the first addBlock, which has no earlier block to report, and afterwards
        // holds the block most recently allocated.
        std::shared_ptr<WfsExtendedBlock> previous;
        int64_t expectedOffset = 0;
        for (int i = 0; i < 2; ++i) {
            WfsAddBlockCall add(options(signer));
            add.setPath(wStr(path));
            add.setFileId(fileId);
            add.setBackendType(1);
            // Asking for the next block also reports the final length of the one before. The block
            // size is 1024 but only 700 bytes are reported, so the second block must start at 700:
            // offsets add up real lengths, not block sizes.
            if (previous) add.setPrevious(blockOf(previous, 700));
            add.execute(c);
            ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
            auto response = add.getResponse();
            EXPECT_EQ(response->getStartOffset(), expectedOffset);
            ASSERT_NE(response->getBlockToken(), nullptr);
            if (previous) {
                // Ids are handed out one after another within the file, which shows that the
                // second call allocated a new block and did not return the first again.
                EXPECT_EQ(response->getExtendedBlock()->getBlockId(), previous->getBlockId() + 1);
            }
            previous = response->getExtendedBlock();
            expectedOffset += 700;
        }
        WfsFsyncFileCall sync(options(signer));
        sync.setPath(wStr(path));
        sync.setFileId(fileId);
        // Only the last block's length is sent, as the earlier one is already known: 700 + 100 =
        // 800. The file stays open for writing.
        sync.setLastBlockLength(100);
        sync.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(inode(path, "length"), "800");

        WfsCompleteFileCall complete(options(signer));
        complete.setPath(wStr(path));
        complete.setFileId(fileId);
        // The final length of the last block replaces the 100 reported by fsync and is not added
        // to it, so the file ends at 700 + 300 = 1000 and not at 1100.
        complete.setBlock(blockOf(previous, 300));
        complete.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE(complete.getResult());
        EXPECT_EQ(inode(path, "length"), "1000");
        EXPECT_EQ(inode(path, "underConstruction"), "false");

        // Another client may append here because complete has closed the file. The next test shows
        // the same request being refused while the first writer still holds it.
        WfsAppendFileCall append(options(signer, "client-2"));
        append.setPath(wStr(path));
        append.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        ASSERT_NE(append.getResponse()->getLastBlock(), nullptr);
        EXPECT_EQ(append.getResponse()->getLastBlock()->getBlockId(), previous->getBlockId());
        // Append hands back the partly filled last block so that writing can go on inside it: it
        // starts at 700 and the file is 1000 long, so 300 bytes are already there.
        EXPECT_EQ(append.getResponse()->getLastBlock()->getStartOffset(), 700);
        EXPECT_EQ(append.getResponse()->getFileStatus()->getLen(), 1000);
        // The service must now name the appending client as the writer of this path, not the
        // client that created it.
        auto state = json("/__control/state");
        EXPECT_STREQ(state["writing"][path.c_str()].GetString(), "client-2");
    }
}

TEST_F(NamespaceWrites, WritesOutsideTheLeaseAndUnsetNumbersAreRefused) {
    // Another client cannot append while the first writer's lease lives.
    WfsCreateFileCall create(options(4));
    // The file is left open on purpose: without complete, client-1 is still its writer when the
    // append below arrives.
    create.setPath(wStr("/x"));
    auto c = ctx();
    create.execute(c);
    ASSERT_TRUE(c->isOk());
    WfsAppendFileCall other(options(1, "intruder"));
    other.setPath(wStr("/x"));
    other.execute(c);
    // The handle was still ok after create, so this code can only come from the append.
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::AlreadyBeingCreated);
    // A truncate length never given is refused before it could cut the file.
    const int before = total();
    // setSize is left out on purpose. The message quotes -1, the value of a size that was not
    // given, which keeps a forgotten length from being taken for a real one such as 0.
    WfsTruncateFileCall truncate(options(4));
    truncate.setPath(wStr("/x"));
    // A new handle, because the earlier one already carries the append's failure and would hide
    // this one.
    auto t = ctx();
    truncate.execute(t);
    expectRefused(t, "Invalid truncate size -1");
    EXPECT_EQ(total(), before);
}

TEST_F(NamespaceWrites, TruncateCutsTheFile) {
    // The length matches the blocks, 20 + 10 = 30, so a cut at 20 falls exactly between them and a
    // cut at 25 falls inside the second.
    post("inodes", R"([{"path": "/t", "length": 30, "blocks": [{"blockId": 1, "numBytes": 20},
                                                              {"blockId": 2, "numBytes": 10}]}])");
    for (int signer : kWriteSigners) {
        WfsTruncateFileCall truncate(options(signer));
        truncate.setPath(wStr("/t"));
        // The order matters, since a file can only be cut further down: first from 30 to 25, which
        // leaves 5 bytes of block 2, then to 20, which drops block 2 altogether.
        truncate.setSize(signer == 1 ? 25 : 20);
        auto c = ctx();
        truncate.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE(truncate.getResult());
        // getResult() says that the call succeeded, while getTruncateResult() tells the two cuts
        // apart: false for the cut inside a block (25) and true for the one on a block boundary
        // (20).
        EXPECT_EQ(truncate.getTruncateResult(), signer == 4);
    }
    EXPECT_EQ(inode("/t", "length"), "20");
    EXPECT_EQ(inode("/t", "blocks"), "[1]");
}

TEST_F(NamespaceWrites, LeasesAreRenewedOnlyWhileStreamsAreOpenAndCanBeRecovered) {
    auto fs = std::make_shared<WfsStoreSystem>(std::make_shared<WfsStoreConfig>(), wStr("kvy://ns1/"));
    // The store context counts the open output streams, and the renewal call consults that count
    // before it sends anything.
    auto context = fs->getWfsStoreContext();
    for (int signer : kWriteSigners) {
        WfsCreateFileCall create(options(signer));
        create.setPath(wStr("/l" + std::to_string(signer)));
        auto c = ctx();
        create.execute(c);
        ASSERT_TRUE(c->isOk());

        const int before = total();
        WfsRenewLeaseCall idle(options(signer));
        // This handle is tied to the store context, unlike one from ctx(). Without that link the
        // renewal cannot look up the stream count and fails, as the orphan case below shows.
        auto h = fs->createWfsStoreHandleCtx(nullptr);
        idle.execute(h);
        // With no open stream the call is a quiet no-op: it succeeds, its result is false and the
        // RPC total does not move. A false result is therefore not an error.
        EXPECT_TRUE(h->isOk());
        EXPECT_FALSE(idle.getResponse()->getResult());
        EXPECT_EQ(total(), before);

        // One registered stream is enough for the same handle's next renewal to go out.
        context->registerOpenedOutputStream();
        WfsRenewLeaseCall renew(options(signer));
        renew.execute(h);
        ASSERT_TRUE(h->isOk()) << h->getStatus()->toString();
        EXPECT_TRUE(renew.getResponse()->getResult());
        // Brings the count back to zero so that the next signer's idle check starts from the same
        // state.
        context->unregisterOpenedOutputStream();
    }
    // One renewal per signer. Both used the name client-1, so they landed on a single lease
    // although each pass created its own file, and the two idle calls added nothing.
    EXPECT_EQ(json("/__control/state")["leases"]["client-1"]["renewals"].GetInt(), 2);
    // A handle without a file-system store context.
    WfsRenewLeaseCall orphan(options(4));
    auto bare = ctx();
    orphan.execute(bare);
    EXPECT_EQ(bare->getWfsStatus()->getMessage(), "Invalid Tqr Store Context");

    // Recovery by another client: the first call starts it, the second finds the file closed.
    std::vector<bool> results;
    for (int i = 0; i < 2; ++i) {
        // The recovering client differs from the writer, and the second attempt uses the other
        // signer, so recovery carries on across separately signed calls.
        WfsRecoveryLeaseCall recover(options(i == 0 ? 1 : 4, "client-2"));
        recover.setPath(wStr("/l1"));
        auto c = ctx();
        recover.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        results.push_back(recover.getResult());
    }
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(inode("/l1", "underConstruction"), "false");
}

TEST_F(NamespaceWrites, MkdirsRenameAndRemoveWithBothSigners) {
    for (int signer : kWriteSigners) {
        const std::string top = "/m" + std::to_string(signer);
        WfsMkdirsInnerCall mkdirs(options(signer));
        mkdirs.setPath(wStr(top + "/a/b"));
        mkdirs.setPermission(0750);
        // Needed because neither the top directory nor "a" exists yet. The orphan call below
        // leaves it out and is refused for its missing parent.
        mkdirs.setCreateParent(true);
        auto c = ctx();
        mkdirs.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE(mkdirs.getResult());
        // 0750 octal is 7*64 + 5*8 = 488.
        EXPECT_EQ(inode(top + "/a/b", "permission"), "488");

        WfsMkdirsInnerCall orphan(options(signer));
        orphan.setPath(wStr(top + "/none/c"));
        // Takes the expected failure so that the shared handle stays ok for the rename and the
        // delete. It is used again below to show that a handle does not swap its first error for a
        // later one.
        auto failed = ctx();
        orphan.execute(failed);
        EXPECT_EQ(failed->getWfsStatus()->getCode(), WfsCode::FileNotFound);

        WfsRenameInnerCall rename(options(signer));
        rename.setSrcPath(wStr(top + "/a/b"));
        // Written with a doubled slash and a "." part on purpose: the inode must turn up under the
        // normalized path, ending in /a/c.
        rename.setDstPath(wStr(top + "//a/./c"));
        rename.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE(rename.getResult());
        EXPECT_TRUE(exists(top + "/a/c"));
        EXPECT_FALSE(exists(top + "/a/b"));

        // Recursive is not set, so deleting a directory that still holds "c" must fail and leave
        // the child in place.
        WfsDeleteInnerCall keep(options(signer));
        keep.setPath(wStr(top + "/a"));
        keep.execute(failed);
        EXPECT_EQ(failed->getWfsStatus()->getCode(), WfsCode::FileNotFound);  // the handle's first failure stays
        auto notEmpty = ctx();
        keep.execute(notEmpty);
        EXPECT_EQ(notEmpty->getWfsStatus()->getCode(), WfsCode::IOError);
        EXPECT_TRUE(exists(top + "/a/c"));
        WfsDeleteInnerCall remove(options(signer));
        remove.setPath(wStr(top + "/a"));
        remove.setRecursive(true);
        remove.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_TRUE(remove.getResult());
        // Looks at the child and not at the directory itself, which shows that the recursive
        // delete took the content along.
        EXPECT_FALSE(exists(top + "/a/c"));
    }
}

// Destructive and administrative RPCs never go out without their target.
TEST_F(NamespaceWrites, NothingIsSentWithoutATarget) {
    post("inodes", R"([{"path": "/keep", "isDir": true}, {"path": "/keep/f"}])");
    // Each entry builds a call that is complete except for the path handed in, so the refusal can
    // only be about that path. A new destructive call should be added here in the same way.
    std::vector<std::pair<const char*, std::function<void(const StringPtr&, Ctx&)>>> calls = {
        {"remove",
         [](const StringPtr& p, Ctx& c) {
             WfsDeleteInnerCall call(options(4));
             call.setPath(p);
             call.setRecursive(true);
             call.execute(c);
         }},
        {"removeBatch",
         [](const StringPtr& p, Ctx& c) {
             WfsRemoveBatchInnerCall call(options(4));
             // The first task is valid and the second is not. The whole batch must be refused:
             // sending just the good part would delete /keep/f, whose survival is checked at the
             // end.
             call.addTask(wStr("/keep/f"), false);
             call.addTask(p, true);
             call.execute(c);
         }},
        {"renameBatch",
         [](const StringPtr& p, Ctx& c) {
             WfsRenameBatchInnerCall call(options(4));
             // Here the destination is the missing part, while the plain rename below lacks its
             // source.
             call.addTask(wStr("/keep/f"), p);
             call.execute(c);
         }},
        {"rename",
         [](const StringPtr& p, Ctx& c) {
             WfsRenameInnerCall call(options(1));
             call.setSrcPath(p);
             call.setDstPath(wStr("/x"));
             call.execute(c);
         }},
        {"setQuota",
         [](const StringPtr& p, Ctx& c) {
             WfsSetQuotaCall call(options(4));
             call.setPath(p);
             call.setNameSpace(1);
             call.execute(c);
         }},
        {"unsetRootPolicy",
         [](const StringPtr& p, Ctx& c) {
             WfsUnsetRootPolicyInnerCall call(options(4));
             call.setRootPath(p);
             call.execute(c);
         }},
        {"setAcl",
         [](const StringPtr& p, Ctx& c) {
             WfsSetAclInnerCall call(options(4));
             call.setPath(p);
             // A well-formed spec with one entry, so that the empty path is what gets the call
             // refused and not the ACL check tested further down.
             call.setAclSpec(std::make_shared<AclList>(AclList{std::make_shared<WdoAclEntry>(0, nullptr, 7, 0)}));
             call.execute(c);
         }},
    };
    for (const auto& [name, run] : calls) {
        // Both a null pointer and an empty string must count as "no target"; handling only one of
        // them would let the other go out.
        for (const auto& path : {StringPtr(), wStr("")}) {
            const int before = total();
            auto c = ctx();
            run(path, c);
            expectRefused(c, "Empty path");
            EXPECT_EQ(total(), before) << name;
        }
    }
    // An ACL text that names no entry would clear the ACL.
    for (const auto& spec :
         {std::shared_ptr<AclList>(), std::make_shared<AclList>(), std::make_shared<AclList>(AclList{nullptr})}) {
        // The three specs are a null list, an empty list and a list holding just a null entry. The
        // last is not empty by size, but nothing is left once null entries are dropped, so the
        // check has to look at the usable entries.
        const int before = total();
        WfsSetAclInnerCall call(options(4));
        call.setPath(wStr("/keep/f"));
        call.setAclSpec(spec);
        auto c = ctx();
        call.execute(c);
        expectRefused(c, "Empty acl spec");
        EXPECT_EQ(total(), before);
    }
    // Final proof from the service's state that none of the refused deletes and renames touched
    // the file.
    EXPECT_TRUE(exists("/keep/f"));
}

TEST_F(NamespaceWrites, OwnerPermissionAndTimesWithBothSigners) {
    post("inodes", R"([{"path": "/o", "owner": "a", "ownerGroup": "g", "mtime": 5, "atime": 6}])");
    for (int signer : kWriteSigners) {
        WfsSetOwnerInnerCall owner(options(signer));
        owner.setPath(wStr("/o"));
        // The first pass sends user "bob" with an empty group, the second an empty user with group
        // "staff". An empty name must mean "leave as it is": if it overwrote the field, the second
        // pass would erase "bob" and the owner check below would fail.
        owner.setUser(wStr(signer == 1 ? "bob" : ""));
        owner.setGroup(wStr(signer == 1 ? "" : "staff"));
        auto c = ctx();
        owner.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE(owner.getResult());
    }
    EXPECT_EQ(inode("/o", "owner"), "bob");
    EXPECT_EQ(inode("/o", "ownerGroup"), "staff");
    WfsSetPermissionInnerCall permission(options(1));
    permission.setPath(wStr("/o"));
    // Includes the sticky bit: 01777 octal is 512 + 511 = 1023, so a mask that kept just the nine
    // rwx bits would show up as 511.
    permission.setPermission(01777);
    auto c = ctx();
    permission.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/o", "permission"), "1023");
    WfsSetTimesInnerCall times(options(4));
    times.setPath(wStr("/o"));
    // Only the modification time is given. The access time must keep its seeded value of 6 and not
    // be reset to zero or to the current time.
    times.setMtime(99);
    times.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/o", "mtime"), "99");
    EXPECT_EQ(inode("/o", "atime"), "6");
    // A refusal leaves the result false.
    WfsSetPermissionInnerCall missing(options(4));
    missing.setPath(wStr("/none"));
    missing.setPermission(0644);
    missing.execute(c);
    // The handle was ok up to here, so the failure belongs to this call on a path that does not
    // exist.
    EXPECT_FALSE(c->isOk());
    EXPECT_FALSE(missing.getResult());
}

TEST_F(NamespaceWrites, StoragePoliciesUnarchiveAndRestore) {
    post("inodes", R"([{"path": "/p", "isDir": true}, {"path": "/p/f"}])");
    for (int signer : kWriteSigners) {
        WfsSetStoragePolicyInnerCall set(options(signer));
        set.setPath(wStr("/p/f"));
        // Gives 67 for signer 1 and 66 for signer 4. As the values differ, the second pass must
        // really replace the first, and the restore days change along with them.
        set.setStoragePolicy(66 + signer % 2);
        auto days = std::make_shared<WfsStoragePolicyInfo>();
        days->setRestoreDays(signer);
        set.setStoragePolicyOptions(days);
        auto c = ctx();
        set.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(inode("/p/f", "storagePolicy"), std::to_string(66 + signer % 2));
        EXPECT_EQ(inode("/p/f", "restoreDays"), std::to_string(signer));
    }
    // The root, in any spelling, and a policy the service does not define never go out.
    struct Bad {
        // Each row is one refusal with the message it must give. "/p/.." is the important
        // spelling, as it becomes the root only after normalization: comparing the raw text with
        // "/" would let it through. The rows with 0 and 70 use a valid path, so the policy number
        // alone is at fault.
        const char* path;
        int policy;
        const char* message;
    } bad[] = {{"/", 65, "Should not set policy on root."},
               {"//", 65, "Should not set policy on root."},
               {"/p/..", 66, "Should not set policy on root."},
               {"/p/f", 0, "Invalid storage policy 0"},
               {"/p/f", 70, "Invalid storage policy 70"}};
    for (const auto& b : bad) {
        const int before = total();
        WfsSetStoragePolicyInnerCall set(options(4));
        set.setPath(wStr(b.path));
        set.setStoragePolicy(b.policy);
        auto c = ctx();
        set.execute(c);
        expectRefused(c, b.message);
        EXPECT_EQ(total(), before) << b.path;
    }
    // Unsetting clears both parts of what was set: the policy goes back to 0 and the restore days
    // become null.
    WfsUnsetStoragePolicyInnerCall unset(options(1));
    unset.setPath(wStr("/p/f"));
    auto c = ctx();
    unset.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/p/f", "storagePolicy"), "0");
    EXPECT_EQ(inode("/p/f", "restoreDays"), "null");

    // Storage classes 1 to 5 unarchive into 65 to 69; any other class is refused.
    WfsUnarchiveInnerCall probe(options(4));
    // The mapping adds 64 to the class, so class 4 gives 68. Converting does not store anything:
    // the request still holds 65, its value before any class is set.
    EXPECT_EQ(probe.convertStorageClass(4), 68);
    EXPECT_EQ(probe.getRequest()->getStoragePolicy(), 65);
    for (int signer : kWriteSigners) {
        WfsUnarchiveInnerCall unarchive(options(signer));
        unarchive.setPath(wStr("/p/f"));
        // Class 5 becomes policy 69 and class 3 becomes 67, and the service must receive the
        // converted number, not the class.
        unarchive.setStorageClass(signer == 1 ? 5 : 3);
        unarchive.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(json("/__control/state")["unarchived"]["/p/f"].GetInt(), signer == 1 ? 69 : 67);
    }
    // 0 and 6 lie just outside both ends of the valid range. With the same +64 they would turn
    // into 64 and 70, so the check has to come before the conversion.
    for (int storageClass : {0, 6, -1}) {
        const int before = total();
        WfsUnarchiveInnerCall unarchive(options(4));
        unarchive.setPath(wStr("/p/f"));
        // The setter takes a signed 8-bit class. -1 survives the cast and must appear as -1 in the
        // message.
        unarchive.setStorageClass(static_cast<int8_t>(storageClass));
        auto u = ctx();
        unarchive.execute(u);
        expectRefused(u, "Invalid storage class " + std::to_string(storageClass));
        EXPECT_EQ(total(), before);
    }
    for (int signer : kWriteSigners) {
        WfsRestoreInnerCall restore(options(signer));
        restore.setPath(wStr("/p/f"));
        // One pass leaves the days out and must arrive as 1, the default; the other sends 7.
        if (signer == 4) restore.setDays(7);
        restore.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_EQ(json("/__control/state")["restored"]["/p/f"].GetInt(), signer == 4 ? 7 : 1);
    }
}

TEST_F(NamespaceWrites, AclsAndExtendedAttributesWithBothSigners) {
    post("inodes", R"([{"path": "/a"}])");
    // Takes scope first for easier reading and reorders the arguments for the WdoAclEntry
    // constructor, which expects type, name, permission and scope. Swapping scope and type would
    // still compile, as both are plain integers.
    auto entry = [](int scope, int type, const char* name, int perm) {
        return std::make_shared<WdoAclEntry>(type, name ? wStr(name) : nullptr, perm, scope);
    };
    auto c = ctx();
    WfsSetAclInnerCall set(options(1));
    set.setPath(wStr("/a"));
    // The null entry in the middle is skipped and not sent, leaving two. This is the counterpart
    // of the spec holding just a null entry, which is refused because nothing remains.
    set.setAclSpec(std::make_shared<AclList>(AclList{entry(0, 0, "u1", 5), nullptr, entry(1, 1, "g1", 7)}));
    set.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(inode("/a", "aclSpec"), "[2]");
    EXPECT_EQ(inode("/a", "hasAcl"), "true");
    WfsModifyAclEntriesInnerCall modify(options(4));
    modify.setPath(wStr("/a"));
    // Merges by entry: u2 is new and u1 is already there, so its permission changes from 5 to 7
    // and no duplicate appears. The count goes from 2 to 3, not to 4.
    modify.setAclSpec(std::make_shared<AclList>(AclList{entry(0, 0, "u2", 4), entry(0, 0, "u1", 7)}));
    modify.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/a", "aclSpec"), "[3]");
    WfsRemoveAclEntriesInnerCall removeEntries(options(1));
    removeEntries.setPath(wStr("/a"));
    // The permission is -1 although u2 is stored with 4, so an entry to remove is found by its
    // scope, type and name and not by its permission.
    removeEntries.setAclSpec(std::make_shared<AclList>(AclList{entry(0, 0, "u2", -1)}));
    removeEntries.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/a", "aclSpec"), "[2]");
    WfsRemoveDefaultAclInnerCall removeDefault(options(4));
    removeDefault.setPath(wStr("/a"));
    removeDefault.execute(c);
    ASSERT_TRUE(c->isOk());
    // The entry of scope 1, g1, is the one removed here, leaving just u1.
    EXPECT_EQ(inode("/a", "aclSpec"), "[1]");
    auto doc = json("/__control/state");
    // The count alone could hide a wrong survivor, so the remaining entry is read in full.
    // Permission 7 also shows that the earlier modify updated u1.
    for (const auto& node : doc["inodes"].GetArray()) {
        if (std::string("/a") != node["path"].GetString()) continue;
        EXPECT_STREQ(node["aclSpec"][0]["name"].GetString(), "u1");
        EXPECT_EQ(node["aclSpec"][0]["permission"].GetInt(), 7);
    }
    WfsRemoveAclInnerCall removeAll(options(1));
    removeAll.setPath(wStr("/a"));
    removeAll.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(inode("/a", "hasAcl"), "false");

    for (int signer : kWriteSigners) {
        WfsSetXAttrInnerCall setX(options(signer));
        setX.setPath(wStr("/a"));
        setX.setXAttr(std::make_shared<WdoXAttr>(1, wStr("user.k"), wStr("v" + std::to_string(signer))));
        // Flag 1 creates the attribute in the first pass and flag 2 replaces its value in the
        // second, so the passes must run in this order. Flag 1 on an existing name is refused, as
        // the call further down shows.
        setX.setFlag(signer == 1 ? 1 : 2);
        setX.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    }
    // Reads by position: /a is the second inode in the emulator's list, and element 1 of the
    // attribute's array holds its value. Seeding more inodes in this test could shift the index.
    EXPECT_STREQ(json("/__control/state")["inodes"][1]["xattrs"]["user.k"][1].GetString(), "v4");
    WfsSetXAttrInnerCall again(options(4));
    again.setPath(wStr("/a"));
    again.setXAttr(std::make_shared<WdoXAttr>(1, wStr("user.k"), wStr("x")));
    again.setFlag(1);
    // A separate handle for the expected failure, so the shared one stays ok for the removal. Its
    // name hides the fixture's exists() from here to the end of the test.
    auto exists = ctx();
    again.execute(exists);
    EXPECT_EQ(exists->getWfsStatus()->getCode(), WfsCode::IOError);
    WfsRemoveXAttrInnerCall removeX(options(1));
    removeX.setPath(wStr("/a"));
    // An attribute is removed by its name, so the value can be null.
    removeX.setXAttr(std::make_shared<WdoXAttr>(1, wStr("user.k"), nullptr));
    removeX.execute(c);
    ASSERT_TRUE(c->isOk());
    // The attribute map is empty but still present, hence "{0}" and not "null".
    EXPECT_EQ(inode("/a", "xattrs"), "{0}");
}

TEST_F(NamespaceWrites, SetMetaAppliesEveryStepAndNamesTheOneThatFailed) {
    post("inodes", R"([{"path": "/s", "owner": "a", "ownerGroup": "g"}])");
    auto meta = std::make_shared<WdoFileMetaInfo>();
    // One text holds an access entry and a default entry, which must reach the service as two ACL
    // entries.
    meta->setAclSpec(wStr("user:u1:r-x,default:group:g1:rwx"));
    meta->setXAttrs(std::make_shared<WdoFileMetaInfo::XAttrList>(
        WdoFileMetaInfo::XAttrList{std::make_shared<WdoXAttr>(1, wStr("user.a"), wStr("1")),
                                   std::make_shared<WdoXAttr>(1, wStr("user.b"), wStr("2"))}));
    meta->setOwner(wStr("carol"));
    meta->setPermission(std::make_shared<WdoFilePermission>(0750));
    meta->setMtime(123);
    // The same metadata is applied twice to the same path. The second pass meets attributes and an
    // ACL that already exist and must still succeed, so applying metadata has to be repeatable.
    for (int signer : kWriteSigners) {
        WfsSetMetaInnerCall call(options(signer));
        call.setPath(wStr("/s"));
        call.setMetaInfo(meta);
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    }
    EXPECT_EQ(inode("/s", "aclSpec"), "[2]");
    EXPECT_EQ(inode("/s", "xattrs"), "{2}");
    EXPECT_EQ(inode("/s", "owner"), "carol");
    // The metadata names an owner but no group, so the seeded group must survive the owner step.
    EXPECT_EQ(inode("/s", "ownerGroup"), "g");
    EXPECT_EQ(inode("/s", "permission"), "488");
    EXPECT_EQ(inode("/s", "mtime"), "123");
    // One times step per signer. The same number is checked again after the refused call below.
    EXPECT_EQ(count("setTimes"), 2);

    // The owner step is refused: no permission or times step follows, and the status says so.
    fault("setOwner", "<response><errCode>30018</errCode><errMsg>denied</errMsg></response>");
    const int before = total();
    WfsSetMetaInnerCall refused(options(4));
    refused.setPath(wStr("/s"));
    refused.setMetaInfo(meta);
    // The steps already carried out are not rolled back, so after a failure the target may hold
    // part of the new metadata. The step name at the start of the message tells a caller how far
    // it got.
    auto c = ctx();
    refused.execute(c);
    ASSERT_FALSE(c->isOk());
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::AccessControl);
    // rfind with position 0 matches just at the start, so this is a "starts with" test: the step
    // name must lead the message.
    EXPECT_EQ(c->getWfsStatus()->getMessage().rfind("set meta failed at setOwner: ", 0), 0u)
        << c->getWfsStatus()->getMessage();
    // setAcl and two setXAttr reached the service; the fault answered the setOwner.
    EXPECT_EQ(total() - before, 3);
    EXPECT_EQ(count("setTimes"), 2);

    // An ACL text that does not parse is refused, not skipped.
    auto broken = std::make_shared<WdoFileMetaInfo>();
    // The first entry is valid and the second is not. Applying just the valid part would set an
    // ACL nobody asked for, so the whole text is refused and no RPC goes out.
    broken->setAclSpec(wStr("user:u1:r-x,nonsense"));
    // Serves as the baseline for two checks: the broken text must leave it unchanged, and the
    // empty metadata after it must raise it by exactly one.
    const int sent = total();
    WfsSetMetaInnerCall bad(options(4));
    bad.setPath(wStr("/s"));
    bad.setMetaInfo(broken);
    auto b = ctx();
    bad.execute(b);
    expectRefused(b, "set meta failed at setAcl: Invalid acl spec");
    EXPECT_EQ(total(), sent);

    // Nothing set but nothing else either: one setTimes with -1 and -1.
    WfsSetMetaInnerCall empty(options(1));
    empty.setPath(wStr("/s"));
    empty.setMetaInfo(std::make_shared<WdoFileMetaInfo>());
    auto e = ctx();
    empty.execute(e);
    ASSERT_TRUE(e->isOk());
    EXPECT_EQ(total(), sent + 1);
    // -1 means "leave this time alone", so the value set by the earlier passes is still there.
    EXPECT_EQ(inode("/s", "mtime"), "123");
}

TEST_F(NamespaceWrites, BatchJobsReportEveryTaskWithBothSigners) {
    post("inodes",
         R"([{"path": "/b", "isDir": true}, {"path": "/b/x1"}, {"path": "/b/x4"}, {"path": "/b/d", "isDir": true},
                       {"path": "/b/d/y"}, {"path": "/b/r1"}, {"path": "/b/r4"}])");
    for (int signer : kWriteSigners) {
        const std::string n = std::to_string(signer);
        WfsRemoveBatchInnerCall remove(options(signer));
        // The doubled slash checks that paths inside batch tasks are normalized like those of
        // single calls.
        remove.addTask(wStr("/b//x" + n), false);
        // This task must fail: it is not recursive and the directory is not empty. The same job
        // thus holds one success and one failure.
        remove.addTask(wStr("/b/d"), false);
        remove.setRequestToken(wStr("token-" + n));
        auto c = ctx();
        remove.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto result = remove.getResult();
        ASSERT_NE(result, nullptr);
        // The handle and the job state both report success although the second task failed. They
        // speak for the job as a whole, so a caller has to go through the result list, which is in
        // the order the tasks were added.
        EXPECT_EQ(*result->state, "SUCCESS");
        ASSERT_EQ(result->resultList->size(), 2u);
        EXPECT_TRUE((*result->resultList)[0]->result);
        EXPECT_EQ((*result->resultList)[0]->status->code, 0);
        EXPECT_FALSE((*result->resultList)[1]->result);
        EXPECT_EQ((*result->resultList)[1]->status->code, 3005);
        // A failed task's text carries the job id, so a single error can be traced back to its
        // job.
        EXPECT_NE((*result->resultList)[1]->status->toString().find("[BatchJobId]: " + *result->jobId),
                  std::string::npos);
        EXPECT_FALSE(exists("/b/x" + n));
        EXPECT_TRUE(exists("/b/d/y"));
        // Finds the job by the id in the answer and checks that the request token arrived with it.
        EXPECT_STREQ(json("/__control/state")["batchJobs"][result->jobId->c_str()]["requestToken"].GetString(),
                     ("token-" + n).c_str());

        WfsRenameBatchInnerCall rename(options(signer));
        // Relies on /b/d having outlived the removal above, as it is the target directory. The "."
        // part must be normalized away in the destination as well.
        rename.addTask(wStr("/b/r" + n), wStr("/b/d/./r" + n));
        rename.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_TRUE((*rename.getResult()->resultList)[0]->result);
        EXPECT_TRUE(exists("/b/d/r" + n));
    }
}

TEST_F(NamespaceWrites, LocksRootPoliciesAndQuotas) {
    post("inodes", R"([{"path": "/k", "isDir": true}, {"path": "/k/f"}])");
    for (int signer : kWriteSigners) {
        WfsSetLockInnerCall lock(options(signer));
        lock.setPath(wStr("/k/f"));
        lock.setOffset(10);
        lock.setLength(5);
        lock.setPid(77);
        // Gives 2^64 - 2 for signer 1 and 2^64 - 5 for signer 4. Both are beyond the signed 64-bit
        // range, so an owner handled as a signed number anywhere on the way would not read back
        // correctly.
        lock.setOwner(UINT64_MAX - static_cast<uint64_t>(signer));
        lock.setType(1);
        auto c = ctx();
        lock.execute(c);
        // Both passes use the same client, pid and range, and just the owner differs. The refusal
        // of the second therefore shows that the owner decides who holds a lock.
        if (signer == 1) {
            ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        } else {
            // Another owner's write lock over the same range.
            EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::IOError);
        }
    }
    auto locks = json("/__control/state");  // NOLINT
    // A single entry means the refused lock left nothing behind. The owner and client below
    // confirm that it is the first pass's lock.
    ASSERT_EQ(locks["locks"].Size(), 1u);
    EXPECT_EQ(locks["locks"][0]["owner"].GetUint64(), UINT64_MAX - 1);
    EXPECT_STREQ(locks["locks"][0]["clientName"].GetString(), "client-1");

    for (int signer : kWriteSigners) {
        WfsSetRootPolicyInnerCall set(options(signer));
        // A root may be given with or without the trailing slash; each pass tries one form.
        set.setRootPath(wStr("kvy://root" + std::to_string(signer) + (signer == 1 ? "/" : "")));
        auto c = ctx();
        set.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    }
    // Counts the two roots set above and one further entry, so removing root1 below must leave
    // two.
    EXPECT_EQ(json("/__control/state")["policies"].Size(), 3u);
    // Three ways of not naming a file-system root: a directory below one, a bare path without
    // scheme and host, and a text that is no URL. Each must be refused before sending, and the
    // message repeats the value as it was given.
    for (const char* url : {"kvy://root1/dir", "/", "no url"}) {
        const int before = total();
        WfsSetRootPolicyInnerCall set(options(4));
        set.setRootPath(wStr(url));
        auto c = ctx();
        set.execute(c);
        expectRefused(c, std::string(url) + " is not a valid url, should use a path pointing to fs root.");
        EXPECT_EQ(total(), before);
    }
    WfsUnsetRootPolicyInnerCall unset(options(1));
    unset.setRootPath(wStr("kvy://root1/"));
    auto c = ctx();
    unset.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(json("/__control/state")["policies"].Size(), 2u);

    for (int signer : kWriteSigners) {
        WfsSetQuotaCall quota(options(signer));
        quota.setPath(wStr("/k/"));
        // The trailing slash must be dropped, since the quota is looked up under "/k" below.
        quota.setNameSpace(100 * signer);
        quota.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto doc = json("/__control/rpcs");
        // Reading the last entry works because control requests are not recorded, so it is the
        // quota call just made. It must be marked as an admin operation.
        EXPECT_STREQ(doc["rpcs"][doc["rpcs"].Size() - 1]["sub"].GetString(), "dfsadmin");
        auto state = json("/__control/state");
        // The second pass replaces 100 with 400 and does not add to it. The storage quota was not
        // set and must arrive as -1, not as 0.
        EXPECT_EQ(state["quotas"]["/k"]["nameSpaceQuota"].GetInt(), 100 * signer);
        EXPECT_EQ(state["quotas"]["/k"]["storageSpaceQuota"].GetInt(), -1);
    }
}

TEST_F(NamespaceWrites, SnapshotsAreRenamedAndDiffPathsDecoded) {
    post("inodes", R"([{"path": "/s", "isDir": true, "snapshots": ["s1", "s2"]}])");
    // The difference is recorded against s3, which does not exist yet; it comes into being through
    // the rename below. The paths hold a space, a percent sign and a non-ASCII letter, because
    // these are the characters that break when decoding is skipped or done twice.
    post("snapshotDiff", R"({"path": "/s", "from": "s1", "to": "s3",
        "entries": [{"diffType": "RENAME", "sourcePath": "a b/c", "targetPath": "d%e"},
                    {"diffType": "create", "sourcePath": "n\u00e9w", "targetPath": ""}]})");
    WfsRenameSnapshotInnerCall rename(options(1));
    rename.setPath(wStr("/s"));
    rename.setSrcSnapshotName(wStr("s2"));
    rename.setDstSnapshotName(wStr("s3"));
    auto c = ctx();
    rename.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    // Still two snapshots: the rename must replace s2 and not add s3 next to it.
    EXPECT_EQ(inode("/s", "snapshots"), "[2]");
    for (int signer : kWriteSigners) {
        WfsSnapshotDiffInnerCall diff(options(signer));
        diff.setPath(wStr("/s"));
        diff.setFromSnapshot(wStr("s1"));
        diff.setToSnapshot(wStr("s3"));
        diff.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto report = diff.getDiffReport();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(*report->snapshotRoot, "/s");
        ASSERT_EQ(report->diffList->size(), 2u);
        // The type names become numbers whatever their case: "RENAME" gives 3 and "create" gives
        // 0. The entries keep the order in which they were recorded.
        EXPECT_EQ((*report->diffList)[0]->type, 3);
        EXPECT_EQ(*(*report->diffList)[0]->sourcePath, "a b/c");
        // The percent sign must come through unchanged. Decoding the path once too often would
        // take "%e" for the start of an escape.
        EXPECT_EQ(*(*report->diffList)[0]->targetPath, "d%e");
        EXPECT_EQ((*report->diffList)[1]->type, 0);
        EXPECT_EQ(*(*report->diffList)[1]->sourcePath, "n\u00e9w");
        EXPECT_EQ(diff.getFromSnapshot(), nullptr);
    }
}

TEST_F(NamespaceWrites, GatewayCredentialsComeOnlyFromACompleteNamedObject) {
    for (int signer : kWriteSigners) {
        WfsGatewayGetAssumeRoleTokenCall call(options(signer));
        call.setAccountId(wStr("42"));
        call.setInternalDstId(wStr("data-bucket"));
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto credentials = call.getCredentialInfo();
        ASSERT_NE(credentials, nullptr);
        auto doc = json("/__control/state");
        // These are references into the document, so it has to be kept in a variable. The last
        // entry belongs to the call just made, since the list grows with every pass.
        const auto& issued = doc["gatewayIssued"];
        const auto& last = issued[issued.Size() - 1];
        EXPECT_EQ(*credentials->accessKeyId, last["accessKeyId"].GetString());
        EXPECT_FALSE(credentials->accessKeySecret->empty());
        EXPECT_FALSE(credentials->securityToken->empty());
        EXPECT_STREQ(last["accountId"].GetString(), "42");
        EXPECT_STREQ(last["internalDstId"].GetString(), "data-bucket");
        // Whole seconds, in milliseconds, about an hour from now.
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // The division shows that the expiry was scaled up from whole seconds. The tolerance of 10
        // seconds leaves room for that rounding and for the time between the call and the clock
        // reading.
        EXPECT_EQ(call.getExpiration() % 1000, 0);
        EXPECT_NEAR(static_cast<double>(call.getExpiration() - now), 3600e3, 10e3);
        EXPECT_FALSE(call.getResponse()->getRequestId()->empty());
    }
    struct Case {
        // Each row is a 200 answer that must not yield credentials: the right fields under another
        // name, an empty token, a secret that is a number, a string in place of the object, and a
        // body that is not JSON. The last one ends in a different code from the rest.
        const char* body;
        WfsCode code;
        const char* message;
    } cases[] = {
        {R"({"RequestId": "r", "Other": {"AccessKeyId": "k", "AccessKeySecret": "s", "SecurityToken": "t"}})",
         WfsCode::Corruption, "gateway answer holds no credentials object"},
        {R"({"Credentials": {"AccessKeyId": "k", "AccessKeySecret": "secret-x", "SecurityToken": ""}})",
         WfsCode::Corruption, "gateway credentials lack"},
        {R"({"Credentials": {"AccessKeyId": "k", "AccessKeySecret": 7, "SecurityToken": "t"}})", WfsCode::Corruption,
         "gateway credentials lack"},
        {R"({"Credentials": "k:secret-x:t"})", WfsCode::Corruption, "no credentials object"},
        {"not json", WfsCode::NotImplemented, "failed to parse the json, body: "},
    };
    for (const auto& k : cases) {
        // Matches on the GET method, unlike fault(), which goes by the operation header. Control
        // reads are GET requests too, so none should be placed between this line and the call.
        ASSERT_TRUE(emulator().addFault(
            wirax::testing::ControlBody().set("method", "GET").set("status", 200).set("body", k.body)));
        WfsGatewayGetAssumeRoleTokenCall call(options(4));
        call.setAccountId(wStr("42"));
        call.setInternalDstId(wStr("d"));
        auto c = ctx();
        call.execute(c);
        ASSERT_FALSE(c->isOk()) << k.body;
        EXPECT_EQ(c->getWfsStatus()->getCode(), k.code);
        EXPECT_NE(c->getWfsStatus()->getMessage().find(k.message), std::string::npos)
            << c->getWfsStatus()->getMessage();
        // Two of the bodies contain this secret. Neither may copy it into the error text, which
        // could end up in a log.
        EXPECT_EQ(c->getStatus()->toString().find("secret-x"), std::string::npos);
        // A partly valid answer must leave nothing behind: callers see either complete credentials
        // or a null pointer.
        EXPECT_EQ(call.getCredentialInfo(), nullptr);
    }
}

// The renewer keeps a file's lease alive across an injected failed renewal, retries sooner
// than its interval, and opens and closes registrations while a renewal hangs on the network.
TEST_F(NamespaceWrites, TheLeaseRenewerKeepsALeaseThroughAFailedRenewal) {
    // Posted before the file is created so that its lease gets the short lifetime. At 0.8 seconds,
    // a renewer that stopped would lose the lease well within the waits below.
    post("config", R"({"leaseSeconds": 0.8})");
    auto fs = std::make_shared<WfsStoreSystem>(std::make_shared<WfsStoreConfig>(), wStr("kvy://ns1/"));
    WfsCreateFileCall create(options(4, "renewed"));
    create.setPath(wStr("/lease/f"));
    auto c = ctx();
    create.execute(c);
    ASSERT_TRUE(c->isOk());

    TqrLeaseRenewerImpl renewer;
    // The margins fit the lease: after a failed renewal the next attempt comes 50 ms later, so the
    // gap since the last good one is about 300 + 50 = 350 ms, below the 800 ms lifetime.
    renewer.setInterval(300);
    renewer.setRetryInterval(50);
    // Renews with signer 1 a lease obtained with signer 4. The shared client name "renewed" is
    // what links the two.
    renewer.StartRenew(fs, options(1, "renewed"));
    EXPECT_TRUE(renewer.isRunning());
    // The second renewal is refused by the service.
    fault("renewLease", "<response><errCode>30005</errCode><errMsg>injected</errMsg></response>");
    // Two and a half lease lifetimes. At one renewal per 300 ms about six fit in; the check below
    // asks for four, which leaves room for the injected failure and a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    auto state = json("/__control/state");
    ASSERT_TRUE(state["leases"].HasMember("renewed"));
    EXPECT_TRUE(state["leases"]["renewed"]["alive"].GetBool());
    EXPECT_GE(state["leases"]["renewed"]["renewals"].GetInt(), 4);
    EXPECT_EQ(renewer.registered(), 1u);

    // Writing is possible only under a living lease, so a successful addBlock confirms from the
    // client's side what the state showed.
    WfsAddBlockCall add(options(4, "renewed"));
    add.setPath(wStr("/lease/f"));
    add.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();

    // A renewal held up by the network does not hold up registrations.
    ASSERT_TRUE(emulator().addFault(R"({"headers": {"x-kvy-hdfs-extend-field": "renewLease"}, "delay": 3.0})"));
    // Longer than the 300 ms interval, so by now the renewer's next request should be the one
    // hanging in the 3-second delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto other = std::make_shared<WfsStoreSystem>(std::make_shared<WfsStoreConfig>(), wStr("kvy://ns1/"));
    // About 2.5 seconds of the delay remain at this point. If registering had to wait for the
    // hanging renewal, the two calls below could not finish within 1.5 seconds.
    const auto started = std::chrono::steady_clock::now();
    renewer.StartRenew(other, options(4, "other"));
    renewer.StopRenew(other);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));

    // Once the last stream closes the file system leaves and the thread ends by itself.
    renewer.StopRenew(fs);
    EXPECT_EQ(renewer.registered(), 0u);
    // Covers what is left of the 3-second delay plus the time the thread needs to notice that no
    // store is registered. Nothing joins it here, so it has to end by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_FALSE(renewer.isRunning());
    // Two readings 700 ms apart span more than two renewal intervals, so a thread still at work
    // would raise the count.
    const int renewals = count("renewLease");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(count("renewLease"), renewals);
}

TEST_F(NamespaceWrites, TheLeaseRenewerKeepsAStoreWhileAnyOfItsStreamsIsOpen) {
    auto fs = std::make_shared<WfsStoreSystem>(std::make_shared<WfsStoreConfig>(), wStr("kvy://ns1/"));
    auto context = fs->getWfsStoreContext();
    TqrLeaseRenewerImpl renewer;
    // The renewer registers a store once however many streams it has, while the store context
    // counts the streams. Two starts therefore give one registration and a count of 2, the same
    // count that decides whether a renewal call sends anything.
    renewer.StartRenew(fs, options(4, "counted"));
    renewer.StartRenew(fs, options(4, "counted"));
    EXPECT_EQ(renewer.registered(), 1u);
    EXPECT_EQ(context->getOpenedOutputStream(), 2);
    EXPECT_TRUE(renewer.isRunning());
    renewer.StopRenew(fs);
    // One stream is still open, so the store must stay registered; dropping it at the first close
    // would let the lease of the other stream run out.
    EXPECT_EQ(renewer.registered(), 1u);
    renewer.StopRenew(fs);
    EXPECT_EQ(renewer.registered(), 0u);
    // One close too many changes nothing.
    renewer.StopRenew(fs);
    // The extra close must not push the count to -1. Otherwise the next stream to open would bring
    // it just to 0, and its lease would not be renewed.
    EXPECT_EQ(context->getOpenedOutputStream(), 0);
    // A stream opened after the thread was stopped starts a new one.
    renewer.interruptAndJoin();
    EXPECT_FALSE(renewer.isRunning());
    renewer.StartRenew(fs, options(4, "counted"));
    EXPECT_TRUE(renewer.isRunning());
    // Balances the last start, so no registration is left when the renewer is destroyed.
    renewer.StopRenew(fs);
}

}  // namespace
