// The namespace RPC calls against the namespace service emulator, which checks both
// signature schemes and keeps a real inode tree: what one call changes is what the next one
// reads. The emulator's RPC log shows what was sent (sub-resource, request-type header,
// parameter texts) and how many RPCs of each kind arrived.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsClearSnapshotCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFixMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFixMigStdInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoExtCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetListingCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsStoragePolicyInfo.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

// A named array, because a string literal cannot be given directly as a template argument to
// EmulatorSuite.
constexpr char kCallsScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

StringPtr ncStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Fixture for calls against a running emulator. Tests plant a tree with inodes(), run calls built
// from options() on a handle from ctx(), and then check both the handle and what the emulator
// logged or now holds.
class NamespaceCalls : public wirax::testing::EmulatorSuite<kCallsScript> {
protected:
    void SetUp() override {
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        // The key pair has to match the one options() signs with, or the emulator could not verify
        // the requests. One test calls SetUp again by hand after a reset to put the key back.
        ASSERT_EQ(emulator().request("POST", "/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})").status,
                  200);
    }

    void inodes(const std::string& json) {
        auto reply = emulator().request("POST", "/__control/inodes", json);
        // A fatal assertion in a helper leaves only the helper. The test is marked failed but goes
        // on with whatever tree the emulator has.
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    // Builds new options for each call, so nothing set for one call reaches another. The signer is
    // 1 or 4, as listed in kSigners.
    static std::shared_ptr<WfsHttpOptions> options(int signer) {
        auto o = std::make_shared<WfsHttpOptions>();
        o->setEndpoint(ncStr(emulator().endpoint()));
        o->setBucket(ncStr("ns1"));
        o->setSecondLevelDomain(true);
        o->setSignerVersion(signer);
        o->setRegion(ncStr("cn-test"));
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(ncStr("ak1"), ncStr("sk1")));
        return o;
    }

    // A handle keeps its error, and a call given a failed handle sends nothing. Tests therefore
    // share one handle between calls only while it is still ok.
    static Ctx ctx() { return std::make_shared<WfsStoreHandleCtx>(); }

    // The emulator's RPC log and counts.
    static rapidjson::Document rpcs() {
        // The document is returned by value and owns all its nodes. Callers keep it in a local
        // variable for as long as they hold references into it.
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc;
    }
    static int count(const char* type) {
        auto doc = rpcs();
        // A type that was never sent has no member in the counts, and rapidjson's operator[] must
        // not be used for a missing name, so absence is turned into 0 first.
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // Counts RPCs of every type, so comparing it before and after a call shows whether anything at
    // all was sent.
    static int total() {
        auto doc = rpcs();
        return static_cast<int>(doc["rpcs"].Size());
    }
    // The text of a parameter of the last RPC, or "<absent>".
    static std::string lastParam(const char* name) {
        auto doc = rpcs();
        const auto& list = doc["rpcs"];
        // Size() is unsigned, so on an empty list Size() - 1 would wrap round to a huge index.
        if (list.Empty()) return "<none>";
        const auto& params = list[list.Size() - 1]["params"];
        if (!params.HasMember(name)) return "<absent>";
        // Parameters that are objects, such as the status of createMigFileInfo, have no text.
        // Tests read those from the document itself.
        return params[name].IsString() ? params[name].GetString() : "<not text>";
    }
    static rapidjson::Document state() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        return doc;
    }
    // Reads one integer field of the inode with exactly this path from the emulator's present
    // tree, so it shows what was really stored and not what a call reported.
    static int inodeInt(const std::string& path, const char* field) {
        auto doc = state();
        for (const auto& inode : doc["inodes"].GetArray()) {
            if (path == inode["path"].GetString()) return inode[field].GetInt();
        }
        // No test expects this value, so a wrong path makes the comparison fail instead of passing
        // by chance.
        return -999;
    }
    // Plants a canned answer for requests whose type header equals the given type. The HTTP status
    // is 200, so a resulting failure comes from reading the body and not from the transport.
    void addFault(const std::string& type, const std::string& body) {
        ASSERT_TRUE(
            emulator().addFault(wirax::testing::ControlBody()
                                    .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field", type))
                                    .set("status", 200)
                                    .set("body", body)));
    }
};

// The order matters to the fix-migration test, where the run with signer 1 makes the changes and
// the run with signer 4 finds them done.
const int kSigners[] = {1, 4};

TEST_F(NamespaceCalls, AccessInfoAndPoliciesWithBothSigners) {
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/access",
                           R"({"accessInfo": {"dataEndpoint": "data.example", "dataUri": "kvy://b/", "uid": "7"},
                               "policies": [{"policyType": 1, "policyStr": "r1"}, {"policyType": 2, "policyStr": "x"},
                                            {"policyType": 1, "policyStr": "r2"}]})")
                  .status,
              200);
    for (int signer : kSigners) {
        WfsGetNamespaceAccessInfoCall call(options(signer));
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk()) << signer << ": " << c->getStatus()->toString();
        auto response = call.getResponse();
        EXPECT_EQ(*response->getDataEndpoint(), "data.example");
        EXPECT_EQ(*response->getDataUri(), "kvy://b/");
        EXPECT_EQ(*response->getUid(), "7");
        // The planted access info has no HTTP address. The getter still gives a string, an empty
        // one, and the assertion guards the dereference on the next line.
        ASSERT_NE(response->getHttpAddress(), nullptr);
        EXPECT_EQ(*response->getHttpAddress(), "");
        EXPECT_EQ(call.getAccessPolicies()->size(), 3u);
        auto roots = call.getRootPolicies();
        // Of the policy types 1, 2 and 1 the two of type 1 remain, in the order they were sent, so
        // index 1 is "r2" and not "x".
        ASSERT_EQ(roots->size(), 2u);
        EXPECT_EQ(*roots->at(1)->policyStr, "r2");
    }
    // One request for each signer: the call does not repeat itself.
    EXPECT_EQ(count("getNamespaceAccessInfo"), 2);
}

