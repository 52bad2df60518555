// The object store's remove through its meta table, and the batch deletion below it, against
// the object-store emulator in both dialects: files, directories with and without recursive,
// the root, missing paths, parent markers, versions, patterns in the last component, and the
// failures of a batch (kept keys, refused retries, answers that cannot be read, listings that
// do not move on).
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcDeleteFilesInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectVersionsInnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectVersionsInnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wdc_meta_remove_test {

using wirax::testing::callStr;

struct Dialect {
    const char* scheme;
    int signer;  // index into kCallSigners
};
const std::vector<Dialect> kBothDialects = {{"kvy", 0}, {"s3", 3}};

inline constexpr char kRemoveScript[] = "object_store.py";

class WdcMetaRemoveCallsEmulatorTest : public wirax::testing::EmulatorSuite<kRemoveScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
    }
    void use(const Dialect& d) {
        dialect = d;
        store = wirax::testing::objectStore(d.scheme, emulator().endpoint());
        ASSERT_TRUE(store);
        meta = store->getMetaOperation();
    }
    std::shared_ptr<WdcObjectHttpOptions> writer() const {
        return wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[dialect.signer]);
    }
    void put(const std::vector<std::string>& keys,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        for (const auto& key : keys) {
            auto status = wirax::testing::rawPut(writer(), key, key.ends_with('/') ? "" : "abc", headers);
            ASSERT_EQ(status->code, 0) << key << ": " << status->toString();
        }
    }
    // Many objects at once, without a request each.
    void seed(const std::vector<std::string>& keys) {
        std::string objects;
        for (const auto& key : keys)
            objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + key + R"(", "size": 1})";
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                .status,
            200);
    }
    // The keys the bucket holds now.
    std::set<std::string> keys() const {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        std::set<std::string> found;
        if (!doc.HasMember("buckets") || !doc["buckets"].HasMember("test-bucket")) return found;
        for (const auto& member : doc["buckets"]["test-bucket"].GetObject()) found.insert(member.name.GetString());
        return found;
    }
    // The requests sent since the journal held `since`, as "<method> <decoded path>".
    std::vector<std::string> sentSince(size_t since) const {
        const auto journal = emulator().journal();
        std::vector<std::string> sent;
        for (size_t i = since; i < journal.size(); ++i)
            sent.push_back(journal[i].method + " " + journal[i].decodedPath());
        return sent;
    }
    size_t count(const std::vector<std::string>& sent, const std::string& start) const {
        size_t n = 0;
        for (const auto& line : sent) n += line.starts_with(start);
        return n;
    }

    struct Removed {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        bool result = false;
        std::vector<std::string> sent;
    };
    Removed remove(const std::string& path, bool recursive, const std::map<std::string, std::string>& options = {}) {
        const size_t since = emulator().journal().size();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->removeOptions(ctx);
        record->path = callStr(std::string(dialect.scheme) + "://test-bucket/" + path);
        record->recursive = recursive;
        for (const auto& [key, value] : options) record->setString(key, value);
        auto call = meta->removeCall(ctx, record);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (!call) return {ctx, false, {}};
        store->perform(ctx, call);
        return {ctx, call->result, sentSince(since)};
    }

    Dialect dialect{};
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoMetaOperation> meta;
};

