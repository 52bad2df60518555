// End-to-end cases of the built program: its standard output and exit status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace {

using wfs_tools_testing::ProgramRun;

ProgramRun runProgram(const std::vector<std::string>& words, const char* argv0 = WIRAXFSCK_BINARY) {
    return wfs_tools_testing::runWiraxfsck(words, {}, argv0);
}

const std::string kRunnerHelp =
    "\twiraxfsck\n"
    "\t\t[-restoreFileBlocks -tqrUri <path> [-restoreDays <restoreDays>]]\n"
    "\t\t[-restoreBlock -tqrUri <path> -block <block> [-restoreDays <restoreDays>]]\n"
    "\t\t[-restoreBlocks -tqrUri <path> [-days <days>] [-restoreDays <restoreDays>]]\n"
    "\t\t[-clearSnapshot -tqrUri <path> ]\n"
    "\t\t[-fixStoragePolicy -path <path> -policy <policy> [-restoreDays <restoreDays>] [-recursively]]\n"
    "\t\t[-getMigFileInfo -path <path>]\n"
    "\t\t[-createMigFileInfo -path <path> -policy <policy> -state <state>]\n"
    "\t\t[-fixMigFileInfo -path <path>]\n"
    "\t\t[-fixMigStdInfo -path <path>]\n"
    "\tEvery command also takes [--extraConf <key>=<value>]...: one configuration key for this run, over the "
    "file's value (keys that name a credential are refused).\n"
    "\tConfiguration: wiraxfs.cfg in the directory named by WIRAXSDK_CONF_DIR.\n";
const std::string kAllHelp = "\twiraxfsck\n\t\t[-help]\n\t\t[-version]\n" + kRunnerHelp;

std::string error(int code, const std::string& text) {
    return "ERROR: code=" + std::to_string(code) + ", message=" + text + "\n";
}

TEST(WiraxfsckProgram, WordsAndTheirOutput) {
    struct Case {
        std::vector<std::string> words;
        int exit;
        std::string out;
    };
    const Case cases[] = {
        {{}, 0, kAllHelp},
        {{"-help", "a", "b"}, 0, kAllHelp},
        {{"--help"}, 0, kAllHelp},
        {{"-?"}, 0, kAllHelp},
        {{"-Help"}, 1, error(30004, "Invalid argument: command name not found: Help")},
        {{"-restoreblock"}, 1, error(30004, "Invalid argument: command name not found: restoreblock")},
        {{"--restoreBlock"}, 1, error(30004, "Invalid argument: command name not found: -restoreBlock")},
        {{"restoreBlock"}, 1, error(30004, "Invalid argument: command name must start with '-'")},
        {{""}, 1, error(30004, "Invalid argument: command name must start with '-'")},
        {{"-"}, 1, error(30004, "Invalid argument: command name is empty.")},
        {{"-clearSnapshot", "-tqrUri", "tqr://b/p", "extra"},
         1,
         error(30004, "Invalid argument: There should be 0 arguments but 1 provided.")},
        {{"-clearSnapshot", "-tqrUri"}, 1, error(30004, "Invalid argument: Absent value for parameter key -tqrUri")},
        {{"-restoreBlock", "-recursively"}, 1, error(30004, "Invalid argument: Unknown argument -recursively")},
        // Refused before the command's log starts: its warning must not join the error line.
        {{"-restoreBlock", "-tqrUri", "tqr://b/", "-block", "/abs"},
         1,
         error(30005, "IO error: -block should be .tqrdata/hosts")},
        {{"-restoreBlock", "--extraConf", "a="},
         1,
         error(30004, "Invalid argument: Extra conf is invalid: should be 'key=value' format")},
        // Each command checks its own words, with the codes the README gives for them.
        {{"-restoreBlocks", "-tqrUri", "notauri"}, 1, error(1002, "-tqrUri is invalid: notauri")},
        {{"-restoreBlocks", "-tqrUri", "tqr://b/p", "-restoreDays", "abc"},
         1,
         error(1002, "-restoreDays must be a whole number but received abc")},
        {{"-restoreBlock", "-tqrUri", "notauri", "-block", "a/b"}, 1, error(30005, "IO error: Invalid url notauri")},
        {{"-restoreFileBlocks", "-tqrUri", "tqr://b/p", "-restoreDays", "abc"},
         1,
         error(30004, "Invalid argument: restore days must be a number but received abc")},
        {{"-fixStoragePolicy", "-path", "tqr://b/p", "-policy", "CLOUD_IA", "-restoreDays", "abc"},
         1,
         error(30004, "Invalid argument: restore days must be a number but received abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto run = runProgram(c.words);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(run.out, c.out);
    }
}

// The one error line echoes the words it refuses: bytes a terminal would act on are escaped
// and a very long word is cut with a marker, so the line stays one short line; ordinary
// words, UTF-8 included, print as they are.
TEST(WiraxfsckProgram, EchoedWordsCannotSplitTheLineOrDriveTheTerminal) {
    const std::string longWord = "-" + std::string(100 * 1024, 'w');
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"-a\nERROR: code=0, message=fake"}, "command name not found: a\\nERROR: code=0, message=fake"},
        {{"-restoreBlock", "-x\x1b[2J\r\t"}, "Unknown argument -x\\e[2J\\r\\t"},
        {{"-restoreBlock", "-x\x7f\x01\xc2\x9b\xff"}, "Unknown argument -x\\x7f\\x01\\xc2\\x9b\\xff"},
        {{"-r\xc3\xa9sum\xc3\xa9"}, "command name not found: r\xc3\xa9sum\xc3\xa9"},
        {{"-restoreBlock", longWord},
         "Unknown argument " + longWord.substr(0, 256) + "...(" + std::to_string(longWord.size()) + " bytes)"},
        {{longWord},
         "command name not found: " + longWord.substr(1, 256) + "...(" + std::to_string(longWord.size() - 1) +
             " bytes)"},
        {{"-restoreBlock", std::string(256, 'x')}, "There should be 0 arguments but 1 provided."},
        {{"-restoreBlock", "-" + std::string(255, 'y')}, "Unknown argument -" + std::string(255, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 60));
        const auto run = runProgram(c.words);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, error(30004, "Invalid argument: " + c.message));
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    }
}

