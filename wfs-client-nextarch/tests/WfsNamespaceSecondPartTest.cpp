// The second part of the namespace RPC calls against the namespace service emulator: each
// call's request as the emulator received it (its RPC log), its answer read back, the
// state it changed, and the checks that stop a call before anything is sent.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsAllowSnapshotInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCheckStoragePolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsConcatFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateSnapshotInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateSymlinkInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeleteSnapshotInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaAddBlockCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaCompleteFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDisAllowSnapshotInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFallocateInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetAclStatusInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryBatchInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoBatchInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLinkTargetInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLocalStoragePolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetLockInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetServerDefaultsInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetStoragePolicyInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetXAttrsInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsIsFileClosedInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListAccessPoliciesInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListDirectoryBatchInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsListXAttrsInnerCall.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsSummary.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoAccessPolicy.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoXAttr.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

constexpr char kScript[] = "namespace_service.py";

using StringPtr = std::shared_ptr<std::string>;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

StringPtr sp(const std::string& text) { return std::make_shared<std::string>(text); }

// Tests put state in through post and inodes, run a call object, and then compare three things:
// the call's own result, the emulator's RPC log (sent, last, lastXml) and the emulator's state
// (json with inode). The answer helper replaces the service's reply where a test needs a body the
// emulator would not produce itself.
class SecondPart : public wirax::testing::EmulatorSuite<kScript> {
protected:
    // Runs before each test, so registerAll is called many times in one process and has to bear
    // that. The key posted at the end is the one that options() signs with.
    void SetUp() override {
        WfsBuiltinKinds::registerAll();
        EmulatorSuite::SetUp();
        post("/__control/keys", R"({"ak1": {"secret": "sk1", "token": ""}})");
    }

    // The ASSERT returns from this helper alone. A failed post marks the test as failed, but a
    // test body that called it goes on with its next line.
    static void post(const std::string& what, const std::string& json) {
        auto reply = emulator().request("POST", what, json);
        ASSERT_EQ(reply.status, 200) << what << ": " << reply.body;
    }
    static void inodes(const std::string& json) { post("/__control/inodes", json); }

    // Builds new options on each call, so no two call objects made through it share settings.
    // Signer 4 is the default; tests pass 1 where they want the other scheme covered too.
    static std::shared_ptr<WfsHttpOptions> options(int signer = 4) {
        auto o = std::make_shared<WfsHttpOptions>();
        o->setEndpoint(sp(emulator().endpoint()));
        o->setBucket(sp("ns1"));
        o->setSecondLevelDomain(true);
        o->setSignerVersion(signer);
        o->setRegion(sp("cn-test"));
        o->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(sp("ak1"), sp("sk1")));
        return o;
    }
    // Tests take a new context after a call that is meant to fail, so that the old error can't be
    // mistaken for the outcome of the next call. After a call that succeeded they often reuse it.
    static Ctx ctx() { return std::make_shared<WfsStoreHandleCtx>(); }

    static rapidjson::Document json(const char* what) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", what).body.c_str());
        return doc;
    }
    // A type that has not been received has no entry in the counts and reads as 0. Some tests
    // compare with an absolute number instead of a difference, so they need the log to be empty
    // when a test starts.
    static int sent(const char* type) {
        auto doc = json("/__control/rpcs");
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // Counts RPCs of whatever type. Equal values before and after a call show that the call was
    // stopped on the client side.
    static int sentAll() { return static_cast<int>(json("/__control/rpcs")["rpcs"].Size()); }
    // A field of the last RPC: "sub", "header", or a parameter ("<absent>" when not sent);
    // a compound parameter gives its children's texts joined by "|".
    static std::string last(const char* name) {
        auto doc = json("/__control/rpcs");
        const auto& list = doc["rpcs"];
        if (list.Empty()) return "<none>";
        const auto& rpc = list[list.Size() - 1];
        const auto& node = rpc.HasMember(name) ? rpc[name] : rpc["params"];
        const rapidjson::Value* value = rpc.HasMember(name) ? &node : nullptr;
        if (value == nullptr) {
            if (!node.HasMember(name)) return "<absent>";
            value = &node[name];
        }
        if (value->IsString()) return value->GetString();
        if (value->IsNull()) return "";
        std::string joined;
        // What is neither a string nor null is taken as an object: {"a": "1", "b": "2"} gives
        // "1|2". Children that are not strings themselves add no text of their own.
        for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
            joined += std::string(joined.empty() ? "" : "|") + (it->value.IsString() ? it->value.GetString() : "");
        }
        return joined;
    }
    // The parameters element of the last RPC as the emulator received it.
    static std::string lastXml() {
        auto doc = json("/__control/rpcs");
        const auto& list = doc["rpcs"];
        // The text belongs to doc, and the returned string copies it before doc goes out of scope.
        return list.Empty() ? "<none>" : list[list.Size() - 1]["xml"].GetString();
    }
    static bool sentXml(const std::string& part) { return lastXml().find(part) != std::string::npos; }
    // The reference points into the caller's document and is good only as long as that lives. An
    // unknown path gives a shared null value, so callers can test for a removed file with
    // IsNull().
    static rapidjson::Value& inode(rapidjson::Document& doc, const std::string& path) {
        for (auto& node : doc["inodes"].GetArray()) {
            if (path == node["path"].GetString()) return node;
        }
        static rapidjson::Value none;
        return none;
    }
    // Queues a canned reply for the next count requests whose header names this type. Other types
    // are not touched, and once the count is used up the emulator answers by itself again; the
    // listing tests rely on that to replace just the first page.
    static void answer(const std::string& type, const std::string& body, int count = 1) {
        ASSERT_TRUE(
            emulator().addFault(wirax::testing::ControlBody()
                                    .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field", type))
                                    .set("count", count)
                                    .set("status", 200)
                                    .set("body", body)));
    }
    // The status text without the exchange's decoration (request id, service code).
    static std::string message(const Ctx& c) {
        const auto text = c->getWfsStatus()->getMessage();
        // Local refusals carry no request id. Then find returns npos and substr keeps the whole
        // text, so the same comparison serves refusals made before and after sending. "File gone
        // [RequestId]: 7" becomes "File gone".
        return text.substr(0, text.find(" [RequestId]"));
    }
};

const int kBothSigners[] = {1, 4};

