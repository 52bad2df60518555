// The fix-storage-policy command end to end: the built program against both emulators, its
// output and exit status, and the storage classes and restores left in the data bucket.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_fix_storage_policy_program_test {

using wfs_tools_testing::FsckProgramSuite;

class WfsFixStoragePolicyProgramTest : public FsckProgramSuite {
protected:
    static std::string key(const std::string& relative) { return std::string(kDataDir) + "/" + relative; }

    // Storage class of every object of the data bucket ("" for the default class).
    static std::map<std::string, std::string> classes() {
        rapidjson::Document doc;
        doc.Parse(objectState().c_str());
        std::map<std::string, std::string> out;
        for (const auto& obj : doc["buckets"][kBucket].GetObject()) {
            const auto& headers = obj.value["headers"];
            out[obj.name.GetString()] =
                headers.HasMember("x-kvy-storage-class") ? headers["x-kvy-storage-class"].GetString() : "";
        }
        return out;
    }
    // Restores the object store was asked for: key -> days.
    static std::map<std::string, int> restores() {
        rapidjson::Document doc;
        doc.Parse(objectState().c_str());
        std::map<std::string, int> out;
        const std::string prefix = std::string(kBucket) + "/";
        for (const auto& r : doc["reads"]["restores"].GetObject()) {
            std::string name = r.name.GetString();
            if (name.rfind(prefix, 0) == 0) out[name.substr(prefix.size())] = r.value["days"].GetInt();
        }
        return out;
    }
    // Requests that reached the data bucket since the last mark, by method.
    std::map<std::string, int> objectRequests() const {
        std::map<std::string, int> out;
        for (const auto& r : objectStore().journal().since(journalMark)) {
            if (r.path.starts_with(std::string("/") + kBucket)) ++out[r.method];
        }
        return out;
    }
    void markObjectJournal() { journalMark = objectStore().journal().size(); }
    size_t journalMark = 0;
};

// A file of two normal blocks, one plain and one composed of two slices, and one delta block.
TEST_F(WfsFixStoragePolicyProgramTest, MovesEveryBlockObjectOfAFileAndNothingElse) {
    inodes(R"([{"path": "/f", "fileId": 16386, "length": 3000, "blocks": [
                   {"blockId": 4711, "numBytes": 1000}, {"blockId": 4712, "numBytes": 2000}],
                "deltas": [{"generationStamp": 2, "deltaOpType": 0, "blocks": [{}]}]}])");
    objects(R"([{"key": "data/.tqrdata/4711", "size": 1000, "storage_class": "Archive", "restore": "restored"},
                {"key": "data/.tqrdata/4711_1001.meta", "size": 11},
                {"key": "data/.tqrdata/4712/0", "size": 1000},
                {"key": "data/.tqrdata/4712/1", "size": 1000, "storage_class": "IA"},
                {"key": "data/.tqrdata/4712/0_1001.meta", "size": 11},
                {"key": "data/.tqrdata/16386.delta/2/0", "size": 5},
                {"key": "data/.tqrdata/9999", "size": 5}])");
    markObjectJournal();
    const auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/f"), "-policy", "cloud_ia"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit, 0);
    const std::map<std::string, std::string> want{
        {"data/.tqrdata/4711", "IA"},
        {"data/.tqrdata/4711_1001.meta", ""},  // not a block location of its own
        {"data/.tqrdata/4712/0", "IA"},
        {"data/.tqrdata/4712/1", "IA"},  // already in the class: left alone
        {"data/.tqrdata/4712/0_1001.meta", "IA"},
        {"data/.tqrdata/16386.delta/2/0", "IA"},
        {"data/.tqrdata/9999", ""},
    };
    EXPECT_EQ(classes(), want);
    EXPECT_EQ(objectRequests()["PUT"], 4) << "one copy per object that changes class";
}

// Moving an object to another class keeps everything else of it: its tags stay as they were,
// and the copy asks the store for nothing but the class.
TEST_F(WfsFixStoragePolicyProgramTest, MovedObjectsKeepTheirTags) {
    inodes(R"([{"path": "/t", "length": 20, "blocks": [{"blockId": 41, "numBytes": 10},
                   {"blockId": 42, "numBytes": 10}]}])");
    objects(R"([{"key": "data/.tqrdata/41", "size": 10, "tags": {"owner": "ops", "tier": "hot"}},
                {"key": "data/.tqrdata/42", "size": 10, "storage_class": "Archive", "tags": {"keep": "1"}}])");
    markObjectJournal();
    const auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/t"), "-policy", "CLOUD_COLD_AR"});
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_EQ(classes()["data/.tqrdata/41"], "ColdArchive");
    EXPECT_EQ(classes()["data/.tqrdata/42"], "ColdArchive");
    rapidjson::Document doc;
    doc.Parse(objectState().c_str());
    std::map<std::string, std::map<std::string, std::string>> tags;
    for (const auto& held : doc["reads"]["tags"].GetObject())
        for (const auto& pair : held.value.GetArray())
            tags[held.name.GetString()][pair[0].GetString()] = pair[1].GetString();
    const std::string prefix = std::string(kBucket) + "/data/.tqrdata/";
    const std::map<std::string, std::map<std::string, std::string>> want{
        {prefix + "41", {{"owner", "ops"}, {"tier", "hot"}}}, {prefix + "42", {{"keep", "1"}}}};
    EXPECT_EQ(tags, want);
    const auto copies = objectStore().journal().since(journalMark).withMethod("PUT");
    for (const auto& copy : copies) {
        for (const auto& [name, value] : copy.headers) EXPECT_EQ(name.find("directive"), std::string::npos) << name;
    }
    EXPECT_EQ(copies.size(), 2u);
}

