// "-restoreBlocks" end to end: the built program reads the task queue's error manifests from
// the object-store emulator and restores the archived blocks they name; checked on its
// standard output, its exit status and the restores the store received.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace {

using wfs_tools_testing::ProgramRun;

constexpr const char* kQueue = "data/.tqrdata/.sysinfo/task-queue/HSM/";
constexpr double kDay = 86400;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

class WfsRestoreBlocksProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    struct Block {
        std::string key;  // under the bucket root
        std::string storageClass;
        std::string restore;  // "", "ongoing" or "restored"
    };
    void blocks(const std::vector<Block>& list) {
        std::string json = std::string("{\"bucket\": \"") + kBucket + "\", \"objects\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            json += (i ? ", " : "") + std::string("{\"key\": ") + quoted(list[i].key) + ", \"size\": 16";
            if (!list[i].storageClass.empty()) json += ", \"storage_class\": " + quoted(list[i].storageClass);
            if (!list[i].restore.empty()) json += ", \"restore\": " + quoted(list[i].restore) + ", \"days\": 3";
            json += "}";
        }
        ASSERT_EQ(objectStore().request("POST", "/__control/objects", json + "]}").status, 200);
    }
    struct TaskFile {
        std::string name;  // under the queue directory
        std::string body;
        double ageSeconds = 3600;
        int repeat = 1;
    };
    void taskFiles(const std::vector<TaskFile>& list) {
        const double now = static_cast<double>(std::time(nullptr));
        std::string json = std::string("{\"bucket\": \"") + kBucket + "\", \"files\": [";
        for (size_t i = 0; i < list.size(); ++i) {
            json += (i ? ", " : "") + std::string("{\"key\": ") + quoted(kQueue + list[i].name) +
                    ", \"body\": " + quoted(list[i].body) + ", \"repeat\": " + std::to_string(list[i].repeat) +
                    ", \"mtime\": " + std::to_string(now - list[i].ageSeconds) + "}";
        }
        ASSERT_EQ(objectStore().request("POST", "/__control/files", json + "]}").status, 200);
    }
    // The days of every restore the store holds, by "<bucket>/<key>".
    std::map<std::string, int> restores() {
        std::map<std::string, int> out;
        rapidjson::Document state;
        state.Parse(objectState().c_str());
        const auto& held = state["reads"]["restores"];
        for (auto it = held.MemberBegin(); it != held.MemberEnd(); ++it) {
            out[it->name.GetString()] = it->value["days"].GetInt();
        }
        return out;
    }
    // Requests the object store received whose path, decoded, contains the text.
    int requestsNaming(const std::string& part) {
        return static_cast<int>(
            objectStore()
                .journal()
                .where([&](const auto& r) { return r.decodedPath().find(part) != std::string::npos; })
                .size());
    }
    ProgramRun restoreBlocks(std::vector<std::string> more = {}) {
        std::vector<std::string> words{"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"};
        words.insert(words.end(), more.begin(), more.end());
        return run(words);
    }
    // Every log file the runs of this case wrote, as one text.
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir() / "logs")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                all += std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return all;
    }
    // The object URL of a key under the data directory.
    static std::string dataUrl(const std::string& key) {
        return std::string("kvy://") + kBucket + "/" + kDataDir + "/" + key;
    }
    static std::string restorePath(const std::string& key, const std::string& rest) {
        return "restore path " + dataUrl(key) + rest;
    }
};

