/*
 * Checks the safe log: its line format, its minimum level, the file it opens under /tmp and its
 * fallback to the standard streams. Tests of format and level stay in this process and give the
 * shared logger a fresh working part for their scope. Tests that call initWith run it in a forked
 * child, because it sets up the logger of the whole process and a second call has no effect. The
 * child's pid is part of the file name, so the parent can work out the path from the pid of the
 * run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::describe;
using wcomtest::readWhole;
using wcomtest::runInChild;
using wcomtest::TempDir;

// A fresh working part routed to the backends for the scope of a test.
class SyncLoggerScope {
public:
    SyncLoggerScope() {
        auto impl = std::make_shared<SyncLoggerImpl>();
        impl->toBackends = true;
        SyncLogger::getInstance()->setImpl(impl);
    }
    // Leaves another fresh working part behind, not the one that was there before the scope.
    ~SyncLoggerScope() { SyncLogger::getInstance()->setImpl(std::make_shared<SyncLoggerImpl>()); }
};

TEST(SyncLoggerTest, LineFormatLevelsAndNullText) {
    SyncLoggerScope scope;
    std::ostringstream all;
    std::ostringstream warnings;
    auto* logger = SyncLogger::getInstance();
    // The number is the lowest level a stream takes: 0 lets all four lines through, 1 leaves out
    // the INFO line, hence the counts 4 and 3.
    logger->addOutputStream(all, 0, false);
    logger->addOutputStream(warnings, 1, false);
    logger->log("/src/dir/Source.cpp", 12, 0, "text one");
    logger->log("NoSlash.cpp", 7, 1, std::string("text two"));
    // The cast makes the argument a character pointer; a null one is written as <null>.
    logger->log("a/b.cpp", 1, 2, static_cast<const char*>(nullptr));
    logger->log("a/b.cpp", 2, 3, "fatal");

    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    // The month has no leading zero but the day has: 5 March gives "3/05". tm_mon counts from 0,
    // hence the 1 added.
    const std::string date =
        std::to_string(local.tm_mon + 1) + "/" + (local.tm_mday < 10 ? "0" : "") + std::to_string(local.tm_mday);
    const auto lines = wcomtest::linesOf(all.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("I" + date + R"( \d\d:\d\d:\d\d  Source\.cpp:12 text one)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(W.* NoSlash\.cpp:7 text two)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(E.* b\.cpp:1 <null>)"))) << lines[2];
    EXPECT_EQ(lines[3][0], 'F');
    EXPECT_EQ(wcomtest::linesOf(warnings.str()).size(), 3u);  // no INFO line

    logger->stop();
    logger->log("x.cpp", 1, 2, "after stop");
    EXPECT_EQ(all.str().find("after stop"), std::string::npos);
}

TEST(SyncLoggerTest, MinimumLevelDropsLinesBeforeFormatting) {
    SyncLoggerScope scope;
    TempDir dir;
    SyncLogger::initWithFilePath(std::make_shared<std::string>(dir / "min.log"), 2, true);
    SyncLogger::getInstance()->log("x.cpp", 1, 1, "warning");
    SyncLogger::getInstance()->log("x.cpp", 1, 2, "error");
    // The file is read before the shutdown, so a line must have reached it by the time log
    // returns.
    const std::string text = readWhole(dir / "min.log");
    EXPECT_EQ(text.find("warning"), std::string::npos);
    EXPECT_NE(text.find("error"), std::string::npos);
    SyncLogger::shutDown();
}

// The pid is taken at the call, so inside a child this names the child; the parent has to build
// the name from run.pid instead.
std::string syncLoggerTestProgram() { return "wcomtest-" + std::to_string(::getpid()); }

TEST(SyncLoggerTest, InitWithTruncatesTheSafeLogAndWritesTheFirstEntry) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        const std::string path = SyncLogger::safeLogPath(syncLoggerTestProgram());
        wcomtest::writeWhole(path, "stale content\n");
        SyncLogger::initWith("/x/Start.cpp", 5, std::make_shared<std::string>(syncLoggerTestProgram()), true);
        SyncLogger::initWith("/x/Start.cpp", 6, std::make_shared<std::string>("other"), false);  // no effect
        SyncLogger::getInstance()->log("Next.cpp", 8, 1, "second");
        // Hands the path to the parent through standard output, which therefore must carry nothing
        // else.
        std::printf("%s", path.c_str());
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    const std::string path = run.out;
    ASSERT_EQ(path,
              "/tmp/wdo_safelog_" + std::to_string(::geteuid()) + "_wcomtest-" + std::to_string(run.pid) + "_info.log");
    const std::string text = readWhole(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ::unlink(path.c_str());
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto lines = wcomtest::linesOf(text);
    // The stale line is gone; what remains is the first entry, the blank line that ends it, and
    // the second entry.
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("I.*  Start\\.cpp:5 " + path + " initialized\\."))) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(W.*  Next\.cpp:8 second)"))) << lines[2];
    EXPECT_FALSE(std::filesystem::exists(SyncLogger::safeLogPath("other")));
}

TEST(SyncLoggerTest, APlantedLinkAtTheSafeLogPathIsNotWrittenThrough) {
    // The first round plants a symbolic link, the second a hard link; in both the target must keep
    // its content.
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic);
        TempDir scratch;
        wcomtest::writeWhole(scratch / "victim", "precious");
        const auto run = runInChild(scratch.path(), [&] {
            const std::string path = SyncLogger::safeLogPath(syncLoggerTestProgram());
            const std::string victim = scratch / "victim";
            // Without the link the test would prove nothing, so a failure to plant it ends the
            // child with code 1 and fails the run.
            if ((symbolic ? ::symlink(victim.c_str(), path.c_str()) : ::link(victim.c_str(), path.c_str())) != 0)
                return 1;
            SyncLogger::initWith("a.cpp", 1, std::make_shared<std::string>(syncLoggerTestProgram()), true);
            SyncLogger::getInstance()->log("a.cpp", 2, 2, "lost");
            ::unlink(path.c_str());
            return 0;
        });
        ASSERT_TRUE(run.exitedWith(0)) << describe(run);
        EXPECT_EQ(readWhole(scratch / "victim"), "precious");
    }
    // A program name with a slash in it gets an empty path instead of one that leads out of the
    // directory.
    EXPECT_EQ(SyncLogger::safeLogPath("../etc/x"), "");
}

// The safe log's name is predictable: a FIFO planted there must not hold the start-up up.
TEST(SyncLoggerTest, AFifoPlantedAtTheSafeLogPathDoesNotHoldTheStartUp) {
    TempDir scratch;
    // Opening a FIFO for writing normally blocks until a reader comes, and there is none. After 10
    // seconds SIGALRM would end a blocked child, which then fails the exit check.
    const auto run = runInChild(
        scratch.path(),
        [&] {
            const std::string path = SyncLogger::safeLogPath(syncLoggerTestProgram());
            if (::mkfifo(path.c_str(), 0600) != 0) return 1;
            SyncLogger::initWith("a.cpp", 1, std::make_shared<std::string>(syncLoggerTestProgram()), true);
            SyncLogger::getInstance()->log("a.cpp", 2, 2, "after the start");
            return 0;
        },
        10);
    const std::string path = SyncLogger::safeLogPath("wcomtest-" + std::to_string(run.pid));
    struct stat st {};
    // Looked at before the unlink, with lstat so that a link is not followed: the start-up must
    // have neither removed nor replaced the FIFO.
    const bool stillFifo = ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    ::unlink(path.c_str());
    EXPECT_TRUE(run.exitedWith(0)) << describe(run);
    EXPECT_TRUE(stillFifo);
}

TEST(SyncLoggerTest, WithoutTheFileInfoGoesToStandardOutputAndTheRestToStandardError) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        SyncLogger::initWith("a.cpp", 1, std::make_shared<std::string>(syncLoggerTestProgram()), false);
        SyncLogger::getInstance()->log("a.cpp", 2, 0, "to stdout");
        SyncLogger::getInstance()->log("a.cpp", 3, 2, "to stderr");
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    // The match covers the whole output, so it also shows that no "initialized" entry is written
    // when the file is off.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(I\d+/\d\d \d\d:\d\d:\d\d  a\.cpp:2 to stdout\n)"))) << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(E\d+/\d\d \d\d:\d\d:\d\d  a\.cpp:3 to stderr\n)"))) << run.err;
    EXPECT_FALSE(std::filesystem::exists(SyncLogger::safeLogPath("wcomtest-" + std::to_string(run.pid))));
}

}  // namespace