TEST_F(WfsFixStoragePolicyProgramTest, RestorePoliciesRestoreArchivedObjectsOnly) {
    inodes(R"([{"path": "/ar", "length": 30, "blocks": [{"blockId": 1, "numBytes": 10},
                   {"blockId": 2, "numBytes": 10}, {"blockId": 3, "numBytes": 10}]},
               {"path": "/mixed", "length": 20, "blocks": [{"blockId": 4, "numBytes": 10},
                   {"blockId": 5, "numBytes": 10}]}])");
    objects(R"([{"key": "data/.tqrdata/1", "size": 10, "storage_class": "Archive"},
                {"key": "data/.tqrdata/2", "size": 10, "storage_class": "ColdArchive"},
                {"key": "data/.tqrdata/3", "size": 10, "storage_class": "Archive", "restore": "ongoing"},
                {"key": "data/.tqrdata/4", "size": 10},
                {"key": "data/.tqrdata/5", "size": 10, "storage_class": "ColdArchive"}])");
    auto run = this->run(
        {"-fixStoragePolicy", "-path", uriOf("/ar"), "-policy", "CLOUD_COLD_AR_RESTORED", "-restoreDays", "3"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit, 0) << "a restore already running is no failure";
    auto asked = restores();
    EXPECT_EQ(asked["data/.tqrdata/1"], 3);
    EXPECT_EQ(asked["data/.tqrdata/2"], 3);
    EXPECT_EQ(asked["data/.tqrdata/3"], 1) << "the running restore keeps its own days";

    // A Standard object cannot be restored; the file's other block is still handled, and
    // the file's failure is the first location's.
    run = this->run({"-fixStoragePolicy", "-path", uriOf("/mixed"), "-policy", "CLOUD_AR_RESTORED"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.lines(),
              std::vector<std::string>{"ERROR: code=30005, message=IO error: Cannot restore object kvy://" +
                                       std::string(kBucket) + "/data/.tqrdata/4 from Standard"});
    EXPECT_EQ(restores()["data/.tqrdata/5"], 1) << "days default to 1";
    EXPECT_EQ(classes()["data/.tqrdata/4"], "");
}

TEST_F(WfsFixStoragePolicyProgramTest, TreeModeCountsFilesAndBlocksAndFailsAfterItsSummary) {
    inodes(
        R"([{"path": "/t", "isDir": true}, {"path": "/t/a", "length": 10, "blocks": [{"blockId": 11, "numBytes": 10}]},
               {"path": "/t/empty", "length": 0},
               {"path": "/t/sub", "isDir": true}, {"path": "/t/sub/deeper", "isDir": true},
               {"path": "/t/sub/b", "fileId": 700, "length": 20, "blocks": [{"blockId": 12, "numBytes": 10},
                   {"blockId": 13, "numBytes": 10}],
                   "deltas": [{"generationStamp": 4, "deltaOpType": 0, "blocks": [{}]}]},
               {"path": "/ok", "isDir": true},
               {"path": "/ok/c", "length": 5, "blocks": [{"blockId": 14, "numBytes": 5}]},
               {"path": "/ok/void", "isDir": true}])");
    // Block 12 is missing from the bucket.
    objects(R"([{"key": "data/.tqrdata/11", "size": 10}, {"key": "data/.tqrdata/13", "size": 10},
                {"key": "data/.tqrdata/700.delta/4/0", "size": 3}, {"key": "data/.tqrdata/14", "size": 5}])");
    auto summary = [](const std::string& path, const std::string& policy, int files, int failedFiles, int normal,
                      int failedNormal, int delta, int failedDelta) {
        return std::vector<std::string>{"FixStoragePolicy finished recursively to",
                                        "\tpath: " + path,
                                        "\tpolicy: " + policy,
                                        "\tprocessed file num: " + std::to_string(files),
                                        "\tfailed file num: " + std::to_string(failedFiles),
                                        "\tprocessed normal block num: " + std::to_string(normal),
                                        "\tfailed normal block num: " + std::to_string(failedNormal),
                                        "\tprocessed delta block num: " + std::to_string(delta),
                                        "\tfailed delta block num: " + std::to_string(failedDelta)};
    };
    auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/t"), "-policy", "CLOUD_AR", "-recursively"});
    EXPECT_EQ(run.exit, 1);
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 10u) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9),
              summary(uriOf("/t"), "CLOUD_AR", 3, 1, 3, 1, 1, 0));
    // The missing block object's own failure, as the store told it.
    EXPECT_EQ(lines[9].rfind("ERROR: code=30005, message=IO error: ", 0), 0u) << lines[9];
    auto now = classes();
    for (const char* moved : {"data/.tqrdata/11", "data/.tqrdata/13", "data/.tqrdata/700.delta/4/0"})
        EXPECT_EQ(now[moved], "Archive") << moved;
    EXPECT_EQ(now["data/.tqrdata/14"], "") << "outside the tree";

    run = this->run({"-fixStoragePolicy", "-path", uriOf("/ok"), "-policy", "Cloud_Std", "-recursively"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.lines(), summary(uriOf("/ok"), "Cloud_Std", 1, 0, 1, 0, 0, 0));

    // A single file walked as a tree is handled and summed up.
    run = this->run({"-fixStoragePolicy", "-path", uriOf("/ok/c"), "-policy", "CLOUD_IA", "-recursively"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.lines(), summary(uriOf("/ok/c"), "CLOUD_IA", 1, 0, 1, 0, 0, 0));
    EXPECT_EQ(classes()["data/.tqrdata/14"], "IA");
}

// A directory whose pages keep saying more follow and name a marker it used already (the
// same again, two in turn) or none: the tree walk stops with one error line, 30002. The
// emulator's switch stops after 30 such pages, so a walk that does not check its markers ends
// too, without the error.
TEST_F(WfsFixStoragePolicyProgramTest, TreeModeStopsWhenTheListingDoesNotMoveOn) {
    inodes(R"([{"path": "/w", "isDir": true}, {"path": "/w/a", "length": 1, "blocks": [{"blockId": 21, "numBytes": 1}]},
               {"path": "/w/b", "length": 1, "blocks": [{"blockId": 22, "numBytes": 1}]}])");
    objects(R"([{"key": "data/.tqrdata/21", "size": 1}, {"key": "data/.tqrdata/22", "size": 1}])");
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            namespaceService().configure(wirax::testing::namespaceMarkerSwitch("/w", c.markersUnder("/w/", "a", "b"))));
        const auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/w"), "-policy", "CLOUD_IA", "-recursively"});
        EXPECT_EQ(run.exit, 1);
        ASSERT_EQ(run.lines().size(), 1u) << run.out;
        EXPECT_EQ(run.lines()[0].rfind("ERROR: code=30002, message=", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.says(wirax::testing::ListingService::Namespace)), std::string::npos) << run.out;
    }
}