// The main road: manifests inside the window are read line by line, every named object is
// reported, and only the archived ones not yet restoring are restored, for their class's days.
TEST_F(WfsRestoreBlocksProgramTest, RestoresTheArchivedBlocksNamedInRecentErrorManifests) {
    blocks({{"data/blk/1", "Archive", ""},
            {"data/blk/2", "ColdArchive", ""},
            {"data/blk/3", "DeepColdArchive", ""},
            {"data/blk/4", "Standard", ""},
            {"data/blk/5", "Archive", "ongoing"},
            {"data/blk/6", "ColdArchive", "restored"},
            {"data/blk/old", "Archive", ""},
            {"data/blk/other", "Archive", ""},
            {"data/composed/9/0", "Archive", ""},
            {"data/composed/9/1", "IA", ""},
            {"data/composed/9/0_1002.meta", "Standard", ""},
            {"moved/x/y", "ColdArchive", ""}});
    taskFiles({{"t1/unarchiveCopy_1_errorManifest", "a|blk/1|c|d\n b | blk/2 | c | d \na|blk/3|c|d\n"},
               {"t1/unarchiveCopy_2_errorManifest", "a|blk/4|c|d\na|blk/5|c|d\na|blk/6|c|d|\na|blk/1|c|d"},
               {"t2/unarchiveCopy_errorManifest", "a|composed/9|c|d\na|migrate:moved/x/y|c|d\n", 1.5 * kDay},
               {"t3/unarchiveCopy_old_errorManifest", "a|blk/old|c|d\n", 2 * kDay + 600},
               {"t4/archiveCopy_errorManifest", "a|blk/other|c|d\n"},
               {"t4/unarchiveCopy_manifest", "a|blk/other|c|d\n"},
               {"t5/unarchiveCopy_empty_errorManifest", ""}});
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 0) << result.out;
    const std::vector<std::string> expected = {
        restorePath("blk/1", " from Archive"),
        restorePath("blk/2", " from ColdArchive"),
        restorePath("blk/3", " is in DeepColdArchive"),
        restorePath("blk/4", " is in Standard"),
        restorePath("blk/5", " is in restoring"),
        restorePath("blk/6", " is in restored"),
        // Named a second time: the first request is already running.
        restorePath("blk/1", " is in restoring"),
        restorePath("composed/9/0", " from Archive"),
        restorePath("composed/9/0_1002.meta", " is in Standard"),
        restorePath("composed/9/1", " is in IA"),
        "restore path kvy://blocks/moved/x/y from ColdArchive",
    };
    EXPECT_EQ(result.lines(), expected);
    const std::map<std::string, int> days = {{"blocks/data/blk/1", 7},        {"blocks/data/blk/2", 30},
                                             {"blocks/data/blk/5", 3},        {"blocks/data/blk/6", 3},
                                             {"blocks/data/composed/9/0", 7}, {"blocks/moved/x/y", 30}};
    EXPECT_EQ(restores(), days);
    EXPECT_EQ(requestsNaming("blk/old"), 0);
    EXPECT_EQ(requestsNaming("blk/other"), 0);
}

// A class the tool does not know is printed as the store names it, escaped like every text
// from a service; a directory inside a composed block's directory has none and prints
// "<null>". Neither is restored.
TEST_F(WfsRestoreBlocksProgramTest, AClassTheToolDoesNotKnowIsPrintedAsTheStoreNamesIt) {
    blocks({{"data/blk/g", "Glacier", ""},
            {"data/blk/e", "Deep\tFreeze", ""},
            {"data/composed/7/0", "Archive", ""},
            {"data/composed/7/sub/x", "Archive", ""}});
    taskFiles({{"unarchiveCopy_errorManifest", "a|blk/g|c|d\na|blk/e|c|d\na|composed/7|c|d\n"}});
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 0) << result.out;
    const std::vector<std::string> expected = {
        restorePath("blk/g", " is in Glacier"),
        restorePath("blk/e", " is in Deep\\tFreeze"),
        restorePath("composed/7/0", " from Archive"),
        restorePath("composed/7/sub", " is in <null>"),
    };
    EXPECT_EQ(result.lines(), expected);
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/composed/7/0", 7}}));
}

// A class the store layer does not name is read from the object's own header on every
// transport, for an object the manifest names and for a slice a listing finds alike: each line
// names the class, and the run succeeds.
TEST_F(WfsRestoreBlocksProgramTest, AClassOnlyItsHeadTellsIsReadOnEveryTransport) {
    blocks({{"data/blk/g", "Glacier", ""}, {"data/blk/a", "ARCHIVE", "ongoing"}, {"data/composed/6/0", "Glacier", ""}});
    taskFiles({{"unarchiveCopy_errorManifest", "a|blk/g|c|d\na|blk/a|c|d\na|composed/6|c|d\n"}});
    const std::vector<std::string> expected = {
        restorePath("blk/g", " is in Glacier"),
        restorePath("blk/a", " is in restoring"),
        restorePath("composed/6/0", " is in Glacier"),
    };
    for (const char* transport : {"coro", "curl", "brpc"}) {
        SCOPED_TRACE(transport);
        writeConfig({{"http.impl", transport}});
        const auto result = restoreBlocks();
        EXPECT_EQ(result.exit, 0) << result.out;
        EXPECT_EQ(result.lines(), expected) << result.out;
        EXPECT_EQ(result.out.find("event-loop"), std::string::npos) << result.out;
    }
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/blk/a", 3}}));
}