TEST_F(NamespaceCalls, AccessInfoAnswersMissingTheirParts) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"<response><accessInfo><dataEndpoint>e</dataEndpoint><dataUri>u</dataUri></accessInfo></response>",
         "Missing accessPolicies"},
        {"<response><accessPolicies/></response>", "Missing accessInfo"},
        {"<response><accessPolicies/><accessInfo><dataUri>u</dataUri></accessInfo></response>",
         "Not Found required value : dataEndpoint"},
    };
    // Each body lacks one required part: the policies, the access info, or the endpoint inside an
    // access info that is otherwise there. An empty accessPolicies element counts as present,
    // since the later rows complain about something else.
    for (const auto& c : cases) {
        addFault("getNamespaceAccessInfo", c.body);
        WfsGetNamespaceAccessInfoCall call(options(4));
        auto h = ctx();
        call.execute(h);
        ASSERT_FALSE(h->isOk()) << c.body;
        // An incomplete answer is reported as Corruption on the client side, and the same handle
        // gives 3005 as the store code.
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
        EXPECT_EQ(h->getStatus()->code, 3005);
        EXPECT_NE(h->getWfsStatus()->getMessage().find(c.message), std::string::npos)
            << h->getWfsStatus()->getMessage();
    }
}

TEST_F(NamespaceCalls, FileStatusCallsReadEveryFieldWithBothSigners) {
    inodes(R"([{"path": "/d", "isDir": true},
               {"path": "/d/f x\u00e9", "length": 9, "storagePolicy": 67, "fsState": 67, "storageState": 2,
                "storageConvertTime": 1234, "restoreDays": 3, "owner": "alice", "permission": 1005, "hasAcl": true},
               {"path": "/l", "symlink": "/d"}])");
    for (int signer : kSigners) {
        WfsGetFileInfoExtCall ext(options(signer));
        // Not the standard form: the doubled slash is sent as one, the caller still sees its own.
        ext.setPath(ncStr("/d//f x\u00e9"));
        auto c = ctx();
        ext.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // The path travels percent-encoded from its UTF-8 bytes: the slash becomes %2F, the space
        // %20 and the accented letter the two bytes %C3%A9.
        EXPECT_EQ(lastParam("path"), "%2Fd%2Ff%20x%C3%A9");
        auto status = ext.getFileStatus();
        // The status names the path as the caller wrote it, doubled slash included, although the
        // standard form was sent.
        EXPECT_EQ(*status->getPath(), "/d//f x\u00e9");
        EXPECT_EQ(status->getLen(), 9);
        EXPECT_EQ(status->getStoragePolicy(), 67);
        EXPECT_EQ(status->getStorageState(), 2);
        EXPECT_EQ(*status->getOwner(), "alice");
        // The ACL bit comes from hasAcl, as the sticky bit is the only one that 1005 has above the
        // usual nine permission bits.
        EXPECT_TRUE(status->getPermission()->getAclBit());
        EXPECT_TRUE(status->getPermission()->getStickyBit());
        ASSERT_NE(status->getExtendedInfo(), nullptr);
        EXPECT_EQ(status->getExtendedInfo()->storageConvertTime, 1234);
        EXPECT_EQ(status->getExtendedInfo()->storagePolicyInfo->getRestoreDays(), 3);

        WfsGetFileInfoCall info(options(signer));
        info.setPath(ncStr("/d"));
        info.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_TRUE(info.getResponse()->getFileStatus()->isDir());
        // The one child is the file planted below /d. The plain call leaves the extended info
        // null, so code that needs the storage details has to use the extended call.
        EXPECT_EQ(info.getResponse()->getFileStatus()->getChildrenNum(), 1);
        EXPECT_EQ(info.getResponse()->getFileStatus()->getExtendedInfo(), nullptr);

        WfsGetFileLinkInfoCall link(options(signer));
        link.setPath(ncStr("/l"));
        link.execute(c);
        ASSERT_TRUE(c->isOk());
        // The link itself is described here, with its target, instead of the directory it points
        // to.
        EXPECT_TRUE(link.getResponse()->getFileStatus()->isSymlink());
        EXPECT_EQ(*link.getResponse()->getFileStatus()->getSymlinklink(), "/d");
    }
}

