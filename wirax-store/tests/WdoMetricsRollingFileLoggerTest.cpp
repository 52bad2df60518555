#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "testing/cpp/ScratchDir.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/metrics/WdoMetricsRollingFileLogger.h"

using wirax::testing::ScopedEnv;
using wirax::testing::ScratchDir;
namespace fs = std::filesystem;

namespace {

using Mapping = WdoMetricsRollingFileLogger::MappingInfo;

const std::string kPid = std::to_string(::getpid());
constexpr uint64_t kBig = 134217728;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The name of this test program, read here from the process's own command line.
std::string programName() {
    const std::string cmdline = slurp("/proc/self/cmdline");
    return fs::path(cmdline.substr(0, cmdline.find('\0'))).filename().string();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// One metrics-file line: "YYYY-MM-DD HH:MM:SS.mmm <text>"; returns the text after checking
// that the time stamp is a real local time within a minute of now.
std::string snapshotOf(const std::string& line) {
    static const std::regex shape(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\.\d{3} (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) {
        ADD_FAILURE() << "not a metrics line: " << line;
        return "";
    }
    std::tm tm{};
    tm.tm_isdst = -1;
    EXPECT_NE(::strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
    EXPECT_LT(std::abs(std::difftime(std::mktime(&tm), std::time(nullptr))), 60.0) << line;
    return m[2].str();
}

// Files (not links or other entries) directly in a directory, by name.
std::vector<std::string> regularFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && !e.is_symlink()) {
            out.push_back(e.path().filename().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Dirs {
    ScratchDir scratch{"metrics-files"};
    std::string metrics = scratch.path() + "/metrics";
    std::string conf = scratch.path() + "/conf";
    Dirs() {
        fs::create_directories(metrics);
        fs::create_directories(conf);
    }
    void mapping(const std::string& text) const { std::ofstream(conf + "/process-mapping.txt") << text; }
    WdoMetricsRollingFileLogger logger(bool pidEnable, bool pidAppend, uint64_t maxSize = kBig, int32_t count = 16,
                                       int64_t maxAge = 86400) const {
        return WdoMetricsRollingFileLogger(metrics, "wiraxsdk", maxSize, count, conf, maxAge, pidEnable, pidAppend);
    }
};

TEST(MetricsMappingFile, LinesAreReadAsTypeServiceComponentAndProcessName) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Mapping> expected;
    } cases[] = {
        {"two lines",
         "server/svc/comp/proc-a\ntask/jobs/JOB_ID/proc-b\n",
         {{"server", "svc", "comp", "proc-a"}, {"task", "jobs", "JOB_ID", "proc-b"}}},
        {"last line without line feed", "server/svc/comp/proc", {{"server", "svc", "comp", "proc"}}},
        {"pieces past the third are dropped", "server/svc/comp/x/y/proc", {{"server", "svc", "comp", "proc"}}},
        {"a carriage return stays in the process name",
         "server/svc/comp/proc\r\n",
         {{"server", "svc", "comp", "proc\r"}}},
        {"other types keep any names", "other//../p", {{"other", "", "..", "p"}}},
        {"one malformed line drops every entry", "server/svc/comp/proc\nserver/svc/proc\n", {}},
        {"an empty line drops every entry", "server/svc/comp/proc\n\nserver/s/c/p\n", {}},
        {"a line ending in a slash", "server/svc/comp/\n", {}},
        {"a service that climbs out", "server/../comp/proc\n", {}},
        {"a service with dots inside", "task/a..b/VAR/proc\n", {}},
        {"a component that climbs out", "server/svc/../proc\n", {}},
        {"an empty service", "server//comp/proc\n", {}},
        {"a control byte in the component", std::string("server/svc/c\x01/proc\n"), {}},
        {"an empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dirs dirs;
        dirs.mapping(c.text);
        auto logger = dirs.logger(false, false);
        LogCapture capture;
        logger.init();
        EXPECT_EQ(logger.mappingEntries(), c.expected);
        if (c.expected.empty() && !c.text.empty()) {
            EXPECT_TRUE(capture.contains("Skip while parsing file: " + dirs.conf + "/process-mapping.txt"));
        }
    }
}

TEST(MetricsMappingFile, AFifoOrMissingFileGivesNoEntriesWithoutWaiting) {
    Dirs dirs;
    auto logger = dirs.logger(true, false);
    EXPECT_FALSE(logger.init());  // no mapping file: no files, even with the pid allowed
    EXPECT_TRUE(regularFiles(dirs.metrics).empty());
    ASSERT_EQ(::mkfifo((dirs.conf + "/process-mapping.txt").c_str(), 0600), 0);
    EXPECT_FALSE(logger.init());
    EXPECT_TRUE(logger.mappingEntries().empty());
}

// Where the single file of a process goes, chosen by the mapping file and the environment.
TEST(MetricsFileLayout, TheFixedFileIsNamedByTheMatchingEntryOrThePid) {
    const std::string me = programName();
    ASSERT_FALSE(me.empty());
    const std::string middle = me.substr(1, me.size() - 2);  // occurs inside a longer argument
    struct Case {
        const char* name;
        std::string mapping;
        bool pidEnable;
        const char* envValue;  // JOB_ID for "task" entries; null: unset
        std::string expected;  // relative to the metrics directory; empty: no file
    } cases[] = {
        {"server entry", "server/svc/comp/" + middle + "\n", false, nullptr, "svc/comp.metrics"},
        {"first match wins", "server/one/a/" + me + "\nserver/two/b/" + me + "\n", false, nullptr, "one/a.metrics"},
        {"no match, pid allowed", "server/svc/comp/no-such-program-xyz\n", true, nullptr, kPid + ".metrics"},
        {"no match, pid not allowed", "server/svc/comp/no-such-program-xyz\n", false, nullptr, ""},
        {"unknown type, pid allowed", "daemon/svc/comp/" + me + "\n", true, nullptr, kPid + ".metrics"},
        {"task names the file by its variable", "task/jobs/WDO_TEST_JOB_ID/" + me + "\n", false, "job7",
         "jobs/job7.metrics"},
        {"task with the variable unset", "task/jobs/WDO_TEST_JOB_ID/" + me + "\n", false, nullptr,
         "jobs/" + kPid + ".metrics"},
        {"task with an empty value", "task/jobs/WDO_TEST_JOB_ID/" + me + "\n", false, "", "jobs/" + kPid + ".metrics"},
        {"task value that climbs out", "task/jobs/WDO_TEST_JOB_ID/" + me + "\n", false, "../../escaped",
         "jobs/" + kPid + ".metrics"},
        {"task naming a credential variable", "task/jobs/WDO_TEST_SECRET_KEY/" + me + "\n", false, nullptr,
         "jobs/" + kPid + ".metrics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dirs dirs;
        dirs.mapping(c.mapping);
        ScopedEnv job("WDO_TEST_JOB_ID", c.envValue);
        ScopedEnv secret("WDO_TEST_SECRET_KEY", "hunter2");
        auto logger = dirs.logger(c.pidEnable, false);
        LogCapture capture;
        const bool ok = logger.init();
        EXPECT_EQ(ok, !c.expected.empty());
        logger.log("{\"a\":1}");
        logger.log("{\"b\":2}");
        EXPECT_FALSE(capture.contains("hunter2"));
        if (c.expected.empty()) {
            EXPECT_TRUE(capture.contains("Get mappingInfo from cmdline result is not valid"));
            EXPECT_TRUE(regularFiles(dirs.metrics).empty());
            continue;
        }
        const std::string path = dirs.metrics + "/" + c.expected;
        EXPECT_EQ(logger.currentFilePath(), path);
        auto got = lines(slurp(path));
        ASSERT_EQ(got.size(), 1u);  // the latest snapshot only
        EXPECT_EQ(snapshotOf(got[0]), "{\"b\":2}");
        EXPECT_FALSE(fs::exists(dirs.scratch.path() + "/escaped.metrics"));
    }
}

TEST(MetricsFileLayout, TheCommandLineIsNotLogged) {
    Dirs dirs;
    dirs.mapping("server/svc/comp/" + programName() + "\n");
    auto logger = dirs.logger(false, false);
    LogCapture capture;
    ASSERT_TRUE(logger.init());
    // The whole command line in the logger's own form (arguments joined by ",").
    std::string cmdline = slurp("/proc/self/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ',');
    EXPECT_FALSE(capture.contains(cmdline));
    EXPECT_TRUE(capture.contains("mappingInfo.service:svc"));
}

TEST(MetricsFileLayout, CommandLineIsReadWithCommasForNuls) {
    std::string raw = slurp("/proc/self/cmdline");
    std::replace(raw.begin(), raw.end(), '\0', ',');
    EXPECT_EQ(WdoMetricsRollingFileLogger::getProcessCmdline(::getpid()), raw + "\n");
    LogCapture capture;
    EXPECT_EQ(WdoMetricsRollingFileLogger::getProcessCmdline(0x3ffffff0), "");
    EXPECT_TRUE(capture.contains("Error while read /proc/1073741808/cmdline"));
}

TEST(MetricsFileLayout, PlantedLinksFifosAndForeignDirectoriesAreRefused) {
    enum Plant { LinkAtFile, FifoAtFile, LinkAtDirectory };
    for (Plant plant : {LinkAtFile, FifoAtFile, LinkAtDirectory}) {
        SCOPED_TRACE(plant);
        Dirs dirs;
        dirs.mapping("server/svc/comp/" + programName() + "\n");
        const std::string victim = dirs.scratch.write("victim/comp.metrics", "precious\n");
        const std::string file = dirs.metrics + "/svc/comp.metrics";
        if (plant == LinkAtDirectory) {
            fs::create_directory_symlink(fs::path(victim).parent_path(), dirs.metrics + "/svc");
        } else {
            fs::create_directories(dirs.metrics + "/svc");
            if (plant == LinkAtFile) {
                fs::create_symlink(victim, file);
            } else {
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            }
        }
        auto logger = dirs.logger(false, false);
        LogCapture capture;
        EXPECT_FALSE(logger.init());
        logger.log("{\"x\":1}");
        EXPECT_EQ(slurp(victim), "precious\n");
        EXPECT_TRUE(fs::exists(fs::symlink_status(plant == LinkAtDirectory ? dirs.metrics + "/svc" : file)));
        if (plant == FifoAtFile) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file)));
        }
    }
}

TEST(MetricsFileLayout, BadLimitsAndPrefixesAreRefused) {
    struct Case {
        const char* name;
        uint64_t maxSize;
        int32_t count;
        std::string prefix;
    } cases[] = {
        {"zero size", 0, 16, "wiraxsdk"},         {"zero count", kBig, 0, "wiraxsdk"},
        {"negative count", kBig, -1, "wiraxsdk"}, {"prefix with a slash", kBig, 16, "../wiraxsdk"},
        {"empty prefix", kBig, 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dirs dirs;
        WdoMetricsRollingFileLogger logger(dirs.metrics, c.prefix, c.maxSize, c.count, dirs.conf, 86400, true, true);
        LogCapture capture;
        EXPECT_FALSE(logger.init());
        logger.log("{}");
        EXPECT_TRUE(fs::is_empty(dirs.metrics));
        EXPECT_TRUE(capture.contains("Metrics files refused"));
    }
}

TEST(MetricsFileLayout, ASnapshotHoldingALineFeedIsSkipped) {
    Dirs dirs;
    auto logger = dirs.logger(false, true);
    ASSERT_TRUE(logger.init());
    logger.log("{\"a\":1}");
    logger.log("{\"a\":2}\n2000-01-01 00:00:00.000 {\"forged\":1}");
    auto got = lines(slurp(logger.currentFilePath()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(snapshotOf(got[0]), "{\"a\":1}");
}

// The metrics directory's own path holds the prefix, so a selection by the prefix anywhere in
// the path would take every entry of the dump directory.
struct RollingDirs : Dirs {
    RollingDirs() {
        metrics = scratch.path() + "/wiraxsdk-root";
        fs::create_directories(metrics);
    }
};

TEST(MetricsRollingFiles, FilesRollBySizeAndOnlyTheNewestCountRemain) {
    RollingDirs dirs;
    const std::string dump = dirs.metrics + "/" + kPid;
    fs::create_directories(dump);
    const std::string outside = dirs.scratch.write("outside.metrics", "keep\n");
    fs::create_symlink(outside, dump + "/wiraxsdk_20000101_000000_1_" + kPid + ".metrics");
    ASSERT_EQ(::mkfifo((dump + "/wiraxsdk_20000101_000000_2_" + kPid + ".metrics").c_str(), 0600), 0);
    dirs.scratch.write("wiraxsdk-root/" + kPid + "/notes.txt", "mine\n");
    dirs.scratch.write("wiraxsdk-root/" + kPid + "/wiraxsdk_20000101_000000_3_1.metrics", "another pid\n");

    // 60-byte snapshots: one line fits in 100 bytes (the size check counts the text only), two do not.
    auto logger = dirs.logger(false, true, 100, 3);
    ASSERT_TRUE(logger.init());
    EXPECT_EQ(logger.dumpDirectory(), dump);
    std::vector<std::string> sent;
    for (int i = 0; i < 8; ++i) {
        std::string text = "{\"n\":" + std::to_string(i) + ",\"pad\":\"";
        text += std::string(60 - text.size() - 2, 'p') + "\"}";
        ASSERT_EQ(text.size(), 60u);
        sent.push_back(text);
        logger.log(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // distinct file names
    }
    static const std::regex name(R"(^wiraxsdk_\d{8}_\d{6}_\d{1,3}_)" + kPid + R"(\.metrics$)");
    std::vector<std::pair<fs::file_time_type, std::string>> rolled;
    for (const auto& f : regularFiles(dump)) {
        if (std::regex_match(f, name)) {
            rolled.emplace_back(fs::last_write_time(dump + "/" + f), f);
        }
    }
    ASSERT_EQ(rolled.size(), 3u);
    std::sort(rolled.begin(), rolled.end());
    for (std::size_t i = 0; i < rolled.size(); ++i) {
        auto got = lines(slurp(dump + "/" + rolled[i].second));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(snapshotOf(got[0]), sent[sent.size() - 3 + i]);
    }
    EXPECT_EQ(logger.currentFilePath(), dump + "/" + rolled.back().second);
    // Entries that are not this process's own rolling files stay as they were.
    EXPECT_EQ(slurp(outside), "keep\n");
    EXPECT_TRUE(fs::is_symlink(dump + "/wiraxsdk_20000101_000000_1_" + kPid + ".metrics"));
    EXPECT_TRUE(fs::is_fifo(dump + "/wiraxsdk_20000101_000000_2_" + kPid + ".metrics"));
    EXPECT_EQ(slurp(dump + "/notes.txt"), "mine\n");
    EXPECT_EQ(slurp(dump + "/wiraxsdk_20000101_000000_3_1.metrics"), "another pid\n");
}

TEST(MetricsRollingFiles, SmallSnapshotsShareAFileAndACountOfOneKeepsOnlyTheNewFile) {
    RollingDirs dirs;
    auto logger = dirs.logger(false, true, 1000, 1);
    ASSERT_TRUE(logger.init());
    for (int i = 0; i < 5; ++i) {
        logger.log("{\"i\":" + std::to_string(i) + "}");
    }
    const std::string dump = dirs.metrics + "/" + kPid;
    auto files = regularFiles(dump);
    ASSERT_EQ(files.size(), 1u);
    auto got = lines(slurp(dump + "/" + files[0]));
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(snapshotOf(got[i]), "{\"i\":" + std::to_string(i) + "}");
    }
    // A snapshot larger than the whole limit starts a file of its own and is not cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const std::string large = "{\"big\":\"" + std::string(2000, 'b') + "\"}";
    logger.log(large);
    files = regularFiles(dump);
    ASSERT_EQ(files.size(), 1u);
    got = lines(slurp(dump + "/" + files[0]));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(snapshotOf(got[0]), large);
}

TEST(MetricsRollingFiles, ARemovedDirectoryIsMadeAgainByTheNextSnapshot) {
    RollingDirs dirs;
    auto logger = dirs.logger(false, true);
    ASSERT_TRUE(logger.init());
    logger.log("{\"first\":1}");
    fs::remove_all(dirs.metrics);
    LogCapture capture;
    logger.log("{\"second\":2}");
    EXPECT_TRUE(capture.contains("not exist, will create new file"));
    auto files = regularFiles(dirs.metrics + "/" + kPid);
    ASSERT_EQ(files.size(), 1u);
    auto got = lines(slurp(dirs.metrics + "/" + kPid + "/" + files[0]));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(snapshotOf(got[0]), "{\"second\":2}");
}

TEST(MetricsRollingFiles, FilesOpenedInTheSameMillisecondGetNamesOfTheirOwn) {
    RollingDirs dirs;
    // Every snapshot after the first rolls: no time passes between them on purpose.
    auto logger = dirs.logger(false, true, 1, 100);
    ASSERT_TRUE(logger.init());
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        sent.push_back("{\"same\":" + std::to_string(i) + "}");
        logger.log(sent.back());
    }
    const std::string dump = dirs.metrics + "/" + kPid;
    static const std::regex name(R"(^wiraxsdk_\d{8}_\d{6}_\d{1,3}_)" + kPid + R"(\.metrics$)");
    std::vector<std::string> got;
    const auto files = regularFiles(dump);
    for (const auto& f : files) {
        EXPECT_TRUE(std::regex_match(f, name)) << f;
        auto content = lines(slurp(dump + "/" + f));
        EXPECT_LE(content.size(), 1u) << f;
        for (const auto& line : content) {
            got.push_back(snapshotOf(line));
        }
    }
    EXPECT_GE(files.size(), 20u);
    std::sort(got.begin(), got.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(got, sent) << "no snapshot lost to a file of the same name";
}

// Rolling files of this process id in a folder, by writer: the token in the name ("" for the
// plain name of a lone writer) and, for each file, its lines' texts.
struct RollingFilesByToken {
    std::map<std::string, std::vector<std::vector<std::string>>> files;
    std::vector<std::string> others;  // entries not named as rolling files of this process id
    explicit RollingFilesByToken(const std::string& dump) {
        static const std::regex name(R"(^wiraxsdk_\d{8}_\d{6}_\d{1,3}_(?:([0-9a-f]{8})_)?)" + kPid + R"(\.metrics$)");
        for (const auto& f : regularFiles(dump)) {
            std::smatch m;
            if (!std::regex_match(f, m, name)) {
                others.push_back(f);
                continue;
            }
            std::vector<std::string> texts;
            for (const auto& line : lines(slurp(dump + "/" + f))) {
                texts.push_back(snapshotOf(line));
            }
            files[m[1].str()].push_back(std::move(texts));
        }
    }
};

// Two writers with one process id share its folder (two loggers of one process, or processes
// of two containers sharing the metrics directory). A slow writer that rolls now and then and
// a fast one that rolls on every snapshot write at the same time: each rolls only its own
// files, by its own limits, and never deletes the file the other has open. The writer that
// starts first names its files as a lone writer does; the other's carry a token of its own.
TEST(MetricsRollingFiles, WritersSharingAProcessIdRollOnlyTheirOwnFiles) {
    for (const bool slowFirst : {true, false}) {
        SCOPED_TRACE(slowFirst ? "the slow writer starts first" : "the fast writer starts first");
        RollingDirs dirs;
        // Slow: 30-byte snapshots, three to a file, room for all. Fast: one to a file, three files.
        auto slow = dirs.logger(false, true, 150, 16);
        auto fast = dirs.logger(false, true, 1, 3);
        ASSERT_TRUE(slowFirst ? slow.init() : fast.init());
        ASSERT_TRUE(slowFirst ? fast.init() : slow.init());
        LogCapture capture;
        std::atomic<int> fastWrites{0};
        std::atomic<bool> slowDone{false};
        std::vector<std::string> slowSent, fastSent;
        std::thread slowThread([&] {
            for (int i = 0; i < 9; ++i) {
                // The fast writer rolls a few times between two snapshots of the slow one.
                const int from = fastWrites.load();
                while (fastWrites.load() < from + 5) {
                    std::this_thread::yield();
                }
                std::string text = "{\"slow\":" + std::to_string(i) + ",\"pad\":\"";
                text += std::string(30 - text.size() - 2, 's') + "\"}";
                slowSent.push_back(text);
                slow.log(text);
            }
            slowDone = true;
        });
        std::thread fastThread([&] {
            for (int i = 0; !slowDone.load(); ++i) {
                fastSent.push_back("{\"fast\":" + std::to_string(i) + "}");
                fast.log(fastSent.back());
                ++fastWrites;
            }
        });
        slowThread.join();
        fastThread.join();

        const RollingFilesByToken found(dirs.metrics + "/" + kPid);
        EXPECT_TRUE(found.others.empty()) << found.others.front();
        // Whose a file is, by its lines; then the name tokens of each writer's files.
        std::vector<std::string> slowGot, fastGot;
        std::set<std::string> slowTokens, fastTokens;
        int slowFiles = 0, fastFiles = 0;
        for (const auto& [token, files] : found.files) {
            for (const auto& texts : files) {
                ASSERT_FALSE(texts.empty());
                const bool isSlow = texts[0].starts_with("{\"slow\"");
                ++(isSlow ? slowFiles : fastFiles);
                (isSlow ? slowTokens : fastTokens).insert(token);
                for (const auto& text : texts) {
                    EXPECT_EQ(text.starts_with("{\"slow\""), isSlow) << "a file holds one writer's lines: " << text;
                    (isSlow ? slowGot : fastGot).push_back(text);
                }
            }
        }
        std::sort(slowGot.begin(), slowGot.end());
        std::sort(slowSent.begin(), slowSent.end());
        EXPECT_EQ(slowGot, slowSent) << "the slow writer keeps every line";
        EXPECT_EQ(slowFiles, 3);
        ASSERT_GE(fastSent.size(), 45u);
        std::vector<std::string> newest(fastSent.end() - 3, fastSent.end());
        std::sort(fastGot.begin(), fastGot.end());
        std::sort(newest.begin(), newest.end());
        EXPECT_EQ(fastFiles, 3) << "the fast writer keeps its own count";
        EXPECT_EQ(fastGot, newest);
        EXPECT_FALSE(capture.contains("not exist, will create new file")) << "no open file was deleted";
        EXPECT_FALSE(capture.contains("error|")) << capture.text();
        ASSERT_EQ(slowTokens.size(), 1u);
        ASSERT_EQ(fastTokens.size(), 1u);
        EXPECT_NE(*slowTokens.begin(), *fastTokens.begin());
        EXPECT_EQ(*(slowFirst ? slowTokens : fastTokens).begin(), "")
            << "the first writer's names are those of a lone writer";
    }
}

// A writer stopped inside its locked section, its file closed and the next not yet made,
// while a second writer with its process id starts and rolls: the second writer waits for
// the directory lock in vain, then deletes nothing while it goes on writing; it never takes
// the stopped writer's token, and once the lock is free again it rolls its own files only.
// The stopped writer keeps every line and its open file, and sees no file vanish.
TEST(MetricsRollingFiles, AWriterStoppedBetweenTwoFilesKeepsItsTokenItsFilesAndItsLines) {
    RollingDirs dirs;
    // Every snapshot after a file's first rolls: the stopped writer keeps all its files, the
    // second one its newest only.
    auto stopped = dirs.logger(false, true, 1, 100);
    auto second = dirs.logger(false, true, 1, 1);
    LogCapture capture;
    ASSERT_TRUE(stopped.init());
    std::promise<void> reached;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    std::atomic<int> gaps{0};
    stopped.setBetweenFilesHookForTesting([&] {
        if (gaps++ == 0) {
            reached.set_value();
            resumed.wait();
        }
    });
    std::vector<std::string> stoppedSent;
    std::atomic<int> stoppedWritten{0};
    std::thread writer([&] {
        for (int i = 0; i < 7; ++i) {
            stoppedSent.push_back("{\"stopped\":" + std::to_string(i) + "}");
            stopped.log(stoppedSent.back());
            ++stoppedWritten;
        }
    });
    reached.get_future().wait();  // its first file closed, the directory lock held
    EXPECT_TRUE(second.init());   // never ASSERT here: the stopped writer must be let go
    second.log("{\"second\":0}");
    second.log("{\"second\":1}");  // rolls without the directory lock
    resume.set_value();
    while (stoppedWritten.load() < 2) {  // its next file made and written
        std::this_thread::yield();
    }
    second.log("{\"second\":2}");  // rolls with the lock
    writer.join();
    second.log("{\"second\":3}");

    const RollingFilesByToken found(dirs.metrics + "/" + kPid);
    EXPECT_TRUE(found.others.empty());
    // Whose a file is, by its lines; then the name tokens of each writer's files.
    std::vector<std::string> stoppedGot, secondGot;
    std::set<std::string> stoppedTokens, secondTokens;
    for (const auto& [token, files] : found.files) {
        for (const auto& texts : files) {
            for (const auto& text : texts) {
                const bool isStopped = text.starts_with("{\"stopped\"");
                (isStopped ? stoppedGot : secondGot).push_back(text);
                (isStopped ? stoppedTokens : secondTokens).insert(token);
            }
        }
    }
    std::sort(stoppedGot.begin(), stoppedGot.end());
    std::sort(stoppedSent.begin(), stoppedSent.end());
    EXPECT_EQ(stoppedGot, stoppedSent) << "the stopped writer keeps every line";
    EXPECT_EQ(stoppedTokens, std::set<std::string>{""}) << "the first writer keeps the names of a lone writer";
    EXPECT_EQ(secondTokens.size(), 1u);
    EXPECT_EQ(secondTokens.count(""), 0u) << "the stopped writer's token is not taken";
    EXPECT_EQ(secondGot, std::vector<std::string>{"{\"second\":3}"}) << "the second writer keeps its own count";
    EXPECT_TRUE(fs::exists(stopped.currentFilePath()));
    EXPECT_FALSE(capture.contains("not exist, will create new file")) << "no open file was deleted";
    EXPECT_TRUE(
        capture.contains("Metrics directory not locked, old rolling files stay: Resource temporarily unavailable"))
        << capture.text();
}

// A writer killed in the middle of a line leaves it cut; the writer that takes over its names
// (at its start) or rolls its files (a writer gone since) cuts each such file back to its last
// whole line, and removes one holding none, keeping each file's age. A file that a writer
// holds may be in the middle of a line being written and is left as it is.
TEST(MetricsRollingFiles, CutLinesOfWritersThatAreGoneAreCutBack) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "found when taking over" : "found when rolling");
        RollingDirs dirs;
        const std::string dump = "wiraxsdk-root/" + kPid + "/";
        fs::create_directories(dirs.metrics + "/" + kPid);
        const std::string whole = WdoMetricsRollingFileLogger::currentDateTime() + " {\"whole\":1}\n";
        const std::string cut = WdoMetricsRollingFileLogger::currentDateTime() + " {\"cut\":";
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
        auto logger = dirs.logger(false, true, 1, 100);
        if (!atStart) {
            ASSERT_TRUE(logger.init());
            logger.log("{\"new\":0}");
        }
        // The gone writers: a lone writer's names (taken over at a start) and a token's.
        struct Planted {
            std::string path;
            std::string expected;  // empty: removed
        };
        std::vector<Planted> planted;
        for (const std::string token : {"", "0badf00d_"}) {
            const std::string stem = dump + "wiraxsdk_20000101_00000";
            planted.push_back(
                {dirs.scratch.write(stem + "1_1_" + token + kPid + ".metrics", whole + whole + cut), whole + whole});
            planted.push_back({dirs.scratch.write(stem + "2_1_" + token + kPid + ".metrics", cut), ""});
            planted.push_back({dirs.scratch.write(stem + "3_1_" + token + kPid + ".metrics", whole), whole});
        }
        ASSERT_TRUE(fs::create_directory(dirs.metrics + "/" + kPid + "/.wiraxsdk_0badf00d_" + kPid + ".lock"));
        for (const auto& p : planted) {
            fs::last_write_time(p.path, old);
        }
        // A live writer's file, in the middle of a line.
        const std::string held =
            dirs.scratch.write(dump + "wiraxsdk_20000101_000009_1_c0ffee00_" + kPid + ".metrics", whole + cut);
        const int holder = ::open(held.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);

        if (atStart) {
            ASSERT_TRUE(logger.init());
            logger.log("{\"new\":0}");
        } else {
            logger.log("{\"new\":1}");
        }
        ::close(holder);
        for (const auto& p : planted) {
            SCOPED_TRACE(p.path);
            if (p.expected.empty()) {
                EXPECT_FALSE(fs::exists(p.path));
                continue;
            }
            EXPECT_EQ(slurp(p.path), p.expected);
            EXPECT_EQ(fs::last_write_time(p.path), old);
        }
        EXPECT_EQ(slurp(held), whole + cut);
        EXPECT_FALSE(fs::exists(dirs.metrics + "/" + kPid + "/.wiraxsdk_0badf00d_" + kPid + ".lock"))
            << "the lock of a token nobody holds goes";
    }
}

// Files that writers now gone left with this process id (a process that had this id before,
// here or in another container) count against the limit of the writer that rolls next, the
// oldest going first; a file some writer holds open is never deleted, whoever's it looks like.
TEST(MetricsRollingFiles, FilesOfGoneWritersCountAgainstTheLimitAndAnOpenFileIsNeverDeleted) {
    RollingDirs dirs;
    const std::string dump = "wiraxsdk-root/" + kPid + "/";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const std::string heldLine = WdoMetricsRollingFileLogger::currentDateTime() + " {\"held\":1}\n";
    std::vector<std::string> gone;
    for (const std::string token : {"", "0badf00d_"}) {
        for (int i = 0; i < 3; ++i) {
            gone.push_back(dirs.scratch.write(
                dump + "wiraxsdk_20000101_00000" + std::to_string(i) + "_1_" + token + kPid + ".metrics", "gone\n"));
            fs::last_write_time(gone.back(), old);
        }
    }
    const std::string held =
        dirs.scratch.write(dump + "wiraxsdk_20000101_000009_1_c0ffee00_" + kPid + ".metrics", heldLine);
    fs::last_write_time(held, old - std::chrono::hours(1));
    const int holder = ::open(held.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    auto logger = dirs.logger(false, true, 1, 3);
    ASSERT_TRUE(logger.init());
    std::vector<std::string> sent;
    for (int i = 0; i < 5; ++i) {
        sent.push_back("{\"new\":" + std::to_string(i) + "}");
        logger.log(sent.back());
    }
    ::close(holder);

    for (const auto& path : gone) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_EQ(slurp(held), heldLine);
    const RollingFilesByToken found(dirs.metrics + "/" + kPid);
    EXPECT_TRUE(found.others.empty());
    ASSERT_EQ(found.files.size(), 2u);
    // The plain names of the writer gone are free again: this writer takes them.
    ASSERT_EQ(found.files.count(""), 1u);
    std::vector<std::string> got;
    for (const auto& texts : found.files.at("")) {
        got.insert(got.end(), texts.begin(), texts.end());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, std::vector<std::string>(sent.end() - 3, sent.end()));
    EXPECT_EQ(found.files.at("").size(), 3u);
}

// The file size limit holds for every file the process writes, its standard output and
// error too when they are redirected to regular files (a run saved to a file): a log line
// written there while the limit is low would be cut short and raise SIGXFSZ, whatever the
// metrics files do. While it lives, both go into a pipe, which no size limit touches; what
// was held is passed on to the real standard error when it ends, after the limit is lifted.
class OutputHeldInPipe {
public:
    OutputHeldInPipe() {
        std::fflush(stdout);
        std::fflush(stderr);
        // The write end never blocks: output past the pipe's room is dropped, never a child
        // stuck on a pipe that nobody reads until it ends.
        if (::pipe2(pipe_, O_NONBLOCK) != 0) {
            pipe_[0] = pipe_[1] = -1;
            return;
        }
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDOUT_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~OutputHeldInPipe() {
        if (pipe_[0] < 0) {
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        ::close(pipe_[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof(buffer))) > 0;) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(STDERR_FILENO, buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) {
                    break;
                }
                done += w;
            }
        }
        ::close(pipe_[0]);
    }
    OutputHeldInPipe(const OutputHeldInPipe&) = delete;
    OutputHeldInPipe& operator=(const OutputHeldInPipe&) = delete;

private:
    int pipe_[2] = {-1, -1};
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Runs in a child process (the file size limit is the process's): snapshots are logged
// while RLIMIT_FSIZE cuts every further write short, then with the limit lifted. Every
// file must hold whole lines only, and no snapshot that was written completely may be
// lost. With SIGXFSZ left at its default, a write at the limit would end the process.
// Returns the number of faults, each printed.
int tornWriteScenario(bool pidAppend, bool ignoreSizeSignal) {
    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "FAULT: %s\n", what.c_str());
        ++faults;
    };
    Dirs dirs;
    dirs.mapping("server/svc/comp/no-such-program-xyz\n");  // no match: the pid names the single file
    auto logger = dirs.logger(true, pidAppend, kBig, 2);
    if (!logger.init()) {
        fault("init");
        return faults;
    }
    const std::string dump = pidAppend ? dirs.metrics + "/" + kPid : dirs.metrics;
    // Lines of 81 bytes: the time stamp, a space, 56 bytes of text and a line feed.
    auto snapshot = [](int n) { return "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(40, 'p') + "\"}"; };
    auto check = [&](const char* phase, const std::vector<std::string>& expected) {
        std::vector<std::string> got;
        for (const auto& f : regularFiles(dump)) {
            const std::string text = slurp(dump + "/" + f);
            if (f.starts_with(".")) {
                fault(std::string(phase) + ": a file left beside the snapshot: " + f);
                continue;
            }
            if (!text.empty() && text.back() != '\n') {
                fault(std::string(phase) + ": " + f + " ends in a torn line: " + text);
            }
            for (const auto& line : lines(text)) {
                if (line.size() != 81 - 1) {
                    fault(std::string(phase) + ": " + f + " holds a broken line: " + line);
                } else {
                    got.push_back(line.substr(24));
                }
            }
        }
        if (got != expected) {
            std::string all;
            for (const auto& g : got) all += g + " | ";
            fault(std::string(phase) + ": snapshots in the files: " + all);
        }
    };
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Declared after `saved` is read, so it ends after the limit is lifted below.
    OutputHeldInPipe held;
    if (ignoreSizeSignal) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing
    }
    logger.log(snapshot(1));
    logger.log(snapshot(2));
    // Rolling: the file holds 162 bytes and the next line is cut after 38; single file: any
    // new file is cut after 50 bytes.
    rlimit cut = saved;
    cut.rlim_cur = pidAppend ? 200 : 50;
    if (::setrlimit(RLIMIT_FSIZE, &cut) != 0) {
        fault("setrlimit");
    }
    for (int n = 3; n <= 8; ++n) {
        logger.log(snapshot(n));
    }
    check("while writes are cut short",
          pidAppend ? std::vector<std::string>{snapshot(1), snapshot(2)} : std::vector<std::string>{snapshot(2)});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    logger.log(snapshot(9));
    check("once writes succeed again", pidAppend ? std::vector<std::string>{snapshot(1), snapshot(2), snapshot(9)}
                                                 : std::vector<std::string>{snapshot(9)});
    return faults;
}

TEST(MetricsFileWritesDeathTest, AWriteCutShortLeavesWholeLinesAndDeletesNoCompleteFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool ignoreSizeSignal : {true, false}) {
        for (bool pidAppend : {true, false}) {
            SCOPED_TRACE(std::string(pidAppend ? "rolling files" : "single file") +
                         (ignoreSizeSignal ? ", SIGXFSZ ignored" : ", SIGXFSZ at its default"));
            EXPECT_EXIT(std::exit(tornWriteScenario(pidAppend, ignoreSizeSignal) == 0 ? 0 : 1),
                        ::testing::ExitedWithCode(0), "");
        }
    }
}