// A class only the object's own header can tell (one the tool does not know, or a known one in
// another letter case) is never guessed when that HEAD fails: the line of an object the manifest
// names and of a slice found by a listing names the failure, nothing is restored, and the run
// fails. An empty class would print
// as a directory's.
TEST_F(WfsRestoreBlocksProgramTest, AClassWhoseHeadFailsFailsItsLineAndTheRun) {
    blocks({{"data/blk/g", "Glacier", ""}, {"data/composed/8/0", "ARCHIVE", ""}});
    taskFiles({{"unarchiveCopy_errorManifest", "a|blk/g|c|d\na|composed/8|c|d\n"}});
    // The status of the object the manifest names is read; the HEAD of its class is not.
    ASSERT_TRUE(objectStore().addFault(R"({"method": "HEAD", "path_regex": "blk(/|%2F)g$", "count": 1, "delay": 0})"));
    ASSERT_TRUE(objectStore().addFault(
        R"({"method": "HEAD", "path_regex": "(blk(/|%2F)g|composed(/|%2F)8(/|%2F)0)$", "status": 503, "count": -1})"));
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1) << result.out;
    const auto lines = result.lines();
    for (const auto& line : lines) EXPECT_EQ(line.find("<null>"), std::string::npos) << line;
    // The object the manifest names itself and the slice found by a listing alike.
    for (const char* key : {"blk/g", "composed/8/0"}) {
        const std::string failed =
            "Failed to restore " + dataUrl(key) + ", the storage class of " + dataUrl(key) + " could not be read: ";
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.rfind(failed, 0) == 0; }), 1)
            << key << "\n"
            << result.out;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 2 blocks not "
              "restored");
    EXPECT_TRUE(restores().empty());
}

