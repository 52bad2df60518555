// The object store's archive: the rule that decides which objects may move to a colder
// class (both dialects' class names), the archive through the meta table for files,
// directories, links, the root and missing paths, and the failures of a directory archive
// (a copy the store refuses, a listing that does not move on), against the object-store
// emulator in both dialects.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcArchiveInnerCalls.h"
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoArchiveCall.h"
#include "wirax-store/core/WdoArchiveResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wdc_archive_test {

using wirax::testing::callStr;

// Every pair of classes of each dialect, and the restore states that matter: which moves
// are allowed, and the code a refusal carries.
TEST(WdcArchiveRuleTest, OnlyColderClassesAndRestoredArchivesMayMove) {
    struct Row {
        WdcObjectType dialect;
        const char* current;  // null: the store named no class
        int restore;
        const char* target;
        int code;  // 0: allowed
    } rows[] = {
        {WDC_OBJECT_TYPE_KVY, "Standard", 0, "IA", 0},
        {WDC_OBJECT_TYPE_KVY, "Standard", 0, "DeepColdArchive", 0},
        {WDC_OBJECT_TYPE_KVY, "Standard", 0, "Standard", 4001},
        {WDC_OBJECT_TYPE_KVY, nullptr, 0, "Standard", 4001},
        {WDC_OBJECT_TYPE_KVY, "", 0, "IA", 0},
        {WDC_OBJECT_TYPE_KVY, "standard-ish", 0, "IA", 0},
        {WDC_OBJECT_TYPE_KVY, "IA", 0, "IA", 4001},
        {WDC_OBJECT_TYPE_KVY, "IA", 0, "Archive", 0},
        {WDC_OBJECT_TYPE_KVY, "Archive", 0, "Archive", 4001},
        {WDC_OBJECT_TYPE_KVY, "Archive", 0, "ColdArchive", 4000},
        {WDC_OBJECT_TYPE_KVY, "Archive", 1, "ColdArchive", 4000},
        {WDC_OBJECT_TYPE_KVY, "Archive", 2, "ColdArchive", 0},
        {WDC_OBJECT_TYPE_KVY, "ColdArchive", 2, "IA", 4001},
        {WDC_OBJECT_TYPE_KVY, "ColdArchive", 2, "DeepColdArchive", 0},
        {WDC_OBJECT_TYPE_KVY, "DeepColdArchive", 2, "DeepColdArchive", 4001},
        // The S3 names are judged in their own order, never as the standard class.
        {WDC_OBJECT_TYPE_S3, "STANDARD", 0, "STANDARD_IA", 0},
        {WDC_OBJECT_TYPE_S3, nullptr, 0, "GLACIER", 0},
        {WDC_OBJECT_TYPE_S3, "STANDARD_IA", 0, "STANDARD_IA", 4001},
        {WDC_OBJECT_TYPE_S3, "STANDARD_IA", 0, "GLACIER", 0},
        {WDC_OBJECT_TYPE_S3, "GLACIER_IR", 0, "STANDARD_IA", 4001},
        {WDC_OBJECT_TYPE_S3, "GLACIER_IR", 0, "GLACIER", 0},
        {WDC_OBJECT_TYPE_S3, "GLACIER", 0, "DEEP_ARCHIVE", 4000},
        {WDC_OBJECT_TYPE_S3, "GLACIER", 2, "DEEP_ARCHIVE", 0},
        {WDC_OBJECT_TYPE_S3, "DEEP_ARCHIVE", 2, "GLACIER", 4001},
        // A Kvy name in an S3 store is no S3 class: it counts as the standard one.
        {WDC_OBJECT_TYPE_S3, "Archive", 0, "GLACIER", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.current ? row.current : "<none>") + " -> " + row.target + " restore " +
                     std::to_string(row.restore));
        const WdcArchiveRule rule(row.dialect);
        const auto refused =
            rule.refusal(callStr("k"), row.current ? callStr(row.current) : nullptr, row.restore, callStr(row.target));
        EXPECT_EQ(refused ? refused->code : 0, row.code);
        if (refused) {
            EXPECT_EQ(*refused->path, "k");
        }
    }
    const WdcArchiveRule kvy(WDC_OBJECT_TYPE_KVY);
    EXPECT_EQ(*kvy.refusal(callStr("k"), callStr("Archive"), 1, callStr("ColdArchive"))->message,
              "not support storage class Archive with restore status WDO_RESTORE_STATUS_RESTORING");
    EXPECT_EQ(*kvy.refusal(callStr("k"), callStr("Archive"), 0, callStr("Archive"))->message,
              "not support storage class from Archive to Archive");

    // Targets a dialect cannot archive to: no name, another dialect's name, classes outside
    // the line from warm to cold.
    const WdcArchiveRule s3(WDC_OBJECT_TYPE_S3);
    for (const char* name : {"", "IA", "INTELLIGENT_TIERING", "ONEZONE_IA", "GLACIER_IR", "REDUCED_REDUNDANCY"}) {
        EXPECT_FALSE(s3.targetRank(callStr(name))) << name;
    }
    for (const char* name : {"", "STANDARD_IA", "archive"}) EXPECT_FALSE(kvy.targetRank(callStr(name))) << name;
    EXPECT_FALSE(kvy.targetRank(nullptr));
}

