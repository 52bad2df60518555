// The object store's meta calls that read what the store keeps beside an object (symbolic
// links, stored checksums, extended attributes and ACL of the meta info) and the content
// summary, through the store's meta table and perform on the object-store emulator, in both
// dialects.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-cloud/tests/WdcObjectStoreSuite.h"
#include "wirax-store/core/WdoAclStatus.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoCreateSymlinkCall.h"
#include "wirax-store/core/WdoFileChecksum.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoGetAclStatusCall.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileChecksumCall.h"
#include "wirax-store/core/WdoGetLinkTargetCall.h"
#include "wirax-store/core/WdoGetXAttrsCall.h"
#include "wirax-store/core/WdoListXAttrsCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using wirax::testing::callStr;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Runs a store's metadata read calls against an emulated object store and checks the status, the
// result and, where it matters, whether a request went out at all. Each test takes the meta table
// from a store, makes a context, fills an options record, builds the call from both and hands it
// to the shared runner. The outcome then sits in two places: status and message in the context,
// the value in the call object, so tests keep hold of both. Tests write under key prefixes of
// their own (sl, ck, lc, xa, xs, cs), which keeps their objects apart in the one bucket.
class WdcMetaReadCallsTest : public wirax::testing::ObjectStoreSuite {
protected:
    // The meta info header of an object, as the store writes it.
    static std::pair<std::string, std::string> metaHeader(const std::shared_ptr<WdoFileMetaInfo>& meta) {
        // The header name below is fixed to the kvy dialect, so the pair is of use for objects put
        // through that dialect.
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        auto text = WdcKvyUtils::fileMetaInfoToJsonString(ctx, meta);
        // A non-fatal check, because the fatal gtest assertions return void and cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(ctx->isOk());
        return {"x-kvy-meta-wirax", *text};
    }
    // A running total that includes the puts made as preparation. Tests therefore take it before a
    // step and compare afterwards instead of expecting an absolute number.
    size_t requests() const { return emulator().journal().size(); }

    // A template because the result is a member of the concrete call type: the caller keeps its
    // typed pointer and reads the result from there after this returns. The context handed back is
    // the one passed in. A null call is recorded as a test failure and nothing is performed.
    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> run(const std::shared_ptr<WdoStore>& s, const std::shared_ptr<Call>& call,
                                           const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
        EXPECT_TRUE(call);
        if (call) s->perform(ctx, call);
        return ctx;
    }
};

// ---- symbolic links ----

TEST_F(WdcMetaReadCallsTest, ASymlinkIsWrittenOnceInItsOwnBucketAndReadBackAsAFullPath) {
    auto s = store("kvy");
    auto meta = s->getMetaOperation();
    put("kvy", "sl/data", "payload");
    // Returns the context together with the flag, so that a refusal can be checked on both sides:
    // a failed status and a result that stayed false.
    auto create = [&](const std::string& link, const std::string& target) {
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->createSymlinkOptions(ctx);
        options->linkPath = callStr(link);
        options->targetPath = callStr(target);
        auto call = meta->createSymlinkCall(ctx, options);
        run(s, call, ctx);
        // The runner only records a null call and carries on, so the pointer is tested again
        // before it is read.
        return std::pair{ctx, call ? call->result : false};
    };
    auto made = create("kvy://test-bucket/sl/link", "kvy://test-bucket/sl/data");
    ASSERT_TRUE(made.first->isOk()) << made.first->getStatus()->toString();
    EXPECT_TRUE(made.second);
    // Neither key contains the word symlink, so the filter matches on what the link request itself
    // adds and passes over the PUT that stored sl/data.
    auto puts = emulator().journal().withMethod("PUT").withPathContaining("symlink");
    ASSERT_EQ(puts.size(), 1u);
    // The condition travels with the write itself, which leaves no gap between a check and the PUT
    // in which another writer could create the key.
    EXPECT_EQ(puts[0].header("x-kvy-forbid-overwrite"), "true");

    // An existing object, a file or a link, is never replaced by a link.
    for (const std::string taken : {"kvy://test-bucket/sl/data", "kvy://test-bucket/sl/link"}) {
        SCOPED_TRACE(taken);
        // The target differs from the one the link already has. If sl/link were replaced after
        // all, the read further down would return sl/other instead of sl/data.
        auto again = create(taken, "kvy://test-bucket/sl/other");
        EXPECT_FALSE(again.first->isOk());
        EXPECT_FALSE(again.second);
    }
    auto target = [&](const std::string& path) {
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getLinkTargetOptions(ctx);
        options->path = callStr(path);
        auto call = meta->getLinkTargetCall(ctx, options);
        run(s, call, ctx);
        return std::pair{ctx, call ? call->result : nullptr};
    };
    // The link was created from paths without user info, while this path carries some. The result
    // must not pick it up from the path used for reading.
    auto read = target("kvy://id:secret:token@test-bucket/sl/link");
    ASSERT_TRUE(read.first->isOk()) << read.first->getStatus()->toString();
    ASSERT_TRUE(read.second);
    EXPECT_EQ(*read.second, "kvy://test-bucket/sl/data") << "the target, without the caller's user info";
    // A plain object is no link, a missing key fails: no result either way.
    for (const std::string path : {"kvy://test-bucket/sl/data", "kvy://test-bucket/sl/missing"}) {
        auto failed = target(path);
        EXPECT_FALSE(failed.first->isOk()) << path;
        EXPECT_FALSE(failed.second) << path;
    }
}

