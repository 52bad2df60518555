// The reason a failure gives is its own, even in the first line a process logs: that line's
// logging set-up runs calls of its own (a terminal check on standard output among them)
// before the line's text is put together, and a log line may run before the caller reads
// errno. Each case runs in a process of its own in which nothing has logged yet: a program
// of its own, each case a child.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomJsonData.h"
#include "wirax-base/core/WcomPrivateTmpDirs.h"

namespace {

using wirax::testing::ScratchDir;

// What a case saw: the text that must hold the failure's own reason, and that reason.
struct Seen {
    std::string text;
    std::string reason;
};

struct Case {
    const char* name;
    // Runs the failure under `dir`; `log` gives what was logged so far.
    std::function<Seen(const std::string& dir, const std::function<std::string()>& log)> run;
};

// The first line of `out`: the process's first log line.
std::string firstLine(const std::string& out) { return out.substr(0, out.find('\n')); }

int firstErrorLineScenario(const Case& c) {
    ScratchDir scratch("first-error-line");
    std::string captured;
    bool taken = false;
    testing::internal::CaptureStdout();
    const auto log = [&]() {
        if (!taken) {
            captured = testing::internal::GetCapturedStdout();
            taken = true;
        }
        return captured;
    };
    const Seen seen = c.run(scratch.path(), log);
    const std::string out = log();
    if (seen.text.find(seen.reason) == std::string::npos) {
        std::fprintf(stderr, "FAULT: \"%s\" does not hold \"%s\"; the log:\n%s\n", seen.text.c_str(),
                     seen.reason.c_str(), out.c_str());
        return 1;
    }
    return 0;
}

const Case kCases[] = {
    {"a private directory whose parent is missing",
     [](const std::string& dir, const std::function<std::string()>& log) {
         const std::string missing = dir + "/missing/private";
         WcomPrivateTmpDirs::privateDir(missing);
         return Seen{firstLine(log()), "Cannot create private directory " + missing + ": No such file or directory"};
     }},
    {"a json file in a missing directory",
     [](const std::string& dir, const std::function<std::string()>& log) {
         const auto path = std::make_shared<std::string>(dir + "/missing/out.json");
         WcomJsonData json;
         json.put("key", "value");
         json.toFile(path);
         return Seen{firstLine(log()), "Failed to write json to " + *path + ", due to No such file or directory"};
     }},
    {"errno after a close that failed and was logged",
     [](const std::string&, const std::function<std::string()>& log) {
         WcomFileUtil::closeFile(-1);
         const std::string reason = std::strerror(errno);
         log();
         return Seen{reason, std::strerror(EBADF)};
     }},
};

TEST(FirstErrorLine, GivesTheFailuresOwnReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(std::exit(firstErrorLineScenario(c)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