TEST_F(WfsRestoreBlocksProgramTest, DaysWindowAndRestoreDays) {
    struct Case {
        std::vector<std::string> words;
        std::map<std::string, int> days;
    };
    const Case cases[] = {
        // No -days: two days; the three-day-old manifest is left out.
        {{}, {{"blocks/data/a", 7}, {"blocks/data/c", 30}}},
        {{"-days", "5"}, {{"blocks/data/a", 7}, {"blocks/data/c", 30}, {"blocks/data/old", 7}}},
        {{"-days", "5", "-restoreDays", "400"}, {{"blocks/data/a", 7}, {"blocks/data/c", 365}, {"blocks/data/old", 7}}},
        {{"-restoreDays", "3"}, {{"blocks/data/a", 3}, {"blocks/data/c", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        ASSERT_EQ(objectStore().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(objectStore().request("POST", "/__control/buckets", "[\"blocks\"]").status, 200);
        blocks({{"data/a", "Archive", ""}, {"data/c", "ColdArchive", ""}, {"data/old", "Archive", ""}});
        taskFiles({{"unarchiveCopy_new_errorManifest", "1|a|2|3\n1|c|2|3\n"},
                   {"unarchiveCopy_old_errorManifest", "1|old|2|3\n", 3 * kDay}});
        const auto result = restoreBlocks(c.words);
        EXPECT_EQ(result.exit, 0) << result.out;
        EXPECT_EQ(restores(), c.days);
    }
}

// Numbers that are not whole numbers are refused before anything is read or restored.
TEST_F(WfsRestoreBlocksProgramTest, ArgumentsAreCheckedBeforeAnyRequest) {
    blocks({{"data/a", "Archive", ""}});
    taskFiles({{"unarchiveCopy_errorManifest", "1|a|2|3\n"}});
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const std::string uri = rootUri() + "d";
    const Case cases[] = {
        {{"-restoreBlocks"}, "ERROR: code=1002, message=-tqrUri should be set"},
        {{"-restoreBlocks", "-tqrUri", ""}, "ERROR: code=1002, message=-tqrUri should be set"},
        {{"-restoreBlocks", "-tqrUri", "/dir/file"}, "ERROR: code=1002, message=-tqrUri is invalid: /dir/file"},
        {{"-restoreBlocks", "-tqrUri", "tqr://ns 1/a"}, "ERROR: code=1002, message=-tqrUri is invalid: tqr://ns 1/a"},
        {{"-restoreBlocks", "-tqrUri", "tqr://id:s3cr3t@ns 1/a"},
         "ERROR: code=1002, message=-tqrUri is invalid: tqr://******@ns 1/a"},
        {{"-restoreBlocks", "-tqrUri", uri, "-days", "5x"},
         "ERROR: code=1002, message=-days must be a whole number but received 5x"},
        {{"-restoreBlocks", "-tqrUri", uri, "-days", "2.5"},
         "ERROR: code=1002, message=-days must be a whole number but received 2.5"},
        {{"-restoreBlocks", "-tqrUri", uri, "-days", "99999999999"},
         "ERROR: code=1002, message=-days must be a whole number but received 99999999999"},
        {{"-restoreBlocks", "-tqrUri", uri, "-restoreDays", "abc"},
         "ERROR: code=1002, message=-restoreDays must be a whole number but received abc"},
        {{"-restoreBlocks", "-tqrUri", uri, "-restoreDays", " 7"},
         "ERROR: code=1002, message=-restoreDays must be a whole number but received  7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = run(c.words);
        EXPECT_EQ(result.exit, 1);
        EXPECT_EQ(result.out, c.line + "\n");
    }
    EXPECT_EQ(requestsNaming("/blocks"), 0);
}

// User info in the URI is never printed or logged, however the run goes.
TEST_F(WfsRestoreBlocksProgramTest, UserInfoInTheUriIsNeverShown) {
    blocks({{"data/a", "Archive", ""}});
    taskFiles({{"unarchiveCopy_errorManifest", "1|a|2|3\n1|bad/../key|2|3\n"}});
    const std::string uri = "tqr://id:s3cr3t@ns1." + namespaceService().endpoint() + "/d";
    const auto result = run({"-restoreBlocks", "-tqrUri", uri});
    EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos) << result.out;
    const auto logged = logs();
    EXPECT_NE(logged.find("finish restore tqr://******@ns1."), std::string::npos) << logged;
    EXPECT_NE(logged.find("Invalid block info 1|bad/../key|2|3, skip."), std::string::npos);
    EXPECT_EQ(logged.find("s3cr3t"), std::string::npos);
}

// Manifests are outside input: keys that would reach outside the data directory, another
// bucket or another object are refused with no request for them; the rest of the manifest
// is still handled, and the run fails after its lines.
TEST_F(WfsRestoreBlocksProgramTest, HostileManifestLinesAreRefusedAndTheRunFails) {
    blocks({{"data/good", "Archive", ""}, {"etc/passwd", "Archive", ""}, {"secret/k", "Archive", ""}});
    taskFiles({{"unarchiveCopy_errorManifest",
                "1|kvy://blocks/etc/passwd|2|3\n1|/etc/passwd|2|3\n1|../etc/passwd|2|3\n1|migrate:../secret/k|2|3\n"
                "1|migrate:/secret/k|2|3\n1|good?restore|2|3\n1|a||b|c\n1|good|2|3\n\n" +
                    std::string(8192, 'x') + "|good|2|3\n"}});
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    const std::vector<std::string> expected = {
        restorePath("good", " from Archive"),
        "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 9 invalid task lines",
    };
    EXPECT_EQ(result.lines(), expected);
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/good", 7}}));
    EXPECT_EQ(requestsNaming("passwd"), 0);
    EXPECT_EQ(requestsNaming("secret"), 0);
}

// Refusals of the store: a restore already running is no failure; any other refusal is
// printed and fails the run, as does a manifest that cannot be read.
TEST_F(WfsRestoreBlocksProgramTest, StoreRefusalsAndUnreadableManifests) {
    blocks({{"data/a", "Archive", ""}, {"data/b", "Archive", ""}, {"data/c", "ColdArchive", ""}});
    taskFiles({{"unarchiveCopy_1_errorManifest", "1|a|2|3\n1|b|2|3\n1|c|2|3\n1|missing|2|3\n"},
               {"unarchiveCopy_2_errorManifest", "1|c|2|3\n"}});
    ASSERT_TRUE(
        objectStore().addFault(R"({"method": "POST", "path_regex": "^/blocks/data(/|%2F)a\\?restore",)"
                               R"( "status": 409, "count": 1, "body": "<Error><Code>RestoreAlreadyInProgress</Code>)"
                               R"(<Message>Object restore is already in progress</Message></Error>",)"
                               R"( "reply_headers": {"x-kvy-ec": "RestoreAlreadyInProgress"}})"));
    ASSERT_TRUE(objectStore().addFault(
        R"({"method": "POST", "path_regex": "^/blocks/data(/|%2F)b\\?restore",)"
        R"( "status": 403, "count": 1,)"
        R"( "body": "<Error><Code>AccessDenied</Code><Message>no restores today</Message></Error>",)"
        R"( "reply_headers": {"x-kvy-ec": "AccessDenied"}})"));
    ASSERT_TRUE(
        objectStore().addFault(R"({"method": "GET", "path_regex": "unarchiveCopy_2_errorManifest",)"
                               R"( "status": 500, "count": 5,)"
                               R"( "body": "<Error><Code>InternalError</Code><Message>disk on fire</Message></Error>",)"
                               R"( "reply_headers": {"x-kvy-ec": "InternalError"}})"));
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], restorePath("a", " from Archive"));
    EXPECT_EQ(lines[1], restorePath("a", " is in restoring"));
    EXPECT_EQ(lines[2], restorePath("b", " from Archive"));
    EXPECT_EQ(lines[3].rfind("Failed to restore " + dataUrl("b") + ", errCode:30005, errMsg: ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("no restores today"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], restorePath("c", " from ColdArchive"));
    // The block whose status cannot be read is named, as every block that fails is.
    EXPECT_EQ(lines[5].rfind("Failed to restore path " + dataUrl("missing") + ", errMsg: ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6],
              "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 2 blocks not restored; "
              "1 task files not read");
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/c", 30}}));
}

// The store's text in a refusal line is shown as the error line shows text: its line breaks
// forge no lines, its escape bytes never reach the terminal, and a very long word is cut.
TEST_F(WfsRestoreBlocksProgramTest, RefusalTextIsShownOnOneEscapedLine) {
    blocks({{"data/b", "Archive", ""}});
    taskFiles({{"unarchiveCopy_1_errorManifest", "1|b|2|3\n"}});
    const std::string word(2000, 'w');
    ASSERT_TRUE(objectStore().addFault(R"({"method": "POST", "path_regex": "^/blocks/data(/|%2F)b\\?restore",)"
                                       R"( "status": 403, "count": 1, "body": "<Error><Code>AccessDenied</Code>)"
                                       R"(<Message>no\nrestore path forged\u001b[2J\u0007 )" +
                                       word +
                                       R"(</Message></Error>", "reply_headers": {"x-kvy-ec": "AccessDenied"}})"));
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1].rfind("Failed to restore " + dataUrl("b") + ", errCode:30005, errMsg: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" " + word.substr(0, 256) + "...("), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(word.substr(0, 257)), std::string::npos);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find('\x07'), std::string::npos);
}

// Lines of one manifest are worked on a few at a time, but the run prints and logs exactly
// what a walk of one line at a time prints, in its order: here the first line's look-up is
// the slowest, a missing object and an invalid line fail, a restore is refused, an object is
// named twice (the second time it is already restoring), and a directory of slices shares
// its name's start with a later line.
TEST_F(WfsRestoreBlocksProgramTest, LinesWorkedAtOnceShowInManifestOrder) {
    blocks({{"data/a", "Archive", ""},
            {"data/c", "ColdArchive", "restored"},
            {"data/d", "Standard", ""},
            {"data/e", "Archive", ""},
            {"data/f", "ColdArchive", ""},
            {"data/g/0", "Archive", ""},
            {"data/g/1", "Archive", ""}});
    taskFiles({{"unarchiveCopy_1_errorManifest",
                "1|a|2|3\n1|missing|2|3\n1|c|2|3\n1|a||b|c\n1|d|2|3\n1|e|2|3\n1|a|2|3\n1|g|2|3\n1|g/1|2|3\n"
                "1|f|2|3\n"}});
    ASSERT_TRUE(
        objectStore().addFault(R"j({"method": "HEAD", "path_regex": "^/blocks/data(/|%2F)a($|\\?)", "delay": 0.5})j"));
    ASSERT_TRUE(
        objectStore().addFault(R"j({"method": "HEAD", "path_regex": "^/blocks/data(/|%2F)c($|\\?)", "delay": 0.3})j"));
    ASSERT_TRUE(objectStore().addFault(
        R"({"method": "POST", "path_regex": "^/blocks/data(/|%2F)e\\?restore",)"
        R"( "status": 403, "count": 1,)"
        R"( "body": "<Error><Code>AccessDenied</Code><Message>no restores today</Message></Error>",)"
        R"( "reply_headers": {"x-kvy-ec": "AccessDenied"}})"));
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    auto lines = result.lines();
    ASSERT_EQ(lines.size(), 12u) << result.out;
    // A block whose status cannot be read is named on standard output too.
    EXPECT_EQ(lines[1].rfind("Failed to restore path " + dataUrl("missing") + ", errMsg: ", 0), 0u) << lines[1];
    lines[1] = "<missing>";
    EXPECT_EQ(lines[5].rfind("Failed to restore " + dataUrl("e") + ", errCode:30005, errMsg: ", 0), 0u) << lines[5];
    lines[5] = "<refused e>";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         restorePath("a", " from Archive"),
                         "<missing>",
                         restorePath("c", " is in restored"),
                         restorePath("d", " is in Standard"),
                         restorePath("e", " from Archive"),
                         "<refused e>",
                         restorePath("a", " is in restoring"),
                         restorePath("g/0", " from Archive"),
                         restorePath("g/1", " from Archive"),
                         restorePath("g/1", " is in restoring"),
                         restorePath("f", " from ColdArchive"),
                         "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 2 blocks not "
                         "restored; 1 invalid task lines",
                     }));
    // The command's own log lines about the manifest's lines, in the order they were logged,
    // in every log file that has them.
    const std::vector<std::string> expectedLog = {
        "restore " + dataUrl("a"),   "Failed to restore path " + dataUrl("missing"),
        "restore " + dataUrl("c"),   "Invalid block info 1|a||b|c, skip.",
        "restore " + dataUrl("d"),   restorePath("d", " is in Standard"),
        "restore " + dataUrl("e"),   "Failed to restore " + dataUrl("e"),
        "restore " + dataUrl("a"),   "restore " + dataUrl("g/0"),
        "restore " + dataUrl("g/1"), "restore " + dataUrl("g/1"),
        "restore " + dataUrl("f"),
    };
    const std::vector<std::string> marks = {"Failed to restore", "Invalid block info", "restore path kvy://",
                                            "restore kvy://"};
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir() / "logs")) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::vector<std::string> logged;
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);) {
            // The run's first and last lines name the queue, not a manifest's line.
            if (line.find("start restore ") != std::string::npos || line.find("finish restore ") != std::string::npos) {
                continue;
            }
            for (const auto& mark : marks) {
                if (const auto at = line.find(mark); at != std::string::npos) {
                    const auto comma = line.find(", err", at);
                    logged.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                    break;
                }
            }
        }
        if (logged.empty()) continue;
        ++files;
        EXPECT_EQ(logged, expectedLog) << entry.path();
    }
    EXPECT_GT(files, 0);
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/a", 7},
                                                      {"blocks/data/c", 3},
                                                      {"blocks/data/f", 30},
                                                      {"blocks/data/g/0", 7},
                                                      {"blocks/data/g/1", 7}}));
}