// A link and a target in different buckets are refused before anything is sent: the link
// object could only name a key of its own bucket.
TEST_F(WdcMetaReadCallsTest, ASymlinkAcrossBucketsIsRefusedBeforeAnyRequest) {
    auto s = store("kvy");
    auto meta = s->getMetaOperation();
    // Taken before the options and the call are built, so a request sent while building would be
    // counted as well as one sent by perform.
    const size_t before = requests();
    auto ctx = s->createStoreHandleCtx(nullptr);
    auto options = meta->createSymlinkOptions(ctx);
    options->linkPath = callStr("kvy://test-bucket/link");
    options->targetPath = callStr("kvy://other-bucket/data");
    // Set to show that asking for the parent to be created does not get a request out ahead of the
    // bucket check.
    options->createParent = true;
    auto call = meta->createSymlinkCall(ctx, options);
    run(s, call, ctx);
    EXPECT_EQ(ctx->getStatus()->code, 4131);
    EXPECT_EQ(
        *ctx->getErrMsg(),
        "symlink linkBucket and targetBucket should be same, linkBucket: test-bucket, targetBucket: other-bucket");
    // The call object exists even though the operation is refused: the mismatch is reported when
    // the call is performed or built, through the context, and not by a null call.
    EXPECT_FALSE(call->result);
    EXPECT_EQ(requests(), before);
}

// ---- stored checksums ----

struct ChecksumCase {
    const char* scheme;
    const char* key;
    // In the table 1 stands for CRC32, 2 for CRC64ECMA and 3 for MD5. Values outside these are
    // there to be refused. The loop narrows the number to int8_t, so a new row has to stay within
    // that range.
    int type;
    int code;               // 0: a checksum
    // Null when the message is not compared, as for the missing key, where the code alone is
    // checked.
    const char* text;       // the stored text, or the refusal
    // Null in the refusal rows, which leave the loop body before this field is read.
    const char* algorithm;  // for a checksum
    bool sends;             // whether a request goes out
};

