// -restoreBlock and -restoreFileBlocks end to end: the built program against the namespace
// service and the object store, checked by its standard output, its exit status, the
// requests that reached the data bucket and the restores the store holds afterwards.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_restore_commands_program_test {

using wfs_tools_testing::FsckProgramSuite;
using wfs_tools_testing::ProgramRun;

std::string error(int code, const std::string& text) {
    return "ERROR: code=" + std::to_string(code) + ", message=" + text;
}

struct Restore {
    int days = 0;
    bool restored = false;
};

// What reached the data bucket: requests in total, restore requests and listing pages.
struct Sent {
    int total = 0;
    int restores = 0;
    int lists = 0;
};

class RestoreProgramTest : public FsckProgramSuite {
protected:
    static std::string url(const std::string& key) { return std::string("kvy://") + kBucket + "/" + key; }

    // Block objects under the data directory (see block_fixtures.py).
    static void blocks(const std::string& blocksJson, const std::string& deltasJson = "[]") {
        auto reply = objectStore().request("POST", "/__control/blocks",
                                           std::string(R"({"bucket": ")") + kBucket + R"(", "dataDir": ")" + kDataDir +
                                               R"(", "blocks": )" + blocksJson + R"(, "deltas": )" + deltasJson + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    // The store's restores by key (relative to the bucket root).
    static std::map<std::string, Restore> restores() {
        rapidjson::Document doc;
        doc.Parse(objectState().c_str());
        std::map<std::string, Restore> out;
        const std::string prefix = std::string(kBucket) + "/";
        for (const auto& item : doc["reads"]["restores"].GetObject()) {
            const std::string name = item.name.GetString();
            if (name.rfind(prefix, 0) == 0) {
                out[name.substr(prefix.size())] = {item.value["days"].GetInt(), item.value["restored"].GetBool()};
            }
        }
        return out;
    }

    static Sent sent() {
        Sent out;
        const std::string bucketPath = std::string("/") + kBucket;
        for (const auto& request : objectStore().journal()) {
            const std::string& path = request.path;
            const std::string& method = request.method;
            if (path.rfind(bucketPath, 0) != 0) {
                continue;
            }
            ++out.total;
            if (method == "POST" && path.find("?restore") != std::string::npos) {
                ++out.restores;
            }
            if (method == "GET" && (path.rfind(bucketPath + "?", 0) == 0 || path.rfind(bucketPath + "/?", 0) == 0)) {
                ++out.lists;
            }
        }
        return out;
    }

    static int namespaceRpcs() {
        rapidjson::Document doc;
        doc.Parse(namespaceService().request("GET", "/__control/rpcs").body.c_str());
        int n = 0;
        for (const auto& count : doc["counts"].GetObject()) {
            n += count.value.GetInt();
        }
        return n;
    }

    static void fault(const std::string& ruleJson) {
        ASSERT_EQ(objectStore().request("POST", "/__control/error", ruleJson).status, 200);
    }

    // Every object store state and journal cleared, the bucket there again.
    static void freshBucket() {
        ASSERT_TRUE(objectStore().reset());
        ASSERT_EQ(objectStore().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status,
                  200);
    }

    ProgramRun restoreBlock(const std::string& key, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> words{"-restoreBlock", "-tqrUri", rootUri(), "-block", key};
        words.insert(words.end(), more.begin(), more.end());
        return run(words);
    }
    ProgramRun restoreFileBlocks(const std::string& path, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> words{"-restoreFileBlocks", "-tqrUri", uriOf(path)};
        words.insert(words.end(), more.begin(), more.end());
        return run(words);
    }

    // Every text the run left in its log files.
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir())) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return all;
    }
};

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// ---- day counts of every command ----