// The queue is listed to its end: more than 1,000 entries in one directory, the manifests
// sorted after the first page.
TEST_F(WfsRestoreBlocksProgramTest, EveryPageOfTheQueueIsRead) {
    blocks({{"data/p/1", "Archive", ""}, {"data/p/2", "ColdArchive", ""}});
    std::vector<TaskFile> files;
    for (int i = 0; i < 1200; ++i) {
        files.push_back({"done/task-" + std::to_string(1000 + i), "1|p/9|2|3\n"});
    }
    files.push_back({"zz/unarchiveCopy_1_errorManifest", "1|p/1|2|3\n"});
    files.push_back({"zz/unarchiveCopy_2_errorManifest", "1|p/2|2|3\n"});
    taskFiles(files);
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.lines(),
              (std::vector<std::string>{restorePath("p/1", " from Archive"), restorePath("p/2", " from ColdArchive")}));
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/p/1", 7}, {"blocks/data/p/2", 30}}));
}

// A manifest longer than one read step is read in consecutive ranges, and a line that
// straddles two of them is read whole.
TEST_F(WfsRestoreBlocksProgramTest, LongManifestsAreReadInConsecutiveSteps) {
    blocks({{"data/blk/9", "Archive", ""}, {"data/blk/10", "ColdArchive", ""}});
    std::string body;
    for (int i = 0; i < 255; ++i) body.append(4095, 'x').append("\n");
    body += std::string(4090, 'y') + "\n";
    ASSERT_EQ(body.size(), 1048571u);
    body += "1|blk/9|2|3\n1|blk/10|2|3";
    taskFiles({{"unarchiveCopy_big_errorManifest", body}});
    const auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    EXPECT_EQ(
        result.lines(),
        (std::vector<std::string>{
            restorePath("blk/9", " from Archive"), restorePath("blk/10", " from ColdArchive"),
            "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 256 invalid task lines"}));
    EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/blk/9", 7}, {"blocks/data/blk/10", 30}}));
    EXPECT_EQ(requestsNaming("unarchiveCopy_big_errorManifest"), 2);
    const auto journal = objectStore().journal();
    EXPECT_EQ(journal.countHeader("range", "bytes=0-1048575"), 1u) << journal.describe();
    EXPECT_EQ(journal.countHeader("range", "bytes=1048576-1048594"), 1u);
}