TEST_F(NamespaceCalls, LinksInThePathComeBackAsUnresolvedAndFailuresCarryTheServiceText) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/f"}, {"path": "/l", "symlink": "/d"}])");
    // One failing call per row, with the client's code and the store code it is turned into: 30019
    // becomes 4133 and 30001 becomes 3001.
    struct Case {
        std::function<void(Ctx&)> run;
        int wfsCode;
        int storeCode;
    } cases[] = {
        {[](Ctx& c) {
             WfsGetFileInfoCall call(options(4));
             call.setPath(ncStr("/l/f"));
             call.execute(c);
         },
         30019, 4133},
        {[](Ctx& c) {
             // Here the link is the last part of the path, and getFileInfo refuses that as well.
             // The link call reads such a path and fails only when a link stands further up, as in
             // the next row.
             WfsGetFileInfoCall call(options(1));
             call.setPath(ncStr("/l"));
             call.execute(c);
         },
         30019, 4133},
        {[](Ctx& c) {
             WfsGetFileLinkInfoCall call(options(4));
             call.setPath(ncStr("/l/f"));
             call.execute(c);
         },
         30019, 4133},
        {[](Ctx& c) {
             WfsGetBlockLocationsCall call(options(4));
             call.setPath(ncStr("/l/f"));
             call.setLength(1);
             call.execute(c);
         },
         30019, 4133},
        {[](Ctx& c) {
             WfsGetFileInfoExtCall call(options(1));
             call.setPath(ncStr("/d/missing"));
             call.execute(c);
         },
         30001, 3001},
    };
    // Set to the lowest level used here so that the checks on the message cannot depend on verbose
    // logging being on.
    wcomlog::setVerbosity(0);
    for (auto& c : cases) {
        auto h = ctx();
        c.run(h);
        ASSERT_FALSE(h->isOk());
        EXPECT_EQ(static_cast<int>(h->getWfsStatus()->getCode()), c.wfsCode);
        EXPECT_EQ(h->getStatus()->code, c.storeCode);
        // The request id and the service's text reach the handle whatever the verbosity.
        const std::string message = h->getStatus()->toString();
        // The text is built from the row's number, so it must name the same error the handle
        // reports and not merely some error.
        EXPECT_NE(message.find("Caused by error " + std::to_string(c.wfsCode)), std::string::npos) << message;
        EXPECT_NE(message.find("[RequestId]: "), std::string::npos) << message;
        EXPECT_NE(message.find("[EC]: Error" + std::to_string(c.wfsCode)), std::string::npos) << message;
    }
}