// A single file being read while snapshots replace it: it is always there, with one whole line.
TEST(MetricsFileWrites, TheSingleFileIsNeverMissingEmptyOrHalfWritten) {
    Dirs dirs;
    dirs.mapping("server/svc/comp/no-such-program-xyz\n");
    const std::string path = dirs.metrics + "/" + kPid + ".metrics";
    const std::string previous = "2000-01-01 00:00:00.000 {\"previous\":1}\n";
    dirs.scratch.write("metrics/" + kPid + ".metrics", previous);
    auto logger = dirs.logger(true, false);
    ASSERT_TRUE(logger.init());
    EXPECT_EQ(slurp(path), previous) << "a start leaves the last snapshot readable";

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, missing{0}, empty{0}, broken{0};
    std::thread reader([&] {
        static const std::regex whole(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \{.*\}\n$)");
        while (!done.load() || reads.load() < 100) {
            std::ifstream in(path, std::ios::binary);
            ++reads;
            if (!in) {
                ++missing;
                continue;
            }
            std::stringstream text;
            text << in.rdbuf();
            const std::string content = text.str();
            if (content.empty()) {
                ++empty;
            } else if (!std::regex_match(content, whole)) {
                ++broken;
            }
        }
    });
    std::string last;
    for (int i = 0; i < 500; ++i) {
        last = "{\"i\":" + std::to_string(i) + ",\"pad\":\"" + std::string(2000, 'x') + "\"}";
        logger.log(last);
    }
    done = true;
    reader.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(empty.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    auto got = lines(slurp(path));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(snapshotOf(got[0]), last);
    EXPECT_EQ(regularFiles(dirs.metrics), std::vector<std::string>{kPid + ".metrics"}) << "nothing left beside it";
}

// Two writers of one component with one process id (two containers sharing the metrics
// directory look like this): neither may take the other's temporary file, so a strict
// reader always finds one whole snapshot, and no write fails.
TEST(MetricsFileWrites, TwoWritersSharingAProcessIdNeverShowAReaderABadFile) {
    Dirs dirs;
    dirs.mapping("server/svc/comp/" + programName() + "\n");
    auto first = dirs.logger(false, false);
    auto second = dirs.logger(false, false);
    LogCapture capture;
    ASSERT_TRUE(first.init());
    EXPECT_TRUE(second.init());  // never ASSERT here: the stopped writer must be let go
    const std::string path = dirs.metrics + "/svc/comp.metrics";
    ASSERT_EQ(first.currentFilePath(), path);
    ASSERT_EQ(second.currentFilePath(), path);
    first.log("{\"writer\":0,\"i\":-1}");

    std::atomic<int> running{2};
    std::atomic<int> reads{0}, bad{0};
    std::string firstBad;
    std::thread reader([&] {
        while (running.load() > 0 || reads.load() < 100) {
            const std::string content = slurp(path);
            ++reads;
            // "YYYY-MM-DD HH:MM:SS.mmm " + one JSON object + "\n", and nothing else.
            rapidjson::Document doc;
            const bool whole = content.size() > 25 && content.back() == '\n' &&
                               content.find('\n') == content.size() - 1 && content[23] == ' ';
            if (whole) {
                const std::string json = content.substr(24, content.size() - 25);
                doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
            }
            if (!whole || doc.HasParseError() || !doc.IsObject() || !doc.HasMember("writer")) {
                if (bad++ == 0) {
                    firstBad = content.substr(0, 80);
                }
            }
        }
    });
    auto write = [&](WdoMetricsRollingFileLogger& logger, int writer) {
        for (int i = 0; i < 400; ++i) {
            logger.log("{\"writer\":" + std::to_string(writer) + ",\"i\":" + std::to_string(i) + ",\"pad\":\"" +
                       std::string(4000, 'x') + "\"}");
        }
        --running;
    };
    std::thread one(write, std::ref(first), 1);
    std::thread two(write, std::ref(second), 2);
    one.join();
    two.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads; the first: " << firstBad;
    EXPECT_FALSE(capture.contains("error|")) << capture.text();
    const auto got = lines(slurp(path));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(snapshotOf(got[0]).ends_with(std::string(4000, 'x') + "\"}"));
    EXPECT_EQ(regularFiles(dirs.metrics + "/svc"), std::vector<std::string>{"comp.metrics"})
        << "no temporary file left beside it";
}

// Two writers of one service, each with a component of its own: when the service's folder is
// removed, the first to write makes it again, and the other must then write into that new
// folder, not into the removed one it had opened.
TEST(MetricsFileWrites, WritersOfOneServiceWriteAgainAfterItsFolderIsRemovedAndMadeAgain) {
    Dirs dirs;
    const std::string otherConf = dirs.scratch.path() + "/conf-two";
    fs::create_directories(otherConf);
    dirs.mapping("server/svc/one/" + programName() + "\n");
    std::ofstream(otherConf + "/process-mapping.txt") << "server/svc/two/" + programName() + "\n";
    auto one = dirs.logger(false, false);
    WdoMetricsRollingFileLogger two(dirs.metrics, "wiraxsdk", kBig, 16, otherConf, 86400, false, false);
    ASSERT_TRUE(one.init());
    ASSERT_TRUE(two.init());
    LogCapture capture;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string tag = std::to_string(round);
        one.log("{\"one\":" + tag + "}");
        two.log("{\"two\":" + tag + "}");
        for (const char* component : {"one", "two"}) {
            const auto got = lines(slurp(dirs.metrics + "/svc/" + component + ".metrics"));
            ASSERT_EQ(got.size(), 1u) << component;
            EXPECT_EQ(snapshotOf(got[0]), "{\"" + std::string(component) + "\":" + tag + "}");
        }
        fs::remove_all(dirs.metrics + "/svc");
    }
    EXPECT_FALSE(capture.contains("error|")) << capture.text();
}