// The task queue's listing and a composed block's slice listing whose truncated pages name
// no new next marker: the run ends with one error line after a bounded number of pages. The
// store's switch stops after 30 such pages, so a walk that does not check its markers ends
// too, without the error.
TEST_F(WfsRestoreBlocksProgramTest, ListingsWhoseMarkersDoNotMoveOnFailInsteadOfLooping) {
    const std::string slices = "data/composed/7/";
    using wirax::testing::ListingService;
    // Listing pages whose prefix is the given one.
    const auto pagesOf = [](const std::string& prefix) {
        return static_cast<int>(objectStore()
                                    .journal()
                                    .withMethod("GET")
                                    .where([&](const auto& request) {
                                        const auto asked = request.queryValue("prefix");
                                        return asked && wirax::testing::percentDecoded(*asked) == prefix;
                                    })
                                    .size());
    };
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        // Every page is asked for after the listing's own status probe of the (implicit)
        // directory, a one-key listing that takes the switch's next marker: the walk sees every
        // second marker, so two markers in turn reach it as the same marker again.
        const auto& seen = c.markers.size() == 2 ? wirax::testing::stuckMarkerCases().front() : c;
        const char* says = seen.says(ListingService::ObjectStore);  // why the walk stopped
        for (const bool queue : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (queue ? " in the queue" : " in a composed block"));
            ASSERT_TRUE(objectStore().reset());
            ASSERT_EQ(objectStore().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status,
                      200);
            blocks({{"data/a", "Archive", ""}, {"data/composed/7/0", "Archive", ""}, {"data/composed/7/1", "IA", ""}});
            taskFiles({{"unarchiveCopy_1_errorManifest", queue ? "1|a|2|3\n" : "1|composed/7|2|3\n"}});
            const std::string prefix = queue ? kQueue : slices;
            ASSERT_TRUE(objectStore().configure(
                wirax::testing::objectStoreMarkerSwitch(kBucket, prefix, c.markersUnder(prefix, "0", "1"))));
            const auto result = restoreBlocks();
            EXPECT_EQ(result.exit, 1) << result.out;
            const auto lines = result.lines();
            ASSERT_FALSE(lines.empty());
            const std::string failed = "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: ";
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; }),
                      1)
                << result.out;
            if (queue) {
                EXPECT_EQ(
                    lines.back().rfind(failed + "Failed to list " + dataUrl(".tqrdata/.sysinfo/task-queue/HSM/"), 0),
                    0u)
                    << lines.back();
                EXPECT_NE(lines.back().find(says), std::string::npos) << lines.back();
            } else {
                EXPECT_EQ(lines.back(), failed + "1 blocks not restored");
                // The slice listing's failure is logged with the block it stopped.
                std::istringstream log(logs());
                bool logged = false;
                for (std::string line; std::getline(log, line);) {
                    logged =
                        logged || (line.find("Failed to restore path " + dataUrl("composed/7")) != std::string::npos &&
                                   line.find(says) != std::string::npos);
                }
                EXPECT_TRUE(logged);
            }
            // Each page with its probe, and the composed block's status probe before its slice
            // listing.
            EXPECT_EQ(pagesOf(prefix), 2 * seen.pages(ListingService::ObjectStore) + (queue ? 0 : 1));
        }
    }
}