// The order of the steps is what is tested: a snapshot can't be made before the directory allows
// it, and the permission can't be withdrawn while a snapshot exists. Each round ends with the
// directory as it was at the start, so the second signer meets the same refusals.
TEST_F(SecondPart, SnapshotsAreAllowedMadeDeletedAndDisallowed) {
    inodes(R"([{"path": "/snap", "isDir": true}])");
    for (int signer : kBothSigners) {
        auto c = ctx();
        WfsCreateSnapshotInnerCall early(options(signer));
        early.setPath(sp("/snap"));
        early.setSnapshotName(sp("s1"));
        early.execute(c);
        EXPECT_EQ(static_cast<int>(c->getWfsStatus()->getCode()), 30029);

        c = ctx();
        WfsAllowSnapshotInnerCall allow(options(signer));
        // The trailing slash is dropped before the path is percent-encoded, hence "%2Fsnap" in the
        // log.
        allow.setPath(sp("/snap/"));
        allow.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // Allowing and disallowing go to the admin sub-resource, while making a snapshot goes to
        // "dfs". The sub-resource is part of what gets signed, so a mix-up would matter beyond
        // routing.
        EXPECT_EQ(last("sub"), "dfsadmin");
        EXPECT_EQ(last("path"), "%2Fsnap");

        WfsCreateSnapshotInnerCall create(options(signer));
        create.setPath(sp("/snap"));
        create.setSnapshotName(sp("a&b c"));
        create.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(last("sub"), "dfs");
        EXPECT_EQ(last("snapshotName"), "a&b c");  // as given, not percent-encoded

        // Refused with 30029 because the snapshot "a&b c" is still there; after its deletion below
        // the same call succeeds.
        WfsDisAllowSnapshotInnerCall refused(options(signer));
        refused.setPath(sp("/snap"));
        refused.execute(c);
        EXPECT_EQ(static_cast<int>(c->getWfsStatus()->getCode()), 30029);

        c = ctx();
        WfsDeleteSnapshotInnerCall remove(options(signer));
        remove.setPath(sp("/snap"));
        remove.setSnapshotName(sp("a&b c"));
        remove.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        WfsDisAllowSnapshotInnerCall disallow(options(signer));
        disallow.setPath(sp("/snap"));
        disallow.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(last("sub"), "dfsadmin");
    }
    // No name: no element; the service decides (here: it refuses to delete nothing).
    auto c = ctx();
    WfsDeleteSnapshotInnerCall unnamed(options());
    unnamed.setPath(sp("/snap"));
    unnamed.execute(c);
    EXPECT_EQ(last("snapshotName"), "<absent>");
    EXPECT_FALSE(c->isOk());
}

TEST_F(SecondPart, StoragePoliciesAreArchivedCheckedAndRead) {
    inodes(R"([{"path": "/p", "storagePolicy": 65}])");
    // Storage classes 1 to 5 map to policy ids as 64 plus the class, so class 3 becomes 67. The
    // values next to the range on both sides (0 and 6) and a negative one have to be refused.
    struct Class {
        int8_t storageClass;
        int policy;  // 0: refused before sending
    } classes[] = {{1, 65}, {2, 66}, {3, 67}, {4, 68}, {5, 69}, {0, 0}, {6, 0}, {-1, 0}};
    for (const auto& k : classes) {
        const int before = sentAll();
        WfsArchiveInnerCall archive(options());
        archive.setPath(sp("/p"));
        archive.setStorageClass(k.storageClass);
        auto c = ctx();
        archive.execute(c);
        if (k.policy == 0) {
            // to_string promotes the int8_t to int, so the message holds the number, such as "-1",
            // and not a character.
            EXPECT_EQ(message(c), "Invalid storage class " + std::to_string(k.storageClass));
            EXPECT_EQ(sentAll(), before);
            continue;
        }
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(last("storagePolicy"), std::to_string(k.policy));
        WfsGetStoragePolicyInnerCall get(options());
        get.setPath(sp("/p"));
        get.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_EQ(get.getStoragePolicy(), k.policy);
    }
    // With no class set the call sends 67, the same as class 3. This also leaves /p at 67, which
    // the local-policy and consistency checks below read back.
    WfsArchiveInnerCall unset(options());
    unset.setPath(sp("/p"));
    auto c = ctx();
    unset.execute(c);
    EXPECT_EQ(last("storagePolicy"), "67");

    WfsGetLocalStoragePolicyInnerCall local(options(1));
    local.setPath(sp("/p"));
    local.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(local.getLocalStoragePolicy(), 67);
    EXPECT_EQ(last("header"), "unknown");

    WfsCheckStoragePolicyInnerCall check(options());
    check.setPath(sp("/p"));
    check.execute(c);
    ASSERT_TRUE(c->isOk());
    // The message pointer is checked with ASSERT, as the next line dereferences it.
    ASSERT_NE(check.getMessage(), nullptr);
    EXPECT_EQ(*check.getMessage(), "storage policy 67 of /p is consistent");

    // Answers read in full: an id is one byte, never its low bits.
    struct Answer {
        const char* body;
        bool ok;
        int policy;
    } answers[] = {
        {"<response/>", true, 0},
        {"<response><storagePolicy></storagePolicy></response>", true, 0},
        {"<response><storagePolicy>66</storagePolicy></response>", true, 66},
        {"<response><storagePolicy>321</storagePolicy></response>", false, 0},
        {"<response><storagePolicy>-1</storagePolicy></response>", false, 0},
        {"<response><storagePolicy>12abc</storagePolicy></response>", false, 0},
    };
    for (const auto& a : answers) {
        answer("getStoragePolicy", a.body);
        // A new call object for each answer, so a policy read from an earlier answer can't show up
        // after a refused one.
        WfsGetStoragePolicyInnerCall get(options());
        get.setPath(sp("/p"));
        auto h = ctx();
        get.execute(h);
        EXPECT_EQ(h->isOk(), a.ok) << a.body;
        EXPECT_EQ(get.getStoragePolicy(), a.policy) << a.body;
        if (!a.ok) {
            EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
        }
    }
}

TEST_F(SecondPart, SymbolicLinksAreMadeAndReadWithBothPathsChecked) {
    inodes(R"([{"path": "/t", "isDir": true}, {"path": "/t/target"}])");
    for (int signer : kBothSigners) {
        // The directory name holds the signer's number, so the second round again starts with a
        // missing parent. The space in it also takes the link path through the encoding.
        const std::string link = "/t/new dir" + std::to_string(signer) + "/l";
        WfsCreateSymlinkInnerCall create(options(signer));
        // "/t/./target" is normalised before it is sent; the log below shows "%2Ft%2Ftarget".
        create.setTarget(sp("/t/./target"));
        create.setLink(sp(link));
        auto c = ctx();
        create.execute(c);
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::FileNotFound);  // no parent, none made
        EXPECT_EQ(last("createParent"), "false");
        // A permission that was not set is left out altogether, whereas one set to 0 travels as
        // "0". Zero is a real mode here and must not be taken for unset.
        EXPECT_EQ(last("permission"), "<absent>");

        c = ctx();
        WfsCreateSymlinkInnerCall again(options(signer));
        again.setTarget(sp("/t/./target"));
        again.setLink(sp(link));
        again.setCreateParent(true);
        again.setPermission(0);
        again.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        EXPECT_EQ(last("target"), "%2Ft%2Ftarget");
        EXPECT_EQ(last("permission"), "0");

        WfsGetLinkTargetInnerCall read(options(signer));
        read.setPath(sp(link));
        read.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // The target comes back as a plain path, with the percent-encoding of the request undone.
        EXPECT_EQ(*read.getResponse()->getTargetPath(), "/t/target");
    }
    // The target is checked first; either path bad: nothing is sent.
    struct Bad {
        StringPtr target;
        StringPtr link;
        const char* message;
    } bad[] = {{sp("/t/a:b"), sp("/t/x:y"), "Path is not a valid filename"},
               {sp("/t/target"), nullptr, "Empty path"},
               {sp(""), sp("/t/l2"), "Empty path"}};
    for (const auto& b : bad) {
        const int before = sentAll();
        WfsCreateSymlinkInnerCall create(options());
        create.setTarget(b.target);
        create.setLink(b.link);
        auto c = ctx();
        create.execute(c);
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_NE(message(c).find(b.message), std::string::npos) << message(c);
        EXPECT_EQ(sentAll(), before);
    }
    answer("getLinkTarget", "<response><nothing/></response>");
    // targetPath is a required value: an answer without it fails the call although the HTTP
    // exchange went well, and the target stays null.
    WfsGetLinkTargetInnerCall missing(options());
    missing.setPath(sp("/t/target"));
    auto c = ctx();
    missing.execute(c);
    EXPECT_EQ(message(c), "Not Found required value : targetPath");
    EXPECT_EQ(missing.getResponse()->getTargetPath(), nullptr);
}