// The store may spell an object's class in any case; it is the class of that name over the
// whole text, and only then: a longer or shorter text is no class at all.
TEST_F(WfsFixStoragePolicyProgramTest, ObjectClassesAreMatchedWithoutRegardToCase) {
    struct Case {
        std::string stored, policy;
        std::string after;  // the object's class after the run
        int copies;
        std::string line;  // the run's one line; empty: none, exit 0
    };
    // A class the store names but the tool does not know is named in the line.
    const auto unknown = [](const std::string& stored, int id) {
        return "ERROR: code=30005, message=IO error: the storage class " + stored + " of kvy://" + kBucket +
               "/data/.tqrdata/" + std::to_string(id) + " is none the tool knows";
    };
    const std::vector<Case> cases{
        {"ia", "CLOUD_IA", "ia", 0, ""},
        {"STANDARD", "cloud_std", "STANDARD", 0, ""},
        {"coldARCHIVE", "CLOUD_COLD_AR", "coldARCHIVE", 0, ""},
        {"iA", "CLOUD_STD", "Standard", 1, ""},
        {"standard", "CLOUD_IA", "IA", 1, ""},
        {"IAx", "CLOUD_STD", "IAx", 0, unknown("IAx", 36)},
        {"Standar", "CLOUD_IA", "Standar", 0, unknown("Standar", 37)},
    };
    int block = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " " + c.policy);
        const std::string id = std::to_string(++block);
        inodes(R"([{"path": "/c)" + id + R"(", "length": 1, "blocks": [{"blockId": )" + id + R"(, "numBytes": 1}]}])");
        objects(R"([{"key": "data/.tqrdata/)" + id + R"(", "size": 1, "storage_class": ")" + c.stored + R"("}])");
        markObjectJournal();
        const auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/c" + id), "-policy", c.policy});
        EXPECT_EQ(run.exit, c.line.empty() ? 0 : 1);
        EXPECT_EQ(run.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(classes()["data/.tqrdata/" + id], c.after);
        EXPECT_EQ(objectRequests()["PUT"], c.copies);
    }
}