// A count of no days or fewer is no restore the store can run: refused before the file
// system is set up, so neither service hears of it.
TEST_F(RestoreProgramTest, DayCountsBelowOneAreRefusedBeforeAnythingIsSent) {
    inodes(R"([{"path": "/f", "length": 10, "blocks": [{"blockId": 1, "numBytes": 10, "generationStamp": 1001}]}])");
    blocks(R"([{"id": 1, "gs": 1001, "size": 10, "storage_class": "Archive"}])");
    const std::string file = uriOf("/f");
    const std::string block = std::string(kDataDir) + "/.tqrdata/1";
    const std::string days = "Invalid argument: restore days must be at least 1 but received ";
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"-restoreBlock", "-tqrUri", rootUri(), "-block", block, "-restoreDays", "0"}, days + "0"},
        {{"-restoreBlock", "-tqrUri", rootUri(), "-block", block, "-restoreDays", "-1"}, days + "-1"},
        {{"-restoreBlock", "-tqrUri", rootUri(), "-block", block, "-restoreDays", "+0"}, days + "+0"},
        {{"-restoreBlock", "-tqrUri", rootUri(), "-block", block, "-restoreDays", "-2147483648"}, days + "-2147483648"},
        {{"-restoreFileBlocks", "-tqrUri", file, "-restoreDays", "0"}, days + "0"},
        {{"-restoreFileBlocks", "-tqrUri", file, "-restoreDays", "-7"}, days + "-7"},
        {{"-restoreBlocks", "-tqrUri", rootUri(), "-days", "0"},
         "Invalid argument: -days must be at least 1 but received 0"},
        {{"-restoreBlocks", "-tqrUri", rootUri(), "-days", "-1"},
         "Invalid argument: -days must be at least 1 but received -1"},
        {{"-restoreBlocks", "-tqrUri", rootUri(), "-restoreDays", "0"},
         "Invalid argument: -restoreDays must be at least 1 but received 0"},
        {{"-restoreBlocks", "-tqrUri", rootUri(), "-days", "3", "-restoreDays", "-30"},
         "Invalid argument: -restoreDays must be at least 1 but received -30"},
        {{"-fixStoragePolicy", "-path", file, "-policy", "CLOUD_AR_RESTORED", "-restoreDays", "0"}, days + "0"},
        {{"-fixStoragePolicy", "-path", file, "-policy", "CLOUD_COLD_AR_RESTORED", "-restoreDays", "-3"}, days + "-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = run(c.words);
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.lines(), std::vector<std::string>{error(30004, c.message)});
        EXPECT_EQ(namespaceRpcs(), 0);
        EXPECT_EQ(sent().total, 0);
    }
    EXPECT_TRUE(restores().empty());
}

// ---- restoreBlock ----
// ---- restoreBlock ----