// Stores the same three shapes in each dialect (an object with checksums, one without, a directory
// known only by its child), then runs one table over them. Each row fixes the code, the text and
// whether perform reached the network.
TEST_F(WdcMetaReadCallsTest, AChecksumIsTheOneStoredForItsTypeOrARefusal) {
    const std::string md5 = "jXd/OF09/siBXSD3SWAm3A==";  // of "data"
    // Both dialects share the emulator's bucket, and a PUT keeps only its own dialect's meta
    // headers: each dialect gets keys of its own so one's objects do not replace the other's.
    const auto keyOf = [](const std::string& scheme, const std::string& key) {
        // An empty key stays empty so that its row asks for the bucket root; with the prefix it
        // would become the ordinary key "kvy-". Otherwise "kvy" and "ck/full" give "kvy-ck/full".
        return key.empty() ? key : scheme + "-" + key;
    };
    for (const std::string scheme : {"kvy", "s3"}) {
        const std::string prefix = scheme == "kvy" ? "x-kvy-" : "x-amz-";
        // The type 1 rows expect these same digits back, so the checksum is taken from the stored
        // header as it stands. The MD5 has to be the true digest of the body, since Content-MD5 is
        // defined as a check on the content sent.
        put(scheme, keyOf(scheme, "ck/full"), "data",
            {{prefix + "meta-hash-crc32ecma", "3735928559"}, {"Content-MD5", md5}});
        put(scheme, keyOf(scheme, "ck/bare"), "data");
        // No object is stored for ck/dir itself. It exists only as the prefix of this child, so
        // recognising it as a folder takes a request, unlike the bucket root.
        put(scheme, keyOf(scheme, "ck/dir/child"), "x");
    }
    // A type that the dialect does not support is refused without a request, even for an object
    // that exists. The test writes no CRC64 of its own, so the type 2 row relies on the value the
    // emulator supplies for the body "data". The two dialects word the refusal of type 0
    // differently.
    const std::vector<ChecksumCase> cases = {
        {"kvy", "ck/full", 1, 0, "3735928559", "CRC32", true},
        {"kvy", "ck/full", 2, 0, "14062946763493764991", "CRC64ECMA", true},
        {"kvy", "ck/full", 3, 0, "jXd/OF09/siBXSD3SWAm3A==", "MD5", true},
        {"kvy", "ck/bare", 3, 4001, "The object has no stored checksum of type 3.", nullptr, true},
        {"kvy", "ck/bare", 1, 4001, "The object has no stored checksum of type 1.", nullptr, true},
        {"kvy", "ck/full", 0, 4001, "The checksum type 0 is not supported.", nullptr, false},
        {"kvy", "ck/full", 9, 4001, "The checksum type 9 is not supported.", nullptr, false},
        {"kvy", "ck/dir", 1, 4001, "The path is a folder.", nullptr, true},
        {"kvy", "", 1, 4001, "The path is a folder.", nullptr, false},
        {"kvy", "ck/missing", 1, 3001, nullptr, nullptr, true},
        {"s3", "ck/full", 1, 0, "3735928559", "CRC32", true},
        {"s3", "ck/full", 2, 4001, "The checksum type 2 is not supported for non-kvy.", nullptr, false},
        {"s3", "ck/full", 0, 4001, "The checksum type is not supported.", nullptr, false},
        {"s3", "ck/bare", 1, 4001, "The object has no stored checksum of type 1.", nullptr, true},
        {"s3", "ck/dir", 1, 4001, "The path is a folder.", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.key + " type " + std::to_string(c.type));
        auto s = store(c.scheme);
        auto meta = s->getMetaOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getFileChecksumOptions(ctx);
        options->path = callStr(std::string(c.scheme) + "://test-bucket/" + keyOf(c.scheme, c.key));
        options->checksumType = static_cast<int8_t>(c.type);
        auto call = meta->getFileChecksumCall(ctx, options);
        // Taken after the puts and after the call is built, so the difference covers perform
        // alone.
        const size_t before = requests();
        run(s, call, ctx);
        // Only tells whether something was sent. The number of requests is left open, so a lookup
        // may take one or several.
        EXPECT_EQ(requests() > before, c.sends);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
        if (c.code != 0) {
            EXPECT_FALSE(call->result) << "a refusal has no checksum, not an empty one";
            if (c.text) {
                EXPECT_EQ(*ctx->getErrMsg(), c.text);
            }
            // A refusal has no result, and everything below dereferences it.
            continue;
        }
        ASSERT_TRUE(call->result);
        EXPECT_EQ(*call->result->toString(), c.text);
        EXPECT_EQ(call->result->getMode(), c.type);
        EXPECT_EQ(*call->result->getAlgorithmName(), c.algorithm);
        // The size of the object in bytes, 4 for "data", and not the length of the checksum text.
        // It holds for each success row because they all read ck/full.
        EXPECT_EQ(call->result->length, 4);
    }
}