// One path, in both dialects: what is refused (code and message), what is gone, which
// markers are written, and that a refusal deletes and writes nothing.
TEST_F(WdcMetaRemoveCallsEmulatorTest, RemoveDeletesOnePathOrRefusesIt) {
    const std::vector<std::string> tree = {"a/f",    "top",     "a/empty/",  "a/full/", "a/full/x", "a/imp/c/d",
                                           "a/dir/", "a/dir/1", "a/dir/s/2", "a/b?c",   "a/b"};
    struct Case {
        std::string path;
        bool recursive;
        int code;
        std::string message;  // empty: not checked
        std::set<std::string> gone;
        std::set<std::string> added;
    };
    const std::vector<Case> cases = {
        {"a/f", false, 0, "", {"a/f"}, {"a/"}},
        {"top", false, 0, "", {"top"}, {}},
        {"a/empty", false, 0, "", {"a/empty/"}, {"a/"}},
        {"a/empty/", false, 0, "", {"a/empty/"}, {"a/"}},
        {"a/full", false, 4109, "Dir is not empty but recursive is false: a/full", {}, {}},
        {"a/imp", false, 4109, "Dir is not empty but recursive is false: a/imp", {}, {}},
        {"a/dir", true, 0, "", {"a/dir/", "a/dir/1", "a/dir/s/2"}, {"a/"}},
        {"a/b?c", false, 0, "", {"a/b?c"}, {"a/"}},
        {"", true, 4108, "Cannot delete root directory ", {}, {}},
        {"/", true, 4108, "Cannot delete root directory ", {}, {}},
        {"", false, 4109, "Dir is not empty but recursive is false: ", {}, {}},
        {"a/missing", true, 3001, "", {}, {}},
    };
    for (const auto& d : kBothDialects) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.scheme) + " " + c.path + (c.recursive ? " recursive" : ""));
            ASSERT_TRUE(emulator().reset());
            use(d);
            put(tree);
            auto removed = remove(c.path, c.recursive);
            EXPECT_EQ(removed.ctx->getStatus()->code, c.code) << removed.ctx->getStatus()->toString();
            if (!c.message.empty()) {
                EXPECT_EQ(*removed.ctx->getErrMsg(), c.message);
            }
            EXPECT_EQ(removed.result, c.code == 0);
            std::set<std::string> want(tree.begin(), tree.end());
            for (const auto& key : c.gone) want.erase(key);
            want.insert(c.added.begin(), c.added.end());
            EXPECT_EQ(keys(), want);
            if (c.code != 0) {
                EXPECT_EQ(count(removed.sent, "PUT"), 0u) << "a refusal writes nothing";
                EXPECT_EQ(count(removed.sent, "DELETE") + count(removed.sent, "POST"), 0u);
            }
        }
    }
}

// The parent's marker is written only when it is absent: one that is there keeps its meta
// info. A non-empty directory is told with a page of two keys, whatever its size.
TEST_F(WdcMetaRemoveCallsEmulatorTest, ParentMarkerKeepsItsMetaInfoAndEmptinessTakesOneSmallPage) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        ASSERT_TRUE(emulator().reset());
        use(d);
        const std::string metaHeader = std::string(d.scheme) == "kvy" ? "x-kvy-meta-owner" : "x-amz-meta-owner";
        put({"p/"}, {{metaHeader, "alice"}});
        put({"p/f"});
        std::vector<std::string> many;
        for (int i = 0; i < 1500; ++i) many.push_back("p/big/" + std::to_string(i));
        seed(many);
        ASSERT_TRUE(remove("p/f", false).result);
        const auto state = emulator().request("GET", "/__control/state").body;
        EXPECT_NE(state.find("alice"), std::string::npos) << "the parent's marker was rewritten";
        auto refused = remove("p/big", false);
        EXPECT_EQ(refused.ctx->getStatus()->code, 4109);
        size_t smallPages = 0;
        for (const auto& line : refused.sent) {
            EXPECT_EQ(line.find("max-keys=1000"), std::string::npos) << line;
            smallPages += line.find("max-keys=2") != std::string::npos;
        }
        EXPECT_EQ(smallPages, 1u) << testing::PrintToString(refused.sent);
    }
}