TEST_F(NamespaceCalls, PathsAreCheckedBeforeAnythingIsSent) {
    inodes(R"([{"path": "/a", "isDir": true}, {"path": "/a/c"}])");
    // Every path-carrying call, by its setter.
    std::vector<std::pair<const char*, std::function<void(const StringPtr&, Ctx&)>>> calls = {
        {"getFileInfo",
         [](const StringPtr& p, Ctx& c) {
             // Each entry makes its own call inside the lambda, so a refused path leaves nothing
             // behind for the next one.
             WfsGetFileInfoCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
        {"getFileLinkInfo",
         [](const StringPtr& p, Ctx& c) {
             WfsGetFileLinkInfoCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
        {"getBlockLocations",
         [](const StringPtr& p, Ctx& c) {
             WfsGetBlockLocationsCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
        {"clearSnapshot",
         [](const StringPtr& p, Ctx& c) {
             WfsClearSnapshotCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
        {"getMigFileInfo",
         [](const StringPtr& p, Ctx& c) {
             WfsGetMigFileInfoCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
        {"createMigFileInfo",
         [](const StringPtr& p, Ctx& c) {
             WfsCreateMigFileInfoCall call(options(4));
             call.setPath(p);
             // The record needs a permission, since a record without one is refused with
             // InvalidArgument too, and the well-formed path further down would then never be
             // sent.
             auto record = std::make_shared<WdoFileStatus>();
             record->permission = std::make_shared<WdoFilePermission>(0644);
             call.setFileStatus(record);
             call.execute(c);
         }},
        {"getListing",
         [](const StringPtr& p, Ctx& c) {
             WfsGetListingCall call(options(4));
             call.setPath(p);
             call.execute(c);
         }},
    };
    // Null and empty paths share one message. The bytes 0xff and 0xfe can occur nowhere in UTF-8,
    // and the colon makes a name invalid although its encoding is fine.
    struct Bad {
        StringPtr path;
        const char* message;
    } bad[] = {
        {nullptr, "Empty path"},
        {ncStr(""), "Empty path"},
        {ncStr("/a/\xff\xfe"), "Path is not in UTF-8 format"},
        {ncStr("/a/b:c"), "Path is not a valid filename"},
    };
    for (const auto& [name, run] : calls) {
        for (const auto& b : bad) {
            // Taken anew for each bad path, so a request that slips out is pinned to the call and
            // path that sent it.
            const int before = total();
            auto h = ctx();
            run(b.path, h);
            ASSERT_FALSE(h->isOk()) << name;
            EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument) << name;
            EXPECT_NE(h->getWfsStatus()->getMessage().find(b.message), std::string::npos)
                << name << ": " << h->getWfsStatus()->getMessage();
            EXPECT_EQ(total(), before) << name << " sent a request";
        }
        // The standard form is what travels.
        auto h = ctx();
        // The path is reduced as text alone: /a//b/../c becomes /a/c although the tree has no
        // /a/b. Listing gets a directory instead, and //a/./ becomes /a. Whether the call then
        // succeeds is not checked, only what it sent.
        run(ncStr(std::string(name) == "getListing" ? "//a/./" : "/a//b/../c"), h);
        const std::string sent = lastParam("path");
        // Some calls send the path percent-encoded and others as plain text, so both spellings of
        // /a/c are accepted. The third form is the one for getListing.
        EXPECT_TRUE(sent == "%2Fa%2Fc" || sent == "/a/c" || sent == "%2Fa") << name << " sent " << sent;
    }
    // A handle that already failed sends nothing and keeps its error.
    auto failed = ctx();
    failed->setError(4001, "earlier");
    const int before = total();
    // The path is a good one, so the earlier error on the handle is the only thing that can hold
    // the request back.
    calls[0].second(ncStr("/a/c"), failed);
    EXPECT_EQ(total(), before);
    EXPECT_EQ(failed->getStatus()->code, 4001);
    EXPECT_EQ(failed->getStatus()->toString(), "earlier");
}

TEST_F(NamespaceCalls, BlockLocationsOverARangeWithBothSigners) {
    // Three blocks of 10 bytes cover offsets 0 to 9, 10 to 19 and 20 to 29, which gives the file
    // length of 30.
    inodes(R"([{"path": "/f", "length": 30, "underConstruction": true, "lastBlockComplete": false,
                "blocks": [{"blockId": 1, "numBytes": 10}, {"blockId": 2, "numBytes": 10},
                           {"blockId": 3, "numBytes": 10, "backendType": 0}],
                "deltas": [{"generationStamp": 5, "blocks": [{"fileOffset": 4, "numBytes": 2, "backendType": 1}]}]}])");
    for (int signer : kSigners) {
        WfsGetBlockLocationsCall call(options(signer));
        call.setPath(ncStr("/f"));
        call.setOffset(12);
        call.setLength(10);
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(lastParam("offset"), "12");
        EXPECT_EQ(lastParam("length"), "10");
        auto blocks = call.getResponse()->getBlocks();
        ASSERT_NE(blocks, nullptr);
        EXPECT_EQ(blocks->getFileLength(), 30);
        EXPECT_TRUE(blocks->isUnderConstruction());
        EXPECT_FALSE(blocks->isLastBlockComplete());
        // The range starts at 12 and is 10 long, so it covers offsets 12 to 21. Block 1 ends
        // before it, while blocks 2 and 3 each overlap it and are returned whole.
        ASSERT_EQ(blocks->locatedBlockCount(), 2);
        EXPECT_EQ(blocks->get(0)->getBlockId(), 2);
        // The start is the block's own offset in the file, 10, and not the requested 12. A reader
        // has to skip the first two bytes itself.
        EXPECT_EQ(blocks->get(0)->getStartOffset(), 10);
        // Block 2 was planted without a backend type and reads back as 1. Block 3 was given 0,
        // which must come through as a real value and not be taken for a missing one.
        EXPECT_EQ(blocks->get(0)->getBackendType(), 1);
        EXPECT_EQ(*blocks->get(0)->getToken()->getKind(), "HDFS_BLOCK_TOKEN");
        EXPECT_EQ(blocks->get(1)->getBackendType(), 0);
        ASSERT_NE(blocks->getLastLocatedBlock(), nullptr);
        // The last block belongs to the file and not to the range: it would be block 3 for a
        // shorter range as well.
        EXPECT_EQ(blocks->getLastLocatedBlock()->getBlockId(), 3);
        ASSERT_EQ(blocks->getDeltaBlocks()->size(), 1u);
    }
    // Nothing asked, nothing located; a block of an unknown kind fails the whole answer.
    WfsGetBlockLocationsCall none(options(4));
    none.setPath(ncStr("/f"));
    auto c = ctx();
    none.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(lastParam("offset"), "0");
    EXPECT_EQ(none.getResponse()->getBlocks()->locatedBlockCount(), 0);
    addFault("getBlockLocations",
             "<response><fileLength>1</fileLength><underConstruction>false</underConstruction>"
             "<isLastBlockComplete>true</isLastBlockComplete><blocks><block><extendedBlock><poolId>p</poolId>"
             "<blockId>1</blockId><generationStamp>1</generationStamp><numBytes>1</numBytes>"
             "<backendType>9</backendType></extendedBlock><offset>0</offset><corrupt>false</corrupt></block>"
             "</blocks></response>");
    WfsGetBlockLocationsCall odd(options(4));
    odd.setPath(ncStr("/f"));
    // The answer is canned, so the length does not decide which block comes back. Backend type 9
    // in that block is what makes the reading fail.
    odd.setLength(1);
    odd.execute(c);
    ASSERT_FALSE(c->isOk());
    EXPECT_NE(c->getWfsStatus()->getMessage().find("backendType is unsupport : 9"), std::string::npos);
    // Null here means that no half-read block list is left for the caller to use by mistake.
    EXPECT_EQ(odd.getResponse()->getBlocks(), nullptr);
}

TEST_F(NamespaceCalls, ClearSnapshotIsAnAdminRpcThatClearsTheList) {
    inodes(R"([{"path": "/s p", "isDir": true, "snapshots": ["s1", "s2"]}])");
    for (int signer : kSigners) {
        // Plants the snapshot again for each signer. Otherwise the second round would find the
        // list already empty and pass without clearing anything.
        inodes(R"([{"path": "/s p", "isDir": true, "snapshots": ["s1"]}])");
        WfsClearSnapshotCall call(options(signer));
        call.setPath(ncStr("/s p/"));
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto doc = rpcs();
        // The reference points into doc, so doc has to outlive the checks that follow.
        const auto& last = doc["rpcs"][doc["rpcs"].Size() - 1];
        // This request goes to another sub-resource, and its type header says "unknown", so
        // count() cannot find it under the name of the call.
        EXPECT_STREQ(last["sub"].GetString(), "dfsadmin");
        EXPECT_STREQ(last["header"].GetString(), "unknown");
        // The checked standard form, as plain text.
        EXPECT_STREQ(last["params"]["path"].GetString(), "/s p");
        auto st = state();
        for (const auto& inode : st["inodes"].GetArray()) {
            if (std::string("/s p") == inode["path"].GetString()) {
                // An empty list in the emulator's tree shows that the snapshots are really gone,
                // beyond the call having answered ok.
                EXPECT_EQ(inode["snapshots"].Size(), 0u);
            }
        }
    }
    WfsClearSnapshotCall missing(options(4));
    missing.setPath(ncStr("/none"));
    auto c = ctx();
    missing.execute(c);
    // A path that does not exist is an error of the service, unlike the badly formed paths, which
    // are stopped before sending.
    EXPECT_EQ(c->getStatus()->code, 3001);
}

TEST_F(NamespaceCalls, MigrationInfoWrittenIsWhatIsReadWithBothSigners) {
    inodes(R"([{"path": "/m", "storagePolicy": 67, "fsState": 0, "owner": "o", "ownerGroup": "g", "fileId": 500,
                "permission": 420}])");
    // The first round writes policy 66 over the planted 67 and the second writes 67 over 66. Each
    // round therefore changes the stored value, and a write that did nothing would be noticed.
    int policy = 66;
    for (int signer : kSigners) {
        WfsGetMigFileInfoCall get(options(signer));
        get.setPath(ncStr("/m"));
        auto c = ctx();
        get.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto record = get.getFileStatus();
        EXPECT_EQ(record->type, 2);
        EXPECT_EQ(*record->fileId, "500");

        record->storagePolicy = policy;
        // One more than the policy, so the two fields never hold the same number and a mix-up
        // between them shows in the read below.
        record->fsState = policy + 1;
        WfsCreateMigFileInfoCall put(options(signer));
        put.setPath(ncStr("/m"));
        put.setFileStatus(record);
        put.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        auto doc = rpcs();
        const auto& status = doc["rpcs"][doc["rpcs"].Size() - 1]["params"]["status"];
        // Numbers inside the record travel as decimal text: 420 is octal 0644, unchanged from the
        // value planted in the tree.
        EXPECT_STREQ(status["permission"].GetString(), "420");
        EXPECT_STREQ(status["fileType"].GetString(), "2");
        EXPECT_STREQ(status["fileId"].GetString(), "500");

        // A new call object reads the values back from the service, so they cannot come from the
        // record that was changed locally.
        WfsGetMigFileInfoCall again(options(signer));
        again.setPath(ncStr("/m"));
        again.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_EQ(again.getFileStatus()->storagePolicy, policy);
        EXPECT_EQ(again.getFileStatus()->fsState, policy + 1);
        ++policy;
    }
    // A record without a permission is never sent.
    const int before = total();
    WfsCreateMigFileInfoCall put(options(4));
    put.setPath(ncStr("/m"));
    // A default record has no permission. The call refuses it as InvalidArgument before building a
    // request.
    put.setFileStatus(std::make_shared<WdoFileStatus>());
    auto c = ctx();
    put.execute(c);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(total(), before);
}

// The inner call of createMigFileInfo without the call's own check of the record: the record
// reaches the body as the caller gave it.
class UncheckedCreateMigFileInfo : public WfsInnerCallOf<WfsCreateMigFileInfoRequest, WfsCreateMigFileInfoResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;
    // Goes straight to the shared path handling, which still checks the handle and the path but
    // not the record.
    void execute(Ctx& ctx) { runPath(ctx, linesOf("CreateMigInfo ")); }
};

TEST_F(NamespaceCalls, AParameterTheBodyCannotHoldStopsTheCallBeforeAnythingIsSent) {
    inodes(R"([{"path": "/m", "storagePolicy": 67, "fsState": 0, "fileId": 500, "permission": 420}])");
    auto withPermission = std::make_shared<WdoFileStatus>();
    withPermission->permission = std::make_shared<WdoFilePermission>(0644);
    struct Case {
        const char* name;
        std::shared_ptr<WdoFileStatus> record;
        bool sent;
    };
    // The last row is the control: with a whole record the same unchecked call is sent, so the
    // refusals above it come from the record and not from the way this call is set up.
    const Case cases[] = {
        {"no record", nullptr, false},
        {"record without a permission", std::make_shared<WdoFileStatus>(), false},
        {"whole record", withPermission, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = total();
        UncheckedCreateMigFileInfo call(options(4));
        call.getRequest()->setPath(ncStr("/m"));
        call.getRequest()->setFileStatus(c.record);
        auto h = ctx();
        call.execute(h);
        if (c.sent) {
            EXPECT_TRUE(h->isOk()) << h->getStatus()->toString();
            // Exactly one more RPC, so the body was sent once and not tried again.
            EXPECT_EQ(total(), before + 1);
            continue;
        }
        ASSERT_FALSE(h->isOk()) << "a body without its record was sent as if whole";
        // Corruption and not InvalidArgument: the failure arises while the body is written, after
        // the point where createMigFileInfo would have checked the record itself.
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
        EXPECT_EQ(h->getWfsStatus()->getMessage(), "Failed to write the parameter status of request createMigFileInfo");
        EXPECT_EQ(total(), before) << "nothing is sent";
    }
}

TEST_F(NamespaceCalls, ListingPagesFullAndTree) {
    inodes(R"([{"path": "/t", "isDir": true}, {"path": "/t/x", "isDir": true}, {"path": "/t/x/y"},
               {"path": "/t/x/w", "isDir": true}, {"path": "/t/x/w/v"}, {"path": "/t/z"}, {"path": "/t/a"}])");
    // With one entry per page, each walk that sets no page size has to follow markers to get
    // beyond the first entry.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"defaultMaxKeys": 1})").status, 200);
    auto paths = [](const WfsListDirectoryInnerCall& call) {
        std::vector<std::string> out;
        // Full paths are collected, so the expected lists also show that entry names were joined
        // to the right directory.
        for (const auto& s : *call.getListResult()) out.push_back(*s.get()->getPath());
        return out;
    };
    for (int signer : kSigners) {
        WfsListDirectoryInnerCall tree(options(signer));
        tree.setPath(ncStr("/t"));
        tree.setRecursive(true);
        auto c = ctx();
        tree.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // Each directory is followed at once by its own contents, and siblings are in name order.
        // So /t/x/w/v comes before /t/x/y, and /t/z comes last.
        EXPECT_EQ(paths(tree), (std::vector<std::string>{"/t/a", "/t/x", "/t/x/w", "/t/x/w/v", "/t/x/y", "/t/z"}));
        // The walk went through all pages itself, so no marker is left over and the caller has
        // nothing to continue.
        EXPECT_EQ(*tree.getNextMarker(), "");
        EXPECT_FALSE(tree.isTruncated());

        WfsListDirectoryInnerCall page(options(signer));
        page.setPath(ncStr("/t"));
        // Iterative mode fetches a single page and leaves the paging to the caller. The marker is
        // exclusive: starting from /t/a the page begins with /t/x.
        page.setIterative(true);
        page.setMaxKeys(2);
        page.setMarker(ncStr("/t/a"));
        page.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_EQ(lastParam("marker"), "%2Ft%2Fa");
        // The caller's page size of 2 goes out as it is and takes precedence over the emulator's
        // default of 1, so both remaining entries fit and nothing is truncated.
        EXPECT_EQ(lastParam("maxkeys"), "2");
        EXPECT_EQ(paths(page), (std::vector<std::string>{"/t/x", "/t/z"}));
        EXPECT_FALSE(page.isTruncated());
    }
    // Full mode of the root: one page per entry here (page size 1), the marker the name.
    const int before = count("getListing");
    WfsListDirectoryInnerCall full(options(4));
    full.setPath(ncStr("/t"));
    auto c = ctx();
    full.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(paths(full), (std::vector<std::string>{"/t/a", "/t/x", "/t/z"}));
    // Three entries at one per page take three requests. The last one continues after /t/x, with
    // the bare name "x" as marker, where iterative mode sent the whole path.
    EXPECT_EQ(count("getListing") - before, 3);
    EXPECT_EQ(lastParam("marker"), "x");
    // No page size was set, so -1 is sent and the service applies its own default.
    EXPECT_EQ(lastParam("maxkeys"), "-1");

    // The two modes page in different ways, so asking for both is refused before any request, with
    // the handle still ok up to this point.
    WfsListDirectoryInnerCall both(options(4));
    both.setPath(ncStr("/t"));
    both.setIterative(true);
    both.setRecursive(true);
    const int sent = total();
    both.execute(c);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "not support iterative and recursive at same time.");
    EXPECT_EQ(total(), sent);
}

TEST_F(NamespaceCalls, ListingAnswersThatWouldMisleadTheWalkAreRefused) {
    inodes(R"([{"path": "/t", "isDir": true}, {"path": "/t/a"}])");
    // One well-formed entry with a placeholder for the name. Apart from the name each answer is
    // readable, so a refusal cannot come from another field.
    const std::string entry =
        "<status><fileId>1</fileId><length>0</length><path>NAME</path><permission>420</permission>"
        "<owner>o</owner><ownerGroup>g</ownerGroup><mtime>0</mtime><atime>0</atime><storagePolicy>0</storagePolicy>"
        "</status>";
    auto page = [&](const std::string& name, const char* truncated, const char* next) {
        std::string status = entry;
        status.replace(status.find("NAME"), 4, name);
        return std::string("<response><nextMarker>") + next + "</nextMarker><isTruncated>" + truncated +
               "</isTruncated><fileStatuses>" + status + "</fileStatuses></response>";
    };
    // The names "..", "." and the empty one would lead the walk up or back into the same
    // directory, and a%2Fb contains a slash once decoded. The last row has a good name but
    // promises more pages without saying where they start.
    struct Case {
        std::string body;
        const char* message;
    } cases[] = {
        {page("..", "false", ""), "Invalid entry name"},
        {page("", "false", ""), "Invalid entry name"},
        {page("a%2Fb", "false", ""), "Invalid entry name"},
        {page(".", "false", ""), "Invalid entry name"},
        {page("a", "true", ""), "Truncated listing page without a next marker"},
    };
    for (const auto& c : cases) {
        addFault("getListing", c.body);
        const int before = count("getListing");
        WfsListDirectoryInnerCall call(options(4));
        call.setPath(ncStr("/t"));
        auto h = ctx();
        call.execute(h);
        ASSERT_FALSE(h->isOk()) << c.body;
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
        EXPECT_NE(h->getWfsStatus()->getMessage().find(c.message), std::string::npos)
            << h->getWfsStatus()->getMessage();
        EXPECT_EQ(count("getListing") - before, 0);  // the fault answered; nothing more was asked
        // A bad name must leave no entries behind. The row whose message begins with T has a valid
        // entry on its page, so there the list may be filled.
        EXPECT_TRUE(call.getListResult()->empty() || c.message[0] == 'T');
    }
}

// Pages whose next marker does not move on (the same again, two in turn, none): the full
// listing, and both migration-info fixers, which list a directory that way, stop with 30002
// after a few pages. The emulator's switch stops after 30 such pages, so a walk that does
// not check its markers ends too, without the failure.
TEST_F(NamespaceCalls, ListingsWhoseMarkersDoNotMoveOnFailInsteadOfLooping) {
    // One entry has policy 66 and the other 65, so there is something in the directory that a
    // fixer could change if it used the entries from the broken listing.
    inodes(R"([{"path": "/loop", "isDir": true, "storagePolicy": 66}, {"path": "/loop/a", "storagePolicy": 66},
               {"path": "/loop/b", "storagePolicy": 65}])");
    using wirax::testing::ListingService;
    const char* walks[] = {"full listing", "fixMigFileInfo", "fixMigStdInfo"};
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        const auto markers = c.markersUnder("/loop/", "a", "b");
        // A marker named again is quoted: the first one comes back first.
        const std::string says =
            (markers[0].empty() ? "" : "whose next marker \"" + markers[0] + "\" ") + c.says(ListingService::Namespace);
        for (const char* walk : walks) {
            SCOPED_TRACE(std::string(c.name) + " in the " + walk);
            // The switch is set again for each walk, so every walk meets the markers from their
            // beginning.
            ASSERT_TRUE(emulator().configure(wirax::testing::namespaceMarkerSwitch("/loop", markers)));
            const int before = count("getListing");
            auto h = ctx();
            // This compares pointers, not text. It works because walk is a copy of an element of
            // walks, so it has to stay taken from that array.
            if (walk == walks[0]) {
                WfsListDirectoryInnerCall call(options(4));
                call.setPath(ncStr("/loop"));
                call.execute(h);
            } else if (walk == walks[1]) {
                WfsFixMigFileInfoCall fix(options(4));
                fix.setPath(ncStr("/loop"));
                fix.execute(h);
                // The failure is listed once, although several pages were read before the walk
                // gave up.
                EXPECT_EQ(fix.getFailures().size(), 1u);
            } else {
                WfsFixMigStdInfoCall fix(options(4));
                fix.setPath(ncStr("/loop"));
                fix.execute(h);
                EXPECT_EQ(fix.getFailures().size(), 1u);
            }
            ASSERT_FALSE(h->isOk());
            EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
            EXPECT_NE(h->getWfsStatus()->getMessage().find("Truncated listing page " + says + " for /loop"),
                      std::string::npos)
                << h->getWfsStatus()->getMessage();
            // All three walks stop after the same number of pages, since they list the directory
            // in the same way. A walk without the marker check would go on until the emulator's
            // switch ends it and so give another count.
            EXPECT_EQ(count("getListing") - before, c.pages(ListingService::Namespace));
        }
    }
    EXPECT_EQ(inodeInt("/loop/a", "storagePolicy"), 66) << "nothing is fixed from a listing that broke off";
    EXPECT_EQ(inodeInt("/loop/b", "storagePolicy"), 65);
}

// fix-migration-info over the tree of the Part's example: only files of the path's policy
// change; a directory of another policy is never listed; the top directory stays as it is.
TEST_F(NamespaceCalls, FixMigFileInfoChangesWhatItsPolicySays) {
    inodes(R"([{"path": "/p", "isDir": true, "storagePolicy": 66},
               {"path": "/p/f66", "storagePolicy": 66}, {"path": "/p/f67", "storagePolicy": 67},
               {"path": "/p/d67", "isDir": true, "storagePolicy": 67}, {"path": "/p/d67/g", "storagePolicy": 66},
               {"path": "/p/d66", "isDir": true, "storagePolicy": 66}, {"path": "/p/d66/h", "storagePolicy": 66},
               {"path": "/p/link", "symlink": "/p/f66", "storagePolicy": 66},
               {"path": "/bad", "storagePolicy": 65}])");
    for (int signer : kSigners) {
        WfsFixMigFileInfoCall fix(options(signer));
        fix.setPath(ncStr("/p"));
        auto c = ctx();
        fix.execute(c);
        if (signer == 1) {
            ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
            // The directory /p/d66 is changed first and then walked, so its file follows it. The
            // link is rewritten itself and counted under its own path.
            EXPECT_EQ(fix.getChanged(), (std::vector<std::string>{"/p/d66", "/p/d66/h", "/p/f66", "/p/link"}));
        } else {
            // The second run finds nothing left of policy 66 below the top.
            EXPECT_TRUE(fix.getChanged().empty());
        }
        EXPECT_TRUE(fix.getFailures().empty());
    }
    // For a file the policy moves into the state: storagePolicy goes from 66 to 0 and fsState from
    // 0 to 66. A directory gets 0 in both.
    EXPECT_EQ(inodeInt("/p/f66", "storagePolicy"), 0);
    EXPECT_EQ(inodeInt("/p/f66", "fsState"), 66);
    EXPECT_EQ(inodeInt("/p/d66", "fsState"), 0);
    EXPECT_EQ(inodeInt("/p/d66/h", "fsState"), 66);
    EXPECT_EQ(inodeInt("/p/f67", "storagePolicy"), 67);
    // This file has the right policy but lies below a directory with policy 67, which is not
    // entered, so it keeps its 66.
    EXPECT_EQ(inodeInt("/p/d67/g", "storagePolicy"), 66);
    EXPECT_EQ(inodeInt("/p", "storagePolicy"), 66);
    // The top directory is read for its policy and never written. A second run can therefore still
    // learn from it which policy to look for.
    EXPECT_EQ(inodeInt("/p", "migWrites"), 0);

    WfsFixMigFileInfoCall invalid(options(4));
    invalid.setPath(ncStr("/bad"));
    auto c = ctx();
    const int writes = count("createMigFileInfo");
    invalid.execute(c);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    // The policy of the top path is checked before the walk starts, so a wrong one ends the run
    // with no write at all.
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "Invalid policy for /bad, policy 65");
    EXPECT_EQ(count("createMigFileInfo"), writes);

    WfsFixMigFileInfoCall states(options(4));
    auto s = ctx();
    EXPECT_EQ(states.getFsStateFromPolicy(s, 68), 68);
    EXPECT_EQ(states.getFsStateFromPolicy(s, 0), 0);
    EXPECT_TRUE(s->isOk());
    // An unknown policy also returns 0, the same as policy 0 does. The error on the handle is the
    // only way to tell them apart, so callers have to check it.
    EXPECT_EQ(states.getFsStateFromPolicy(s, 70), 0);
    EXPECT_EQ(s->getWfsStatus()->getMessage(), "Invalid policy 70");
}