struct Dialect {
    const char* scheme;
    int signer;              // index into kCallSigners
    const char* classes[6];  // the dialect's names of the class codes 0 to 5 ("" where it has none)
};
const std::vector<Dialect> kBothDialects = {
    {"kvy", 0, {"", "Standard", "IA", "Archive", "ColdArchive", "DeepColdArchive"}},
    {"s3", 3, {"", "STANDARD", "STANDARD_IA", "GLACIER", "DEEP_ARCHIVE", ""}},
};

inline constexpr char kArchiveScript[] = "object_store.py";

class WdcArchiveCallsEmulatorTest : public wirax::testing::EmulatorSuite<kArchiveScript> {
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
    struct Seed {
        std::string key;
        std::string storageClass;  // empty: the default class
        std::string restore;       // "", "ongoing" or "restored"
    };
    void seed(const std::vector<Seed>& objects) {
        std::string list;
        for (const auto& o : objects) {
            list += std::string(list.empty() ? "" : ",") + R"({"key": ")" + o.key + R"(", "size": )" +
                    (o.key.ends_with('/') ? "0" : "3");
            if (!o.storageClass.empty()) list += R"(, "storage_class": ")" + o.storageClass + "\"";
            if (!o.restore.empty()) list += R"(, "restore": ")" + o.restore + "\"";
            list += "}";
        }
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + list + "]}")
                      .status,
                  200);
    }
    // The class each object of the bucket is stored with ("" for the default class).
    std::map<std::string, std::string> classes() const {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        std::map<std::string, std::string> found;
        for (const auto& member : doc["buckets"]["test-bucket"].GetObject()) {
            std::string cls;
            for (const char* name : {"x-kvy-storage-class", "x-amz-storage-class"}) {
                if (member.value["headers"].HasMember(name)) cls = member.value["headers"][name].GetString();
            }
            found[member.name.GetString()] = cls;
        }
        return found;
    }
    size_t copiesSince(size_t since) const {
        const auto journal = emulator().journal();
        size_t n = 0;
        for (size_t i = since; i < journal.size(); ++i) {
            n += journal[i].method == "PUT" && (journal[i].header("x-kvy-copy-source").has_value() ||
                                                journal[i].header("x-amz-copy-source").has_value());
        }
        return n;
    }

    struct Archived {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoArchiveResult> result;
        size_t requests = 0;
        size_t copies = 0;
        std::vector<std::string> archived() const {
            std::vector<std::string> out;
            if (result)
                for (const auto& p : *result->archiveResultList) out.push_back(*p);
            return out;
        }
        // "<code> <path>: <message>" of each skipped object, in list order.
        std::vector<std::string> skipped() const {
            std::vector<std::string> out;
            if (result)
                for (const auto& s : *result->skipResultList)
                    out.push_back(std::to_string(s->code) + " " + *s->path + ": " + *s->message);
            return out;
        }
    };
    Archived archive(const std::string& path, int8_t code, const std::map<std::string, std::string>& keys = {}) {
        const size_t since = emulator().journal().size();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->archiveOptions(ctx);
        record->path = callStr(std::string(dialect.scheme) + "://test-bucket/" + path);
        record->storageClass = code;
        for (const auto& [k, v] : keys) record->setString(k, v);
        auto call = meta->archiveCall(ctx, record);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (!call) return {ctx, nullptr};
        store->perform(ctx, call);
        return {ctx, call->result, emulator().journal().size() - since, copiesSince(since)};
    }
    std::string name(int code) const { return dialect.classes[code]; }

    Dialect dialect{};
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoMetaOperation> meta;
};