// A directory of 2500 keys goes with three multi-deletes; with versions every version and
// delete marker under it goes too, so nothing of it is left in the version listing.
TEST_F(WdcMetaRemoveCallsEmulatorTest, RecursiveRemoveDeletesEveryKeyAndWithVersionsEveryVersion) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        ASSERT_TRUE(emulator().reset());
        use(d);
        std::vector<std::string> many;
        for (int i = 0; i < 2500; ++i) many.push_back("r/big/" + std::to_string(10000 + i));
        seed(many);
        put({"r/keep"});
        auto removed = remove("r/big", true);
        ASSERT_TRUE(removed.result) << removed.ctx->getStatus()->toString();
        EXPECT_EQ(count(removed.sent, "POST"), 3u);
        EXPECT_EQ(count(removed.sent, "DELETE"), 0u);
        EXPECT_EQ(keys(), (std::set<std::string>{"r/", "r/keep"}));

        put({"v/d/x", "v/d/x", "v/d/y"});
        ASSERT_TRUE(remove("v/d/y", false).result) << "leaves a delete marker";
        auto versioned = remove("v/d", true, {{"WDO_REMOVE_OPTS_IS_DELETE_WITH_VERSIONS", "true"}});
        ASSERT_TRUE(versioned.result) << versioned.ctx->getStatus()->toString();
        EXPECT_EQ(keys().count("v/d/x"), 0u);
        // Every version of v/d/x and v/d/y, the delete marker included, went.
        WdcListObjectVersionsInnerCall versions(writer());
        versions.setBucket(callStr("test-bucket"));
        versions.setPrefix(callStr("v/"));
        auto listed = std::make_shared<WdcStoreHandleCtx>();
        versions.execute(listed);
        ASSERT_TRUE(listed->isOk()) << listed->getStatus()->toString();
        std::vector<std::string> left;
        for (const auto& entry : *versions.getResponse()->getObjectList()) left.push_back(*entry->getKey());
        EXPECT_EQ(left, std::vector<std::string>{"v/"}) << "only the parent's marker";
    }
}

// A pattern in the last component: the names of its directory that begin with the stem,
// deleted side by side; hidden names passed over on request; at the bucket root whole keys
// match; a directory that cannot be listed is 4112; failures of matches are all reported.
TEST_F(WdcMetaRemoveCallsEmulatorTest, PatternsMatchNamesOfTheirDirectory) {
    const std::vector<std::string> tree = {"g/log1", "g/log2/", "g/log2/in", "g/x", "g/_log3", "logroot", "lx"};
    struct Case {
        std::string path;
        bool recursive;
        std::map<std::string, std::string> options;
        int code;
        std::set<std::string> gone;
    };
    const std::vector<Case> cases = {
        {"g/log*", true, {}, 0, {"g/log1", "g/log2/", "g/log2/in"}},
        {"g/log*", false, {}, 4109, {"g/log1"}},
        {"g/*", true, {{"WDO_REMOVE_OPTS_IS_IGNORE_HIDDEN", "true"}}, 0, {"g/log1", "g/log2/", "g/log2/in", "g/x"}},
        {"g/*", true, {}, 0, {"g/log1", "g/log2/", "g/log2/in", "g/x", "g/_log3"}},
        {"log*", true, {}, 0, {"logroot"}},
        {"g/nothing*", true, {}, 0, {}},
        {"g*/log1", true, {}, 3001, {}},
    };
    for (const auto& d : kBothDialects) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.scheme) + " " + c.path + (c.recursive ? " recursive" : ""));
            ASSERT_TRUE(emulator().reset());
            use(d);
            put(tree);
            auto removed = remove(c.path, c.recursive, c.options);
            EXPECT_EQ(removed.ctx->getStatus()->code, c.code) << removed.ctx->getStatus()->toString();
            std::set<std::string> want(tree.begin(), tree.end());
            for (const auto& key : c.gone) want.erase(key);
            if (!c.gone.empty() && c.path.find('/') != std::string::npos) want.insert("g/");
            EXPECT_EQ(keys(), want);
        }
    }
    ASSERT_TRUE(emulator().reset());
    use(kBothDialects[0]);
    auto missing = remove("nodir/*", true);
    EXPECT_EQ(missing.ctx->getStatus()->code, 4112);
    EXPECT_EQ(*missing.ctx->getErrMsg(), "Failed to resolve path nodir/*");

    put({"h/a1", "h/a2", "h/a3"});
    ASSERT_TRUE(
        emulator().addFault(R"({"method": "DELETE", "path_regex": "h(%2F|/)a[12]", "status": 403, "count": -1})"));
    auto failed = remove("h/a*", true);
    EXPECT_FALSE(failed.result);
    const std::string message = *failed.ctx->getErrMsg();
    EXPECT_NE(message.find("2 deletions failed"), std::string::npos) << message;
    EXPECT_EQ(keys(), (std::set<std::string>{"h/", "h/a1", "h/a2"}));
}