TEST_F(RestoreProgramTest, RestoreBlockRefusesBadArgumentsBeforeAnythingIsSent) {
    const std::string root = rootUri();
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string daysWord = "restore days must be a number but received ";
    const Case cases[] = {
        {{"-tqrUri", root}, "-block should be set"},
        {{"-block", "kvy://id:s3cr3t@blocks/data/k", "-tqrUri", root}, "-block should be .tqrdata/hosts"},
        {{"-block", "/data/.tqrdata/1", "-tqrUri", root}, "-block should be .tqrdata/hosts"},
        {{"-block", "data/.tqrdata/1"}, "-tqrUri should not be empty"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", "tqr://id:s3cr3t@ns 1/x"}, "Invalid url tqr://******@ns 1/x"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", "5x"}, daysWord + "5x"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", "abc"}, daysWord + "abc"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", "1.5"}, daysWord + "1.5"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", " 5"}, daysWord + " 5"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", "2147483648"}, daysWord + "2147483648"},
        {{"-block", "data/.tqrdata/1", "-tqrUri", root, "-restoreDays", "-"}, daysWord + "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> words{"-restoreBlock"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto result = run(words);
        EXPECT_EQ(result.exit, 1);
        // One line on standard output, whatever the command logged.
        EXPECT_EQ(result.out, error(30005, "IO error: " + c.message) + "\n");
        if (c.message == "-block should be .tqrdata/hosts") {
            // Logged before the command's logging starts, so on standard error.
            EXPECT_TRUE(std::regex_search(
                result.err,
                std::regex(R"(\[warning\] .*Invalid block (kvy://\*\*\*\*\*\*@blocks/data/k|/data/\.tqrdata/1))"
                           R"(, should be \.tqrdata/hosts \n)")))
                << result.err;
        }
        EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos);
        EXPECT_EQ(result.err.find("s3cr3t"), std::string::npos);
    }
    EXPECT_EQ(logs().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(namespaceRpcs(), 0) << "refused before the file system is set up";
    EXPECT_EQ(sent().total, 0);
}

// One object per case: its class and restore state decide the line printed or the days asked.
TEST_F(RestoreProgramTest, RestoreBlockOfOneObjectByClassStateAndDays) {
    struct Case {
        const char* storageClass;
        const char* restore;  // "" none, "ongoing" or "restored"
        std::vector<std::string> days;
        int daysSent;      // 0: no restore request
        std::string line;  // "%s" stands for the object URL; empty: no line
    };
    const Case cases[] = {
        {"Archive", "", {}, 7, ""},
        {"ColdArchive", "", {}, 30, ""},
        {"Archive", "", {"-restoreDays", "400"}, 7, ""},
        {"ColdArchive", "", {"-restoreDays", "400"}, 365, ""},
        {"Archive", "", {"-restoreDays", "3"}, 3, ""},
        {"ColdArchive", "", {"-restoreDays", "+12"}, 12, ""},
        {"Standard", "", {}, 0, "path %s is in Standard"},
        {"IA", "", {"-restoreDays", "3"}, 0, "path %s is in IA"},
        {"DeepColdArchive", "", {}, 0, "path %s is in DeepColdArchive"},
        // A class the tool does not know is printed as the store names it, escaped (the class
        // is JSON text here: a tab, and the byte 0x9b, a terminal's one-byte CSI).
        {"Glacier", "", {}, 0, "path %s is in Glacier"},
        {"Deep\\tFreeze", "", {}, 0, "path %s is in Deep\\tFreeze"},
        {"\\u009b2JFreeze", "", {}, 0, "path %s is in \\x9b2JFreeze"},
        {"Archive", "ongoing", {}, 0, "path %s is in restoring state "},
        {"ColdArchive", "restored", {}, 0, "restore path %s is in restored"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string key = std::string(kDataDir) + "/.tqrdata/hosts/" + std::to_string(++index);
        SCOPED_TRACE(key + " " + c.storageClass + " " + c.restore);
        objects(std::string(R"([{"key": ")") + key + R"(", "size": 3, "storage_class": ")" + c.storageClass +
                R"(", "restore": ")" + c.restore + R"("}])");
        const auto before = sent();
        const auto result = restoreBlock(key, c.days);
        EXPECT_EQ(result.exit, 0) << result.out;
        std::string line = c.line;
        if (const auto at = line.find("%s"); at != std::string::npos) {
            line.replace(at, 2, url(key));
        }
        EXPECT_EQ(result.out, line.empty() ? "" : line + "\n");
        EXPECT_EQ(sent().restores - before.restores, c.daysSent ? 1 : 0);
        if (c.daysSent) {
            const auto now = restores();
            ASSERT_TRUE(now.contains(key));
            EXPECT_EQ(now.at(key).days, c.daysSent);
            EXPECT_FALSE(now.at(key).restored);
        }
    }
}

// A key naming a directory: every object under it, over every listing page, gets its line
// or its request; the checksum meta objects are in Standard and only printed.
TEST_F(RestoreProgramTest, RestoreBlockOfADirectoryPagesThroughEveryObject) {
    constexpr int kSlices = 1250;  // 2,500 objects with the meta objects: three pages
    blocks(R"([{"id": 77, "gs": 1009, "size": 4, "slices": 1250, "storage_class": "Archive"}])");
    const std::string dir = std::string(kDataDir) + "/.tqrdata/77";
    const auto result = restoreBlock(dir, {"-restoreDays", "2"});
    EXPECT_EQ(result.exit, 0);
    std::vector<std::string> expected;
    for (int i = 0; i < kSlices; ++i) {
        expected.push_back("path " + url(dir + "/" + std::to_string(i) + "_1009.meta") + " is in Standard");
    }
    EXPECT_EQ(sorted(result.lines()), sorted(expected));
    const auto asked = restores();
    EXPECT_EQ(asked.size(), static_cast<size_t>(kSlices));
    for (int i = 0; i < kSlices; ++i) {
        const auto key = dir + "/" + std::to_string(i);
        ASSERT_TRUE(asked.contains(key)) << key;
        EXPECT_EQ(asked.at(key).days, 2) << key;
    }
    const auto counted = sent();
    EXPECT_EQ(counted.restores, kSlices);
    EXPECT_EQ(counted.lists, 3 * 2 + 1)
        << "three pages, each after the listing's own one-key probe of the directory's status, and the command's "
           "probe of the key's status as a directory";
}

// Refused restores are printed and fail the run after every object was handled; a restore
// already under way is not a failure.
TEST_F(RestoreProgramTest, RestoreBlockReportsRefusedRestoresAndExitsOne) {
    blocks(R"([{"id": 88, "gs": 5, "size": 4, "slices": 4, "storage_class": "ColdArchive"}])");
    const std::string dir = std::string(kDataDir) + "/.tqrdata/88";
    fault(R"({"code": "InvalidObjectState", "message": "refused for the test", "method": "POST",
              "path_regex": "88%2F1\\?restore"})");
    fault(R"({"code": "RestoreAlreadyInProgress", "message": "already", "method": "POST",
              "path_regex": "88%2F2\\?restore"})");
    const auto result = restoreBlock(dir);
    EXPECT_EQ(result.exit, 1);
    auto lines = result.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), error(30005, "IO error: Failed to restore 1 of 8 objects of " + dir));
    lines.pop_back();
    const std::string failed = "Failed to restore " + url(dir + "/1") + ", errCode:30005, errMsg: ";
    std::vector<std::string> expected{"path " + url(dir + "/2") + " is in restoring state "};
    for (int i = 0; i < 4; ++i) {
        expected.push_back("path " + url(dir + "/" + std::to_string(i) + "_5.meta") + " is in Standard");
    }
    std::vector<std::string> others;
    int failedLines = 0;
    for (const auto& line : lines) {
        if (line.rfind(failed, 0) == 0) {
            ++failedLines;
            EXPECT_NE(line.find("refused for the test"), std::string::npos) << line;
        } else {
            others.push_back(line);
        }
    }
    EXPECT_EQ(failedLines, 1);
    EXPECT_EQ(sorted(others), sorted(expected));
    const auto asked = restores();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.at(dir + "/0").days, 30);
    EXPECT_EQ(asked.at(dir + "/3").days, 30);
    EXPECT_EQ(sent().restores, 4);
}