TEST_F(NamespaceCalls, FixersReportEveryEntryTheyCouldNotFixAndGoOn) {
    inodes(R"([{"path": "/q", "isDir": true, "storagePolicy": 65},
               {"path": "/q/a", "storagePolicy": 65}, {"path": "/q/b", "storagePolicy": 65},
               {"path": "/q/c", "storagePolicy": 65, "fsState": 67}, {"path": "/q/d", "isDir": true},
               {"path": "/q/d/e", "storagePolicy": 65}])");
    // The first read of /q/b fails.
    ASSERT_TRUE(emulator().addFault(R"({"headers": {"x-kvy-hdfs-extend-field": "getMigFileInfo"},
        "path_regex": ".", "count": 1, "status": 200, "body": "<response><nobody/></response>"})"));
    // The top path has to be read before it can be listed. When that read fails the run ends with
    // the top path as its single failure.
    WfsFixMigStdInfoCall fix(options(4));
    fix.setPath(ncStr("/q"));
    auto c = ctx();
    // The fault hits the first read, which is the top path: nothing to walk.
    fix.execute(c);
    EXPECT_FALSE(c->isOk());
    EXPECT_TRUE(fix.getChanged().empty());
    ASSERT_EQ(fix.getFailures().size(), 1u);
    EXPECT_EQ(fix.getFailures()[0].first, "/q");

    emulator().reset();
    // Registers the access key again after the reset, so that the signed calls below can be
    // verified.
    SetUp();
    inodes(
        R"([{"path": "/q", "isDir": true}, {"path": "/q/a", "storagePolicy": 65}, {"path": "/q/b", "storagePolicy": 65},
               {"path": "/q/c", "storagePolicy": 65, "fsState": 67}, {"path": "/q/d", "isDir": true},
               {"path": "/q/d/e", "storagePolicy": 65}])");
    // Every write of /q/a fails; the walk goes on to the rest.
    ASSERT_TRUE(emulator().addFault(R"({"headers": {"x-kvy-hdfs-extend-field": "createMigFileInfo"},
        "count": 1, "status": 200, "body": "<response><errCode>30018</errCode><errMsg>denied</errMsg></response>"})"));
    // The fault is planted for one write. Entries are handled in name order, so it falls on /q/a,
    // and the writes after it reach the tree.
    WfsFixMigStdInfoCall again(options(1));
    again.setPath(ncStr("/q"));
    auto h = ctx();
    again.execute(h);
    ASSERT_FALSE(h->isOk());
    // The handle ends in error although most of the work was done. Which entries succeeded has to
    // be read from getChanged and getFailures.
    EXPECT_EQ(h->getStatus()->code, 5002);
    ASSERT_EQ(again.getFailures().size(), 1u);
    EXPECT_EQ(again.getFailures()[0].first, "/q/a");
    // /q/c also has policy 65 but already carries state 67, so it is left alone. /q/d does not
    // have the policy, yet this fixer walks into it and changes /q/d/e.
    EXPECT_EQ(again.getChanged(), (std::vector<std::string>{"/q/b", "/q/d/e"}));
    EXPECT_EQ(inodeInt("/q/a", "storagePolicy"), 65);
    EXPECT_EQ(inodeInt("/q/b", "storagePolicy"), 0);
    EXPECT_EQ(inodeInt("/q/c", "storagePolicy"), 65);
    EXPECT_EQ(inodeInt("/q/d/e", "storagePolicy"), 0);
}