// One object, in both dialects: moved when the rule allows it, each refusal with its code,
// message and path as the one skipped entry, the failure of the copy with the store's
// code (never an empty record), and the paths that are refused before any request.
TEST_F(WdcArchiveCallsEmulatorTest, AFileMovesOrIsSkippedWithItsReason) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        use(d);
        seed({{"f/plain", "", ""},
              {"f/cold", name(3), ""},
              {"f/thawed", name(3), "restored"},
              {"f/thawing", name(3), "ongoing"}});

        auto moved = archive("f/plain", 2);
        ASSERT_TRUE(moved.ctx->isOk()) << moved.ctx->getStatus()->toString();
        EXPECT_EQ(moved.archived(), std::vector<std::string>{"f/plain"});
        EXPECT_TRUE(moved.skipped().empty());
        EXPECT_EQ(moved.copies, 1u);
        EXPECT_EQ(classes()["f/plain"], name(2));

        auto thawed = archive("f/thawed", 4);
        ASSERT_TRUE(thawed.ctx->isOk()) << thawed.ctx->getStatus()->toString();
        EXPECT_EQ(classes()["f/thawed"], name(4));

        struct Refusal {
            std::string path;
            int8_t code;
            std::string skipped;
        } refusals[] = {
            {"f/plain", 2, "4001 f/plain: not support storage class from " + name(2) + " to " + name(2)},
            {"f/plain", 1, "4001 f/plain: not support storage class from " + name(2) + " to " + name(1)},
            {"f/cold", 4,
             "4000 f/cold: not support storage class " + name(3) + " with restore status WDO_RESTORE_STATUS_UNKNOWN"},
            {"f/thawing", 4,
             "4000 f/thawing: not support storage class " + name(3) +
                 " with restore status WDO_RESTORE_STATUS_RESTORING"},
        };
        for (const auto& r : refusals) {
            SCOPED_TRACE(r.path + " to " + std::to_string(r.code));
            auto refused = archive(r.path, r.code);
            EXPECT_EQ(refused.skipped(), std::vector<std::string>{r.skipped});
            EXPECT_TRUE(refused.archived().empty());
            EXPECT_EQ(refused.ctx->getStatus()->code, r.skipped.substr(0, 4) == "4000" ? 4000 : 4001);
            EXPECT_EQ(refused.copies, 0u);
        }
        EXPECT_EQ(classes()["f/cold"], name(3));

        // The store refuses the copy: the skipped entry carries its code and message.
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/error",
                         R"({"code": "AccessDenied", "count": 5, "method": "PUT", "path_regex": "f(/|%2F)plain2$"})")
                .status,
            200);
        seed({{"f/plain2", "", ""}});
        auto failed = archive("f/plain2", 3);
        EXPECT_EQ(failed.ctx->getStatus()->code, 6403) << failed.ctx->getStatus()->toString();
        ASSERT_EQ(failed.skipped().size(), 1u);
        EXPECT_TRUE(failed.skipped()[0].starts_with("6403 f/plain2: ")) << failed.skipped()[0];
        EXPECT_TRUE(failed.archived().empty());
        EXPECT_EQ(classes()["f/plain2"], "");

        // Refused before any request: a class the dialect cannot archive to, the root, a
        // flag that does not parse. A missing path fails with the status lookup's 3001 and no result.
        for (int8_t code : {int8_t{0}, int8_t{5}, int8_t{6}, int8_t{9}, int8_t{-3}}) {
            if (code == 5 && std::string(d.scheme) == "kvy") continue;  // DeepColdArchive is a target there
            SCOPED_TRACE(int(code));
            auto refused = archive("f/plain", code);
            EXPECT_EQ(refused.ctx->getStatus()->code, 4001);
            EXPECT_EQ(refused.requests, 0u);
            EXPECT_FALSE(refused.result);
        }
        auto root = archive("", 3);
        EXPECT_EQ(root.ctx->getStatus()->code, 4001);
        EXPECT_EQ(*root.ctx->getStatus()->message, "not support archive root directory");
        EXPECT_FALSE(root.result);
        EXPECT_EQ(root.requests, 0u);
        // A status flag that is no boolean is refused, and nothing is looked up with it.
        for (auto key : {WdoMetaKeys::kListVersions, WdoMetaKeys::kIsExtended, WdoMetaKeys::kSkipListCheck}) {
            SCOPED_TRACE(key);
            auto refused = archive("f/plain", 3, {{std::string(key), "maybe"}});
            EXPECT_EQ(refused.ctx->getStatus()->code, 1008) << refused.ctx->getStatus()->toString();
            EXPECT_EQ(refused.requests, 0u);
            EXPECT_FALSE(refused.result);
        }
        auto missing = archive("f/none", 3);
        EXPECT_EQ(missing.ctx->getStatus()->code, 3001);
        EXPECT_FALSE(missing.result);
        emulator().reset();
    }
}

