#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomConsoleLogging.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::describe;
using wcomtest::runInChild;
using wcomtest::TempDir;

WcomLoggingConf consoleTestConf(const std::string& dir, bool sync, int level) {
    WcomLoggingConf conf(std::make_shared<std::string>(dir), std::make_shared<std::string>("wtest"), level, 0, sync,
                         !sync, false, false, nullptr, nullptr);
    return conf;
}

WcomLogging* consoleFactory() { return new WcomConsoleLogging(); }

TEST(WcomConsoleLoggingTest, ACriticalLineGoesToStandardErrorAndEndsTheProcess) {
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync);
        TempDir scratch;
        const auto run = runInChild(scratch.path(), [&] {
            if (!WcomLogging::initWith(consoleTestConf(scratch.path(), sync, 2), consoleFactory)) return 2;
            LOG(INFO) << "ordinary line";
            LOG(FATAL) << "the end";
            std::this_thread::sleep_for(std::chrono::seconds(5));  // an asynchronous sink ends it meanwhile
            return 0;
        });
        EXPECT_TRUE(run.exitedWith(1)) << describe(run);
        EXPECT_NE(run.out.find("] ordinary line\n"), std::string::npos) << describe(run);
        EXPECT_NE(run.out.find("] Sync flush log is"), std::string::npos);
        EXPECT_EQ(run.out.find("the end"), std::string::npos);
        EXPECT_NE(run.err.find("] the end\n"), std::string::npos) << describe(run);
        EXPECT_EQ(run.err[0], 'C');
        // Standard output is a file here: no colour sequences.
        EXPECT_EQ(run.out.find('\033'), std::string::npos);
    }
}

TEST(WcomConsoleLoggingTest, TheLevelIsTheLibrarysLevelNumber) {
    struct Case {
        int level;
        bool info;
        bool error;
    };
    for (const Case c : {Case{2, true, true}, Case{4, false, true}, Case{7, false, false}}) {
        SCOPED_TRACE(c.level);
        TempDir scratch;
        const auto run = runInChild(scratch.path(), [&] {
            WcomLogging::initWith(consoleTestConf(scratch.path(), true, c.level), consoleFactory);
            LOG(INFO) << "info line";
            LOG(ERROR) << "error line";
            return 0;
        });
        ASSERT_TRUE(run.exitedWith(0)) << describe(run);
        EXPECT_EQ(run.out.find("info line") != std::string::npos, c.info) << run.out;
        EXPECT_EQ(run.out.find("error line") != std::string::npos, c.error) << run.out;
    }
}

TEST(WcomConsoleLoggingTest, TheConsoleLoggerStaysTheDefaultAfterShutDown) {
    TempDir scratch;
    const auto run = runInChild(scratch.path(), [&] {
        WcomLogging::initWith(consoleTestConf(scratch.path(), false, 2), consoleFactory);
        if (WcomLogging::_instance->getLogName() != nullptr) return 3;
        if (WcomLogging::_instance->getCoreFileName()->rfind(scratch.path() + "/core-wtest-", 0) != 0) return 4;
        WcomLogging::shutDown();
        if (spdlog::default_logger()->name() != "console_logger") return 1;
        LOG(INFO) << "after shut-down";
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    EXPECT_NE(run.out.find("] after shut-down"), std::string::npos) << run.out;
}

// Standard output on a colour terminal: an info line is green up to its end, and the line
// end follows the reset sequence.
TEST(WcomConsoleLoggingTest, OnAColourTerminalTheLineIsColouredUpToItsEnd) {
    TempDir scratch;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const auto run = runInChild(scratch.path(), [&] {
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        struct termios raw {};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);  // no newline translation
        ::tcsetattr(fd, TCSANOW, &raw);
        ::dup2(fd, STDOUT_FILENO);
        ::setenv("TERM", "xterm-256color", 1);
        WcomLogging::initWith(consoleTestConf(scratch.path(), true, 2), consoleFactory);
        LOG(INFO) << "green line";
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << describe(run);
    std::string shown;
    char buffer[4096];
    struct pollfd pfd {
        master, POLLIN, 0
    };
    while (::poll(&pfd, 1, 200) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof(buffer));
        if (n <= 0) break;
        shown.append(buffer, static_cast<size_t>(n));
    }
    ::close(master);
    const size_t at = shown.find("green line");
    ASSERT_NE(at, std::string::npos) << shown;
    const size_t start = shown.rfind("\033[32m", at);
    ASSERT_NE(start, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(start + 5, 1), "I");
    EXPECT_EQ(shown.substr(at, 17), "green line\033[m\n");
}

}  // namespace