TEST_F(SecondPart, AclStatusAndExtendedAttributesAreRead) {
    // 1005 is octal 1755: 512 for the sticky bit plus 493 for rwxr-xr-x. That is why the checks
    // below expect the sticky bit, user action 7 and group action 5.
    inodes(R"([{"path": "/a", "permission": 1005, "owner": "o", "ownerGroup": "g",
                "aclSpec": [{"type": 1, "scope": 0, "permission": 5, "name": "bob"}, {"type": 2, "scope": 1,
                             "permission": 7}],
                "xattrs": {"user.a": [1, "va"], "user.b": [1, ""], "trusted.c": [3, "vc"]}}])");
    for (int signer : kBothSigners) {
        WfsGetAclStatusInnerCall acl(options(signer));
        acl.setPath(sp("/a"));
        auto c = ctx();
        acl.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // This call names its path parameter "src", where the other path calls in these tests use
        // "path".
        EXPECT_EQ(last("src"), "%2Fa");
        auto status = acl.getResult();
        EXPECT_EQ(*status->getOwner(), "o");
        EXPECT_TRUE(status->isStickyBit());
        EXPECT_EQ(status->getPermission()->getUserAction(), 7);
        EXPECT_EQ(status->getPermission()->getGroupAction(), 5);
        EXPECT_TRUE(status->getPermission()->getAclBit());
        ASSERT_EQ(status->getEntries()->size(), 2u);
        EXPECT_EQ(*(*status->getEntries())[0]->getName(), "bob");
        // The second ACL entry was stored without a name and reads as an empty string, so the
        // pointer can be dereferenced.
        EXPECT_EQ(*(*status->getEntries())[1]->getName(), "");

        WfsListXAttrsInnerCall list(options(signer));
        list.setPath(sp("/a"));
        list.execute(c);
        ASSERT_TRUE(c->isOk());
        ASSERT_EQ(list.getResult()->size(), 3u);
        // The text is namespace, name and value joined by colons. The attributes come in name
        // order, which puts trusted.c at index 0 ahead of the two user attributes.
        EXPECT_EQ((*list.getResult())[1]->toString(), "1:user.a:va");
        EXPECT_EQ(*(*list.getResult())[2]->getValue(), "");  // no "value" element

        auto wanted = std::make_shared<WfsGetXAttrsInnerRequest::XAttrList>();
        wanted->push_back(std::make_shared<WdoXAttr>(1, sp("user.b"), nullptr));
        // A null entry in the wanted list is passed over: the XML checked below holds one xAttr.
        // The null value of the first entry likewise gives no value element.
        wanted->push_back(nullptr);
        WfsGetXAttrsInnerCall get(options(signer));
        get.setPath(sp("/a"));
        get.setXAttrs(wanted);
        get.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_TRUE(sentXml("<xAttrs><xAttr><namespace>1</namespace><name>user.b</name></xAttr></xAttrs>"))
            << lastXml();
        ASSERT_EQ(get.getResult()->size(), 1u);
    }
    // An empty list of names sends no xAttrs element, and the service takes that as a request for
    // the whole set of three attributes.
    WfsGetXAttrsInnerCall none(options());
    none.setPath(sp("/a"));
    none.setXAttrs(std::make_shared<WfsGetXAttrsInnerRequest::XAttrList>());
    auto c = ctx();
    none.execute(c);
    EXPECT_EQ(last("xAttrs"), "<absent>");
    EXPECT_EQ(none.getResult()->size(), 3u);

    // A mode that is empty or negative is no mode: it is refused, not read as every right.
    const std::string head = "<response><result><owner>o</owner><group>g</group><permission>";
    const std::string tail = "</permission><stickyBit>false</stickyBit></result></response>";
    // The canned bodies leave out or spoil one part at a time. In the fourth the mode 420 (octal
    // 644) is good, so the failure can come only from the missing stickyBit.
    struct Answer {
        std::string body;
        const char* message;
    } answers[] = {
        {head + tail, "Invalid permission value"},
        {head + "-1" + tail, "Invalid permission value"},
        {head + "12abc" + tail, "Invalid short value"},
        {"<response><result><owner>o</owner><group>g</group><permission>420</permission></result></response>",
         "Not Found required value : stickyBit"},
        {"<response/>", "Missing result"},
    };
    for (const auto& a : answers) {
        answer("getAclStatus", a.body);
        WfsGetAclStatusInnerCall acl(options());
        acl.setPath(sp("/a"));
        auto h = ctx();
        acl.execute(h);
        ASSERT_FALSE(h->isOk()) << a.body;
        // Searches for a part of the message, since the full text may say more than the expected
        // words.
        EXPECT_NE(message(h).find(a.message), std::string::npos) << message(h);
    }
}

TEST_F(SecondPart, ClosedFilesAndServerDefaults) {
    inodes(R"([{"path": "/open", "underConstruction": true}, {"path": "/closed"}])");
    for (const auto& [path, closed] : {std::pair{"/open", false}, std::pair{"/closed", true}}) {
        WfsIsFileClosedInnerCall call(options());
        call.setPath(sp(path));
        auto c = ctx();
        call.execute(c);
        ASSERT_TRUE(c->isOk());
        EXPECT_EQ(call.getResult(), closed) << path;
    }
    answer("isFileClosed", "<response><result>TRUE</result></response>");
    WfsIsFileClosedInnerCall upper(options());
    // /open is still under construction, so a true result can come only from the canned "TRUE". It
    // shows that the boolean is read without regard to case.
    upper.setPath(sp("/open"));
    auto c = ctx();
    upper.execute(c);
    EXPECT_TRUE(upper.getResult());

    WfsGetServerDefaultsInnerCall defaults(options(1));
    defaults.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    ASSERT_NE(defaults.getServerDefaults(), nullptr);
    // 134217728 is 128 * 1024 * 1024. The empty key provider URI below is a non-null pointer to an
    // empty string.
    EXPECT_EQ(defaults.getServerDefaults()->blockSize, 134217728);
    EXPECT_EQ(defaults.getServerDefaults()->replication, 3);
    EXPECT_EQ(*defaults.getServerDefaults()->keyProviderUri, "");
    // The server defaults belong to no file, so the request carries no path parameter.
    EXPECT_EQ(last("path"), "<absent>");
    // A later answer that fails keeps the earlier record.
    answer("getServerDefaults", "<response><serverDefaults><blockSize>-1</blockSize></serverDefaults></response>");
    auto h = ctx();
    auto kept = defaults.getServerDefaults();
    // This is a new call object that has had no good answer, so its record stays null after the
    // refusal. The block size is reported first, although the answer lacks the other fields as
    // well.
    WfsGetServerDefaultsInnerCall bad(options());
    bad.execute(h);
    EXPECT_EQ(message(h), "Invalid blockSize -1");
    EXPECT_EQ(bad.getServerDefaults(), nullptr);
}