// A long word that a later step echoes (here the path, named in the error about its form)
// is cut in the line as a refused word is.
TEST(WiraxfsckProgram, ALongWordEchoedByAnyStepIsCutInTheLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("wiraxfsck-longword-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "wiraxfs.cfg") << "[common]\nlogger.dir = " << (dir / "logs").string()
                                       << "\n[client]\nfs.tqr.accessKeyId = ak\nfs.tqr.accessKeySecret = sk\n";
    const std::string path = std::string(100000, 'p');
    const auto run =
        wfs_tools_testing::runWiraxfsck({"-getMigFileInfo", "-path", path}, {{"WIRAXSDK_CONF_DIR", dir.string()}});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, error(30004, "Invalid argument: Init real path is invalid: " + path.substr(0, 256) +
                                        "...(100000 bytes)"));
}

// A time-out, interval or count setting outside its range ends the command at start-up, in
// its one line that names the key as written and the value, before anything is contacted:
// the namespace service here is a listener that never accepts, so a negative time-out that
// meant "wait for ever" would hang the command, and any connection would wait in its queue.
TEST(WiraxfsckProgram, ASettingOutsideItsRangeIsRefusedBeforeAnythingIsContacted) {
    const auto dir = std::filesystem::temp_directory_path() / ("wiraxfsck-ranges-" + std::to_string(::getpid()));
    struct Case {
        std::string line;                // the [client] line with the bad value
        std::vector<std::string> extra;  // --extraConf pairs
        std::string message;
    };
    const Case cases[] = {
        {"fs.tqr.timeout.millisecond = -5",
         {},
         "\"fs.tqr.timeout.millisecond\", value: -5, expected a value from 1 to 2147483647."},
        {"fs.tqr.connection.timeout.millisecond = -1",
         {},
         "\"fs.tqr.connection.timeout.millisecond\", value: -1, expected a value from 1 to 2147483647."},
        {"io.timeout.millisecond = 0",
         {},
         "\"io.timeout.millisecond\", value: 0, expected a value from 1 to 2147483647."},
        {"fs.tqr.retry.count = -1", {}, "\"fs.tqr.retry.count\", value: -1, expected a value from 0 to 2147483647."},
        {"fs.tqr.retry.count = abc", {}, "\"fs.tqr.retry.count\", value: abc, expected a value from 0 to 2147483647."},
        {"fs.tqr.getFileInfo.timeout = -5",
         {},
         "\"fs.tqr.getFileInfo.timeout\", value: -5, expected -1 (unset) or a value from 1 to 2147483647."},
        // Settings of the object store, read only once the namespace service has answered.
        {"fs.kvy.atomic.rename.timeout = 1",
         {},
         "\"fs.kvy.atomic.rename.timeout\", value: 1, expected a value from 2 to 2147483647."},
        // A bucket-scoped key waits for the namespace service to name the data bucket, which
        // this listener never does: another bucket's key refuses nothing (see
        // WfsMigInfoProgramTest.AnotherScopesBadSettingIsReportedAndRefusesNothingHere).
        // The key as given on the command line, in either spelling.
        {"", {"timeout.millisecond=-5"}, "\"timeout.millisecond\", value: -5, expected a value from 1 to 2147483647."},
        {"",
         {"fs.tqr.abc.timeout=0"},
         "\"fs.tqr.abc.timeout\", value: 0, expected -1 (unset) or a value from 1 to 2147483647."},
        // The top of a count's 32 bits is refused at the count's real bound, before any
        // thread or connection is made (the run is held to 1 GiB of address space).
        {"fs.tqr.async.executor.number = 2147483647",
         {},
         "\"fs.tqr.async.executor.number\", value: 2147483647, expected a value from 1 to 1024."},
        {"async.executor.number = 100000",
         {},
         "\"async.executor.number\", value: 100000, expected a value from 1 to 1024."},
        {"",
         {"async.executor.number=1025"},
         "\"async.executor.number\", value: 1025, expected a value from 1 to 1024."},
        {"fs.tqr.upload.thread.concurrency = 2147483647",
         {},
         "\"fs.tqr.upload.thread.concurrency\", value: 2147483647, expected a value from 1 to 1024."},
        {"fs.tqr.download.thread.concurrency = 2147483647",
         {},
         "\"fs.tqr.download.thread.concurrency\", value: 2147483647, expected a value from 1 to 1024."},
        {"fs.tqr.max.connections.per.host = 2147483647",
         {},
         "\"fs.tqr.max.connections.per.host\", value: 2147483647, expected a value from 0 to 65536."},
        {"fs.tqr.download.async.concurrency = 2147483647",
         {},
         "\"fs.tqr.download.async.concurrency\", value: 2147483647, expected a value from 1 to 65536."},
        {"fs.tqr.upload.max.pending.tasks.per.stream = 2147483647",
         {},
         "\"fs.tqr.upload.max.pending.tasks.per.stream\", value: 2147483647, expected a value from 1 to 1024."},
        {"fs.kvy.async.executor.number = 2147483647",
         {},
         "\"fs.kvy.async.executor.number\", value: 2147483647, expected a value from 1 to 1024."},
        // An interval past what a timer takes names the real limit.
        {"fs.tqr.flush.interval.millisecond = 2147483648",
         {},
         "\"fs.tqr.flush.interval.millisecond\", value: 2147483648, expected a value from -9223372036854775808 to "
         "2147483647."},
        {"fs.tqr.randomwrite.sync.interval.millisecond = 9223372036854775807",
         {},
         "\"fs.tqr.randomwrite.sync.interval.millisecond\", value: 9223372036854775807, expected a value from "
         "-9223372036854775808 to 2147483647."},
        // A size at the top of its bits is refused at the bound of the one buffer it would
        // become, and a memory pool whose bytes would not fit 64 bits at the pool's.
        {"fs.tqr.memory.pool.size.max.mb = 9223372036854775807",
         {},
         "\"fs.tqr.memory.pool.size.max.mb\", value: 9223372036854775807, expected a value from 0 to 1048576."},
        {"memory.buffer.size.max.mb = 8796093022208",
         {},
         "\"memory.buffer.size.max.mb\", value: 8796093022208, expected a value from 0 to 1048576."},
        {"",
         {"memory.pool.size.max.mb=1048577"},
         "\"memory.pool.size.max.mb\", value: 1048577, expected a value from 0 to 1048576."},
        {"fs.tqr.read.readahead.buffer.size = 2147483647",
         {},
         "\"fs.tqr.read.readahead.buffer.size\", value: 2147483647, expected a value from 1 to 1073741824."},
        {"fs.tqr.vectored.read.max.merged.size = 2147483647",
         {},
         "\"fs.tqr.vectored.read.max.merged.size\", value: 2147483647, expected a value from -2147483648 to "
         "1073741824."},
        {"fs.tqr.read.buffer.size = 2147483647",
         {},
         "\"fs.tqr.read.buffer.size\", value: 2147483647, expected a value from -2147483648 to 1073741824."},
        {"",
         {"read.readahead.download.block.size.max=1073741825"},
         "\"read.readahead.download.block.size.max\", value: 1073741825, expected a value from -2147483648 to "
         "1073741824."},
        {"fs.kvy.write.buffer.size = 2147483647",
         {},
         "\"fs.kvy.write.buffer.size\", value: 2147483647, expected a value from 1 to 1073741824."},
        {"fs.wdo.memory.pool.size.max.mb = 9223372036854775807",
         {},
         "\"fs.wdo.memory.pool.size.max.mb\", value: 9223372036854775807, expected a value from 0 to 1048576."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + ::testing::PrintToString(c.extra));
        // A listener of its own for each case, so that a connection left by one case is
        // never counted against the next.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const std::string authority = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "wiraxfs.cfg") << "[common]\nlogger.dir = " << (dir / "logs").string()
                                           << "\n[client]\nfs.tqr.accessKeyId = ak\nfs.tqr.accessKeySecret = sk\n"
                                           << "fs.tqr.second.level.domain.enable = true\nfs.tqr.region = cn-test\n"
                                           << "fs.tqr.data.endpoint = " << authority << "\n"
                                           << c.line << "\n";
        std::vector<std::string> words{"-getMigFileInfo", "-path", "tqr://ns1." + authority + "/a"};
        for (const auto& pair : c.extra) {
            words.push_back("--extraConf");
            words.push_back(pair);
        }
        const auto run = wfs_tools_testing::runWiraxfsck(words, {{"WIRAXSDK_CONF_DIR", dir.string()}}, WIRAXFSCK_BINARY,
                                                         60, rlim_t{1} << 30);
        std::filesystem::remove_all(dir);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_TRUE(run.out.starts_with("ERROR: code=")) << run.out;
        EXPECT_NE(run.out.find("Invalid configure item: " + c.message + "\n"), std::string::npos) << run.out;
        pollfd waiting{listener, POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the namespace service was contacted";
        ::close(listener);
    }
}

// A command started without a configuration file it can use says so in its one line, naming
// the file it looked for, instead of going on with no keys and failing later as if the
// credentials were wrong.
TEST(WiraxfsckProgram, MissingOrUnusableConfigurationIsNamedInTheOneLine) {
    const auto root = std::filesystem::temp_directory_path() / ("wiraxfsck-noconf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "directory" / "wiraxfs.cfg");
    std::filesystem::create_directories(root / "malformed");
    std::ofstream(root / "malformed" / "wiraxfs.cfg") << "[client\nfs.tqr.accessKeyId = x\n";
    struct Case {
        std::optional<std::string> confDir;
        std::string message;
        bool quietStandardError;  // a file that exists but cannot be read has its details there
    };
    const std::string empty = (root / "empty").string();
    const std::string directory = (root / "directory").string();
    const std::string malformed = (root / "malformed").string();
    const Case cases[] = {
        {std::nullopt,
         "configuration file wiraxfs.cfg not found: WIRAXSDK_CONF_DIR, the directory that holds it, is not set", true},
        {empty, "configuration file " + empty + "/wiraxfs.cfg not found (the directory is WIRAXSDK_CONF_DIR)", true},
        {empty + "/", "configuration file " + empty + "/wiraxfs.cfg not found (the directory is WIRAXSDK_CONF_DIR)",
         true},
        {empty + "/missing",
         "configuration file " + empty + "/missing/wiraxfs.cfg not found (the directory is WIRAXSDK_CONF_DIR)", true},
        {directory, "configuration file " + directory + "/wiraxfs.cfg cannot be used: not a regular file", false},
        {malformed,
         "configuration file " + malformed +
             "/wiraxfs.cfg cannot be used: it is not a valid INI file (the error is on standard error)",
         false},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"-getMigFileInfo", "-path", "tqr://ns1.127.0.0.1:1/a"},
        {"-restoreBlock", "-tqrUri", "tqr://ns1.127.0.0.1:1/", "-block", "data/1"},
    };
    const char* inherited = std::getenv("WIRAXSDK_CONF_DIR");
    const std::optional<std::string> saved = inherited ? std::optional<std::string>(inherited) : std::nullopt;
    ::unsetenv("WIRAXSDK_CONF_DIR");
    for (const auto& c : cases) {
        for (const auto& words : commands) {
            SCOPED_TRACE(c.confDir.value_or("(unset)") + " " + words[0]);
            std::map<std::string, std::string> env;
            if (c.confDir) env["WIRAXSDK_CONF_DIR"] = *c.confDir;
            const auto run = wfs_tools_testing::runWiraxfsck(words, env);
            EXPECT_EQ(run.exit, 1);
            EXPECT_EQ(run.out, error(30005, "IO error: " + c.message));
            if (c.quietStandardError) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_NE(run.err.find("/wiraxfs.cfg"), std::string::npos) << run.err;
            }
        }
    }
    if (saved) ::setenv("WIRAXSDK_CONF_DIR", saved->c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

TEST(WiraxfsckProgram, VersionWords) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-version"}, std::vector<std::string>{"--version", "more", "words"}}) {
        const auto run = runProgram(words);
        EXPECT_EQ(run.exit, 0);
        EXPECT_TRUE(std::regex_match(run.out, std::regex("Project Version: [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                         "CommitId: [0-9a-f]{40}\n")))
            << run.out;
    }
}

TEST(WiraxfsckProgram, HelpNamesTheProgramByItsLastPathComponent) {
    EXPECT_EQ(runProgram({}, "/opt/x/bin/fsck-tool").out.rfind("\tfsck-tool\n\t\t[-help]\n", 0), 0u);
    EXPECT_EQ(runProgram({}, "plainname").out.rfind("\tplainname\n", 0), 0u);
}

// Every command word reaches its command: none answers as a stub any more. With no service
// behind the URIs each run fails, with exit status 1. The help names every one of them.
TEST(WiraxfsckProgram, EveryCommandIsBuiltAndInTheHelp) {
    const std::string help = runProgram({"-help"}).out;
    const std::vector<std::vector<std::string>> lines = {
        {"-fixMigFileInfo", "-path", "/a"},
        {"-getMigFileInfo", "-path", "/a"},
        {"-createMigFileInfo", "-path", "/a", "-policy", "CLOUD_IA", "-state", "1"},
        {"-fixMigStdInfo", "-path", "/a"},
        {"-fixStoragePolicy", "-path", "/a", "-policy", "CLOUD_IA", "-restoreDays", "2", "-recursively"},
        {"-restoreFileBlocks", "-tqrUri", "tqr://b/f", "-restoreDays", "2"},
        {"-restoreBlock", "-tqrUri", "tqr://b/f", "-block", "7", "-restoreDays", "2", "--extraConf", "a=b"},
        {"-restoreBlocks", "-tqrUri", "tqr://b/f", "-days", "3", "-restoreDays", "2"},
        {"-clearSnapshot", "-tqrUri", "tqr://b/f"},
    };
    for (const auto& words : lines) {
        SCOPED_TRACE(words[0]);
        const auto run = runProgram(words);
        EXPECT_EQ(run.exit, 1) << run.out;
        EXPECT_EQ(run.out.find("Not implemented"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("30003"), std::string::npos) << run.out;
        EXPECT_NE(help.find("\t\t[" + words[0] + " "), std::string::npos) << help;
    }
}

}  // namespace