// A tree of 10,000 entries: the run finishes, changes exactly the files of the policy, and
// costs one read per entry, one write per change and one listing page per directory.
TEST_F(NamespaceCalls, FixMigFileInfoOverTenThousandEntries) {
    // The array stays open here. Each entry adds its own leading comma, and the closing bracket
    // comes when the text is posted.
    std::string json = R"([{"path": "/big", "isDir": true, "storagePolicy": 67})";
    int files = 0, dirs = 0, expected = 0;
    for (int d = 0; d < 100; ++d) {
        const std::string dir = "/big/d" + std::to_string(d);
        // The ten directories d9, d19 up to d99 get policy 66, so 90 of the 100 match the policy
        // of the top.
        json += R"(,{"path": ")" + dir + R"(", "isDir": true, "storagePolicy": )" + (d % 10 == 9 ? "66" : "67") + "}";
        ++dirs;
        for (int f = 0; f < 99; ++f) {
            const int policy = f % 3 == 0 ? 66 : 67;
            json += R"(,{"path": ")" + dir + "/f" + std::to_string(f) + R"(", "storagePolicy": )" +
                    std::to_string(policy) + "}";
            ++files;
            // In each matching directory 33 of the 99 files have policy 66 and 66 have policy 67,
            // which gives 90 * 66 = 5940 expected files.
            if (policy == 67 && d % 10 != 9) ++expected;
        }
    }
    inodes(json + "]");
    // 100 directories with 99 files each, plus the directories themselves; the top is not counted.
    ASSERT_EQ(files + dirs, 10000);
    WfsFixMigFileInfoCall fix(options(4));
    fix.setPath(ncStr("/big"));
    auto c = ctx();
    fix.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_TRUE(fix.getFailures().empty());
    // Directories of the policy are rewritten too (policy 0, state 0) and walked.
    EXPECT_EQ(static_cast<int>(fix.getChanged().size()), expected + 90);
    EXPECT_EQ(count("createMigFileInfo"), expected + 90);
    // One read for the top, 100 for the directories and 90 * 99 for the files in those that are
    // entered: 9011 in all. Files below the other ten directories are never read.
    EXPECT_EQ(count("getMigFileInfo"), 1 + 100 + 90 * 99);
    // The top and the 90 matching directories are listed, each in a single page at the emulator's
    // normal page size.
    EXPECT_EQ(count("getListing"), 1 + 90);
    EXPECT_EQ(inodeInt("/big/d0/f1", "fsState"), 67);
    // The file f1 has policy 67 in both directories, but d9 has policy 66 and is not entered, so
    // here nothing changes.
    EXPECT_EQ(inodeInt("/big/d9/f1", "storagePolicy"), 67);
}

}  // namespace