// Follows three sources, one of them null, from the call through normalising and encoding to the
// merged file, and then tries lists that must not be sent or that hold nothing.
TEST_F(SecondPart, ConcatChecksAndEncodesEverySource) {
    inodes(R"([{"path": "/c", "isDir": true}, {"path": "/c/t", "length": 1}, {"path": "/c/s 1", "length": 2},
               {"path": "/c/s%2", "length": 3}])");
    WfsConcatFileCall concat(options());
    concat.setPath(sp("/c/t"));
    // The double slash is normalised away before encoding, so this source travels as
    // "%2Fc%2Fs%201".
    concat.addSource(std::make_shared<WdoConcatSource>(WdoConcatSource{nullptr, nullptr, sp("/c//s 1")}));
    concat.addSource(nullptr);
    // A percent sign in a name is encoded itself: "/c/s%2" travels as "%2Fc%2Fs%252". Sent as it
    // is, it would look like the start of an escape.
    concat.addSource(std::make_shared<WdoConcatSource>(WdoConcatSource{nullptr, nullptr, sp("/c/s%2")}));
    auto c = ctx();
    concat.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_TRUE(concat.getResult());
    EXPECT_TRUE(sentXml("<sources><source>%2Fc%2Fs%201</source><source>%2Fc%2Fs%252</source></sources>")) << lastXml();
    auto state = json("/__control/state");
    // The target held 1 byte and gains 2 and 3 from the sources, which makes 6. The sources are
    // used up by the call, so "/c/s 1" is no longer in the state.
    EXPECT_EQ(inode(state, "/c/t")["length"].GetInt(), 6);
    EXPECT_TRUE(inode(state, "/c/s 1").IsNull());

    // A source with a path that is no valid file name, or none, stops the call unsent.
    for (const auto& bad : {sp("/c/a:b"), sp(""), StringPtr()}) {
        const int before = sentAll();
        WfsConcatFileCall refused(options());
        refused.setPath(sp("/c/t"));
        refused.addSource(std::make_shared<WdoConcatSource>(WdoConcatSource{nullptr, nullptr, bad}));
        auto h = ctx();
        refused.execute(h);
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(sentAll(), before);
    }
    // A call without sources is still sent, with no sources element. Its outcome is left open
    // here: only the shape of the request is checked.
    WfsConcatFileCall empty(options());
    empty.setPath(sp("/c/t"));
    auto h = ctx();
    empty.execute(h);
    EXPECT_EQ(last("sources"), "<absent>");
}

TEST_F(SecondPart, FallocateRefusesUnsupportedModesBeforeSending) {
    inodes(R"([{"path": "/f", "length": 10}])");
    // Bit 2 asks for a hole and needs bit 1 beside it, so 3 is sent and 2 is refused with its own
    // message. 6 holds bit 2 without bit 1 too, yet it is reported as unsupported because of bit
    // 4: unsupported bits are checked before the hole rule.
    struct Case {
        int32_t flag;
        const char* refusal;  // null: sent
    } cases[] = {
        {0, nullptr},
        {1, nullptr},
        {3, nullptr},
        {32, nullptr},
        {2, "PUNCH_HOLE flag should be used with KEEP_SIZE flag"},
        {4, "Not supported flag 4"},
        {8, "Not supported flag 8"},
        {16, "Not supported flag 16"},
        {6, "Not supported flag 6"},
        {-1, "Not supported flag -1"},
    };
    for (const auto& k : cases) {
        // Counts fallocate requests alone; the difference tells a call that was sent from one
        // refused on the client side.
        const int before = sent("fallocate");
        WfsFallocateInnerCall call(options());
        call.setPath(sp("/f"));
        call.setOffset(8);
        call.setLength(8);
        call.setFlag(k.flag);
        auto c = ctx();
        call.execute(c);
        if (k.refusal == nullptr) {
            ASSERT_TRUE(c->isOk()) << k.flag << ": " << c->getStatus()->toString();
            EXPECT_EQ(sent("fallocate"), before + 1);
            EXPECT_EQ(last("flag"), std::to_string(k.flag));
        } else {
            // The same refusal shows in two views of the context: NotImplemented as the client's
            // own status code, and 4001 in the general status.
            EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::NotImplemented) << k.flag;
            EXPECT_EQ(message(c), k.refusal);
            EXPECT_EQ(c->getStatus()->code, 4001);
            EXPECT_EQ(sent("fallocate"), before);
        }
    }
    auto state = json("/__control/state");
    // Offset 8 plus length 8 ends at 16, beyond the 10 bytes the file began with. The other modes
    // that were sent use the same range and leave the length at 16.
    EXPECT_EQ(inode(state, "/f")["length"].GetInt(), 16);  // the flag-0 call grew the file
}

TEST_F(SecondPart, DeltaBlocksAreAddedAndTheFileCompleted) {
    inodes(R"([{"path": "/d", "fileId": 77, "underConstruction": true}])");
    // Builds one block. A null location leaves the field unset; the blocks below pass a real
    // location and an empty one.
    auto block = [](int64_t offset, int64_t bytes, WfsDataType type, const char* location) {
        auto b = std::make_shared<WfsDeltaBlockInfo>();
        b->setFileOffset(offset);
        b->setNumBytes(bytes);
        b->setDataType(type);
        b->setBackendType(WfsBackendType::CLOUD);
        if (location != nullptr) b->setBackendLocation(sp(location));
        return b;
    };
    auto blocks = std::make_shared<WfsDeltaBlocksRequest::BlockList>();
    blocks->push_back(block(0, 4, WfsDataType::NORMAL, ".loc"));
    // The null entry must be passed over without leaving an empty deltaBlock element behind.
    blocks->push_back(nullptr);
    // The empty location of this block is not sent: its XML below ends after backendType.
    blocks->push_back(block(4, 8, WfsDataType::ZERO, ""));
    WfsDeltaAddBlockCall add(options());
    add.setPath(sp("/d"));
    add.setFileId(77);
    add.setDeltaGeneration(2);
    add.setBlocks(blocks);
    add.setClientName(sp("writer-1"));
    auto c = ctx();
    add.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(last("deltaGeneration"), "2");
    EXPECT_TRUE(
        sentXml("<deltaBlocks><deltaBlock><numBytes>4</numBytes><fileOffset>0</fileOffset><dataType>0"
                "</dataType><backendType>1</backendType><backendLocation>.loc</backendLocation></deltaBlock>"
                "<deltaBlock><numBytes>8</numBytes><fileOffset>4</fileOffset><dataType>1</dataType>"
                "<backendType>1</backendType></deltaBlock></deltaBlocks>"))
        << lastXml();

    // Completes the same delta generation that the add call filled, using the other signer. The
    // file id, generation and client name match those of the add call.
    WfsDeltaCompleteFileCall complete(options(1));
    complete.setPath(sp("/d"));
    complete.setFileId(77);
    complete.setDeltaGeneration(2);
    complete.setBlocks(std::make_shared<WfsDeltaBlocksRequest::BlockList>());
    complete.setClientName(sp("writer-1"));
    complete.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_TRUE(complete.getResponse()->getResult());
    EXPECT_EQ(last("clientName"), "writer-1");
    EXPECT_TRUE(sentXml("<deltaBlocks />")) << lastXml();  // an empty list: an empty element
    auto state = json("/__control/state");
    const auto& deltas = inode(state, "/d")["deltas"];
    // The empty list given on completion adds nothing, so the one delta still holds the two blocks
    // added before. Index 1 is the ZERO block, since the null between them was dropped.
    ASSERT_EQ(deltas.Size(), 1u);
    ASSERT_EQ(deltas[0]["blocks"].Size(), 2u);
    EXPECT_EQ(deltas[0]["blocks"][1]["dataType"].GetInt(), 1);
    EXPECT_EQ(deltas[0]["blocks"][1]["fileOffset"].GetInt(), 4);
    // Completing the delta also closes the file, which was set up as under construction.
    EXPECT_FALSE(inode(state, "/d")["underConstruction"].GetBool());

    // The id's 64 bits travel as signed decimal; no list: no element.
    WfsDeltaAddBlockCall big(options());
    big.setPath(sp("/d"));
    // 2^63 doesn't fit a signed 64-bit number, and the same bits read as signed are
    // -9223372036854775808. The file's id is 77, so the service finds no such file, which is the
    // expected end of this call.
    big.setFileId(1ULL << 63);
    big.setClientName(sp("writer-1"));
    auto h = ctx();
    big.execute(h);
    EXPECT_EQ(last("fileId"), "-9223372036854775808");
    EXPECT_EQ(last("deltaBlocks"), "<absent>");
    EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::FileNotFound);
}