// A directory below the block's directory has no class of its own: its line says "<null>",
// and nothing is sent for it.
TEST_F(RestoreProgramTest, RestoreBlockPrintsNullForASubdirectory) {
    const std::string dir = std::string(kDataDir) + "/.tqrdata/66";
    objects(R"([{"key": ")" + dir + R"(/0", "size": 3, "storage_class": "Archive"},
                {"key": ")" +
            dir + R"(/sub/1", "size": 3, "storage_class": "Archive"}])");
    const auto result = restoreBlock(dir);
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.lines(), (std::vector<std::string>{"path " + url(dir + "/sub") + " is in <null>"}));
    const auto asked = restores();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked.contains(dir + "/0"));
}

// A class only the object's own HEAD can tell is never guessed when that HEAD fails: each such
// object's line names the failure, nothing is restored for it, and the run fails.
TEST_F(RestoreProgramTest, RestoreBlockFailsTheLineOfAnObjectWhoseClassCannotBeRead) {
    const std::string dir = std::string(kDataDir) + "/.tqrdata/67";
    objects(R"([{"key": ")" + dir + R"(/0", "size": 3, "storage_class": "Glacier"},
                {"key": ")" +
            dir + R"(/1", "size": 3, "storage_class": "ARCHIVE"},
                {"key": ")" +
            dir + R"(/2", "size": 3, "storage_class": "Archive"}])");
    fault(R"({"status": 503, "code": "ServiceUnavailable", "message": "busy", "method": "HEAD", "count": -1,
              "path_regex": "67(/|%2F)[01]$"})");
    const auto result = restoreBlock(dir);
    EXPECT_EQ(result.exit, 1) << result.out;
    auto lines = result.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), error(30005, "IO error: Failed to restore 2 of 3 objects of " + dir));
    lines.pop_back();
    for (const auto& line : lines) EXPECT_EQ(line.find("<null>"), std::string::npos) << line;
    for (const char* key : {"/0", "/1"}) {
        const std::string failed =
            "Failed to restore " + url(dir + key) + ", the storage class of " + url(dir + key) + " could not be read: ";
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.rfind(failed, 0) == 0; }), 1)
            << result.out;
    }
    const auto asked = restores();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked.contains(dir + "/2"));
}

