// Remove, removeObject and mkdirs of the block store's object-store adapter, end to end
// against the object-store emulator in both dialects: what is left in the bucket afterwards
// and which requests reached it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"

namespace wfs_kvy_backend_remove_test {

inline constexpr char kObjectStore[] = "object_store.py";

std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// The scheme picks the dialect: exactly "kvy" speaks Kvy, anything else S3.
class WfsKvyBackendRemoveTest : public wirax::testing::EmulatorSuite<kObjectStore>,
                                public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        auto config = std::make_shared<WdcStoreConfig>();
        for (const auto& [key, value] :
             std::map<std::string, std::string>{{"fs.wdo.accessKeyId", "test-ak"},
                                                {"fs.wdo.accessKeySecret", "test-sk"},
                                                {"fs.wdo.second.level.domain.enable", "true"},
                                                {"fs.wdo.retry.count", "1"},
                                                {"fs.wdo.retry.interval.millisecond", "10"},
                                                {"fs.wdo.tmp.data.cleaner.enable", "false"},
                                                {"fs.wdo.endpoint", emulator().endpoint()}})
            config->setString(key, value);
        store = std::make_shared<WfsKvyBackend>(config);
        auto status = store->init(text(url("data")));
        ASSERT_TRUE(status->ok()) << status->toString();
    }

    static std::string url(const std::string& key) { return GetParam() + "://test-bucket/" + key; }

    void seed(const std::vector<std::string>& keys) {
        std::string objects = "[";
        for (const auto& key : keys)
            objects += (objects.size() > 1 ? ", " : "") + std::string(R"({"key": ")") + key + R"(", "size": )" +
                       (key.back() == '/' ? "0" : "3") + "}";
        objects += "]";
        auto reply = emulator().request("POST", "/__control/objects",
                                        R"({"bucket": "test-bucket", "objects": )" + objects + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
        before = methodCounts();
    }
    // The keys the bucket holds now.
    static std::set<std::string> keys() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        std::set<std::string> found;
        if (!doc.HasMember("buckets") || !doc["buckets"].HasMember("test-bucket")) return found;
        for (const auto& member : doc["buckets"]["test-bucket"].GetObject()) found.insert(member.name.GetString());
        return found;
    }
    // Requests per method since the last seed.
    std::map<std::string, int> requests() const {
        auto counts = methodCounts();
        for (const auto& [method, n] : before) {
            if ((counts[method] -= n) == 0) counts.erase(method);
        }
        return counts;
    }
    static std::map<std::string, int> methodCounts() {
        std::map<std::string, int> counts;
        for (const auto& entry : emulator().journal()) {
            if (entry.path.starts_with("/test-bucket")) ++counts[entry.method];
        }
        return counts;
    }
    // The first word of every request's signature: "AWS..." for S3, "KVY..." for Kvy.
    static std::set<std::string> schemes() {
        std::set<std::string> found;
        for (const auto& entry : emulator().journal()) {
            if (const auto value = entry.header("authorization"))
                found.insert(value->substr(0, value->find_first_of(" -")));
        }
        return found;
    }
    std::shared_ptr<WfsStatus> remove(const std::string& key, bool recursive) {
        auto request = std::make_shared<WfsBeRemoveRequest>();
        request->path = text(url(key));
        request->recursive = recursive;
        return store->remove(request);
    }

    std::shared_ptr<WfsKvyBackend> store;
    std::map<std::string, int> before;
};

INSTANTIATE_TEST_SUITE_P(Dialects, WfsKvyBackendRemoveTest, ::testing::Values("kvy", "KVY"));

const std::vector<std::string> kTree = {"data/loc/1001", "data/loc/1001_7.meta", "data/empty/",
                                        "data/full/",    "data/full/x",          "data/dir/",
                                        "data/dir/a",    "data/dir/sub/b"};