TEST_F(SecondPart, LockQueriesPassEveryFieldThrough) {
    // The stored lock covers bytes 10 to 14. Its owner is 2^64 - 1, the largest unsigned 64-bit
    // value, and would be damaged by a signed or floating-point step on the way.
    inodes(R"([{"path": "/l", "locks": [{"offset": 10, "length": 5, "pid": 42, "owner": 18446744073709551615,
                                          "type": 1}]}])");
    WfsGetLockInnerCall conflicting(options());
    conflicting.setPath(sp("/l"));
    // The query covers bytes 0 to 11 and meets the stored lock at 10 and 11. The negative pid and
    // type must pass through to the service unchanged.
    conflicting.setOffset(0);
    conflicting.setLength(12);
    conflicting.setPid(-7);
    conflicting.setOwner(3);
    conflicting.setType(-1);
    auto c = ctx();
    conflicting.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(last("pid"), "-7");
    EXPECT_TRUE(sentXml("<owner>3</owner><type>-1</type>")) << lastXml();
    // On a conflict the answer replaces the query's own fields, so offset, pid, owner and type now
    // describe the lock in the way. A caller who still needs the query's values has to keep them
    // elsewhere.
    EXPECT_EQ(conflicting.getOffset(), 10);
    EXPECT_EQ(conflicting.getPid(), 42);
    EXPECT_EQ(conflicting.getOwner(), 18446744073709551615ULL);
    EXPECT_EQ(conflicting.getType(), 1);

    WfsGetLockInnerCall free(options());
    free.setPath(sp("/l"));
    free.setOffset(20);
    free.setLength(1);
    free.setOwner(3);
    free.execute(c);
    ASSERT_TRUE(c->isOk());
    // Byte 20 lies outside the stored lock. Type 2 is the answer for no conflict, and the offset
    // is still the one asked for.
    EXPECT_EQ(free.getType(), 2);
    EXPECT_EQ(free.getOffset(), 20);

    answer("getLock", "<response><offset>1</offset><length>2</length><pid>abc</pid><type>1</type></response>");
    WfsGetLockInnerCall bad(options());
    bad.setPath(sp("/l"));
    auto h = ctx();
    bad.execute(h);
    EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
    // The fields are taken over one by one, so a bad pid leaves offset and length already changed
    // and the type still 0. After a failure the fields are a mixture and must not be used as an
    // answer.
    EXPECT_EQ(bad.getOffset(), 1);
    EXPECT_EQ(bad.getLength(), 2);
    EXPECT_EQ(bad.getType(), 0);
    // An answer without fields is accepted and reads as zeros, unlike the required values of the
    // link and ACL answers.
    answer("getLock", "<response/>");
    WfsGetLockInnerCall zeros(options());
    zeros.setPath(sp("/l"));
    auto z = ctx();
    zeros.execute(z);
    ASSERT_TRUE(z->isOk());
    EXPECT_EQ(zeros.getOwner(), 0u);
}

TEST_F(SecondPart, AccessPoliciesAndTheRootOnes) {
    post("/__control/access", R"({"policies": [{"policyType": 1, "policyStr": "r1"}, {"policyType": 2,
                                   "policyStr": "x"}, {"policyType": 1, "policyStr": "r2"}]})");
    WfsListAccessPoliciesInnerCall call(options());
    // The list is empty rather than null before the call has run, so it can be dereferenced at
    // that point.
    EXPECT_TRUE(call.getAccessPolicies()->empty());
    auto c = ctx();
    call.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(call.getAccessPolicies()->size(), 3u);
    // Root policies are those of type 1. Of the three posted, the first and the third qualify, so
    // "r2" moves from index 2 to index 1.
    auto roots = call.getRootPolicies();
    ASSERT_EQ(roots->size(), 2u);
    EXPECT_EQ(*(*roots)[1]->policyStr, "r2");
    // Compares the pointers: both lists share the same policy objects, so a change made through
    // one is seen through the other.
    EXPECT_EQ((*roots)[0], (*call.getAccessPolicies())[0]);
    // A type beyond a byte is refused, not read as 1 (a root policy).
    answer("listAccessPolicies",
           "<response><accessPolicies><policy><policyType>257</policyType><policyStr>z</policyStr></policy>"
           "</accessPolicies></response>");
    WfsListAccessPoliciesInnerCall wide(options());
    auto h = ctx();
    wide.execute(h);
    EXPECT_FALSE(h->isOk());
    EXPECT_TRUE(wide.getRootPolicies()->empty());
}

// Adds a tree whose totals the tests below count on. Under /cs there are four directories (/cs, a,
// b, sub) and five files (f1, link, x, y, z) with 5 + 3 + 7 = 15 bytes; the link counts as a file
// of length 0, and z's replication of 2 does not multiply its length. Under /cs/a there are 10
// bytes.
class SecondPartTree : public SecondPart {
protected:
    void SetUp() override {
        SecondPart::SetUp();
        inodes(R"([{"path": "/cs", "isDir": true}, {"path": "/cs/a", "isDir": true}, {"path": "/cs/b", "isDir": true},
                   {"path": "/cs/f1", "length": 5}, {"path": "/cs/link", "symlink": "/cs/f1"},
                   {"path": "/cs/a/x", "length": 3}, {"path": "/cs/a/y"}, {"path": "/cs/a/sub", "isDir": true},
                   {"path": "/cs/a/sub/z", "length": 7, "replication": 2}])");
        // Listings come in pages of two entries, so even this small tree makes the callers follow
        // markers.
        post("/__control/config", R"({"defaultMaxKeys": 2})");
    }
};