// The store's text in a refusal line is cut like the error line's: a very long word of it
// does not make the line unbounded.
TEST_F(RestoreProgramTest, RestoreBlockRefusalTextIsCutLikeTheErrorLine) {
    blocks(R"([{"id": 89, "gs": 5, "size": 4, "slices": 1, "storage_class": "ColdArchive"}])");
    const std::string dir = std::string(kDataDir) + "/.tqrdata/89";
    const std::string word(2000, 'w');
    fault(R"({"code": "InvalidObjectState", "message": "refused )" + word + R"(", "method": "POST",
              "path_regex": "89%2F0\\?restore"})");
    const auto result = restoreBlock(dir);
    EXPECT_EQ(result.exit, 1);
    const std::string failed = "Failed to restore " + url(dir + "/0") + ", errCode:30005, errMsg: ";
    int failedLines = 0;
    for (const auto& line : result.lines()) {
        if (line.rfind(failed, 0) != 0) continue;
        ++failedLines;
        EXPECT_NE(line.find("refused " + word.substr(0, 256) + "...("), std::string::npos) << line;
        EXPECT_EQ(line.find(word.substr(0, 257)), std::string::npos);
    }
    EXPECT_EQ(failedLines, 1) << result.out;
}

TEST_F(RestoreProgramTest, RestoreBlockOfAMissingKeyFailsWithTheStoreMessage) {
    const auto result = restoreBlock(std::string(kDataDir) + "/.tqrdata/404");
    EXPECT_EQ(result.exit, 1);
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind(error(30005, "IO error: Failed to get status of " +
                                                url(std::string(kDataDir) + "/.tqrdata/404") + ": "),
                               0),
              0u)
        << result.out;
    EXPECT_EQ(sent().restores, 0);
}

// A listing page that fails ends the run with exit 1 after the entries already listed were
// handled; the objects of later pages are not asked for.
TEST_F(RestoreProgramTest, RestoreBlockListingFailureIsReportedAfterTheListedObjects) {
    constexpr int kSlices = 700;  // 1,400 objects: two pages
    blocks(R"([{"id": 99, "gs": 3, "size": 1, "slices": 700, "storage_class": "Archive"}])");
    const std::string dir = std::string(kDataDir) + "/.tqrdata/99";
    fault(R"({"code": "AccessDenied", "message": "page two refused", "method": "GET", "path_regex": "marker=.+"})");
    const auto result = restoreBlock(dir);
    EXPECT_EQ(result.exit, 1);
    ASSERT_FALSE(result.lines().empty());
    const auto last = result.lines().back();
    EXPECT_EQ(last.rfind(error(30005, "IO error: Failed to list " + url(dir) + ", "), 0), 0u) << last;
    EXPECT_NE(last.find("page two refused"), std::string::npos) << last;
    // The first page holds the first 1,000 names in key order.
    std::vector<std::string> names;
    for (int i = 0; i < kSlices; ++i) {
        names.push_back(std::to_string(i));
        names.push_back(std::to_string(i) + "_3.meta");
    }
    std::sort(names.begin(), names.end());
    names.resize(1000);
    std::set<std::string> firstPage;
    int metas = 0;
    for (const auto& name : names) {
        if (name.find(".meta") == std::string::npos) {
            firstPage.insert(dir + "/" + name);
        } else {
            ++metas;
        }
    }
    std::set<std::string> asked;
    for (const auto& [key, restore] : restores()) {
        asked.insert(key);
    }
    EXPECT_EQ(asked, firstPage);
    EXPECT_EQ(result.lines().size(), static_cast<size_t>(metas) + 1);
}