// The batch deletion: a key the store keeps is read from the answer and retried alone, quiet
// or not; a refused retry fails the call naming the key; an answer that cannot be read is a
// failure, not a success; the caller's list keeps its order.
TEST_F(WdcMetaRemoveCallsEmulatorTest, BatchDeletionReadsPerKeyFailuresAndUnreadableAnswers) {
    for (const auto& d : kBothDialects) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(d.scheme) + (quiet ? " quiet" : " verbose"));
            ASSERT_TRUE(emulator().reset());
            use(d);
            const std::string lock = std::string(d.scheme) == "kvy" ? "x-kvy-meta-locked" : "x-amz-meta-locked";
            put({"k/z", "k/a"});
            put({"k/m"}, {{lock, "true"}});
            ASSERT_TRUE(emulator().addFault(R"({"method": "DELETE", "path_regex": "k(%2F|/)m", "status": 403})"));
            auto objects = std::make_shared<WdcDeleteFilesInnerCall::SummaryList>();
            for (const char* key : {"k/z", "k/m", "k/a"}) {
                auto summary = std::make_shared<WdoObjectSummary>();
                summary->setKey(callStr(key));
                objects->push_back(summary);
            }
            WdcDeleteFilesInnerCall call(writer());
            call.setBucket(callStr("test-bucket"));
            call.setObjects(objects);
            call.setQuiet(quiet);
            const size_t since = emulator().journal().size();
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            ASSERT_FALSE(ctx->isOk());
            EXPECT_NE(ctx->getErrMsg()->find("k/m"), std::string::npos) << *ctx->getErrMsg();
            const auto sent = sentSince(since);
            EXPECT_EQ(count(sent, "DELETE"), 1u) << "the kept key alone is retried";
            EXPECT_EQ(keys(), std::set<std::string>{"k/m"});
            EXPECT_EQ(*(*objects)[0]->getKey(), "k/z") << "the caller's list is not reordered";
            EXPECT_EQ(*(*objects)[2]->getKey(), "k/a");

            put({"u/1", "u/2"});
            ASSERT_TRUE(emulator().addFault(
                R"({"method": "POST", "status": 200, "body": "<DeleteResult><Deleted><Key>u/1</Key>", "count": 1})"));
            objects->clear();
            for (const char* key : {"u/1", "u/2"}) {
                auto summary = std::make_shared<WdoObjectSummary>();
                summary->setKey(callStr(key));
                objects->push_back(summary);
            }
            WdcDeleteFilesInnerCall broken(writer());
            broken.setBucket(callStr("test-bucket"));
            broken.setObjects(objects);
            broken.setQuiet(quiet);
            auto brokenCtx = std::make_shared<WdcStoreHandleCtx>();
            broken.execute(brokenCtx);
            EXPECT_FALSE(brokenCtx->isOk()) << "an answer that cannot be read is no success";
        }
    }
}

// A listing of the directory to delete that answers a truncated page without moving on
// fails the remove, after the pages it could read; it never starts over.
TEST_F(WdcMetaRemoveCallsEmulatorTest, RemoveFailsOnATruncatedPageThatDoesNotMoveOn) {
    ASSERT_TRUE(emulator().reset());
    use(kBothDialects[0]);
    put({"t/", "t/a", "t/b"});
    const std::string page =
        "<ListBucketResult><Name>test-bucket</Name><Prefix>t/</Prefix><MaxKeys>1000</MaxKeys>"
        "<IsTruncated>true</IsTruncated></ListBucketResult>";
    ASSERT_TRUE(emulator().addFault(
        wirax::testing::ControlBody()
            .set("method", "GET")
            .set("path_regex", "prefix=t(%2F|/)")
            .set("count", 5)
            .set("status", 200)
            .set("body", page)
            .set("reply_headers", wirax::testing::ControlBody().set("Content-Type", "application/xml"))));
    auto removed = remove("t", true);
    EXPECT_FALSE(removed.result);
    EXPECT_NE(removed.ctx->getStatus()->code, 0);
    EXPECT_LE(count(removed.sent, "GET"), 2u) << testing::PrintToString(removed.sent);
}

}  // namespace wdc_meta_remove_test
