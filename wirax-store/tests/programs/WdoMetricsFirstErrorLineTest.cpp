// The reason in a metrics file error line is the failure's own, even in the first line a
// process logs, whose logging set-up runs calls of its own (a terminal check on standard
// output among them) before the line's text is put together. Each case runs in a process
// of its own in which nothing has logged yet: a program of its own, each case a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "testing/cpp/ScratchDir.h"
#include "wirax-store/core/metrics/WdoMetricsRollingFileLogger.h"

namespace {

namespace fs = std::filesystem;
using wirax::testing::ScratchDir;

const std::string kPid = std::to_string(::getpid());

struct Case {
    const char* name;
    // Sets the failure up under `metrics` and runs the logger into it; returns the text the
    // first error line must hold.
    std::function<std::string(const std::string& metrics, const std::string& conf)> run;
};

// Runs in the child: nothing may log before the case's own first line.
int firstErrorLineScenario(const Case& c) {
    ScratchDir scratch("metrics-first-line");
    const std::string metrics = scratch.path() + "/metrics";
    const std::string conf = scratch.path() + "/conf";
    fs::create_directories(metrics);
    fs::create_directories(conf);
    testing::internal::CaptureStdout();
    const std::string expected = c.run(metrics, conf);
    const std::string out = testing::internal::GetCapturedStdout();
    const auto error = out.find("[error]");
    const std::string first =
        error == std::string::npos ? std::string() : out.substr(error, out.find('\n', error) - error);
    if (first.find(expected) == std::string::npos) {
        std::fprintf(stderr, "FAULT: the first error line does not hold \"%s\"; the log:\n%s\n", expected.c_str(),
                     out.c_str());
        return 1;
    }
    return 0;
}

const Case kCases[] = {
    {"a stale folder that keeps a file a writer holds",
     [](const std::string& metrics, const std::string& conf) {
         const std::string held = metrics + "/old/wiraxsdk_1_2.metrics";
         fs::create_directories(metrics + "/old");
         std::ofstream(held) << "held\n";
         const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
         ::flock(holder, LOCK_EX);
         std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // older than the age of 1 s
         WdoMetricsRollingFileLogger logger(metrics, "wiraxsdk", 1024, 4, conf, 1, false, false);
         logger.clean_old_directories();
         ::close(holder);
         return "Failed to remove directory ->" + metrics + "/old result: Directory not empty";
     }},
    {"a link in place of the writer's folder",
     [](const std::string& metrics, const std::string& conf) {
         fs::create_directories(metrics + "/elsewhere");
         fs::create_directory_symlink(metrics + "/elsewhere", metrics + "/" + kPid);
         WdoMetricsRollingFileLogger logger(metrics, "wiraxsdk", 1024, 4, conf, 86400, false, true);
         logger.init();
         return "Error opening metrics directory: " + metrics + "/" + kPid + " with error: Not a directory";
     }},
    {"a folder locked by a writer that does not let it go",
     [](const std::string& metrics, const std::string& conf) {
         fs::create_directories(metrics + "/" + kPid);
         const int holder = ::open((metrics + "/" + kPid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         ::flock(holder, LOCK_EX);
         WdoMetricsRollingFileLogger logger(metrics, "wiraxsdk", 1, 4, conf, 86400, false, true);
         logger.init();  // takes the folder lock to tidy the files it takes over
         ::close(holder);
         return "Metrics directory not locked, old rolling files stay: Resource temporarily unavailable";
     }},
};

TEST(MetricsFirstErrorLine, GivesTheFailuresOwnReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::exit(firstErrorLineScenario(c)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