// A link is followed once: the checksum and length are the target's; a link to a directory
// is refused as the directory is.
TEST_F(WdcMetaReadCallsTest, AChecksumThroughALinkIsTheTargets) {
    auto s = store("kvy");
    auto meta = s->getMetaOperation();
    // The body is 11 bytes long, unlike the 4-byte body used elsewhere, and the length check below
    // relies on that number.
    put("kvy", "lc/target", "longer data", {{"x-kvy-meta-hash-crc32ecma", "42"}});
    put("kvy", "lc/dir/child", "x");
    for (const auto& [link, target] :
         std::vector<std::pair<std::string, std::string>>{{"lc/link", "lc/target"}, {"lc/dirlink", "lc/dir"}}) {
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->createSymlinkOptions(ctx);
        options->linkPath = callStr("kvy://test-bucket/" + link);
        options->targetPath = callStr("kvy://test-bucket/" + target);
        // The call is not kept, because the status in the context is enough to tell whether the
        // link was made.
        run(s, meta->createSymlinkCall(ctx, options), ctx);
        // Fatal, since the reads below mean nothing without both links. The second link must
        // succeed although lc/dir has no object of its own: a target that is only a prefix is
        // accepted at creation and refused when the checksum is read.
        ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    }
    auto checksum = [&](const std::string& key) {
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getFileChecksumOptions(ctx);
        options->path = callStr("kvy://test-bucket/" + key);
        options->checksumType = 1;
        auto call = meta->getFileChecksumCall(ctx, options);
        run(s, call, ctx);
        return std::pair{ctx, call->result};
    };
    auto viaLink = checksum("lc/link");
    ASSERT_TRUE(viaLink.first->isOk()) << viaLink.first->getStatus()->toString();
    EXPECT_EQ(*viaLink.second->toString(), "42");
    EXPECT_EQ(viaLink.second->length, 11);
    auto toDir = checksum("lc/dirlink");
    EXPECT_EQ(toDir.first->getStatus()->code, 4001);
    EXPECT_EQ(*toDir.first->getErrMsg(), "The path is a folder.");
    EXPECT_FALSE(toDir.second);
}

// ---- extended attributes and ACL ----

class WdcXAttrCallsTest : public WdcMetaReadCallsTest {
protected:
    // Prepares four shapes for the tests: full meta info, meta info with just an owner and a
    // group, an object without any, and a directory that exists only through its child. The base
    // setup goes first because the store and the puts come from it.
    void SetUp() override {
        WdcMetaReadCallsTest::SetUp();
        s_ = store("kvy");
        meta_ = s_->getMetaOperation();
        auto info = std::make_shared<WdoFileMetaInfo>();
        info->setOwner(callStr("alice"));
        info->setGroup(callStr("staff"));
        // An octal literal: 01000 is the sticky bit and 0755 the usual rwxr-xr-x. The ACL test
        // reads both parts back, so dropping the leading 1 would break its sticky bit check.
        info->setPermission(std::make_shared<WdoFilePermission>(static_cast<int16_t>(01755)));
        info->setAclSpec(callStr("user:bob:r-x,group::r--"));
        // The name "a" appears in namespaces 1 and 2, so a match by name alone would return two
        // entries. Tests also compare against this exact order, so a new attribute or a changed
        // order must be carried into their expected lists.
        info->setXAttrs(std::make_shared<WdoFileMetaInfo::XAttrList>(WdoFileMetaInfo::XAttrList{
            std::make_shared<WdoXAttr>(1, callStr("a"), callStr("user a")),
            std::make_shared<WdoXAttr>(2, callStr("a"), callStr("trusted a")),
            std::make_shared<WdoXAttr>(1, callStr("b"), callStr("user b")),
        }));
        put("kvy", "xa/full", "x", {metaHeader(info)});
        // Permission, ACL spec and attributes are deliberately left unset, which makes this object
        // differ from xa/plain: here meta info exists but has gaps.
        auto bare = std::make_shared<WdoFileMetaInfo>();
        bare->setOwner(callStr("carol"));
        bare->setGroup(callStr("users"));
        put("kvy", "xa/bare", "x", {metaHeader(bare)});
        put("kvy", "xa/plain", "x");
        put("kvy", "xa/implicit/child", "x");
    }
    // A fresh context for each call, since the status is kept in it and would otherwise mix with
    // that of an earlier call.
    std::shared_ptr<WdoStoreHandleCtx> ctx() { return s_->createStoreHandleCtx(nullptr); }
    // Renders entries as namespace, name and value, for example "1:a:user a". A null list comes
    // out the same as an empty one, so a test that cares about the difference has to check the
    // pointer first.
    static std::vector<std::string> shown(const std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>& list) {
        std::vector<std::string> out;
        if (list) {
            for (const auto& a : *list) out.push_back(a->toString());
        }
        return out;
    }
    // A null list of wanted attributes asks for all of them. The extra keys are string settings
    // placed on the options record next to its typed fields; one test uses them to turn off the
    // extended status.
    std::pair<std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>>> get(
        const std::string& key, std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>> wanted,
        const std::map<std::string, std::string>& keys = {}) {
        auto c = ctx();
        auto options = meta_->getXAttrsOptions(c);
        options->path = callStr("kvy://test-bucket/" + key);
        options->xattrs = std::move(wanted);
        for (const auto& [k, v] : keys) options->setString(k, v);
        auto call = meta_->getXAttrsCall(c, options);
        run(s_, call, c);
        return {c, call->result};
    }