// A link is refused before anything is sent for its target.
TEST_F(WdcArchiveCallsEmulatorTest, ALinkIsRefused) {
    use(kBothDialects[0]);
    seed({{"l/target", "", ""}});
    WdcKvyPutSymlinkCall link(wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[0]));
    link.setBucket(callStr("test-bucket"));
    link.setObject(callStr("l/link"));
    link.setTarget(callStr("l/target"));
    auto made = std::make_shared<WdcStoreHandleCtx>();
    link.execute(made);
    ASSERT_TRUE(made->isOk()) << made->getStatus()->toString();
    auto refused = archive("l/link", 3);
    EXPECT_EQ(refused.ctx->getStatus()->code, 4001);
    EXPECT_EQ(*refused.ctx->getStatus()->message, "not support archive symlink");
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.copies, 0u);
    EXPECT_EQ(classes()["l/target"], "");
}

// A directory over several pages, in both dialects and both listing kinds: every object
// below it is either moved or skipped with its reason, markers are passed over, and objects
// beside the directory are left alone.
TEST_F(WdcArchiveCallsEmulatorTest, ADirectoryAccountsForEveryObject) {
    for (const auto& d : kBothDialects) {
        for (const char* listType : {"1", "2"}) {
            SCOPED_TRACE(std::string(d.scheme) + " list type " + listType);
            use(d);
            std::vector<Seed> tree = {{"d/", "", ""},          {"d/sub/", "", ""},
                                      {"d/cold", name(3), ""}, {"d/thawed", name(3), "restored"},
                                      {"d/ia", name(2), ""},   {"d/colder", name(4), "restored"},
                                      {"dx", "", ""},          {"other/a", "", ""}};
            for (int i = 0; i < 230; ++i) tree.push_back({"d/sub/k" + std::to_string(1000 + i), "", ""});
            seed(tree);

            auto done = archive("d", 3, {{"WDO_LIST_OPTS_TYPE", listType}});
            ASSERT_TRUE(done.ctx->isOk()) << done.ctx->getStatus()->toString();
            ASSERT_TRUE(done.result);
            EXPECT_FALSE(done.result->handledByService);
            const auto archived = done.archived();
            EXPECT_EQ(archived.size(), 231u);
            EXPECT_EQ(archived.front(), "d/ia");
            EXPECT_EQ(done.copies, 231u);
            EXPECT_EQ(done.skipped(), (std::vector<std::string>{
                                          "4001 d/cold: not support storage class from " + name(3) + " to " + name(3),
                                          "4001 d/colder: not support storage class from " + name(4) + " to " + name(3),
                                          "4001 d/thawed: not support storage class from " + name(3) + " to " + name(3),
                                      }));
            auto now = classes();
            for (int i = 0; i < 230; ++i) EXPECT_EQ(now["d/sub/k" + std::to_string(1000 + i)], name(3));
            EXPECT_EQ(now["d/ia"], name(3));
            EXPECT_EQ(now["d/"], "");
            EXPECT_EQ(now["dx"], "");
            EXPECT_EQ(now["other/a"], "");

            // The restore rule in a directory: of the objects now in the archive class, only the
            // one restored before may move on; the ones just moved are not restored.
            auto colder = archive("d", 4, {{"WDO_LIST_OPTS_TYPE", listType}});
            ASSERT_TRUE(colder.ctx->isOk()) << colder.ctx->getStatus()->toString();
            EXPECT_EQ(colder.archived(), std::vector<std::string>{"d/thawed"});
            const auto skipped = colder.skipped();
            ASSERT_EQ(skipped.size(), 233u);
            EXPECT_EQ(skipped[0], "4000 d/cold: not support storage class " + name(3) +
                                      " with restore status WDO_RESTORE_STATUS_UNKNOWN");
            EXPECT_TRUE(skipped[1].starts_with("4001 d/colder: ")) << skipped[1];
            EXPECT_TRUE(skipped[2].starts_with("4000 d/ia: ")) << skipped[2];
            EXPECT_TRUE(skipped[3].starts_with("4000 d/sub/k1000: ")) << skipped[3];
            EXPECT_EQ(classes()["d/thawed"], name(4));
            emulator().reset();
        }
    }
}