TEST_F(WfsFixStoragePolicyProgramTest, ComposedBlocksAreListedToTheirEnd) {
    inodes(R"([{"path": "/big", "length": 10, "blocks": [{"blockId": 77, "numBytes": 10}]}])");
    std::string seeded = "[";
    for (int i = 0; i < 1003; ++i)
        seeded += std::string(i ? ", " : "") + R"({"key": "data/.tqrdata/77/)" + std::to_string(i) + R"(", "size": 1})";
    objects(seeded + "]");
    const auto run = this->run({"-fixStoragePolicy", "-path", uriOf("/big"), "-policy", "CLOUD_IA"});
    EXPECT_EQ(run.exit, 0) << run.out;
    int moved = 0;
    for (const auto& [k, cls] : classes()) moved += cls == "IA";
    EXPECT_EQ(moved, 1003);
}

TEST_F(WfsFixStoragePolicyProgramTest, RefusalsPrintTheirLineAndTouchNothing) {
    inodes(
        R"([{"path": "/d", "isDir": true}, {"path": "/d/f", "length": 1, "blocks": [{"blockId": 5, "numBytes": 1}]}])");
    objects(R"([{"key": "data/.tqrdata/5", "size": 1}])");
    markObjectJournal();
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const std::string d = uriOf("/d");
    const std::vector<Case> cases{
        {{"-fixStoragePolicy"}, "ERROR: code=30004, message=Invalid argument: Argument path is empty."},
        {{"-fixStoragePolicy", "-path", d}, "ERROR: code=30004, message=Invalid argument: Argument policy is empty."},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_DEEP_COLD_AR", "-restoreDays", "abc"},
         "ERROR: code=30004, message=Invalid argument: restore days must be a number but received abc"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA", "-restoreDays", "5x"},
         "ERROR: code=30004, message=Invalid argument: restore days must be a number but received 5x"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA", "-restoreDays", "2.5"},
         "ERROR: code=30004, message=Invalid argument: restore days must be a number but received 2.5"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA", "-restoreDays", "2147483648"},
         "ERROR: code=30004, message=Invalid argument: restore days must be a number but received 2147483648"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA", "-restoreDays", "+-1"},
         "ERROR: code=30004, message=Invalid argument: restore days must be a number but received +-1"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_DEEP_COLD_AR"},
         "ERROR: code=30004, message=Invalid argument: not supported storage policy CLOUD_DEEP_COLD_AR"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "UNSPECIFIED"},
         "ERROR: code=30004, message=Invalid argument: not supported storage policy UNSPECIFIED"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "cloud_deep_cold_ar_restored"},
         "ERROR: code=30004, message=Invalid argument: not supported storage policy cloud_deep_cold_ar_restored"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA"},
         "ERROR: code=30005, message=IO error: Path is a directory"},
        {{"-fixStoragePolicy", "-path", d, "-policy", "CLOUD_IA", "-recursively", "x"},
         "ERROR: code=30004, message=Invalid argument: There should be 0 arguments but 1 provided."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto run = this->run(c.words);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.lines(), std::vector<std::string>{c.line});
    }
    // A tree whose root does not exist fails without a summary.
    const auto missing =
        this->run({"-fixStoragePolicy", "-path", uriOf("/nothing"), "-policy", "CLOUD_IA", "-recursively"});
    EXPECT_EQ(missing.exit, 1);
    ASSERT_EQ(missing.lines().size(), 1u) << missing.out;
    EXPECT_EQ(missing.lines()[0].rfind("ERROR: code=30001, ", 0), 0u) << missing.out;

    EXPECT_EQ(objectRequests()["PUT"] + objectRequests()["POST"], 0);
    EXPECT_EQ(classes()["data/.tqrdata/5"], "");

    // User info in the path is never shown, in the summary or in an error line.
    const std::string withSecret = "tqr://id:s3cr3t@ns1." + namespaceService().endpoint() + "/d";
    for (const auto& extra : {std::vector<std::string>{"-recursively"}, std::vector<std::string>{}}) {
        auto words = std::vector<std::string>{"-fixStoragePolicy", "-path", withSecret, "-policy", "CLOUD_IA"};
        words.insert(words.end(), extra.begin(), extra.end());
        const auto run = this->run(words);
        EXPECT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.find("s3cr3t"), std::string::npos) << run.out;
    }
}

}  // namespace wfs_fix_storage_policy_program_test