// A composed block's slices are walked on a thread that waits for each request: the listing,
// the HEAD that reads a slice's class and the restore. One answer of 503, 500 or 429, or one
// past its time-out, to any of them is followed by the request sent again after its pause, on
// every transport, and the run prints and ends as it does without the fault. With one attempt
// only, the request is sent once and its line names the failure.
class WfsRestoreBlocksSliceWalkTest : public WfsRestoreBlocksProgramTest {
protected:
    struct Fault {
        const char* name;
        std::string action;  // the rule's action, after its match
        const char* said;    // what the failed line says of it
    };
    void eachRequestFailedOnce(const std::vector<Fault>& faults) {
        struct Request {
            const char* name;
            const char* method;
            const char* pathRegex;               // this request of the walk and no other
            const char* failedLine;              // the start of its line when it fails
            std::vector<std::string> failedRun;  // the run's lines then, "<failed>" for that one
            bool restoredAnyway;                 // whether the Archive slice is restored then
        };
        const std::string summary =
            "ERROR: code=30005, message=IO error: restoreBlocks finished with failures: 1 blocks not restored";
        const Request requests[] = {
            {"listing",
             "GET",
             "^/blocks/?[?](.*&)?max-keys=1000&(.*&)?prefix=data(/|%2F)composed(/|%2F)7(/|%2F)(&|$)",
             "Failed to restore path kvy://blocks/data/composed/7, errMsg: IO error: ",
             {"<failed>", summary},
             false},
            {"class HEAD",
             "HEAD",
             "^/blocks/data(/|%2F)composed(/|%2F)7(/|%2F)0$",
             "Failed to restore kvy://blocks/data/composed/7/0, the storage class of "
             "kvy://blocks/data/composed/7/0 could not be read: ",
             {"<failed>", restorePath("composed/7/1", " from Archive"), summary},
             true},
            {"restore POST",
             "POST",
             "^/blocks/data(/|%2F)composed(/|%2F)7(/|%2F)1[?]restore",
             "Failed to restore kvy://blocks/data/composed/7/1, errCode:30005, errMsg: ",
             {restorePath("composed/7/0", " is in Glacier"), restorePath("composed/7/1", " from Archive"), "<failed>",
              summary},
             false},
        };
        const std::vector<std::string> clean = {
            restorePath("composed/7/0", " is in Glacier"),
            restorePath("composed/7/1", " from Archive"),
        };
        for (const char* transport : {"coro", "curl", "brpc"}) {
            for (const bool resent : {true, false}) {
                for (const auto& request : requests) {
                    for (const auto& fault : faults) {
                        SCOPED_TRACE(std::string(transport) + (resent ? ", default retries, " : ", retry.count 1, ") +
                                     request.name + " " + fault.name);
                        ASSERT_TRUE(objectStore().reset());
                        ASSERT_EQ(objectStore()
                                      .request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]")
                                      .status,
                                  200);
                        blocks({{"data/composed/7/0", "Glacier", ""}, {"data/composed/7/1", "Archive", ""}});
                        taskFiles({{"unarchiveCopy_errorManifest", "1|composed/7|2|3\n"}});
                        writeConfig({{"http.impl", transport},
                                     {"retry.count", resent ? "5" : "1"},
                                     {"timeout.millisecond", "2500"}});
                        ASSERT_TRUE(objectStore().addFault(std::string(R"({"method": ")") + request.method +
                                                           R"(", "path_regex": ")" + request.pathRegex +
                                                           R"(", "count": 1, )" + fault.action + "}"));
                        const auto result = restoreBlocks();
                        const std::regex sentPath(request.pathRegex);
                        const auto journal = objectStore().journal();
                        EXPECT_EQ(journal.withMethod(request.method)
                                      .where([&](const auto& r) { return std::regex_search(r.path, sentPath); })
                                      .size(),
                                  resent ? 2u : 1u)
                            << journal.describe();
                        if (resent) {
                            EXPECT_EQ(result.exit, 0) << result.out;
                            EXPECT_EQ(result.lines(), clean) << result.out;
                            EXPECT_EQ(restores(), (std::map<std::string, int>{{"blocks/data/composed/7/1", 7}}));
                            continue;
                        }
                        EXPECT_EQ(result.exit, 1) << result.out;
                        auto lines = result.lines();
                        for (auto& line : lines) {
                            if (line.rfind(request.failedLine, 0) == 0) {
                                EXPECT_NE(line.find(fault.said), std::string::npos) << line;
                                line = "<failed>";
                            }
                        }
                        EXPECT_EQ(lines, request.failedRun) << result.out;
                        EXPECT_EQ(restores().size(), request.restoredAnyway ? 1u : 0u);
                    }
                }
            }
        }
    }
};