TEST_P(WfsKvyBackendRemoveTest, RemoveDeletesOnePathAndKeepsItsParent) {
    struct Case {
        std::string key;
        bool recursive;
        int code;  // 0 for OK
        std::set<std::string> gone;
        std::set<std::string> added;
        std::map<std::string, int> sent;
    };
    // `sent` counts the writes only (PUT, POST, DELETE): how many reads the status probe
    // takes is the meta table's business, and differs by dialect.
    const std::vector<Case> cases{
        // One object: the parent's missing marker written (a marker that is there is kept),
        // then the object deleted.
        {"data/loc/1001", false, 0, {"data/loc/1001"}, {"data/loc/"}, {{"PUT", 1}, {"DELETE", 1}}},
        // A directory holding only its marker goes without recursive, in one multi-delete; the
        // parent has no marker of its own and gets one.
        {"data/empty", false, 0, {"data/empty/"}, {"data/"}, {{"PUT", 1}, {"POST", 1}}},
        {"data/empty/", false, 0, {"data/empty/"}, {"data/"}, {{"PUT", 1}, {"POST", 1}}},
        {"data/full", false, 30005, {}, {}, {}},
        {"data/dir", true, 0, {"data/dir/", "data/dir/a", "data/dir/sub/b"}, {"data/"}, {{"PUT", 1}, {"POST", 1}}},
        {"data/missing", true, 30005, {}, {}, {}},
        // The bucket root is never deleted, whatever the flags say.
        {"", true, 30005, {}, {}, {}},
        {"/", true, 30005, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(emulator().reset());
        seed(kTree);
        auto status = remove(c.key, c.recursive);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << status->toString();
        std::set<std::string> want(kTree.begin(), kTree.end());
        for (const auto& key : c.gone) want.erase(key);
        want.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(keys(), want);
        auto writes = requests();
        std::erase_if(writes, [](const auto& entry) { return entry.first == "GET" || entry.first == "HEAD"; });
        EXPECT_EQ(writes, c.sent);
    }
}

TEST_P(WfsKvyBackendRemoveTest, RecursiveRemoveReachesEveryPage) {
    std::vector<std::string> tree{"data/other"};
    for (int i = 0; i < 2100; ++i) tree.push_back("data/big/" + std::to_string(100000 + i));
    seed(tree);
    ASSERT_TRUE(remove("data/big", true)->ok());
    EXPECT_EQ(schemes(), std::set<std::string>{GetParam() == "kvy" ? "KVY4" : "AWS4"});
    EXPECT_EQ(keys(), (std::set<std::string>{"data/other", "data/"}));
    // Multi-deletes of at most 1000 keys, no key alone.
    EXPECT_EQ(requests()["POST"], 3);
    EXPECT_EQ(requests()["DELETE"], 0);
}

// A store whose listing of a directory names next markers that do not move on (the same one
// again, two in turn, none) fails a recursive remove after a few pages, before any deletion:
// the keys are deleted only after many pages, so a walk that loops would delete nothing either.
TEST_P(WfsKvyBackendRemoveTest, RecursiveRemoveStopsWhenTheListingDoesNotMoveOn) {
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        seed(kTree);
        ASSERT_TRUE(emulator().configure(wirax::testing::objectStoreMarkerSwitch(
            "test-bucket", "data/dir/", c.markersUnder("data/dir/", "a", "sub/b"))));
        auto status = remove("data/dir", true);
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
        EXPECT_NE(status->getMessage().find(c.says(wirax::testing::ListingService::ObjectStore)), std::string::npos)
            << status->toString();
        // The walk of the directory's keys asks for pages of 100; the status probe of the S3
        // dialect lists too, with a page of its own size.
        int walked = 0;
        for (const auto& entry : emulator().journal())
            walked += entry.method == "GET" && entry.queryValue("max-keys") == std::optional<std::string>("100");
        EXPECT_EQ(walked, c.pages(wirax::testing::ListingService::ObjectStore));
        EXPECT_EQ(requests()["POST"], 0);
        EXPECT_EQ(requests()["DELETE"], 0);
        std::set<std::string> want(kTree.begin(), kTree.end());
        want.insert("data/");
        auto left = keys();
        left.insert("data/");
        EXPECT_EQ(left, want);
    }
}

TEST_P(WfsKvyBackendRemoveTest, FailedDeleteIsAnIOErrorWithTheStoreMessage) {
    seed(kTree);
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/error",
                           std::string(R"({"code": "AccessDenied", "message": "no deletes here", "method": "DELETE",
                                          "dialect": ")") +
                               (GetParam() == "kvy" ? "kvy" : "s3") + R"("})")
                  .status,
              200);
    auto status = remove("data/loc/1001", false);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_NE(status->getMessage().find("no deletes here"), std::string::npos) << status->toString();
    // The parent's marker is written before the delete is sent.
    std::set<std::string> want(kTree.begin(), kTree.end());
    want.insert("data/loc/");
    EXPECT_EQ(keys(), want);
}