    std::shared_ptr<WdoStore> s_;
    std::shared_ptr<WdoMetaOperation> meta_;
};

// A null request list means no filter and returns everything, whereas a list whose entries have no
// usable name is still a filter and returns nothing. For the kept order, asking for b and then a
// still yields a before b.
TEST_F(WdcXAttrCallsTest, RequestedAttributesMatchByNamespaceAndName) {
    using List = std::vector<std::shared_ptr<WdoXAttr>>;
    auto want = [](List entries) { return std::make_shared<List>(std::move(entries)); };
    struct Case {
        const char* what;
        std::shared_ptr<List> wanted;
        std::vector<std::string> expected;
    } cases[] = {
        {"all when none is asked for", nullptr, {"1:a:user a", "2:a:trusted a", "1:b:user b"}},
        {"the namespace decides between equal names",
         want({std::make_shared<WdoXAttr>(2, callStr("a"), nullptr)}),
         {"2:a:trusted a"}},
        {"a name the object lacks is left out",
         want({std::make_shared<WdoXAttr>(1, callStr("b"), nullptr),
               std::make_shared<WdoXAttr>(1, callStr("zz"), nullptr)}),
         {"1:b:user b"}},
        {"entries without a name are ignored",
         want({std::make_shared<WdoXAttr>(1, callStr(""), nullptr), std::make_shared<WdoXAttr>(1, nullptr, nullptr)}),
         {}},
        {"the stored order is kept",
         want({std::make_shared<WdoXAttr>(1, callStr("b"), nullptr),
               std::make_shared<WdoXAttr>(1, callStr("a"), nullptr)}),
         {"1:a:user a", "1:b:user b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = get("xa/full", c.wanted);
        ASSERT_TRUE(got.first->isOk()) << got.first->getStatus()->toString();
        // Needed before the comparison because the rendering helper hides a null list: the row of
        // nameless entries must give an empty list, not a missing one.
        ASSERT_TRUE(got.second);
        EXPECT_EQ(shown(got.second), c.expected);
    }
}

// Separates three outcomes that look alike to a caller: meta info without attributes succeeds with
// an empty list, a path without meta info fails with 4120, and a path that does not exist fails
// with 3001.
TEST_F(WdcXAttrCallsTest, MetaInfoWithoutAttributesHasNoneAndNoMetaInfoIsRefused) {
    // Meta info without an attribute list: an empty list, in both calls.
    auto bare = get("xa/bare", nullptr);
    ASSERT_TRUE(bare.first->isOk()) << bare.first->getStatus()->toString();
    ASSERT_TRUE(bare.second);
    EXPECT_TRUE(bare.second->empty());
    auto c = ctx();
    auto options = meta_->listXAttrsOptions(c);
    options->path = callStr("kvy://test-bucket/xa/bare");
    auto list = meta_->listXAttrsCall(c, options);
    run(s_, list, c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    ASSERT_TRUE(list->result);
    EXPECT_TRUE(list->result->empty());

    // No meta info at all: an object written without it, an implicit directory, the root,
    // and a status read without the extended flag.
    struct Case {
        const char* key;
        // Filled only for xa/full. That object does have meta info and attributes, so its refusal
        // comes from the setting and not from what is stored.
        std::map<std::string, std::string> keys;
    } cases[] = {
        {"xa/plain", {}},
        {"xa/implicit", {}},
        {"", {}},
        {"xa/full", {{"WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED", "false"}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        auto refused = get(k.key, nullptr, k.keys);
        EXPECT_EQ(refused.first->getStatus()->code, 4120);
        EXPECT_EQ(*refused.first->getErrMsg(), "metaInfo or xAttr is null");
        EXPECT_FALSE(refused.second);
    }
    auto missing = get("xa/none", nullptr);
    // The failed lookup of the path keeps its own code and is not turned into the 4120 used for
    // absent meta info.
    EXPECT_EQ(missing.first->getStatus()->code, 3001);
}

// Checks the list call and the ACL call against the same stored record, then the ACL call against
// a partial record and an object with none.
TEST_F(WdcXAttrCallsTest, ListAndAclStatusReadTheStoredMetaInfo) {
    auto c = ctx();
    auto options = meta_->listXAttrsOptions(c);
    options->path = callStr("kvy://test-bucket/xa/full");
    auto list = meta_->listXAttrsCall(c, options);
    run(s_, list, c);
    ASSERT_TRUE(c->isOk()) << c->getStatus()->toString();
    // The same three entries, in the same order, as a get without a request list.
    EXPECT_EQ(shown(list->result), (std::vector<std::string>{"1:a:user a", "2:a:trusted a", "1:b:user b"}));

    auto acl = [&](const std::string& key) {
        auto actx = ctx();
        auto aoptions = meta_->getAclStatusOptions(actx);
        aoptions->path = callStr("kvy://test-bucket/" + key);
        auto call = meta_->getAclStatusCall(actx, aoptions);
        run(s_, call, actx);
        return std::pair{actx, call->result};
    };
    auto full = acl("xa/full");
    ASSERT_TRUE(full.first->isOk()) << full.first->getStatus()->toString();
    ASSERT_TRUE(full.second);
    EXPECT_EQ(*full.second->getOwner(), "alice");
    EXPECT_EQ(*full.second->getGroup(), "staff");
    ASSERT_TRUE(full.second->getPermission());
    EXPECT_EQ(full.second->getPermission()->toShort(), 01755);
    EXPECT_TRUE(full.second->isStickyBit());
    // The stored spec "user:bob:r-x,group::r--" splits at the comma into two entries, and the
    // named one stays first.
    ASSERT_EQ(full.second->getEntries()->size(), 2u);
    EXPECT_EQ(*full.second->getEntries()->at(0)->getName(), "bob");

    auto bare = acl("xa/bare");
    ASSERT_TRUE(bare.first->isOk()) << bare.first->getStatus()->toString();
    EXPECT_EQ(*bare.second->getOwner(), "carol");
    // An unset permission stays null instead of becoming a default mode, and the sticky bit
    // question must then answer false without a permission to look at.
    EXPECT_FALSE(bare.second->getPermission());
    EXPECT_FALSE(bare.second->isStickyBit());
    // The entries are an empty list, not null, when no ACL spec was stored, so they can be read
    // without a check.
    EXPECT_TRUE(bare.second->getEntries()->empty());

    auto plain = acl("xa/plain");
    EXPECT_EQ(plain.first->getStatus()->code, 4120);
    EXPECT_FALSE(plain.second);
}

// In the S3 dialect an object written without the meta info has none the calls can read.
TEST_F(WdcMetaReadCallsTest, AnS3ObjectWrittenWithoutMetaInfoHasNone) {
    auto s = store("s3");
    auto meta = s->getMetaOperation();
    // Put without extra headers, the S3 counterpart of xa/plain, and refused with the same code.
    put("s3", "xs/file", "x");
    auto ctx = s->createStoreHandleCtx(nullptr);
    auto options = meta->listXAttrsOptions(ctx);
    options->path = callStr("s3://test-bucket/xs/file");
    auto call = meta->listXAttrsCall(ctx, options);
    run(s, call, ctx);
    EXPECT_EQ(ctx->getStatus()->code, 4120);
    EXPECT_FALSE(call->result);
}

// ---- content summary ----

TEST_F(WdcMetaReadCallsTest, ContentSummaryCountsBothWaysAndRefusesAnEmptyPage) {
    // The second round writes the same keys with the same bodies over those of the first, so the
    // expected totals hold for both dialects even though they share a bucket.
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        auto s = store(scheme);
        auto meta = s->getMetaOperation();
        // The bodies add up to 5 + 3 + 1 + 0 = 9 bytes in three files. The directories are cs,
        // cs/sub, cs/sub/deeper and cs/empty, which makes four: the starting directory counts
        // itself, sub and deeper count although no marker was written for them, and the marker
        // cs/empty/ counts as a directory and not as a file.
        put(scheme, "cs/a", "12345");
        put(scheme, "cs/sub/b", "123");
        put(scheme, "cs/sub/deeper/c", "1");
        put(scheme, "cs/empty/", "");
        // The first two rows expect equal totals. In the second the page size of 1 spreads the
        // keys over several pages, so a count that lost or repeated something between pages would
        // differ. A file as the path counts itself and no directory.
        struct Case {
            std::string key;
            std::map<std::string, std::string> keys;
            int64_t length, files, directories;
        } cases[] = {
            {"cs", {}, 9, 3, 4},
            {"cs", {{"WDO_GET_CONTENT_SUMMARY_OPTS_PARALLEL", "true"}, {"WDO_LIST_OPTS_MAX_KEYS", "1"}}, 9, 3, 4},
            {"cs/a", {}, 5, 1, 0},
            {"cs/empty", {}, 0, 0, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key + (c.keys.empty() ? "" : " parallel"));
            auto ctx = s->createStoreHandleCtx(nullptr);
            auto options = meta->getContentSummaryOptions(ctx);
            options->path = callStr(scheme + "://test-bucket/" + c.key);
            for (const auto& [k, v] : c.keys) options->setString(k, v);
            auto call = meta->getContentSummaryCall(ctx, options);
            run(s, call, ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            ASSERT_TRUE(call->result);
            EXPECT_EQ(call->result->length, c.length);
            EXPECT_EQ(call->result->spaceConsumed, c.length);
            EXPECT_EQ(call->result->fileCount, c.files);
            EXPECT_EQ(call->result->directoryCount, c.directories);
            EXPECT_EQ(call->result->quota, -1);
            EXPECT_EQ(call->result->spaceQuota, -1);
        }
        // A page of no keys, or a page size that is no number, is refused before any request.
        for (const char* bad : {"0", "-5", "many"}) {
            SCOPED_TRACE(bad);
            // Taken anew for each bad value and after the successful summaries above, whose
            // requests must not count here.
            const size_t before = requests();
            auto ctx = s->createStoreHandleCtx(nullptr);
            auto options = meta->getContentSummaryOptions(ctx);
            options->path = callStr(scheme + "://test-bucket/cs");
            options->setString("WDO_LIST_OPTS_MAX_KEYS", bad);
            auto call = meta->getContentSummaryCall(ctx, options);
            run(s, call, ctx);
            EXPECT_EQ(ctx->getStatus()->code, 1008);
            EXPECT_FALSE(call->result);
            EXPECT_EQ(requests(), before);
        }
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getContentSummaryOptions(ctx);
        options->path = callStr(scheme + "://test-bucket/cs/none");
        auto call = meta->getContentSummaryCall(ctx, options);
        run(s, call, ctx);
        // A prefix without any key is a missing path, in contrast to cs/empty, whose marker alone
        // is enough for a successful summary of zero bytes and one directory.
        EXPECT_EQ(ctx->getStatus()->code, 3001);
        EXPECT_FALSE(call->result) << "no partial count";
    }
}

}  // namespace