// Runs the batch kinds one after the other and keeps their job ids, because the later parts fetch
// the same jobs again. The page sizes are lowered only after the first kinds have been read, so
// that those fit on one page.
TEST_F(SecondPartTree, BatchJobsOfEveryKindWithPagedResults) {
    WfsGetContentSummaryBatchInnerCall summaries(options());
    summaries.addTask(sp("/cs"));
    summaries.addTask(sp("/cs/a/"));
    // A path that doesn't exist fails its own task and not the batch: the call is ok and the error
    // stands in the third result. Task numbers start at 0, so this one is 2.
    summaries.addTask(sp("/none"));
    auto c = ctx();
    summaries.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_TRUE(sentXml("<taskList><task><path>%2Fcs</path></task><task><path>%2Fcs%2Fa</path></task><task>"))
        << lastXml();
    auto result = summaries.getResult();
    ASSERT_EQ(result->resultList->size(), 3u);
    EXPECT_FALSE(result->truncated);
    const auto& whole = *(*result->resultList)[0];
    EXPECT_TRUE(whole.status->isOk());
    EXPECT_EQ(whole.summary->length, 15);
    EXPECT_EQ(whole.summary->fileCount, 5);
    EXPECT_EQ(whole.summary->directoryCount, 4);
    const auto& failed = *(*result->resultList)[2];
    EXPECT_EQ(failed.taskNo, 2u);
    EXPECT_EQ(failed.status->code, 3001);
    // The error of a single task carries the job id, so it can be traced back to its batch.
    EXPECT_NE(failed.status->toString().find("[BatchJobId]: " + *result->jobId), std::string::npos);

    WfsGetFileInfoBatchInnerCall infos(options(1));
    infos.addTask(sp("/cs/f1"));
    // An empty request token is treated like none and is not sent.
    infos.setRequestToken(sp(""));
    infos.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_EQ(last("requestToken"), "<absent>");
    EXPECT_EQ((*infos.getResult()->resultList)[0]->fileStatus->getLen(), 5);

    // The same results fetched again by job id, each read with the layout of its kind.
    WfsGetBatchJobResultInnerCall againSummaries(options());
    againSummaries.setJobType(WfsBatchJobType::GET_CONTENT_SUMMARY);
    againSummaries.setJobId(result->jobId);
    againSummaries.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    // The job type chosen beforehand decides which result class comes back, so the cast gives null
    // if the kind and the layout don't match.
    auto fetched = std::dynamic_pointer_cast<WdoGetContentSummaryBatchResult>(againSummaries.getResult());
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ((*fetched->resultList)[1]->summary->length, 10);
    WfsGetBatchJobResultInnerCall againInfos(options());
    againInfos.setJobType(WfsBatchJobType::GET_FILE_INFO);
    againInfos.setJobId(infos.getResult()->jobId);
    againInfos.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    auto fetchedInfos = std::dynamic_pointer_cast<WfsGetFileStatusBatchResult>(againInfos.getResult());
    ASSERT_NE(fetchedInfos, nullptr);
    EXPECT_EQ((*fetchedInfos->resultList)[0]->fileStatus->getLen(), 5);
    // Asked as another kind than the job is, the service refuses; the result stays none.
    WfsGetBatchJobResultInnerCall wrongKind(options());
    wrongKind.setJobType(WfsBatchJobType::REMOVE);
    wrongKind.setJobId(result->jobId);
    auto w = ctx();
    wrongKind.execute(w);
    EXPECT_EQ(w->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(wrongKind.getResult(), nullptr);

    // Listings: two entries a detail, two details a page; the rest by continuation token.
    post("/__control/config", R"({"batchPageSize": 2, "batchListPageSize": 2})");
    WfsListDirectoryBatchInnerCall lists(options());
    lists.addTask(sp("/cs"));
    lists.addTask(sp("/cs/a"), true);
    lists.execute(c);
    ASSERT_TRUE(c->isOk());
    // No token was set by the test: the listing call makes its own, and the one in the request
    // object is the one that was sent.
    const auto token = lists.getRequest()->getRequestToken();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(last("requestToken"), *token);
    auto first = lists.getResult();
    ASSERT_TRUE(first->truncated);
    ASSERT_EQ(first->resultList->size(), 1u);  // the two details of task 0, merged
    EXPECT_EQ((*first->resultList)[0]->fileStatuses->size(), 4u);
    std::vector<std::string> names;
    // Starts from the token of the first page, which was already read above; hence pages begins at
    // 1 and the loop is expected to run once. An empty token, not a null one, marks the end.
    auto next = first->nextContinuationToken;
    int pages = 1;
    while (!next->empty()) {
        WfsGetBatchJobResultInnerCall more(options());
        more.setJobType(WfsBatchJobType::LIST_DIRECTORY);
        more.setJobId(first->jobId);
        more.setContinuationToken(next);
        auto h = ctx();
        more.execute(h);
        ASSERT_TRUE(h->isOk()) << h->getStatus()->toString();
        EXPECT_EQ(last("jobType"), "LIST_DIRECTORY");
        auto page = std::dynamic_pointer_cast<WfsListDirBatchResult>(more.getResult());
        ASSERT_NE(page, nullptr);
        for (const auto& detail : *page->resultList) {
            // The first page held task 0 completely, so the rest must belong to task 1 alone.
            EXPECT_EQ(detail->taskNo, 1u);
            for (const auto& entry : *detail->fileStatuses) names.push_back(*entry->getPath());
        }
        next = page->nextContinuationToken;
        ++pages;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "x", "y"}));

    // Another call, another token; a task path that is no file name stops the call unsent.
    WfsListDirectoryBatchInnerCall other(options());
    // The token exists as soon as the call object does and differs from the earlier one. Two
    // separate listing batches can therefore not be taken for the same request.
    EXPECT_NE(*other.getRequest()->getRequestToken(), *token);
    other.addTask(sp("/cs"));
    // One bad path among several is enough: the good task before it is not sent either.
    other.addTask(sp("/cs/a:b"));
    const int before = sentAll();
    auto h = ctx();
    other.execute(h);
    EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(sentAll(), before);
}

// Puts finished jobs straight into the emulator, which gives task results the client's own calls
// would not easily bring about. The reply lists the job ids in the order of the posted jobs: 0 is
// the rename, 1 the remove.
TEST_F(SecondPartTree, BatchJobResultsOfRenameAndRemoveJobsAndUnknownKinds) {
    auto reply = emulator().request("POST", "/__control/batchJobs",
                                    R"([{"kind": "RENAME", "details": [{"taskNo": 0, "success": true, "result": true},
             {"taskNo": 1, "success": false, "errCode": 30026, "errMsg": "exists\nalready"}]},
            {"kind": "REMOVE", "details": [{"taskNo": 0, "success": true, "result": false}]}])");
    ASSERT_EQ(reply.status, 200);
    rapidjson::Document ids;
    ids.Parse(reply.body.c_str());
    WfsGetBatchJobResultInnerCall rename(options());
    rename.setJobType(WfsBatchJobType::RENAME);
    rename.setJobId(sp(ids["jobIds"][0].GetString()));
    auto c = ctx();
    rename.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(last("continuationToken"), "<absent>");
    auto renamed = std::dynamic_pointer_cast<WdoRenameBatchResult>(rename.getResult());
    ASSERT_NE(renamed, nullptr);
    ASSERT_EQ(renamed->resultList->size(), 2u);
    EXPECT_TRUE((*renamed->resultList)[0]->result);
    EXPECT_FALSE((*renamed->resultList)[1]->result);
    EXPECT_EQ((*renamed->resultList)[1]->status->code, 4111);
    // The error text arrived with a line break between "exists" and "already". The status text
    // must hold none, so that it stays on one line.
    EXPECT_EQ((*renamed->resultList)[1]->status->toString().find('\n'), std::string::npos);

    // An error text longer than any fixed buffer, and within the bound of a service's text,
    // comes through whole (a longer one is cut to that bound with its job id kept).
    std::string longText;
    // Adds "error" once and then " error" 500 times, which makes 3005 characters. The text has no
    // quotes or backslashes, so it can go into the JSON below unescaped.
    while (longText.size() < 3000) {
        longText += longText.empty() ? "error" : " error";
    }
    reply = emulator().request("POST", "/__control/batchJobs",
                               R"([{"kind": "RENAME", "details": [{"taskNo": 0, "success": false, "errCode": 30001,
                                   "errMsg": ")" +
                                   longText + R"("}]}])");
    ASSERT_EQ(reply.status, 200);
    rapidjson::Document longIds;
    longIds.Parse(reply.body.c_str());
    WfsGetBatchJobResultInnerCall longError(options());
    longError.setJobType(WfsBatchJobType::RENAME);
    longError.setJobId(sp(longIds["jobIds"][0].GetString()));
    longError.execute(c);
    ASSERT_TRUE(c->isOk());
    auto withLong = std::dynamic_pointer_cast<WdoRenameBatchResult>(longError.getResult());
    // Finding the job id mark directly behind the whole text proves that nothing was cut from its
    // end.
    EXPECT_NE((*withLong->resultList)[0]->status->toString().find(longText + " [BatchJobId]: "), std::string::npos);

    WfsGetBatchJobResultInnerCall remove(options());
    remove.setJobType(WfsBatchJobType::REMOVE);
    remove.setJobId(sp(ids["jobIds"][1].GetString()));
    remove.execute(c);
    ASSERT_TRUE(c->isOk());
    EXPECT_NE(std::dynamic_pointer_cast<WdoRemoveBatchResult>(remove.getResult()), nullptr);

    // A kind outside the table, or none set, is refused unsent.
    for (auto type : {static_cast<WfsBatchJobType>(5), static_cast<WfsBatchJobType>(-1)}) {
        const int before = sentAll();
        WfsGetBatchJobResultInnerCall odd(options());
        odd.setJobType(type);
        odd.setJobId(sp("job"));
        auto h = ctx();
        odd.execute(h);
        EXPECT_EQ(message(h), "Unsupported job type: " + std::to_string(static_cast<int32_t>(type)));
        EXPECT_EQ(sentAll(), before);
    }
    WfsGetBatchJobResultInnerCall unset(options());
    unset.setJobId(sp("job"));
    auto h = ctx();
    unset.execute(h);
    EXPECT_EQ(message(h), "Unsupported job type: -1");
}

