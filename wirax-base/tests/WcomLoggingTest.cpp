/*
 * Checks file logging from start to stop: names, modes and content of the log files, levels,
 * rotation, refused directories and the counting of starts. The logging state belongs to the
 * process, so cases do their logging in a child process, whose lambda returns 0 for success or the
 * number of the step that failed. The parent then inspects the exit status, the captured output
 * and the files left on disk. A start goes through initWith, which takes a configuration and a
 * factory for the logging object, and shutDown takes one start back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileLogging.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::describe;
using wcomtest::filesMatching;
using wcomtest::linesOf;
using wcomtest::readWhole;
using wcomtest::runInChild;
using wcomtest::TempDir;

// Program name, date, time and process id. Neither the wtest.LOG link nor a rotated file such as
// one ending in .1.LOG fits this shape.
const char* const kFileLoggingNameShape = R"(wtest-\d{8}-\d{6}-\d+\.LOG)";
// A level letter with four digits, a time with six decimals, a number, then source file and line.
// The file part admits no slash, so a full source path in a log line would fail the match.
const char* const kFileLoggingLineShape = R"([TDIWECO]\d{4} \d\d:\d\d:\d\d\.\d{6} \d+ [^ /]+:\d+\] .*)";

// Synchronous and asynchronous mode are set as opposites from one argument. The "1.2.3" and the
// null at the end come back in the first log lines as "Version 1.2.3" and "Git Revision <null>".
WcomLoggingConf loggingTestConf(const std::string& dir, bool sync) {
    WcomLoggingConf conf(std::make_shared<std::string>(dir), std::make_shared<std::string>("wtest"), 2, 0, sync, !sync,
                         false, false, std::make_shared<std::string>("1.2.3"), nullptr);
    return conf;
}

WcomLogging* fileLoggingFactory() { return new WcomFileLogging(); }

// Returns an empty string when there is no matching file and also when there are several, so a
// caller that asserts a non-empty result has checked for exactly one.
std::string loggingOnlyLogFile(const std::string& dir) {
    const auto files = filesMatching(dir, kFileLoggingNameShape);
    return files.size() == 1 ? dir + "/" + files[0] : std::string();
}

TEST(WcomFileLoggingTest, StartsOnceWithNamedFileLinkPatternAndStartLines) {
    TempDir scratch;
    const std::string dir = scratch / "logs/nested";
    const auto run = runInChild(scratch.path(), [&] {
        if (!WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory)) return 1;
        WcomLoggingConf other = loggingTestConf(scratch / "elsewhere", true);
        // Logging is already up, so this start adds to the count and nothing else. The other
        // directory must not even be created, which the parent checks below.
        if (!WcomLogging::initWith(other, fileLoggingFactory)) return 2;  // only counted
        if (!WcomLogging::isLoggingReady()) return 3;
        LOG(WARNING) << "hello file";
        // Goes to the child's standard output, the way in which the parent learns the two names.
        std::printf("%s\n%s\n", WcomLogging::_instance->getLogName()->c_str(),
                    WcomLogging::_instance->getCoreFileName()->c_str());
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    const std::string file = loggingOnlyLogFile(dir);
    ASSERT_FALSE(file.empty());
    const auto printed = linesOf(run.out);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], file);
    // Cuts the directory, its slash, the 6 characters of "wtest-" and the 4 of ".LOG" off the
    // path. With a pid of 77 the file name has 28 characters, which leaves 18: 8 for the date, 6
    // for the time, 2 for the pid and 2 dashes.
    const std::string stem = file.substr(dir.size() + 1 + 6, file.size() - dir.size() - 1 - 6 - 4);  // time-pid
    EXPECT_EQ(printed[1], dir + "/core-wtest-" + stem + ".core");
    // The number after the last dash must be the pid of the child, since it is the child that
    // opened the log.
    EXPECT_EQ(stem.substr(stem.rfind('-') + 1), std::to_string(run.pid));
    EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere"));

    // readlink adds no terminating zero. The zeroed buffer and the size less one make sure that
    // there is one.
    char target[256] = {};
    ASSERT_GT(::readlink((dir + "/wtest.LOG").c_str(), target, sizeof(target) - 1), 0);
    // The link holds the bare file name without the directory, so it resolves within the log
    // directory.
    EXPECT_EQ(std::string(target), file.substr(dir.size() + 1));

    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u);

    const auto lines = linesOf(readWhole(file));
    // Four start lines and the one warning logged by the child. The second initWith must not write
    // start lines of its own.
    ASSERT_EQ(lines.size(), 5u) << readWhole(file);
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, std::regex(kFileLoggingLineShape))) << line;
    }
    // Gives the message of line i, that is, what follows the first "] ".
    const auto text = [&](size_t i) { return lines[i].substr(lines[i].find("] ") + 2); };
    EXPECT_EQ(text(0), "Version 1.2.3");
    EXPECT_EQ(text(1), "Git Revision <null>");
    EXPECT_EQ(text(2), "The pid=" + std::to_string(run.pid));
    EXPECT_EQ(text(3), "Sync flush log is ON");
    EXPECT_EQ(lines[4][0], 'W');
    EXPECT_NE(lines[4].find(" WcomLoggingTest.cpp:"), std::string::npos);
    EXPECT_EQ(text(4), "hello file");
}

// The log directory and every parent the logging makes for it get 0755 less the umask; a
// parent that was there keeps its own mode.
TEST(WcomFileLoggingTest, TheDirectoryAndTheFileGetTheirModesLessTheUmask) {
    struct Case {
        mode_t umask;
        mode_t dirMode;
        mode_t fileMode;
    };
    // The modes are 0755 and 0644 with the umask bits taken away: 027 gives 0750 and 0640. A umask
    // of 0 still gives 0755 and 0644, which shows that no wider mode is asked for.
    const Case cases[] = {{022, 0755, 0644}, {077, 0700, 0600}, {027, 0750, 0640}, {0, 0755, 0644}};
    // The log directory alone below a folder that was there, and with two parents made for it.
    const std::vector<std::vector<std::string>> layouts = {{"logs"}, {"p1", "p1/p2", "p1/p2/logs"}};
    for (const auto& c : cases) {
        for (const auto& made : layouts) {
            TempDir scratch;
            const std::string dir = scratch / made.back();
            // The umask is changed in the child, so the test process and the later cases keep
            // theirs.
            const auto run = runInChild(scratch.path(), [&] {
                ::umask(c.umask);
                return WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory) ? 0 : 1;
            });
            ASSERT_TRUE(run.exitedWith(0)) << describe(run);
            struct stat st {};
            ASSERT_EQ(::stat(scratch.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << "the scratch folder was there before";
            // Each folder is checked, not just the last, because the parents are created on the
            // way and need the same mode.
            for (const auto& folder : made) {
                const std::string path = scratch / folder;
                ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
                EXPECT_EQ(st.st_mode & 07777, c.dirMode) << path << " umask " << std::oct << c.umask;
            }
            const std::string file = loggingOnlyLogFile(dir);
            ASSERT_FALSE(file.empty());
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.fileMode) << "umask " << std::oct << c.umask;
        }
    }
}

// A directory that is already there keeps its mode, whatever the umask.
TEST(WcomFileLoggingTest, AnExistingDirectoryKeepsItsMode) {
    TempDir scratch;
    const std::string dir = scratch / "logs";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // The umask can narrow the mode given to mkdir but doesn't apply to chmod, so this fixes the
    // starting mode at exactly 0755.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const auto run = runInChild(scratch.path(), [&] {
        ::umask(077);
        return WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory) ? 0 : 1;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // Under the child's umask of 077 a newly made directory would have 0700, so 0755 proves that
    // the mode was left alone.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A run that logs from several threads and leaves main normally has every line in its
// file, with or without the exit handler of the fatal-signal set-up.
TEST(WcomFileLoggingTest, AsynchronousLoggingKeepsEveryLineOfANormalExit) {
    for (const bool minicore : {false, true}) {
        SCOPED_TRACE(minicore);
        TempDir scratch;
        const std::string dir = scratch / "logs";
        const auto run = runInChild(scratch.path(), [&] {
            WcomLoggingConf conf = loggingTestConf(dir, false);
            conf.enableMinicore = minicore;
            if (!WcomLogging::initWith(conf, fileLoggingFactory)) return 1;
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([t] {
                    for (int i = 0; i < 6000; ++i) LOG(INFO) << "thread " << t << " line " << i;
                });
            }
            // All threads are joined before the last line is logged, so that line must also be the
            // last one in the file.
            for (auto& th : threads) th.join();
            LOG(INFO) << "last line";
            return 0;
        });
        ASSERT_TRUE(run.exitedWith(0)) << describe(run);
        const std::string content = readWhole(loggingOnlyLogFile(dir));
        const auto lines = linesOf(content);
        // 4 start lines, 4 threads with 6000 lines each, and the last line: 24005 in all. A lost
        // or doubled line changes the sum.
        EXPECT_EQ(lines.size(), 4u + 24000u + 1u);
        EXPECT_NE(lines.back().find("] last line"), std::string::npos);
        EXPECT_NE(content.find("Sync flush log is OFF"), std::string::npos);
    }
}

TEST(WcomFileLoggingTest, LevelAndVerbosity) {
    struct Case {
        int logLevel;
        int verbose;
        bool infoShown;
        bool vlog3Shown;
    };
    // INFO lines appear from level 2 on, and 5 shows no more than 2 does. A verbosity of 3 brings
    // them out even at level 0, because verbose lines could not get through otherwise.
    const Case cases[] = {{0, 0, false, false}, {1, 0, false, false}, {2, 0, true, false},
                          {5, 0, true, false},  {2, 3, true, true},   {0, 3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.logLevel) + "/" + std::to_string(c.verbose));
        TempDir scratch;
        const auto run = runInChild(scratch.path(), [&] {
            WcomLoggingConf conf = loggingTestConf(scratch / "logs", true);
            conf.logLevel = c.logLevel;
            conf.verboseLevel = c.verbose;
            if (!WcomLogging::initWith(conf, fileLoggingFactory)) return 1;
            LOG(INFO) << "info line";
            LOG(WARNING) << "warning line";
            VLOG(3) << "verbose 3";
            VLOG(4) << "verbose 4";
            // The verbosity in force must be the configured one, also when it is 0.
            return wcomlog::verbosity() == c.verbose ? 0 : 2;
        });
        ASSERT_TRUE(run.exitedWith(0)) << describe(run);
        const std::string content = readWhole(loggingOnlyLogFile(scratch / "logs"));
        EXPECT_EQ(content.find("info line") != std::string::npos, c.infoShown) << content;
        // The start lines are INFO lines themselves, so they are hidden at levels 0 and 1 together
        // with the test's own.
        EXPECT_EQ(content.find("The pid=") != std::string::npos, c.infoShown);
        EXPECT_EQ(content.find("VLOG is enabled.") != std::string::npos, c.vlog3Shown);
        EXPECT_EQ(content.find("verbose 3") != std::string::npos, c.vlog3Shown);
        // VLOG(4) lies above the highest verbosity used here, so it must be absent in every case.
        EXPECT_EQ(content.find("verbose 4"), std::string::npos);
        EXPECT_NE(content.find("warning line"), std::string::npos);
    }
}

// A directory that cannot safely hold the logs gives no file and a warning on standard
// error; the start still succeeds (the program runs on without a file log) and nothing is
// output anywhere afterwards.
TEST(WcomFileLoggingTest, UnsafeOrUnusableDirectoryMeansNoLogging) {
    struct Case {
        const char* name;
        // Runs in the parent before the child starts. An empty result means that the situation
        // could not be set up, and the case is skipped.
        std::function<std::string(const TempDir&)> prepare;  // returns the log dir
        const char* warning;
    };
    const Case cases[] = {
        {"made first by another user",
         [](const TempDir& t) {
             const std::string d = t / "theirs";
             ::mkdir(d.c_str(), 0755);
             return ::chown(d.c_str(), 65534, 65534) == 0 ? d : std::string();
         },
         "belongs to another user"},
        {"world-writable",
         [](const TempDir& t) {
             const std::string d = t / "open";
             ::mkdir(d.c_str(), 0700);
             ::chmod(d.c_str(), 0777);
             return d;
         },
         "is writable by others"},
        {"a file in the way",
         [](const TempDir& t) {
             wcomtest::writeWhole(t / "file", "");
             return t / "file";
         },
         "is not a directory"},
        {"cannot be created",
         [](const TempDir& t) {
             // The parent of the wanted directory is a regular file, so creating the directory has
             // to fail, even for root.
             wcomtest::writeWhole(t / "file", "");
             return t / "file/sub";
         },
         "WARN: failed to create configured log path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const std::string dir = c.prepare(scratch);
        if (dir.empty()) {
            continue;  // giving a directory away needs root
        }
        const auto run = runInChild(scratch.path(), [&] {
            // Success and readiness are both reported although there is no log file, so a caller
            // cannot tell from these two that nothing is being logged.
            const bool started = WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory);
            LOG(ERROR) << "must go nowhere";
            return started && WcomLogging::isLoggingReady() ? 0 : 1;
        });
        EXPECT_TRUE(run.exitedWith(0)) << describe(run);
        EXPECT_TRUE(filesMatching(dir, kFileLoggingNameShape).empty());
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        // The error line must not fall back to the console either; both streams of the child are
        // searched for it.
        EXPECT_EQ(run.out.find("must go nowhere"), std::string::npos);
        EXPECT_EQ(run.err.find("must go nowhere"), std::string::npos);
    }
}

// Joined to the directory, "../escape" would put the file next to logs, in the scratch folder, so
// that is where the parent looks for it. The start still returns true and only warns.
TEST(WcomFileLoggingTest, AProgramNameThatWouldLeaveTheDirectoryIsRefused) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        WcomLoggingConf conf = loggingTestConf(scratch / "logs", true);
        conf.programName = std::make_shared<std::string>("../escape");
        return WcomLogging::initWith(conf, fileLoggingFactory) ? 0 : 1;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
    EXPECT_NE(run.err.find("WARN: invalid log program name"), std::string::npos) << run.err;
    EXPECT_TRUE(filesMatching(scratch.path(), R"(escape.*)").empty());
}

TEST(WcomFileLoggingTest, ShutDownCountsDownAndTheSingleInstanceFlagKeepsLoggingUp) {
    TempDir scratch;
    auto run = runInChild(scratch.path(), [&] {
        const auto conf = loggingTestConf(scratch / "logs", false);
        WcomLogging::initWith(conf, fileLoggingFactory);
        WcomLogging::initWith(conf, fileLoggingFactory);
        // Two starts were counted, so this takes the count to 1 and logging must go on. The next
        // shutDown reaches 0 and removes the instance, and one more must leave the count at 0
        // instead of making it negative.
        WcomLogging::shutDown();
        if (!WcomLogging::isLoggingReady()) return 1;
        LOG(INFO) << "still running";
        WcomLogging::shutDown();
        if (WcomLogging::_instance != nullptr || *WcomLogging::_initRefCount != 0) return 2;
        WcomLogging::shutDown();
        if (*WcomLogging::_initRefCount != 0) return 3;
        // The registry holds only the fallback logger, which is the default again.
        if (spdlog::get("file_logger") != nullptr) return 4;
        if (spdlog::default_logger() == nullptr || spdlog::default_logger()->name() != "") return 5;
        // A new start after a full stop works again.
        if (!WcomLogging::initWith(conf, fileLoggingFactory)) return 6;
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    // Read through the link, which after the new start must lead to a file with the start lines.
    EXPECT_NE(readWhole(scratch / "logs/wtest.LOG").find("Version 1.2.3"), std::string::npos);
    bool sawStill = false;
    for (const auto& name : filesMatching(scratch / "logs", kFileLoggingNameShape)) {
        // The two runs may have separate files or, when they start within the same second, one
        // file name, since the pid is the same. So every match is searched for the line.
        sawStill |= readWhole(scratch / ("logs/" + name)).find("still running") != std::string::npos;
    }
    EXPECT_TRUE(sawStill);

    run = runInChild(scratch.path(), [&] {
        auto conf = loggingTestConf(scratch / "single", true);
        conf.enableSingleInstance = true;
        WcomLogging::initWith(conf, fileLoggingFactory);
        // With the single-instance flag the count stays at 1 however often shutDown is called, and
        // logging stays ready.
        for (int i = 0; i < 3; ++i) WcomLogging::shutDown();
        return WcomLogging::isLoggingReady() && *WcomLogging::_initRefCount == 1 ? 0 : 1;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
}

// Calling an empty std::function throws std::bad_function_call. The exception must reach the
// caller, and the count must still be 0, or a later valid start would be taken for a repeated one.
TEST(WcomFileLoggingTest, AnEmptyFactoryIsACallerErrorAndIsNotCounted) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        try {
            WcomLogging::initWith(loggingTestConf(scratch / "logs", true), {});
        } catch (const std::bad_function_call&) {
            return *WcomLogging::_initRefCount == 0 ? 0 : 2;
        }
        return 1;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
}

// Lowers the size limit to 4096 bytes, in both modes, so that a few hundred lines are enough to
// make the files rotate.
class SmallRotationLogging : public WcomFileLogging {
protected:
    size_t maxFileSize(bool) const override { return 4096; }
};

TEST(WcomFileLoggingTest, FilesRotateBySizeAndKeepMaxFilesRotatedOnes) {
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync);
        TempDir scratch;
        const std::string dir = scratch / "logs";
        const auto run = runInChild(scratch.path(), [&] {
            auto conf = loggingTestConf(dir, sync);
            conf.maxFiles = 2;
            if (!WcomLogging::initWith(conf, [] { return new SmallRotationLogging(); })) return 1;
            // Each message has at least 87 characters, so 300 of them come to more than 26100
            // bytes. That fills over six files of 4096 bytes, well beyond the two rotated ones
            // that may stay.
            for (int i = 0; i < 300; ++i) LOG(INFO) << "line " << i << " " << std::string(80, 'r');
            return 0;
        });
        ASSERT_TRUE(run.exitedWith(0)) << describe(run);
        const auto current = filesMatching(dir, kFileLoggingNameShape);
        ASSERT_EQ(current.size(), 1u);
        // Drops ".LOG", since a rotated file carries its number before the extension: base.1.LOG
        // and base.2.LOG.
        const std::string base = current[0].substr(0, current[0].size() - 4);
        EXPECT_EQ(filesMatching(dir, R"(wtest-.*\.\d\.LOG)"),
                  (std::vector<std::string>{base + ".1.LOG", base + ".2.LOG"}));
        EXPECT_LE(readWhole(dir + "/" + current[0]).size(), 4096u);
        // The newest line must be in the file with the plain name; rotation moves older content
        // away to the numbered ones.
        EXPECT_NE(readWhole(dir + "/" + current[0]).find("line 299 "), std::string::npos);
    }
}

// FIFOs under every name the log file can take in the next seconds: the start refuses the
// name at once (a warning, no file log) instead of waiting for a reader.
TEST(WcomFileLoggingTest, AFifoAtTheLogFileNameDoesNotHoldTheStartUp) {
    TempDir scratch;
    const std::string dir = scratch / "logs";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const auto run = runInChild(
        scratch.path(),
        [&] {
            // This has to happen in the child, because the file name contains the child's pid.
            // Three names are blocked, for now and the next two seconds, in case the clock moves
            // on before the start.
            const std::time_t now = std::time(nullptr);
            for (std::time_t t = now; t < now + 3; ++t) {
                std::tm local{};
                char stamp[32];
                ::localtime_r(&t, &local);
                std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
                const std::string name = dir + "/wtest-" + stamp + "-" + std::to_string(::getpid()) + ".LOG";
                if (::mkfifo(name.c_str(), 0600) != 0) return 1;
            }
            return WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory) ? 0 : 2;
        },
        10);
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
    EXPECT_NE(run.err.find("WARN: log dir " + dir), std::string::npos) << run.err;
}

// The link name is taken beforehand by a link to a foreign file. Writing through it would spoil
// "precious"; afterwards the same name must lead to the new log, recognised by its pid line.
TEST(WcomFileLoggingTest, TheLinkIsReplacedWithoutTouchingWhatItPointedTo) {
    TempDir scratch;
    const std::string dir = scratch / "logs";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    wcomtest::writeWhole(scratch / "victim", "precious");
    ASSERT_EQ(::symlink((scratch / "victim").c_str(), (dir + "/wtest.LOG").c_str()), 0);
    const auto run = runInChild(
        scratch.path(), [&] { return WcomLogging::initWith(loggingTestConf(dir, true), fileLoggingFactory) ? 0 : 1; });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    EXPECT_EQ(readWhole(scratch / "victim"), "precious");
    EXPECT_NE(readWhole(dir + "/wtest.LOG").find("The pid="), std::string::npos);
}

TEST(WcomLoggingTest, DefaultLoggerHistoryKeepsTheLast20Alive) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        // Weak pointers watch the loggers without keeping them alive. The local shared pointer
        // ends with each round, so from then on only other owners count.
        std::vector<std::weak_ptr<spdlog::logger>> made;
        for (int i = 0; i < 25; ++i) {
            auto logger = std::make_shared<spdlog::logger>("history-" + std::to_string(i));
            made.push_back(logger);
            setDefaultLogger(logger);
        }
        // Clears the registry's references, which leaves the history as the owner that can still
        // hold a logger.
        spdlog::drop_all();
        for (int i = 0; i < 25; ++i) {
            // Of 25 loggers the first 5 must be gone and numbers 5 to 24 alive. The exit code
            // names the culprit: 15 would mean that logger 5 was released too early.
            if (made[i].expired() != (i < 5)) return 10 + i;
        }
        return 0;
    });
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
}

}  // namespace
