// The report a run of the built program writes is part of its result. With standard output on
// /dev/full, on a file system that has no room left, or closed, every command that has a line
// to write fails with one line on standard error and exit 1, whatever it did; a long
// -restoreBlocks stops at the first line it cannot write. A run whose reader has gone (a closed
// pipe) ends as it always has.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlocksCommand.h"

namespace wfs_standard_output_program_test {

using wfs_tools_testing::FsckProgramSuite;
using wfs_tools_testing::OutputTo;
using wfs_tools_testing::ProgramRun;

const std::string kLost =
    "ERROR: code=30005, message=IO error: could not write to standard output: No space left on device\n";
const std::string kClosed =
    "ERROR: code=30005, message=IO error: could not write to standard output: Bad file descriptor\n";

class WfsStandardOutputProgramTest : public FsckProgramSuite {
protected:
    struct Command {
        const char* name;
        std::function<void()> state;  // what the services hold before the command
        std::vector<std::string> words;
        bool writes;  // whether the command has a line to write
    };

    static void file() {
        inodes(R"([{"path": "/f", "fileId": 16386, "length": 3000, "storagePolicy": 67,
                    "blocks": [{"blockId": 4711, "numBytes": 1000}, {"blockId": 4712, "numBytes": 2000}]}])");
        objects(R"([{"key": "data/.tqrdata/4711", "size": 1000, "storage_class": "Archive"},
                    {"key": "data/.tqrdata/4712", "size": 2000, "storage_class": "Archive"}])");
    }
    static void tree() {
        inodes(R"([{"path": "/t", "isDir": true},
                   {"path": "/t/a", "fileId": 16390, "length": 10, "blocks": [{"blockId": 901, "numBytes": 10}]},
                   {"path": "/t/b", "fileId": 16391, "length": 10, "blocks": [{"blockId": 902, "numBytes": 10}]}])");
        objects(R"([{"key": "data/.tqrdata/901", "size": 10, "storage_class": "Standard"},
                    {"key": "data/.tqrdata/902", "size": 10, "storage_class": "Standard"}])");
    }
    // A manifest of the task queue naming `count` archived blocks, blk/0 to blk/<count - 1>.
    static void manifest(int count) {
        std::string blocks;
        std::string lines;
        for (int i = 0; i < count; ++i) {
            blocks += (i ? ", " : "") + std::string(R"({"key": "data/blk/)") + std::to_string(i) +
                      R"(", "size": 16, "storage_class": "Archive"})";
            lines += "a|blk/" + std::to_string(i) + "|c|d\\n";
        }
        objects("[" + blocks + "]");
        ASSERT_EQ(objectStore()
                      .request("POST", "/__control/files",
                               std::string(R"({"bucket": ")") + kBucket +
                                   R"(", "files": [{"key": "data/.tqrdata/.sysinfo/task-queue/HSM/t/)" +
                                   R"(unarchiveCopy_errorManifest", "body": ")" + lines + R"("}]})")
                      .status,
                  200);
    }

    std::vector<Command> commands() const {
        const auto nothing = [] {};
        const auto snapshots = [] {
            inodes(R"([{"path": "/real", "isDir": true},
                       {"path": "/real/dir", "isDir": true, "snapshots": ["s1", "s2"]}])");
        };
        const auto standardBlock = [] {
            objects(R"([{"key": "data/.tqrdata/4711", "size": 1000, "storage_class": "Standard"}])");
        };
        return {
            {"no words", nothing, {}, true},
            {"-help", nothing, {"-help"}, true},
            {"-version", nothing, {"-version"}, true},
            {"an unknown command", nothing, {"-Help"}, true},
            {"-getMigFileInfo", file, {"-getMigFileInfo", "-path", uriOf("/f")}, true},
            {"-fixMigFileInfo", file, {"-fixMigFileInfo", "-path", uriOf("/f")}, true},
            {"-fixMigStdInfo", file, {"-fixMigStdInfo", "-path", uriOf("/f")}, true},
            {"-restoreBlock",
             standardBlock,
             {"-restoreBlock", "-tqrUri", rootUri(), "-block", "data/.tqrdata/4711"},
             true},
            {"-restoreBlocks", [] { manifest(3); }, {"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"}, true},
            {"-fixStoragePolicy -recursively",
             tree,
             {"-fixStoragePolicy", "-path", uriOf("/t"), "-policy", "CLOUD_IA", "-recursively"},
             true},
            // A failure's own line is lost too.
            {"-clearSnapshot of a missing path", nothing, {"-clearSnapshot", "-tqrUri", uriOf("/missing")}, true},
            // Commands that write nothing when they succeed lose nothing.
            {"-createMigFileInfo",
             file,
             {"-createMigFileInfo", "-path", uriOf("/f"), "-policy", "CLOUD_AR", "-state", "UNKNOWN"},
             false},
            {"-restoreFileBlocks", file, {"-restoreFileBlocks", "-tqrUri", uriOf("/f")}, false},
            {"-clearSnapshot", snapshots, {"-clearSnapshot", "-tqrUri", uriOf("/real/dir")}, false},
            {"-fixStoragePolicy", file, {"-fixStoragePolicy", "-path", uriOf("/f"), "-policy", "cloud_ia"}, false},
        };
    }

    // The services as they were before the command (each run changes what they hold).
    void fresh(const Command& command) {
        resetServices();
        if (HasFatalFailure()) return;
        command.state();
    }

    ProgramRun runTo(OutputTo where, const std::vector<std::string>& words) {
        const auto mountPoint = configDir() / "full";
        std::filesystem::create_directories(mountPoint);
        auto run = wfs_tools_testing::runWiraxfsckWritingTo(where, words, {{"WIRAXSDK_CONF_DIR", configDir().string()}},
                                                            mountPoint);
        EXPECT_NE(run.exit, 125) << "the run's standard output could not be set up\n" << run.err;
        return run;
    }

    // The blocks the store was asked to restore.
    static size_t restoresAsked() {
        rapidjson::Document state;
        state.Parse(objectState().c_str());
        return state["reads"]["restores"].MemberCount();
    }
};