// A directory listing whose truncated pages name no new next marker ends the run with one
// error after a bounded number of pages, for -restoreBlock of a directory and for
// -restoreFileBlocks of a composed block alike. The store's switch stops after 30 such pages,
// so a walk that does not check its markers ends too, without the error.
TEST_F(RestoreProgramTest, ListingsWhoseMarkersDoNotMoveOnFailInsteadOfLooping) {
    inodes(R"([{"path": "/c", "fileId": 5, "length": 3, "blocks": [{"blockId": 55, "numBytes": 3,
                                                                   "generationStamp": 2}]}])");
    const std::string dir = std::string(kDataDir) + "/.tqrdata/55";
    using wirax::testing::ListingService;
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        // Every page is asked for after the listing's own one-key status probe of the directory,
        // which takes the switch's next marker: the walk sees every second marker, so two
        // markers in turn reach it as the same marker again.
        const auto& seen = c.markers.size() == 2 ? wirax::testing::stuckMarkerCases().front() : c;
        const char* says = seen.says(ListingService::ObjectStore);
        // Pages asked, each with its probe, and the command's probe of the key's status.
        const int lists = 1 + 2 * seen.pages(ListingService::ObjectStore);
        for (const bool fileBlocks : {false, true}) {
            freshBucket();
            blocks(R"([{"id": 55, "gs": 2, "size": 1, "slices": 3, "storage_class": "Archive"}])");
            ASSERT_TRUE(objectStore().configure(
                wirax::testing::objectStoreMarkerSwitch(kBucket, dir + "/", c.markersUnder(dir + "/", "0", "1"))));
            const auto result = fileBlocks ? restoreFileBlocks("/c") : restoreBlock(dir);
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto lines = result.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind(error(30005, "IO error: "), 0), 0u) << lines.back();
            EXPECT_NE(lines.back().find(says), std::string::npos) << lines.back();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; }),
                      1)
                << result.out;
            EXPECT_EQ(sent().lists, lists) << (fileBlocks ? "-restoreFileBlocks" : "-restoreBlock");
        }
    }
}

// ---- restoreFileBlocks ----

TEST_F(RestoreProgramTest, RestoreFileBlocksRefusesBadArgumentsBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string file = uriOf("/f");
    const std::string daysWord = "Invalid argument: restore days must be a number but received ";
    const Case cases[] = {
        {{}, "Invalid argument: Argument path is empty."},
        {{"-restoreDays", "3"}, "Invalid argument: Argument path is empty."},
        {{"-tqrUri", file, "-restoreDays", "abc"}, daysWord + "abc"},
        {{"-tqrUri", file, "-restoreDays", "5x"}, daysWord + "5x"},
        {{"-tqrUri", file, "-restoreDays", "12abc"}, daysWord + "12abc"},
        {{"-tqrUri", file, "-restoreDays", "3.0"}, daysWord + "3.0"},
        {{"-tqrUri", file, "-restoreDays", "99999999999"}, daysWord + "99999999999"},
        {{"-tqrUri", file, "-restoreDays", "1\n2"}, daysWord + "1\\n2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> words{"-restoreFileBlocks"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto result = run(words);
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.lines(), std::vector<std::string>{error(30004, c.message)});
    }
    EXPECT_EQ(namespaceRpcs(), 0);
    EXPECT_EQ(sent().total, 0);
}

// One file with every kind of block object: normal blocks in each class and restore state,
// a composed block with slices in several classes, and a delta block. Only the archived
// objects without a restore get a request, each with the days of its class or the days given.
TEST_F(RestoreProgramTest, RestoreFileBlocksAsksForEveryArchivedObjectOfTheFile) {
    inodes(R"([{"path": "/f", "fileId": 16386, "length": 70, "blocks": [
        {"blockId": 1, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 2, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 3, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 4, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 5, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 6, "numBytes": 10, "generationStamp": 1001},
        {"blockId": 7, "numBytes": 10, "generationStamp": 1001}],
      "deltas": [{"generationStamp": 4, "deltaOpType": 0, "blocks": [{"numBytes": 5}, {"numBytes": 5}]}]}])");
    const std::string loc = std::string(kDataDir) + "/.tqrdata/";
    struct Case {
        std::vector<std::string> days;
        std::map<std::string, int> asked;  // key -> days of the new restore
    };
    const Case cases[] = {
        {{}, {{"1", 7}, {"2", 30}, {"7/0", 7}, {"7/2", 30}, {"16386.delta/4/0", 30}}},
        {{"-restoreDays", "3"}, {{"1", 3}, {"2", 3}, {"7/0", 3}, {"7/2", 3}, {"16386.delta/4/0", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days.empty() ? "no days" : c.days[1]);
        freshBucket();
        blocks(R"([{"id": 1, "gs": 1001, "size": 10, "storage_class": "Archive"},
                   {"id": 2, "gs": 1001, "size": 10, "storage_class": "ColdArchive"},
                   {"id": 3, "gs": 1001, "size": 10, "storage_class": "Standard"},
                   {"id": 4, "gs": 1001, "size": 10, "storage_class": "IA"},
                   {"id": 5, "gs": 1001, "size": 10, "storage_class": "Archive", "restore": "ongoing", "days": 9},
                   {"id": 6, "gs": 1001, "size": 10, "storage_class": "ColdArchive", "restore": "restored",
                    "days": 9},
                   {"id": 7, "gs": 1001, "slices": [{"size": 4, "storage_class": "Archive"},
                                                    {"size": 4, "storage_class": "Standard"},
                                                    {"size": 2, "storage_class": "ColdArchive"}]}])",
               R"([{"fileId": 16386, "generation": 4, "index": 0, "size": 5, "storage_class": "DeepColdArchive"},
                   {"fileId": 16386, "generation": 4, "index": 1, "size": 5, "storage_class": "IA"}])");
        const auto result = restoreFileBlocks("/f", c.days);
        EXPECT_EQ(result.exit, 0) << result.out;
        EXPECT_EQ(result.out, "");
        const auto now = restores();
        std::map<std::string, int> asked;
        for (const auto& [key, restore] : now) {
            if (restore.days != 9) {
                asked[key.substr(loc.size())] = restore.days;
            }
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(sent().restores, static_cast<int>(c.asked.size()));
        EXPECT_EQ(now.at(loc + "6").days, 9) << "a restored copy is left alone";
        EXPECT_TRUE(now.at(loc + "6").restored);
    }
}