TEST_F(WfsRestoreBlocksSliceWalkTest, EachRequestAnsweredAFailureOnceIsSentAgainOnEveryTransport) {
    eachRequestFailedOnce({
        {"503", R"("status": 503, "body": "<Error><Code>ServiceUnavailable</Code><Message>busy</Message></Error>")",
         "ERROR_CODE : 6503"},
        {"500", R"("status": 500, "body": "<Error><Code>InternalError</Code><Message>oops</Message></Error>")",
         "ERROR_CODE : 6500"},
        {"429", R"("status": 429, "body": "<Error><Code>SlowDown</Code><Message>slow down</Message></Error>")",
         "ERROR_CODE : 50429"},
    });
}

TEST_F(WfsRestoreBlocksSliceWalkTest, EachRequestPastItsTimeOutIsSentAgainOnEveryTransport) {
    // Answered long after the request's time-out, and never served: a late request that took
    // effect would reach the next case.
    eachRequestFailedOnce({{"past its time-out", R"("delay": 8, "status": 503)", "did not answer in time"}});
}

// No queue at all is nothing to do; a queue that cannot be listed fails the run.
TEST_F(WfsRestoreBlocksProgramTest, MissingOrUnlistableQueue) {
    auto result = restoreBlocks();
    EXPECT_EQ(result.exit, 0) << result.out;
    EXPECT_EQ(result.out, "");
    taskFiles({{"unarchiveCopy_errorManifest", "1|a|2|3\n"}});
    ASSERT_TRUE(objectStore().addFault(
        R"({"method": "GET", "path_regex": "^/blocks/?\\?",)"
        R"( "status": 403, "count": 5, "body": "<Error><Code>AccessDenied</Code><Message>not yours</Message></Error>",)"
        R"( "reply_headers": {"x-kvy-ec": "AccessDenied"}})"));
    result = restoreBlocks();
    EXPECT_EQ(result.exit, 1);
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    EXPECT_EQ(
        result.lines()[0].rfind("ERROR: code=30005, message=IO error: restoreBlocks finished with failures: "
                                "Failed to list kvy://blocks/data/.tqrdata/.sysinfo/task-queue/HSM/, errCode 30005",
                                0),
        0u)
        << result.out;
}

}  // namespace
