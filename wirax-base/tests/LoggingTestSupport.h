#pragma once

#include <fcntl.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testing/cpp/ScratchDir.h"

#include <cstdio>
#include <functional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace wcomtest {

using TempDir = wirax::testing::ScratchDir;

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Makes a logger writing into a string the process's default for the scope, with the
// system's line pattern; the previous default comes back afterwards.
class CapturedLog {
public:
    explicit CapturedLog(spdlog::level::level_enum level = spdlog::level::trace) : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
        logger_ = std::make_shared<spdlog::logger>("captured", sink);
        logger_->set_pattern("%L%m%d %H:%M:%S.%f %t %@] %v");
        logger_->set_level(level);
        spdlog::set_default_logger(logger_);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::string text() const { return text_.str(); }
    std::vector<std::string> lines() const { return linesOf(text_.str()); }
    spdlog::logger& logger() { return *logger_; }

private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::logger> previous_;
};

// The outcome of a body run in a forked child: its wait status and what it wrote.
struct ChildRun {
    int status = 0;
    pid_t pid = 0;
    std::string out;
    std::string err;
    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// Runs `body` in a forked child whose standard output and error go to files under
// `scratchDir`; the child ends with std::exit(body()), the normal exit path. With a time
// limit, a child still running after it is killed by SIGALRM, so a body that blocks
// fails its test instead of hanging the run.
inline ChildRun runInChild(const std::string& scratchDir, const std::function<int()>& body,
                           unsigned timeLimitSeconds = 0) {
    const std::string outPath = scratchDir + "/.child-out";
    const std::string errPath = scratchDir + "/.child-err";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out);
        ::close(err);
        if (timeLimitSeconds > 0) {
            ::alarm(timeLimitSeconds);
        }
        int code = 98;
        try {
            code = body();
        } catch (...) {
            code = 99;
        }
        std::exit(code);
    }
    ChildRun run;
    run.pid = pid;
    ::waitpid(pid, &run.status, 0);
    run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

inline std::string describe(const ChildRun& run) {
    return "status " + std::to_string(run.status) + "\n--- stdout:\n" + run.out + "\n--- stderr:\n" + run.err;
}

// Regular files of a directory whose names match `pattern`.
inline std::vector<std::string> filesMatching(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    const std::regex re(pattern);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_symlink() && std::regex_match(name, re)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wcomtest