TEST_F(RestoreProgramTest, RestoreFileBlocksOfAComposedBlockReadsEveryListingPage) {
    constexpr int kSlices = 1500;  // 3,000 objects with the meta objects
    inodes(R"([{"path": "/big", "fileId": 9, "length": 1500, "blocks": [{"blockId": 42, "numBytes": 1500,
                                                                        "generationStamp": 8}]}])");
    blocks(R"([{"id": 42, "gs": 8, "size": 1, "slices": 1500, "storage_class": "ColdArchive"}])");
    const auto result = restoreFileBlocks("/big", {"-restoreDays", "4"});
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.out, "");
    const auto asked = restores();
    EXPECT_EQ(asked.size(), static_cast<size_t>(kSlices));
    for (int i = 0; i < kSlices; ++i) {
        const auto key = std::string(kDataDir).append("/.tqrdata/42/").append(std::to_string(i));
        ASSERT_TRUE(asked.contains(key)) << key;
        EXPECT_EQ(asked.at(key).days, 4);
    }
    EXPECT_EQ(sent().restores, kSlices);
}

// The run stops at the first failure with exit 1; what was asked before stays asked, later
// objects are not asked for. An empty file and a restore already under way are no failures.
TEST_F(RestoreProgramTest, RestoreFileBlocksStopsAtTheFirstFailure) {
    inodes(R"([{"path": "/dir", "isDir": true},
               {"path": "/empty", "length": 0},
               {"path": "/gap", "length": 3, "blocks": [{"blockId": 11, "numBytes": 1}, {"blockId": 12, "numBytes": 1},
                                                          {"blockId": 13, "numBytes": 1}]},
               {"path": "/busy", "length": 2, "blocks": [{"blockId": 21, "numBytes": 1},
                                                         {"blockId": 22, "numBytes": 1}]},
               {"path": "/refused", "length": 2, "blocks": [{"blockId": 31, "numBytes": 1},
                                                             {"blockId": 32, "numBytes": 1}]}])");
    blocks(R"([{"id": 11, "size": 1, "storage_class": "Archive"}, {"id": 13, "size": 1, "storage_class": "Archive"},
               {"id": 21, "size": 1, "storage_class": "Archive"}, {"id": 22, "size": 1, "storage_class": "Archive"},
               {"id": 31, "size": 1, "storage_class": "Archive"}, {"id": 32, "size": 1, "storage_class": "Archive"}])");
    const std::string loc = std::string(kDataDir) + "/.tqrdata/";
    fault(R"({"code": "RestoreAlreadyInProgress", "message": "already",)"
          R"( "method": "POST", "path_regex": "%2F21\\?restore"})");
    fault(R"({"code": "InvalidObjectState", "message": "refused for the test", "method": "POST",
              "path_regex": "%2F31\\?restore"})");

    auto result = restoreFileBlocks("/dir");
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(result.lines(), std::vector<std::string>{error(30005, "IO error: Path is a directory")});
    EXPECT_EQ(sent().total, 0);

    result = restoreFileBlocks("/empty");
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(sent().total, 0);

    result = restoreFileBlocks("/gap");
    EXPECT_EQ(result.exit, 1);
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind(error(30005, "IO error: "), 0), 0u) << result.out;
    auto asked = restores();
    EXPECT_TRUE(asked.contains(loc + "11"));
    EXPECT_FALSE(asked.contains(loc + "13")) << "objects after the failure are not asked for";

    result = restoreFileBlocks("/busy");
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(restores().contains(loc + "22"));

    result = restoreFileBlocks("/refused");
    EXPECT_EQ(result.exit, 1);
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind(error(30005, "IO error: "), 0), 0u) << result.out;
    EXPECT_NE(result.out.find("refused for the test"), std::string::npos) << result.out;
    asked = restores();
    EXPECT_FALSE(asked.contains(loc + "31"));
    EXPECT_FALSE(asked.contains(loc + "32"));
}

}  // namespace wfs_restore_commands_program_test