// With versions a file goes by the version its status names, so no delete marker takes its
// place; a directory goes with every version under it.
TEST_P(WfsKvyBackendRemoveTest, VersionsAreDeletedByTheirIds) {
    seed(kTree);
    for (const auto& [key, recursive] :
         std::vector<std::pair<std::string, bool>>{{"data/loc/1001", false}, {"data/dir", true}}) {
        SCOPED_TRACE(key);
        auto request = std::make_shared<WfsBeRemoveRequest>();
        request->path = text(url(key));
        request->recursive = recursive;
        request->deleteWithVersions = true;
        auto status = store->remove(request);
        EXPECT_TRUE(status->ok()) << status->toString();
    }
    std::set<std::string> want(kTree.begin(), kTree.end());
    for (const auto& key : {"data/loc/1001", "data/dir/", "data/dir/a", "data/dir/sub/b"}) want.erase(key);
    want.insert({"data/loc/", "data/"});
    EXPECT_EQ(keys(), want);
    for (const auto& entry : emulator().journal()) {
        if (entry.method == "DELETE") {
            EXPECT_TRUE(entry.queryValue("versionId")) << entry.path;
        }
    }
}

TEST_P(WfsKvyBackendRemoveTest, RemoveObjectDeletesOnlyAnObjectThatExists) {
    struct Case {
        std::string key;
        int code;
        std::set<std::string> gone;
        std::map<std::string, int> sent;
    };
    const std::vector<Case> cases{
        {"data/loc/1001", 0, {"data/loc/1001"}, {{"DELETE", 1}}},
        // A directory's marker is one object; what lies under it stays.
        {"data/dir/", 0, {"data/dir/"}, {{"DELETE", 1}}},
        {"data/dir", 30005, {}, {{"DELETE", 0}}},
        {"data/loc/9999", 30005, {}, {{"DELETE", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(emulator().reset());
        seed(kTree);
        auto request = std::make_shared<WfsBeRemoveRequest>();
        request->path = text(url(c.key));
        request->recursive = true;  // not acted on: one object only
        auto status = store->removeObject(request);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << status->toString();
        std::set<std::string> want(kTree.begin(), kTree.end());
        for (const auto& key : c.gone) want.erase(key);
        EXPECT_EQ(keys(), want);
        // How many requests the status step takes is the meta table's business; a refused
        // path never gets a delete.
        // The adapter's own part: exactly one delete for an object found, none otherwise,
        // and nothing but reads besides (the conformance suite counts the status probes).
        auto sent = requests();
        EXPECT_EQ(sent["DELETE"], c.sent.at("DELETE")) << c.key;
        for (const auto& [method, count] : sent) {
            EXPECT_TRUE(method == "DELETE" || method == "HEAD" || method == "GET") << method;
        }
    }
    auto bad = std::make_shared<WfsBeRemoveRequest>();
    bad->path = text(GetParam() + "://id-only@test-bucket/data/loc/1001");
    EXPECT_EQ(static_cast<int>(store->removeObject(bad)->getCode()), 23000);
}

TEST_P(WfsKvyBackendRemoveTest, MkdirsWritesEveryMissingLevelOrNothing) {
    struct Case {
        std::string key;
        int code;
        std::set<std::string> added;
        int puts;
        // In the S3 dialect the walk sees files and folder objects only, so markers that are
        // there are written again; -1: as in the Kvy dialect.
        int s3Puts = -1;
    };
    const std::vector<Case> cases{
        {"data/new/a/b", 0, {"data/", "data/new/", "data/new/a/", "data/new/a/b/"}, 4},
        // Only the levels below the first one that exists (the marker data/dir/).
        {"data/dir/sub/c/", 0, {"data/dir/sub/", "data/dir/sub/c/"}, 2, 4},
        {"data/dir", 0, {}, 0, 2},
        // A file on the way refuses the whole path before any marker is written.
        {"data/loc/1001/x", 30005, {}, 0},
        {"data/full/x", 30005, {}, 0},
        {"", 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(emulator().reset());
        seed(kTree);
        auto request = std::make_shared<WfsBeMkdirRequest>();
        request->path = text(url(c.key));
        auto status = store->mkdirs(request);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << status->toString();
        std::set<std::string> want(kTree.begin(), kTree.end());
        want.insert(c.added.begin(), c.added.end());
        const bool s3 = GetParam() != "kvy";
        if (s3 && c.s3Puts >= 0) want.insert("data/");
        EXPECT_EQ(keys(), want);
        EXPECT_EQ(requests()["PUT"], s3 && c.s3Puts >= 0 ? c.s3Puts : c.puts);
    }
}

}  // namespace wfs_kvy_backend_remove_test