// A writer's folder made again by hand, or moved aside with another put in its place (with a
// copy of the writer's file in it, for a rolling file): the next snapshot goes to the folder
// that is at the writer's path now.
TEST(MetricsFileWrites, AFolderReplacedByHandIsWrittenAgain) {
    enum class Change { RemovedAndMadeAgain, MovedAsideAndMadeAgain, MovedAsideWithACopyInItsPlace };
    const struct {
        const char* name;
        bool pidAppend;
        Change change;
    } cases[] = {
        {"single file, folder removed and made again", false, Change::RemovedAndMadeAgain},
        {"single file, folder moved aside and made again", false, Change::MovedAsideAndMadeAgain},
        {"rolling file, folder removed and made again", true, Change::RemovedAndMadeAgain},
        {"rolling file, folder moved aside, a copy in its place", true, Change::MovedAsideWithACopyInItsPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dirs dirs;
        dirs.mapping("server/svc/comp/" + programName() + "\n");
        auto logger = dirs.logger(false, c.pidAppend);
        ASSERT_TRUE(logger.init());
        logger.log("{\"before\":1}");
        const std::string folder = logger.dumpDirectory();
        const std::string file = logger.currentFilePath();
        const std::string aside = dirs.scratch.path() + "/aside";
        ASSERT_NE(folder, dirs.metrics);
        if (c.change == Change::RemovedAndMadeAgain) {
            fs::remove_all(folder);
        } else {
            fs::rename(folder, aside);
        }
        fs::create_directory(folder);
        if (c.change == Change::MovedAsideWithACopyInItsPlace) {
            fs::copy_file(aside + "/" + fs::path(file).filename().string(), file);
        }

        LogCapture capture;
        logger.log("{\"after\":2}");
        EXPECT_TRUE(capture.contains("not exist, will create new file")) << capture.text();
        EXPECT_FALSE(capture.contains("error|")) << capture.text();
        EXPECT_EQ(fs::path(logger.currentFilePath()).parent_path().string(), folder);
        const auto got = lines(slurp(logger.currentFilePath()));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(snapshotOf(got.back()), "{\"after\":2}");
        if (fs::exists(aside)) {
            for (const auto& f : regularFiles(aside)) {
                EXPECT_EQ(slurp(aside + "/" + f).find("after"), std::string::npos) << f;
            }
        }
    }
}

// A component name may take the whole file-name limit but for ".metrics": the temporary file
// of every snapshot must still fit, and a name beyond the limit is refused by init.
TEST(MetricsFileLayout, ComponentNamesUpToTheFileNameLimitGetTheirFile) {
    const struct {
        size_t length;
        bool written;
    } cases[] = {{1, true},   {200, true}, {215, true}, {216, true}, {217, true},  {218, true}, {230, true},
                 {240, true}, {243, true}, {246, true}, {247, true}, {248, false}, {250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("component of " + std::to_string(c.length) + " bytes");
        Dirs dirs;
        const std::string component(c.length, 'c');
        dirs.mapping("server/svc/" + component + "/" + programName() + "\n");
        auto logger = dirs.logger(false, false);
        LogCapture capture;
        EXPECT_EQ(logger.init(), c.written);
        logger.log("{\"a\":1}");
        logger.log("{\"b\":2}");
        if (!c.written) {
            EXPECT_TRUE(capture.contains("Error opening metrics file: " + dirs.metrics + "/svc/" + component +
                                         ".metrics (File name too long)"))
                << capture.text();
            EXPECT_TRUE(regularFiles(dirs.metrics + "/svc").empty());
            continue;
        }
        EXPECT_FALSE(capture.contains("error|")) << capture.text();
        const auto got = lines(slurp(dirs.metrics + "/svc/" + component + ".metrics"));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(snapshotOf(got[0]), "{\"b\":2}");
        EXPECT_EQ(regularFiles(dirs.metrics + "/svc"), std::vector<std::string>{component + ".metrics"});
    }
}

// A writer killed between creating its temporary file and renaming it leaves that file, and
// later processes have other ids: the clean pass takes the temporary files of writers that
// are gone (then the stale directory can go too), and no other file, nor one whose writer
// may still be alive or holds it.
TEST(MetricsDirectoryCleaner, RemovesTheTemporaryFilesOfWritersThatAreGone) {
    Dirs dirs;
    const std::string m = dirs.metrics;
    const std::string gone = "1073741808";  // above any process-id limit: no such process
    const std::string rnd = "0123456789abcdef";
    // A directory whose writer crashed, in today's naming and in the earlier one.
    dirs.scratch.write("metrics/crashed/comp.metrics", "x\n");
    dirs.scratch.write("metrics/crashed/.comp.metrics." + gone + "." + rnd + ".tmp", "half");
    dirs.scratch.write("metrics/crashed/.comp.metrics." + gone + ".tmp", "half");
    // A live writer's directory: a crashed writer's temporary file in it goes, the rest stays.
    dirs.scratch.write("metrics/svc/.comp.metrics." + gone + "." + rnd + ".tmp", "half");
    // Single files named after a pid live in the metrics directory itself.
    dirs.scratch.write("metrics/." + gone + ".metrics." + gone + "." + rnd + ".tmp", "half");
    dirs.scratch.write("metrics/top.metrics", "top\n");
    // Temporary files that must stay: of a live process, held by a writer (one in another
    // process-id namespace may carry a number gone here), or not named by the writers.
    dirs.scratch.write("metrics/alive/.comp.metrics." + kPid + "." + rnd + ".tmp", "half");
    const std::string held = dirs.scratch.write("metrics/held/.comp.metrics." + gone + "." + rnd + ".tmp", "half");
    const std::vector<std::string> foreign = {".notes.tmp",
                                              ".comp.metrics." + gone + ".tmp.keep",
                                              "comp.metrics." + gone + ".tmp",
                                              ".comp." + gone + ".tmp",
                                              ".comp.metrics.12a4.tmp",
                                              ".comp.metrics." + gone + ".0123456789ABCDEF.tmp"};
    for (const auto& name : foreign) {
        dirs.scratch.write("metrics/foreign/" + name, "keep\n");
    }
    const std::string outside = dirs.scratch.write("outside/a", "outside\n");
    fs::create_directories(m + "/links");
    fs::create_symlink(outside, m + "/links/.comp.metrics." + gone + "." + rnd + ".tmp");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    dirs.scratch.write("metrics/svc/comp.metrics", "live\n");
    dirs.scratch.write("metrics/." + gone + ".metrics." + gone + ".fedcba9876543210.tmp", "young");

    auto logger = dirs.logger(false, false, kBig, 16, 1);
    LogCapture capture;
    logger.clean_old_directories();
    ::close(holder);

    EXPECT_FALSE(fs::exists(m + "/crashed")) << capture.text();
    EXPECT_TRUE(capture.contains("Removed metrics directory -> " + m + "/crashed( > 1s )"));
    EXPECT_EQ(regularFiles(m + "/svc"), std::vector<std::string>{"comp.metrics"});
    EXPECT_EQ(regularFiles(m),
              (std::vector<std::string>{"." + gone + ".metrics." + gone + ".fedcba9876543210.tmp", "top.metrics"}));
    EXPECT_EQ(regularFiles(m + "/alive"), std::vector<std::string>{".comp.metrics." + kPid + "." + rnd + ".tmp"});
    EXPECT_EQ(slurp(held), "half");
    auto expected = foreign;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(regularFiles(m + "/foreign"), expected);
    EXPECT_TRUE(fs::is_symlink(m + "/links/.comp.metrics." + gone + "." + rnd + ".tmp"));
    EXPECT_EQ(slurp(outside), "outside\n");
}

// The clean pass never takes the files of a process that is still writing: not this one's
// own directory, however long since a file was made in it, and not a directory whose files
// another process still appends to (appending changes a file's status time, not its
// directory's).
TEST(MetricsDirectoryCleaner, LeavesDirectoriesThatAreStillWrittenTo) {
    RollingDirs dirs;
    auto logger = dirs.logger(false, true, kBig, 16, 1);
    ASSERT_TRUE(logger.init());
    logger.log("{\"before\":1}");
    const std::string own = logger.currentFilePath();
    dirs.scratch.write("wiraxsdk-root/other-live/wiraxsdk_1_2.metrics", "x\n");
    dirs.scratch.write("wiraxsdk-root/other-stale/wiraxsdk_3_4.metrics", "y\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    std::ofstream(dirs.metrics + "/other-live/wiraxsdk_1_2.metrics", std::ios::app) << "z\n";

    LogCapture capture;
    logger.clean_old_directories();
    EXPECT_FALSE(fs::exists(dirs.metrics + "/other-stale")) << capture.text();
    EXPECT_EQ(slurp(dirs.metrics + "/other-live/wiraxsdk_1_2.metrics"), "x\nz\n");
    ASSERT_TRUE(fs::exists(own));
    logger.log("{\"after\":2}");
    EXPECT_EQ(logger.currentFilePath(), own);
    auto got = lines(slurp(own));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(snapshotOf(got[0]), "{\"before\":1}");
    EXPECT_EQ(snapshotOf(got[1]), "{\"after\":2}");
    EXPECT_FALSE(capture.contains("not exist, will create new file"));
}

// The clean pass runs on its own thread while the dump thread rolls files and starts over
// (init), which is when the directory it must spare is learnt.
TEST(MetricsDirectoryCleaner, RunsBesideTheWritingThreadAndTakesNothingOfIt) {
    RollingDirs dirs;
    auto logger = dirs.logger(false, true, 1, 1000, 1);
    ASSERT_TRUE(logger.init());
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};
    std::thread cleaner([&] {
        while (!done.load() || passes.load() < 10) {
            logger.clean_old_directories();
            ++passes;
        }
    });
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i) {
        if (i % 25 == 0) {
            EXPECT_TRUE(logger.init());
        }
        sent.push_back("{\"beside\":" + std::to_string(i) + "}");
        logger.log(sent.back());
    }
    done = true;
    cleaner.join();
    std::vector<std::string> got;
    const std::string dump = dirs.metrics + "/" + kPid;
    for (const auto& f : regularFiles(dump)) {
        for (const auto& line : lines(slurp(dump + "/" + f))) {
            got.push_back(snapshotOf(line));
        }
    }
    std::sort(got.begin(), got.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(got, sent);
}

TEST(MetricsDirectoryCleaner, RemovesOnlyThisUsersOldMetricsFilesAndEmptiedDirectories) {
    Dirs dirs;
    const std::string m = dirs.metrics;
    const std::string outsideDir = dirs.scratch.path() + "/outside";
    dirs.scratch.write("outside/a.metrics", "outside\n");
    dirs.scratch.write("metrics/old-own/wiraxsdk_1_2.metrics", "x\n");
    dirs.scratch.write("metrics/old-mixed/comp.metrics", "x\n");
    dirs.scratch.write("metrics/old-mixed/keep.txt", "keep\n");
    dirs.scratch.write("metrics/old-nested/sub/deep.metrics", "deep\n");
    dirs.scratch.write("metrics/old-links/placeholder", "");
    fs::remove(m + "/old-links/placeholder");
    fs::create_symlink(outsideDir + "/a.metrics", m + "/old-links/link.metrics");
    fs::create_directory_symlink(outsideDir, m + "/link-to-outside");
    ASSERT_EQ(::mkfifo((m + "/fifo").c_str(), 0600), 0);
    dirs.scratch.write("metrics/top.metrics", "top\n");
    // A writer that still holds its file open, however long since it changed.
    const std::string held = dirs.scratch.write("metrics/old-held/wiraxsdk_1_2.metrics", "held\n");
    const int holder = ::open(held.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    dirs.scratch.write("metrics/fresh/c.metrics", "fresh\n");

    auto logger = dirs.logger(false, false, kBig, 16, 1);
    LogCapture capture;
    testing::internal::CaptureStdout();
    logger.clean_old_directories();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ::close(holder);

    EXPECT_FALSE(fs::exists(m + "/old-own"));
    EXPECT_EQ(slurp(held), "held\n");
    EXPECT_TRUE(capture.contains("Removed metrics directory -> " + m + "/old-own( > 1s )"));
    EXPECT_FALSE(fs::exists(m + "/old-mixed/comp.metrics"));
    EXPECT_EQ(slurp(m + "/old-mixed/keep.txt"), "keep\n");
    EXPECT_EQ(slurp(m + "/old-nested/sub/deep.metrics"), "deep\n");
    EXPECT_TRUE(fs::is_symlink(m + "/old-links/link.metrics"));
    EXPECT_EQ(slurp(outsideDir + "/a.metrics"), "outside\n");
    EXPECT_TRUE(fs::is_symlink(m + "/link-to-outside"));
    EXPECT_TRUE(fs::is_fifo(m + "/fifo"));
    EXPECT_EQ(slurp(m + "/top.metrics"), "top\n");
    EXPECT_EQ(slurp(m + "/fresh/c.metrics"), "fresh\n");
}

TEST(MetricsDirectoryCleaner, RefusesANonPositiveAgeAndReportsAMissingDirectoryThroughTheLog) {
    Dirs dirs;
    dirs.scratch.write("metrics/old/a.metrics", "x\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (int64_t age : {0, -5}) {
        auto logger = dirs.logger(false, false, kBig, 16, age);
        logger.clean_old_directories();
        EXPECT_EQ(slurp(dirs.metrics + "/old/a.metrics"), "x\n");
    }
    WdoMetricsRollingFileLogger missing(dirs.scratch.path() + "/none", "wiraxsdk", kBig, 16, dirs.conf, 1, false,
                                        false);
    LogCapture capture;
    testing::internal::CaptureStdout();
    missing.clean_old_directories();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(capture.contains("Cannot open directory " + dirs.scratch.path() + "/none"));
}

// A writer killed in the middle of a line, in a process-id folder of its own, has no writer
// after it in that folder: the clean pass cuts each of its files back to the last whole
// line (or removes one holding none), keeping the file's age. A file some writer holds, and
// every file of a folder whose lock a rolling writer holds, stay as they are; so do the
// folder and the whole files.
TEST(MetricsDirectoryCleaner, CutsBackTheCutLinesOfWritersThatAreGoneInFoldersOfTheirOwn) {
    RollingDirs dirs;
    // Process ids of writers that are gone: children that have ended.
    std::vector<std::string> gone;
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        gone.push_back(std::to_string(child));
    }
    const std::string whole = WdoMetricsRollingFileLogger::currentDateTime() + " {\"whole\":1}\n";
    const std::string cut = WdoMetricsRollingFileLogger::currentDateTime() + " {\"cut\":";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    struct Planted {
        std::string folder;
        std::string name;
        std::string text;
        std::string expected;  // empty: removed
    };
    const std::string stem = "wiraxsdk_20000101_00000";
    const Planted planted[] = {
        {gone[0], stem + "1_1_" + gone[0] + ".metrics", whole + whole + cut, whole + whole},
        {gone[0], stem + "2_1_" + gone[0] + ".metrics", cut, ""},
        {gone[0], stem + "3_1_0badf00d_" + gone[0] + ".metrics", whole + cut, whole},
        {gone[0], stem + "4_1_" + gone[0] + ".metrics", whole, whole},
        {gone[0], "notes.txt", whole + cut, whole + cut},
        // A live writer holds this one: it may be in the middle of writing that line.
        {gone[1], stem + "5_1_" + gone[1] + ".metrics", whole + cut, whole + cut},
        // A writer rolling files in this folder holds its lock.
        {gone[2], stem + "6_1_" + gone[2] + ".metrics", whole + cut, whole + cut},
    };
    for (const auto& p : planted) {
        const std::string path = dirs.scratch.write("wiraxsdk-root/" + p.folder + "/" + p.name, p.text);
        fs::last_write_time(path, old);
    }
    const auto pathOf = [&](const Planted& p) { return dirs.metrics + "/" + p.folder + "/" + p.name; };
    const int holder = ::open(pathOf(planted[5]).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const int rolling = ::open((dirs.metrics + "/" + gone[2]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rolling, 0);
    ASSERT_EQ(::flock(rolling, LOCK_EX), 0);

    // At the default age: none of these folders is old enough to go.
    auto logger = dirs.logger(false, true);
    logger.clean_old_directories();
    ::close(holder);
    ::close(rolling);
    for (const auto& p : planted) {
        SCOPED_TRACE(p.folder + "/" + p.name);
        if (p.expected.empty()) {
            EXPECT_FALSE(fs::exists(pathOf(p)));
            continue;
        }
        EXPECT_EQ(slurp(pathOf(p)), p.expected);
        EXPECT_EQ(fs::last_write_time(pathOf(p)), old);
    }
}

// A metrics folder in which the process-id folder cannot be made (a read-only mount, a folder
// that takes no new entries): no metrics files, and an error line that names the folder and
// the reason.
// A metrics folder that cannot be used, in every layout, is an error-level line naming the
// folder and the reason (the layouts that write one file need the folder to be there; the
// process-id folders' layout makes it, parents included), and no files are written.
TEST(MetricsFileLayout, AMetricsFolderThatCannotBeUsedIsAnErrorWithItsReason) {
    Dirs dirs;
    const std::string file = dirs.scratch.write("plain-file", "x\n");
    const std::string me = programName();
    ASSERT_FALSE(me.empty());
    struct Case {
        const char* name;
        std::string dir;
        bool pidEnable;
        bool pidAppend;
        std::string mapping;  // the mapping file's text
        std::string line;     // the expected log line, after "error|"
    };
    const std::string underFile = file + "/metrics";
    const std::string missing = dirs.scratch.path() + "/none";
    const std::string unmatched = "server/svc/comp/no-such-program-xyz\n";
    const Case cases[] = {
        {"process-id folders under a regular file", underFile, true, true, "",
         "Create metricsDirectory " + underFile + " failed: Not a directory, no metrics files"},
        {"the mapped single file in a missing folder", missing, false, false, "server/svc/comp/" + me + "\n",
         "Metrics directory " + missing + " cannot be used: No such file or directory, no metrics files"},
        {"the process-id single file in a missing folder", missing, true, false, unmatched,
         "Metrics directory " + missing + " cannot be used: No such file or directory, no metrics files"},
        {"the process-id single file under a regular file", underFile, true, false, unmatched,
         "Metrics directory " + underFile + " cannot be used: Not a directory, no metrics files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dirs.mapping(c.mapping);
        LogCapture capture;
        WdoMetricsRollingFileLogger logger(c.dir, "wiraxsdk", kBig, 16, dirs.conf, 86400, c.pidEnable, c.pidAppend);
        EXPECT_FALSE(logger.init());
        EXPECT_TRUE(capture.contains("error|" + c.line)) << capture.text();
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST(MetricsFileLayout, AProcessIdFolderThatCannotBeMadeIsAnErrorWithItsReason) {
    RollingDirs dirs;
    // A folder that takes no entries, for this user or for root alike: without write
    // permission, and (for root, whom permissions do not stop) marked immutable.
    struct Unwritable {
        std::string path;
        bool immutable = false;
        explicit Unwritable(std::string p) : path(std::move(p)) {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0) ::close(fd);
        }
        ~Unwritable() {
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (immutable && fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
            fs::permissions(path, fs::perms::owner_all);
        }
    } unwritable(dirs.metrics);
    ASSERT_NE(::mkdir((dirs.metrics + "/probe").c_str(), 0755), 0) << "the folder still takes entries";
    const std::string reason = std::strerror(errno);

    LogCapture capture;
    auto logger = dirs.logger(false, true);
    EXPECT_FALSE(logger.init());
    const std::string expected =
        "error|Create metricsDirectory subPath " + dirs.metrics + "/" + kPid + " failed: " + reason;
    EXPECT_TRUE(capture.contains(expected)) << capture.text();
}

}  // namespace
