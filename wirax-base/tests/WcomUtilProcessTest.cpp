/*
 * Exercises the WcomUtil functions that deal with sizes, CPU counts, addresses, install paths, pid
 * files and signals. Sizes and ancestors are checked by plain tables, while the control group
 * files are read from a scratch directory used as the file system root. The process tests fork
 * real children: one takes the pid file lock, others wait for a signal, and the parent checks what
 * it sees from outside. Order matters there, since the lock and the pid stay in use while the
 * child exists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testing/cpp/ScratchDir.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "wirax-base/core/WcomUtil.h"
#include "wirax-base/tests/LogCapture.h"

namespace {

std::shared_ptr<std::string> utilText(const char* text) { return text ? std::make_shared<std::string>(text) : nullptr; }

using UtilScratchDir = wirax::testing::ScratchDir;

using UtilEnvVar = wirax::testing::ScopedEnv;

TEST(WcomUtilSizeTest, DataSizeStrings) {
    struct Case {
        const char* text;
        int64_t bytes;  // -1: refused
    };
    // The limit applies to the scaled value: 8589934591 is 2^33 - 1, and shifted by 30 bits it
    // still fits, while 8589934592g would be 2^63, one more than INT64_MAX.
    const Case cases[] = {
        {"64", 64},
        {" 64M ", 64LL << 20},
        {"64mb", 64LL << 20},
        {"64k", 65536},
        {"64KB", 65536},
        {"1g", 1073741824},
        {"0", 0},
        {"", 0},
        {"   ", 0},
        {"9223372036854775807", INT64_MAX},
        {"8589934591g", 8589934591LL << 30},
        // refused: a 'b' that leaves a digit as unit, fractions, unknown units, a unit
        // without a number, counts beyond 64 bits.
        {"64b", -1},
        {"1.5g", -1},
        {"64t", -1},
        {"k", -1},
        {"kb", -1},
        {"b", -1},
        {"-5k", -1},
        {"9223372036854775808", -1},
        {"8589934592g", -1},
        {"99999999999999999999k", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WcomUtil::parseDataSizeString(c.text), c.bytes);
    }
}

TEST(WcomUtilSizeTest, BytesForPeople) {
    // Below 1024, negatives included, the count is written whole; from there on it is divided by
    // the largest fitting unit and gets two decimals. 3 << 29 is 1610612736, one and a half times
    // 2^30, hence 1.50GB.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0Bytes"},         {512, "512Bytes"},     {1023, "1023Bytes"},   {1024, "1.00KB"}, {1536, "1.50KB"},
        {1LL << 20, "1.00MB"}, {3LL << 29, "1.50GB"}, {1LL << 40, "1.00TB"}, {-5, "-5Bytes"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(*WcomUtil::bytesToSized(bytes), text);
    }
}

TEST(WcomUtilSizeTest, CpuSetLists) {
    // Ranges include both ends: 0-3 is four, 8 is one and 10-11 is two, seven in all. An empty
    // list, a reversed range or a broken one gives 1, so that a caller does not end up with no
    // CPU.
    const std::pair<const char*, int64_t> cases[] = {
        {"0-3,8,10-11", 7}, {"5", 1}, {"", 1}, {"0-63", 64}, {"3-1", 1}, {"0-x", 1}, {"0-", 1},
    };
    for (const auto& [list, count] : cases) {
        SCOPED_TRACE(list);
        EXPECT_EQ(WcomUtil::parseCpuSetList(list), count);
    }
}

TEST(WcomUtilSizeTest, AvailableCpusFromEnvironmentAndControlGroups) {
    {
        // A number in the variable decides the count, but zero is raised to 1.
        UtilEnvVar env("WIRAX_DEFAULT_PROCS", "0");
        EXPECT_EQ(WcomUtil::getAvailableCpus(), 1);
    }
    {
        UtilEnvVar env("WIRAX_DEFAULT_PROCS", "6x");
        EXPECT_EQ(WcomUtil::getAvailableCpus(), 6);
    }
    // Stays set until the test ends, so that a usable value from the surrounding environment
    // cannot decide the checks below.
    UtilEnvVar env("WIRAX_DEFAULT_PROCS", "abc");  // ignored
    {
        UtilScratchDir root;
        // A quota of 150000 in a period of 100000 is 1.5 CPUs, rounded up to 2.
        root.write("sys/fs/cgroup/cpu.max", "150000 100000\n");
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()), 2);
    }
    {
        UtilScratchDir root;
        root.write("sys/fs/cgroup/cpu.max", "50000 100000\n");
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()), 1);
    }
    {
        UtilScratchDir root;  // unlimited v2 falls through to v1
        root.write("sys/fs/cgroup/cpu.max", "max 100000\n");
        root.write("sys/fs/cgroup/cpu/cpu.cfs_quota_us", "300000\n");
        root.write("sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()), 3);
    }
    {
        UtilScratchDir root;  // unlimited v1 falls through to the cpusets
        root.write("sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n");
        root.write("sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
        root.write("sys/fs/cgroup/cpuset.cpus.effective", "0-3,8,10-11\n");
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()), 7);
    }
    {
        UtilScratchDir root;
        root.write("sys/fs/cgroup/cpuset/cpuset.cpus", "0-1\n");
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()), 2);
    }
    {
        UtilScratchDir root;  // nothing: the hardware count
        EXPECT_EQ(WcomUtil::getAvailableCpusUnder(root.path()),
                  static_cast<int64_t>(std::thread::hardware_concurrency()));
    }
}

TEST(WcomUtilAddressTest, AddressesAndHosts) {
    EXPECT_EQ(*WcomUtil::makeAddress(std::string("h"), 80), "h:80");
    EXPECT_EQ(*WcomUtil::makeAddress(utilText("h1, h2"), 80), "h1:80,h2:80");
    EXPECT_EQ(*WcomUtil::makeAddress(utilText("h1"), 80), "h1:80");
    // A comma at the end opens no second host, so the text is taken as one host and gets one port.
    // An empty host between two others does keep its place and becomes :80.
    EXPECT_EQ(*WcomUtil::makeAddress(utilText("h1,"), 80), "h1,:80");
    EXPECT_EQ(*WcomUtil::makeAddress(utilText("h1,,h2"), 80), "h1:80,:80,h2:80");
    EXPECT_EQ(*WcomUtil::makeAddress(std::shared_ptr<std::string>(), 80), ":80");
    EXPECT_EQ(*WcomUtil::getIp(utilText("10.0.0.1:9000")), "10.0.0.1");
    EXPECT_EQ(*WcomUtil::getIp(utilText("host")), "host");
    EXPECT_EQ(*WcomUtil::getIp(utilText("")), "");
    EXPECT_EQ(*WcomUtil::getIp(nullptr), "");
}

TEST(WcomUtilPathsTest, BasePathAndItsChildren) {
    // The base path is kept between calls and the other paths follow it, as /conf after the reset
    // to null shows. That reset also keeps this value from reaching later tests.
    WcomUtil::setBasePath("/opt/wirax");
    EXPECT_EQ(*WcomUtil::getConfPath(), "/opt/wirax/conf");
    EXPECT_EQ(*WcomUtil::getBinPath(), "/opt/wirax/bin");
    EXPECT_EQ(*WcomUtil::getLibPath(), "/opt/wirax/lib");
    EXPECT_EQ(*WcomUtil::getPluginsPath(), "/opt/wirax/plugins");
    WcomUtil::setBasePath(nullptr);
    EXPECT_EQ(*WcomUtil::getBasePath(), "");
    EXPECT_EQ(*WcomUtil::getConfPath(), "/conf");
}

TEST(WcomUtilPathsTest, ExecutableBaseIsTheParentOfItsDirectory) {
    auto base = WcomUtil::getExecutableBasePath();
    ASSERT_NE(base, nullptr);
    // readlink adds no terminating null, so one byte is held back in a zeroed buffer.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The first parent_path removes the program name, the second its directory: /x/bin/prog gives
    // /x.
    const auto expected = std::filesystem::canonical(std::filesystem::path(self).parent_path().parent_path());
    EXPECT_EQ(*base, expected.string());
}

TEST(WcomUtilPathsTest, AncestorsOfUris) {
    struct Case {
        const char* path;
        const char* parent;
        bool expected;
    };
    const Case cases[] = {
        {"kvy://b/a/b", "kvy://b/a", true},
        {"kvy://b/a", "kvy://b/a", true},
        {"kvy://b/a", "kvy://b", true},
        {"kvy://b/ab", "kvy://b/a", false},
        {"kvy://b/a", "kvy://b/a/b", false},
        {"kvy://c/a", "kvy://b", false},
        {"/a/b", "/a", false},
        {"kvy://b/a", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.parent ? c.parent : "<null>"));
        EXPECT_EQ(WcomUtil::isParent(utilText(c.path), utilText(c.parent)), c.expected);
    }
    LogCapture log;
    EXPECT_FALSE(WcomUtil::isParent(utilText("ftp://id:secret@h/a"), nullptr));
    EXPECT_TRUE(log.contains("Path ftp://******@h/a or parent <null> not valid"));
    EXPECT_FALSE(log.contains("secret"));
}

TEST(WcomUtilProcessTest, PidFileRoundTripAndLock) {
    UtilScratchDir dir;
    auto path = std::make_shared<std::string>(dir.path() + "/monitor.pid");
    // A second process holds the lock: this one must get 2 and leave the file alone.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child reports its result through the pipe and then pauses, because its lock has to
        // outlast the parent's checks.
        const int rc = WcomUtil::checkAndWritePidFile(path);
        char byte = static_cast<char>(rc);
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char childResult = 99;
    // This read blocks until the child has tried for the lock, so the parent's own attempt below
    // comes second.
    ASSERT_EQ(::read(ready[0], &childResult, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(childResult, 0);
    EXPECT_EQ(WcomUtil::readPidFile(path), child);
    EXPECT_EQ(WcomUtil::checkAndWritePidFile(path), 2);
    EXPECT_EQ(WcomUtil::readPidFile(path), child);

    EXPECT_TRUE(WcomUtil::checkProcess(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(WcomUtil::removePidFile(path), 0);
    EXPECT_EQ(WcomUtil::readPidFile(path), -1);
    EXPECT_EQ(WcomUtil::removePidFile(nullptr), 1);
    EXPECT_EQ(WcomUtil::checkAndWritePidFile(nullptr), 1);
    EXPECT_EQ(WcomUtil::readPidFile(nullptr), -1);
}

TEST(WcomUtilProcessTest, PidFilesThatCannotBeTrusted) {
    UtilScratchDir dir;
    // No number, zero or a negative number: never a process to signal.
    for (const char* content : {"", "abc\n", "0\n", "-1\n"}) {
        SCOPED_TRACE(content);
        dir.write("bad.pid", content);
        EXPECT_EQ(WcomUtil::readPidFile(std::make_shared<std::string>(dir.path() + "/bad.pid")), -1);
    }
    // A symbolic link is neither read nor written through.
    dir.write("target", "12345\n");
    const std::string link = dir.path() + "/link.pid";
    ASSERT_EQ(::symlink((dir.path() + "/target").c_str(), link.c_str()), 0);
    EXPECT_EQ(WcomUtil::readPidFile(std::make_shared<std::string>(link)), -1);
    // The target is read back below to show that the refusal left it unwritten.
    EXPECT_EQ(WcomUtil::checkAndWritePidFile(std::make_shared<std::string>(link)), 1);
    std::ifstream in(dir.path() + "/target");
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "12345");
}

TEST(WcomUtilProcessTest, PidFileOfAnotherUserIsLeftAlone) {
    UtilScratchDir dir;
    dir.write("other.pid", "4242\n");
    const std::string path = dir.path() + "/other.pid";
    // Giving a file away normally takes root rights, so the test is skipped for ordinary users.
    if (::chown(path.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "needs the right to give a file away";
    }
    EXPECT_EQ(WcomUtil::checkAndWritePidFile(std::make_shared<std::string>(path)), 1);
    EXPECT_EQ(WcomUtil::readPidFile(std::make_shared<std::string>(path)), -1);
    std::ifstream in(path);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "4242");
}

TEST(WcomUtilProcessTest, KillRefusesGroupsAndReportsSurvivors) {
    LogCapture log;
    // For kill(2), 0 means the caller's own process group and -1 every process it may signal, so
    // neither may get as far as a signal.
    EXPECT_FALSE(WcomUtil::killPid(0, 0));
    EXPECT_FALSE(WcomUtil::killPid(-1, 0));
    EXPECT_TRUE(log.contains("Could not kill the daemon process of pid 0"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child needs a moment to ignore SIGUSR1, hence the sleep below; a signal arriving earlier
    // would end it by default and leave no survivor to report.
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        ::pause();
        ::_exit(0);
    }
    ::usleep(50000);
    EXPECT_FALSE(WcomUtil::killPid(child, SIGUSR1));
    EXPECT_TRUE(log.contains("Cannot kill " + std::to_string(child) + " with " + std::to_string(SIGUSR1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after waitpid, because a zombie still holds its pid.
    EXPECT_FALSE(WcomUtil::checkProcess(child));

    // With children reaped at once, a process that obeys is gone half a second later.
    auto* previous = ::signal(SIGCHLD, SIG_IGN);
    const pid_t obeying = ::fork();
    ASSERT_GE(obeying, 0);
    if (obeying == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_TRUE(WcomUtil::killPid(obeying, SIGTERM));
    ::signal(SIGCHLD, previous);
}

TEST(WcomUtilProcessTest, PidFileLivesInTmpAndPortProbe) {
    EXPECT_EQ(*WcomUtil::getPidFile(), "/tmp/qx-monitor.pid");
    // 70000 is above the highest port, 65535. Port 0 asks the kernel for any free port, so the
    // probe can succeed whatever is in use.
    EXPECT_FALSE(WcomUtil::checkPortAvailable(70000));
    EXPECT_TRUE(WcomUtil::checkPortAvailable(0));
}

}  // namespace