namespace wfs_restore_commands_program_test {

// An object named by -block itself whose class only its HEAD can tell, and whose HEAD fails,
// gets the line an object listed below a directory gets, and the run fails naming the block;
// on every transport.
TEST_F(RestoreProgramTest, RestoreBlockOfOneObjectWhoseClassCannotBeReadSaysSo) {
    const std::string key = std::string(kDataDir) + "/.tqrdata/68";
    for (const char* transport : {"coro", "curl", "brpc"}) {
        SCOPED_TRACE(transport);
        freshBucket();
        writeConfig({{"http.impl", transport}});
        objects(R"([{"key": ")" + key + R"(", "size": 3, "storage_class": "Glacier"}])");
        // The object's status is read; the HEAD of its class is not.
        ASSERT_TRUE(objectStore().addFault(R"({"method": "HEAD", "path_regex": "68$", "count": 1, "delay": 0})"));
        ASSERT_TRUE(objectStore().addFault(R"({"method": "HEAD", "path_regex": "68$", "status": 503, "count": -1})"));
        const auto result = restoreBlock(key);
        EXPECT_EQ(result.exit, 1) << result.out;
        const auto lines = result.lines();
        ASSERT_EQ(lines.size(), 2u) << result.out;
        const std::string failed =
            "Failed to restore " + url(key) + ", the storage class of " + url(key) + " could not be read: ";
        EXPECT_EQ(lines[0].rfind(failed, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], error(30005, "IO error: Failed to restore 1 of 1 objects of " + key));
        EXPECT_EQ(result.out.find(", :"), std::string::npos) << result.out;
        EXPECT_TRUE(restores().empty());
    }
}

// An object in a class the store can name but the tool does not know fails the commands that
// must act on its class with the class it found, not with an empty one.
TEST_F(RestoreProgramTest, AClassTheToolDoesNotKnowIsNamedByTheCommandsThatActOnIt) {
    inodes(R"([{"path": "/g", "fileId": 7, "length": 3, "blocks": [{"blockId": 77, "numBytes": 3}]}])");
    struct Case {
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"-restoreFileBlocks", "-tqrUri", uriOf("/g")}},
        {{"-fixStoragePolicy", "-path", uriOf("/g"), "-policy", "CLOUD_IA"}},
        {{"-fixStoragePolicy", "-path", uriOf("/g"), "-policy", "CLOUD_AR_RESTORED"}},
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(transport) + " " + c.words[0] + " " + c.words.back());
            freshBucket();
            writeConfig({{"http.impl", transport}});
            objects(R"([{"key": "data/.tqrdata/77", "size": 3, "storage_class": "Glacier"}])");
            const auto result = run(c.words);
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto lines = result.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find("the storage class Glacier of " + url("data/.tqrdata/77") +
                                        " is none the tool knows"),
                      std::string::npos)
                << result.out;
            EXPECT_EQ(result.out.find("Current storage class info is empty"), std::string::npos) << result.out;
        }
    }
}

}  // namespace wfs_restore_commands_program_test