TEST_F(SecondPartTree, ContentSummaryAgreesBetweenServerAndClientWalk) {
    // The four paths cover a nested tree, a smaller one, an empty directory and a plain file, each
    // counted once by the service and once by the client's own walk.
    for (const char* path : {"/cs", "/cs/a", "/cs/b", "/cs/f1"}) {
        WfsGetContentSummaryInnerCall server(options());
        server.setPath(sp(path));
        server.setServerMode(true);
        auto c = ctx();
        server.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        // Taken after the server call and before the client walk, so the difference below belongs
        // to the walk alone.
        const int listings = sent("getListing");
        WfsGetContentSummaryInnerCall client(options(1));
        client.setPath(sp(path));
        client.execute(c);
        ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
        const auto& s = *server.getResponse();
        const auto& k = *client.getResponse();
        EXPECT_EQ(k.getLength(), s.getLength()) << path;
        EXPECT_EQ(k.getFileCount(), s.getFileCount()) << path;
        EXPECT_EQ(k.getDirectoryCount(), s.getDirectoryCount()) << path;
        // A walk over listings can't learn quotas or space figures, so the quotas stay at -1 and
        // the other two at 0.
        EXPECT_EQ(k.getQuota(), -1);
        EXPECT_EQ(k.getSpaceQuota(), -1);
        EXPECT_EQ(k.getSpaceConsumed(), 0);
        EXPECT_EQ(k.getSnapshotLength(), 0);
        // One page per two entries of every directory walked, none for a file.
        const int expected = std::string(path) == "/cs"     ? 2 + 2 + 1 + 1
                             : std::string(path) == "/cs/a" ? 2 + 1
                             : std::string(path) == "/cs/b" ? 1
                                                            : 0;
        EXPECT_EQ(sent("getListing") - listings, expected) << path;
    }
    WfsGetContentSummaryInnerCall whole(options());
    whole.setPath(sp("/cs"));
    auto c = ctx();
    whole.execute(c);
    EXPECT_EQ(whole.getResponse()->getLength(), 15);
    EXPECT_EQ(whole.getResponse()->getFileCount(), 5);
    EXPECT_EQ(whole.getResponse()->getDirectoryCount(), 4);
    // The summary object keeps its count in an atomic, which is why it is read with load(); the
    // response above holds the same number as a plain value.
    EXPECT_EQ(whole.getSummary()->fileCount.load(), 5);

    WfsGetContentSummaryInnerCall missing(options());
    missing.setPath(sp("/cs/none"));
    const int listings = sent("getListing");
    auto h = ctx();
    missing.execute(h);
    EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::FileNotFound);
    // A failed count leaves the length at -1, which differs from the 0 of an empty directory. A
    // missing path is noticed before a listing is asked for.
    EXPECT_EQ(missing.getResponse()->getLength(), -1);
    EXPECT_EQ(sent("getListing"), listings);
}

TEST_F(SecondPartTree, AnUntrustedServerAnswerIsRecountedAndKeepsItsQuotas) {
    // The stored server summary claims no files and no bytes, while the directory really holds two
    // files with 4 bytes together. The counts must come from the walk; the quotas and space
    // figures are known to the service alone and are taken from its answer.
    inodes(R"([{"path": "/q", "isDir": true, "serverSummary": {"length": 0, "fileCount": 0, "directoryCount": 1,
                "quota": 100, "spaceConsumed": 8, "spaceQuota": 500, "snapshotLength": 3}},
               {"path": "/q/e", "length": 4}, {"path": "/q/g"}])");
    WfsGetContentSummaryInnerCall call(options());
    call.setPath(sp("/q"));
    call.setServerMode(true);
    auto c = ctx();
    call.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    const auto& r = *call.getResponse();
    EXPECT_EQ(r.getFileCount(), 2);
    EXPECT_EQ(r.getLength(), 4);
    EXPECT_EQ(r.getDirectoryCount(), 1);
    EXPECT_EQ(r.getQuota(), 100);
    EXPECT_EQ(r.getSpaceQuota(), 500);
    EXPECT_EQ(r.getSpaceConsumed(), 8);
    EXPECT_EQ(r.getSnapshotLength(), 3);
    // One server answer and one listing: the two files of /q fit on a single page of two.
    EXPECT_EQ(sent("getContentSummary"), 1);
    EXPECT_EQ(sent("getListing"), 1);

    // A server answer missing a figure is a failure, and no recount follows.
    answer("getContentSummary", "<response><summary><length>0</length></summary></response>");
    WfsGetContentSummaryInnerCall partial(options());
    partial.setPath(sp("/q"));
    partial.setServerMode(true);
    auto h = ctx();
    partial.execute(h);
    EXPECT_EQ(message(h), "Not Found required value : fileCount");
    // Still 1 from the first call: an answer with a missing figure ends the call and does not
    // start the walk.
    EXPECT_EQ(sent("getListing"), 1);
}

TEST_F(SecondPartTree, TheWalkGoesOnPastEmptyTruncatedPagesAndReportsWhatItCannotList) {
    // Each first page is given by the test, and the pages after it, if the walk asks for them, are
    // the emulator's real ones.
    struct Case {
        std::string firstPage;
        bool ok;
        int code;
        int64_t files;  // when ok
    } cases[] = {
        // An empty page that says more follow: the walk resumes from its marker (after "a").
        {"<response><nextMarker>%2Fcs%2Fa</nextMarker><isTruncated>true</isTruncated><fileStatuses/></response>", true,
         0, 2},
        {"<response><nextMarker></nextMarker><isTruncated>true</isTruncated><fileStatuses/></response>", false, 30002,
         0},
        // A directory gone while it is counted is passed over.
        {"<response><errCode>30001</errCode><errMsg>gone</errMsg></response>", true, 0, 0},
        {"<response><errCode>30018</errCode><errMsg>denied</errMsg></response>", false, 30018, 0},
    };
    for (const auto& k : cases) {
        // Covers one request only, so the listings that follow come from the real tree.
        answer("getListing", k.firstPage);
        WfsGetContentSummaryInnerCall call(options());
        call.setPath(sp("/cs"));
        auto c = ctx();
        call.execute(c);
        ASSERT_EQ(c->isOk(), k.ok) << k.firstPage << ": " << c->getStatus()->toString();
        if (k.ok) {
            EXPECT_EQ(call.getResponse()->getFileCount(), k.files) << k.firstPage;
        } else {
            // 30002, given for the missing marker, is the code that the next test checks as
            // Corruption. A refused listing keeps the code 30018 of the service.
            EXPECT_EQ(static_cast<int>(c->getWfsStatus()->getCode()), k.code);
            EXPECT_EQ(call.getResponse()->getLength(), -1);
        }
    }
}