TEST_F(WfsStandardOutputProgramTest, EveryCommandWhoseLinesCannotBeWrittenFails) {
    for (const auto& command : commands()) {
        fresh(command);
        const auto collected = run(command.words);
        ASSERT_EQ(!collected.out.empty(), command.writes) << command.name << ": " << collected.out;
        // Standard output closed: the report never goes into the first file the run opens
        // (its log), whose number it would take.
        for (const auto where : {OutputTo::kDevFull, OutputTo::kFullDisk, OutputTo::kClosed}) {
            const char* on = where == OutputTo::kDevFull    ? " on /dev/full"
                             : where == OutputTo::kFullDisk ? " on a full disk"
                                                            : " closed";
            SCOPED_TRACE(std::string(command.name) + on);
            fresh(command);
            const auto lost = runTo(where, command.words);
            if (command.writes) {
                EXPECT_EQ(lost.exit, 1);
                EXPECT_EQ(lost.err, where == OutputTo::kClosed ? kClosed : kLost);
            } else {
                EXPECT_EQ(lost.exit, collected.exit);
                EXPECT_EQ(lost.err, collected.err);
            }
        }
    }
}

// The walk ends at the first line it cannot write: the lines read ahead of it may still run,
// none after them.
TEST_F(WfsStandardOutputProgramTest, RestoreBlocksStopsAtTheFirstLineItCannotWrite) {
    constexpr int kBlocks = 400;
    manifest(kBlocks);
    const auto lost = runTo(OutputTo::kDevFull, {"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"});
    EXPECT_EQ(lost.exit, 1);
    EXPECT_EQ(lost.err, kLost);
    EXPECT_GE(restoresAsked(), 1u);
    EXPECT_LE(restoresAsked(), WfsRestoreBlocksCommand::kLinesHeld);
}

// -restoreBlock of a directory ends its walk the same way: the archived objects listed after
// the line that could not be written are not restored.
TEST_F(WfsStandardOutputProgramTest, RestoreBlockStopsAtTheFirstLineItCannotWrite) {
    std::string listed = R"([{"key": "data/.tqrdata/88/a", "size": 3, "storage_class": "Standard"})";
    for (char slice = 'b'; slice <= 'u'; ++slice) {
        listed +=
            std::string(R"(, {"key": "data/.tqrdata/88/)") + slice + R"(", "size": 3, "storage_class": "Archive"})";
    }
    objects(listed + "]");
    const std::vector<std::string> words{"-restoreBlock", "-tqrUri", rootUri(), "-block", "data/.tqrdata/88"};
    const auto lost = runTo(OutputTo::kDevFull, words);
    EXPECT_EQ(lost.exit, 1);
    EXPECT_EQ(lost.err, kLost);
    EXPECT_EQ(restoresAsked(), 0u);
    // Through a pipe, every archived object is restored.
    const auto collected = run(words);
    EXPECT_EQ(collected.exit, 0) << collected.out;
    EXPECT_EQ(restoresAsked(), 20u);
}

// A reader that left ends nothing: each run ends as with its reader there, and says nothing.
TEST_F(WfsStandardOutputProgramTest, AClosedPipeEndsTheRunAsItAlwaysHas) {
    for (const auto& command : commands()) {
        SCOPED_TRACE(command.name);
        fresh(command);
        const auto collected = run(command.words);
        fresh(command);
        const auto closed = runTo(OutputTo::kClosedPipe, command.words);
        EXPECT_EQ(closed.exit, collected.exit);
        EXPECT_EQ(closed.err, collected.err);
    }
    // A long walk goes on to its end.
    constexpr int kBlocks = 400;
    manifest(kBlocks);
    const auto closed = runTo(OutputTo::kClosedPipe, {"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"});
    EXPECT_EQ(closed.exit, 0);
    EXPECT_EQ(closed.err, "");
    EXPECT_EQ(restoresAsked(), static_cast<size_t>(kBlocks));
}

}  // namespace wfs_standard_output_program_test