// Copies the store refuses: every other object still moves, each refused one is skipped
// with the store's code and message and is not reported archived, and the handle ends with
// the first failure by key and how many more there are.
TEST_F(WdcArchiveCallsEmulatorTest, FailedCopiesAreSkippedOneByOne) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        use(d);
        seed({{"e/a", "", ""}, {"e/b", "", ""}, {"e/c", "", ""}, {"e/d", "", ""}});
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/error",
                         R"({"code": "AccessDenied", "count": 10, "method": "PUT", "path_regex": "e(/|%2F)[bd]$"})")
                .status,
            200);
        auto done = archive("e", 2);
        EXPECT_EQ(done.ctx->getStatus()->code, 6403) << done.ctx->getStatus()->toString();
        ASSERT_TRUE(done.ctx->getStatus()->message);
        EXPECT_NE(done.ctx->getStatus()->message->find("(and 1 more failures)"), std::string::npos)
            << *done.ctx->getStatus()->message;
        EXPECT_EQ(done.archived(), (std::vector<std::string>{"e/a", "e/c"}));
        const auto skipped = done.skipped();
        ASSERT_EQ(skipped.size(), 2u);
        EXPECT_TRUE(skipped[0].starts_with("6403 e/b: ")) << skipped[0];
        EXPECT_TRUE(skipped[1].starts_with("6403 e/d: ")) << skipped[1];
        auto now = classes();
        EXPECT_EQ(now["e/a"], name(2));
        EXPECT_EQ(now["e/b"], "");
        emulator().reset();
    }
}

// A listing that names the same next marker again ends the archive with an error before any
// copy; it neither restarts nor moves an object twice.
TEST_F(WdcArchiveCallsEmulatorTest, AListingThatDoesNotMoveOnEndsTheArchiveBeforeAnyCopy) {
    use(kBothDialects[0]);
    seed({{"s/a", "", ""}, {"s/b", "", ""}});
    ASSERT_EQ(
        emulator()
            .request("POST", "/__control/config",
                     R"({"listing_markers": {"bucket": "test-bucket", "prefix": "s/", "markers": ["s/a", "s/a", "s/a"],
                               "pages": 3}})")
            .status,
        200);
    auto done = archive("s", 2, {{"WDO_LIST_OPTS_TYPE", "1"}});
    EXPECT_FALSE(done.ctx->isOk());
    EXPECT_EQ(done.copies, 0u);
    ASSERT_TRUE(done.result);
    EXPECT_TRUE(done.archived().empty());
    EXPECT_EQ(classes()["s/a"], "");
}

}  // namespace wdc_archive_test