// A directory whose pages keep saying more follow, and name markers that lead back to names
// already used (the same again, two in turn) or none: the client-side count stops with one
// 30002 after a few pages. The emulator's switch stops after 30 such pages, so a walk that
// does not check its markers ends too, without the failure.
TEST_F(SecondPartTree, ACountWhoseListingDoesNotMoveOnFailsInsteadOfLooping) {
    inodes(R"([{"path": "/loop", "isDir": true}, {"path": "/loop/p", "length": 1}, {"path": "/loop/q", "length": 1},
               {"path": "/loop/r", "length": 1}])");
    // The count lists in pages of two, so a marker that does not move on still lets the walk
    // reach a name it used before on a later page: [p q], [r], [] naming p, [q r] ending at r
    // again. Both kinds of repeated marker end there; without a marker the count stops at once
    // (after the two pages that lead to it).
    struct Outcome {
        const char* says;
        int pages;
    };
    // Keyed by the names of the shared cases. A case added there without an entry here fails the
    // ASSERT below instead of making at() throw.
    const std::map<std::string, Outcome> outcomes = {
        {"the same marker again", {"whose next marker \"/loop/r\" was used before", 4}},
        {"two markers in turn", {"whose next marker \"/loop/r\" was used before", 4}},
        {"no next marker", {"without a next marker", 3}},
    };
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(outcomes.count(c.name), 1u) << "an outcome for every shared case";
        const Outcome& expected = outcomes.at(c.name);
        ASSERT_TRUE(
            emulator().configure(wirax::testing::namespaceMarkerSwitch("/loop", c.markersUnder("/loop/", "p", "q"))));
        // The log keeps growing from case to case, so the pages are counted as a difference.
        const int before = sent("getListing");
        WfsGetContentSummaryInnerCall call(options());
        call.setPath(sp("/loop"));
        auto h = ctx();
        call.execute(h);
        ASSERT_FALSE(h->isOk());
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::Corruption);
        // The message has to name the reason and the directory, so that a stuck listing can be
        // found in a deep tree.
        EXPECT_NE(message(h).find(std::string("Truncated listing page ") + expected.says + " of /loop"),
                  std::string::npos)
            << message(h);
        EXPECT_EQ(sent("getListing") - before, expected.pages);
    }
}

// Subdirectories found on a page are counted at once: the listings of eight directories,
// each held back by the service, are under way together (one after the other, the service
// never holds more than one).
TEST_F(SecondPartTree, SubdirectoriesAreCountedInParallel) {
    // The raw strings break off where the number goes. For d = 0 the loop adds the directory
    // "/par/d0" and the file "/par/d0/f" of length 1.
    std::string tree = R"([{"path": "/par", "isDir": true})";
    for (int d = 0; d < 8; ++d) {
        tree += R"(,{"path": "/par/d)" + std::to_string(d) + R"(", "isDir": true}, {"path": "/par/d)" +
                std::to_string(d) + R"(/f", "length": 1})";
    }
    inodes(tree + "]");
    // The page size is raised from the fixture's 2, so that the eight directories arrive on one
    // page. That makes nine listings: one for /par and one for each directory.
    post("/__control/config", R"({"defaultMaxKeys": 100, "delays": {"getListing": 0.4}})");
    WfsGetContentSummaryInnerCall call(options());
    call.setPath(sp("/par"));
    auto c = ctx();
    call.execute(c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    EXPECT_EQ(call.getResponse()->getFileCount(), 8);
    EXPECT_EQ(sent("getListing"), 9);
    const auto doc = json("/__control/rpcs");
    ASSERT_TRUE(doc["mostHeldAtOnce"].HasMember("getListing"));
    // Asks for two held at once and not eight, since how many run together depends on threads and
    // timing. Two are enough to rule out a walk that goes one by one.
    EXPECT_GE(doc["mostHeldAtOnce"]["getListing"].GetInt(), 2);
}

// Each request type has its own time-out in the store's settings: a type held back longer
// than its time-out fails, while another type held back as long is answered.
TEST_F(SecondPartTree, ADelayedRequestTypeRunsIntoItsOwnTimeOut) {
    auto config = std::make_shared<WfsStoreConfig>();
    config->storeUri = sp("tqr://ns1." + emulator().endpoint() + "/");
    config->loginUser = std::make_shared<WdoLoginUser>(sp("alice"));
    // With the retry count at 0 a timed-out request is not tried again, so the first call fails at
    // its first time-out. These keys are not the ones the fixture posts, so the emulator has to
    // know them as well for the second call to be answered.
    for (const auto& [key, value] : std::map<std::string, std::string>{{"fs.tqr.accessKeyId", "test-ak"},
                                                                       {"fs.tqr.accessKeySecret", "test-sk"},
                                                                       {"fs.tqr.second.level.domain.enable", "true"},
                                                                       {"fs.tqr.region", "cn-test"},
                                                                       {"fs.tqr.tmp.data.cleaner.enable", "false"},
                                                                       {"fs.tqr.retry.count", "0"},
                                                                       {"fs.tqr.getLinkTarget.timeout", "300"}}) {
        config->setString(key, value);
    }
    auto start = std::make_shared<WdoHandleCtx>();
    // The cast gives null when no store was made or it is of another class; the ASSERT then shows
    // the status of the start context.
    auto store = std::dynamic_pointer_cast<WfsStoreSystem>(
        WdoStoreService::getInstance()->getRepository()->getStore(start, config));
    ASSERT_TRUE(store) << start->getStatus()->toString();
    post("/__control/config", R"({"delays": {"getLinkTarget": 1.0, "isFileClosed": 1.0}})");
    // Both calls below share these options, and each call puts the time-out of its own type into
    // them. That is why the value is read right after each call.
    auto options = store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false);

    WfsGetLinkTargetInnerCall delayed(options);
    delayed.setPath(sp("/cs/link"));
    auto c = store->createWfsStoreHandleCtx(nullptr);
    delayed.execute(c);
    EXPECT_FALSE(c->isOk());
    // The configured time-out was in force for this type, so the failure fits the delay being
    // longer than that.
    EXPECT_EQ(options->getTimeout(), 300);

    WfsIsFileClosedInnerCall patient(options);
    patient.setPath(sp("/cs/f1"));
    auto h = store->createWfsStoreHandleCtx(nullptr);
    patient.execute(h);
    EXPECT_TRUE(h->isOk()) << h->getStatus()->toString();
    EXPECT_TRUE(patient.getResult());
    // The second type is held back just as long but has no setting of its own. Its time-out
    // replaced the 300 left in the shared options; had the 300 stayed, this call would have failed
    // too.
    EXPECT_GT(options->getTimeout(), 1000);
}

}  // namespace
