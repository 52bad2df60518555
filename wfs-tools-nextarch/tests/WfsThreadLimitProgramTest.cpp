// Every command of the built program on a machine that cannot give it the threads it asks for:
// under a process limit (the threads of every process of its user) and under an address-space
// limit that holds only so many thread stacks, at several values each, on every transport,
// with the metrics on (their files too) and off. A run either ends as the same command ends
// without the limit, or prints one error line and exits 1; it never ends by a signal.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_thread_limit_program_test {

using wfs_tools_testing::FsckProgramSuite;
using wfs_tools_testing::ProgramRun;

#ifndef WIRAX_TOOL_UNDER_CHECKER

class WfsThreadLimitProgramTest : public FsckProgramSuite, public ::testing::WithParamInterface<const char*> {
protected:
    struct Command {
        const char* name;
        std::function<void()> state;  // what the services hold before the command
        std::vector<std::string> words;
    };

    std::vector<Command> commands() const {
        const auto file = [] {
            inodes(R"([{"path": "/f", "fileId": 16386, "length": 3000, "storagePolicy": 67,
                        "blocks": [{"blockId": 4711, "numBytes": 1000}, {"blockId": 4712, "numBytes": 2000}]}])");
            objects(R"([{"key": "data/.tqrdata/4711", "size": 1000, "storage_class": "Archive"},
                        {"key": "data/.tqrdata/4712", "size": 2000, "storage_class": "Archive"}])");
        };
        const auto snapshots = [] {
            inodes(R"([{"path": "/real", "isDir": true},
                       {"path": "/real/dir", "isDir": true, "snapshots": ["s1", "s2"]}])");
        };
        return {
            {"-getMigFileInfo", file, {"-getMigFileInfo", "-path", uriOf("/f")}},
            {"-createMigFileInfo",
             file,
             {"-createMigFileInfo", "-path", uriOf("/f"), "-policy", "CLOUD_AR", "-state", "UNKNOWN"}},
            {"-fixMigFileInfo", file, {"-fixMigFileInfo", "-path", uriOf("/f")}},
            {"-fixMigStdInfo", file, {"-fixMigStdInfo", "-path", uriOf("/f")}},
            {"-restoreBlock", file, {"-restoreBlock", "-tqrUri", rootUri(), "-block", "data/.tqrdata/4711"}},
            {"-restoreFileBlocks", file, {"-restoreFileBlocks", "-tqrUri", uriOf("/f")}},
            {"-restoreBlocks", file, {"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"}},
            {"-clearSnapshot", snapshots, {"-clearSnapshot", "-tqrUri", uriOf("/real/dir")}},
            {"-fixStoragePolicy", file, {"-fixStoragePolicy", "-path", uriOf("/f"), "-policy", "cloud_ia"}},
        };
    }

    // The services as they were before the command (each run changes what they hold).
    void fresh(const Command& command) {
        resetServices();
        if (HasFatalFailure()) return;
        command.state();
    }

    // Settings for the transport, with the metrics off or on (their files written too).
    void configure(bool metrics) {
        // One event loop: the loop pool, which is started first, then fails only at the
        // lowest limits, and the thread starts after it are reached.
        std::map<std::string, std::string> settings{{"http.impl", GetParam()}, {"async.executor.number", "1"}};
        if (metrics) {
            const auto dir = configDir() / "metrics";
            std::filesystem::create_directories(dir);
            settings.insert({{"metrics.level", "3"},
                             {"metrics.file.enable", "true"},
                             {"metrics.file.pid.enable", "true"},
                             {"metrics.file.pid.append.enable", "true"},
                             {"metrics.file.dir", dir.string()}});
        } else {
            settings.emplace("metrics.level", "0");
        }
        writeConfig(settings);
        // A run under a process limit may be another user's (see runWiraxfsck): its log and
        // metrics files go where that user may write.
        if (::geteuid() == 0) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir())) {
                static_cast<void>(
                    ::chown(entry.path().c_str(), wfs_tools_testing::limitedUser(), wfs_tools_testing::limitedUser()));
            }
            static_cast<void>(
                ::chown(configDir().c_str(), wfs_tools_testing::limitedUser(), wfs_tools_testing::limitedUser()));
        }
    }

    // Every run is of the same user (see runWiraxfsck), the limits apart.
    ProgramRun limited(const Command& command, rlim_t addressSpace, rlim_t processes) const {
        return wfs_tools_testing::runWiraxfsck(command.words, {{"WIRAXSDK_CONF_DIR", configDir().string()}},
                                               WIRAXFSCK_BINARY, 120, addressSpace, processes);
    }

    // A limited run ends as the unlimited one did, or with one error line and exit 1. With
    // `threadsOnly` (memory is not limited) that line names a thread that could not start.
    static void expectCleanEnd(const ProgramRun& run, const ProgramRun& unlimited, bool threadsOnly) {
        EXPECT_NE(run.exit, -1) << "ended by a signal\n" << run.out << run.err;
        for (const char* word : {"terminate called", "Aborted", "Stacktrace", "signal "}) {
            EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
        }
        if (run.exit == unlimited.exit && run.out == unlimited.out) {
            return;  // a correct run with the threads it could get
        }
        EXPECT_EQ(run.exit, 1) << run.out << run.err;
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
        EXPECT_TRUE(lines[0].starts_with("ERROR: code=")) << lines[0];
        if (threadsOnly) {
            EXPECT_NE(lines[0].find("thread"), std::string::npos) << lines[0];
        }
    }

    void runEveryCommand(const std::vector<rlim_t>& processes, const std::vector<rlim_t>& addressSpaces) {
        for (const bool metrics : {false, true}) {
            configure(metrics);
            for (const auto& command : commands()) {
                // The same command without a limit, run as the limited runs are (see
                // runWiraxfsck), must succeed.
                fresh(command);
                const auto unlimited = limited(command, 0, RLIM_INFINITY);
                ASSERT_EQ(unlimited.exit, 0) << command.name << ": " << unlimited.out << unlimited.err;
                for (const rlim_t n : processes) {
                    SCOPED_TRACE(std::string(command.name) + ", metrics " + (metrics ? "on" : "off") +
                                 ", process limit " + std::to_string(n));
                    fresh(command);
                    expectCleanEnd(limited(command, 0, n), unlimited, true);
                }
                for (const rlim_t bytes : addressSpaces) {
                    SCOPED_TRACE(std::string(command.name) + ", metrics " + (metrics ? "on" : "off") +
                                 ", address space " + std::to_string(bytes >> 20) + " MiB");
                    fresh(command);
                    expectCleanEnd(limited(command, bytes, RLIM_INFINITY), unlimited, false);
                }
            }
        }
    }
};

TEST_P(WfsThreadLimitProgramTest, EveryCommandUnderAProcessLimitEndsCleanly) {
    runEveryCommand({2, 4, 8, 16, 32, 64}, {});
}

TEST_P(WfsThreadLimitProgramTest, EveryCommandUnderAnAddressSpaceLimitEndsCleanly) {
    const rlim_t mib = rlim_t{1} << 20;
    runEveryCommand({}, {64 * mib, 128 * mib, 256 * mib, 512 * mib, 1024 * mib, 1536 * mib});
}

INSTANTIATE_TEST_SUITE_P(Transports, WfsThreadLimitProgramTest, ::testing::Values("coro", "curl", "brpc"),
                         [](const auto& info) { return std::string(info.param); });

#endif

}  // namespace wfs_thread_limit_program_test
