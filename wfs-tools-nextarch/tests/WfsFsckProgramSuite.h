#pragma once

// End-to-end cases of the built `wiraxfsck` program against both emulators: the namespace
// service (its access info names the data bucket on the object store) and the object store.
// Both start once for the suite and are reset before each case; each case gets its own
// configuration directory, which the program finds through WIRAXSDK_CONF_DIR.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"

namespace wfs_tools_testing {

struct ProgramRun {
    int exit = -1;
    std::string out;  // standard output; the logs go to the configured directory
    std::string err;  // standard error

    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
};

// The address and thread checkers reserve their shadow memory up front, far beyond any
// address-space limit a test could set, and the thread checker's own thread needs a thread a
// process limit may not give: a program built with either runs without the limits, and a case
// that needs a limit to make something fail is not built with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WIRAX_TOOL_UNDER_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WIRAX_TOOL_UNDER_CHECKER 1
#endif
#endif

// The user a run under a process limit runs as when the tests run as root, whom the limit
// does not hold: "nobody", whom every system names (the program needs a user name).
inline uid_t limitedUser() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Where a run's standard output goes when it is not collected (see runWiraxfsckWritingTo).
enum class OutputTo {
    kDevFull,     // /dev/full: every write fails with "No space left on device"
    kFullDisk,    // a file on a small file system that has no room left
    kClosedPipe,  // a pipe whose reader has gone before the program starts
    kClosed,      // none: the program starts with standard output closed (`>&-`)
};

namespace detail {

// In the forked child: starts the program with a file on a tmpfs of 64 KiB as standard
// output, the tmpfs mounted on `dir` and filled to its last block first. The tmpfs is seen by
// that run only: unshare(1) gives it a user and a mount namespace of its own, so that no root
// is needed (the program runs as root of its namespace, its user outside). unshare(1) rather
// than unshare(2): a checker's runtime may run a thread of its own in the forked child, and a
// process with threads cannot enter a new user namespace. Returns only when it fails.
inline bool startOnFullDisk(const std::string& dir, const std::vector<std::string>& words) {
    static constexpr char kScript[] =
        "dir=$1; shift\n"
        "mount -t tmpfs -o size=64k,nosuid,nodev wiraxfsck-full \"$dir\" || exit 125\n"
        ": >\"$dir/report\" || exit 125\n"
        "head -c 1048576 /dev/zero >\"$dir/filler\" 2>/dev/null\n"
        "! printf x 2>/dev/null >>\"$dir/filler\" || exit 125\n"
        "exec \"$@\" >\"$dir/report\"\n";
    std::vector<std::string> all{
        "unshare", "--map-root-user", "--mount", "--propagation", "private", "/bin/sh", "-c", kScript, "sh",
        dir,       WIRAXFSCK_BINARY};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp("unshare", argv.data());
    return false;
}

}  // namespace detail

// Runs the program with `words` after argv[0] and the extra environment `env`, and collects
// its standard output and exit status (-1 when it did not exit normally). With a limit, a
// program still running after that many seconds is ended by SIGALRM (exit -1). With an
// address-space limit, a program that tries to take more memory fails its allocation; with a
// process limit (the threads of every process of its user), a thread beyond it fails to
// start; RLIM_INFINITY sets none but runs as a limited run does. As root a run with a process
// limit is that of limitedUser(), which must be able to use the run's files.
// `output`, when given, runs in the child just before the program starts, in place of sending
// standard output to the collecting pipe; the child exits 125 when it fails.
inline ProgramRun runWiraxfsck(const std::vector<std::string>& words,
                               const std::map<std::string, std::string>& env = {}, const char* argv0 = WIRAXFSCK_BINARY,
                               unsigned limitSeconds = 0, rlim_t addressSpaceBytes = 0, rlim_t processLimit = 0,
                               const std::function<bool()>& output = {}) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    // Standard error goes to a file, read once the program has ended: two pipes read one
    // after the other could stall a program that fills the second.
    std::FILE* errFile = std::tmpfile();
    if (errFile == nullptr) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {};
    }
    ::fcntl(::fileno(errFile), F_SETFD, FD_CLOEXEC);
    std::vector<std::string> all{argv0};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
#ifndef WIRAX_TOOL_UNDER_CHECKER
    const uid_t user = processLimit > 0 && ::geteuid() == 0 ? limitedUser() : 0;  // looked up before the fork
#endif
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!output && ::dup2(pipeFds[1], STDOUT_FILENO) < 0) _exit(125);
        ::dup2(::fileno(errFile), STDERR_FILENO);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        if (limitSeconds > 0) ::alarm(limitSeconds);  // kept across execv
#ifndef WIRAX_TOOL_UNDER_CHECKER
        if (processLimit > 0) {
            if (user != 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 || ::setuid(user) != 0) {
                    _exit(126);
                }
            }
            const rlimit limit{processLimit, processLimit};
            if (processLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
        }
        if (addressSpaceBytes > 0) {
            const rlimit limit{addressSpaceBytes, addressSpaceBytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
#else
        static_cast<void>(addressSpaceBytes);
        static_cast<void>(processLimit);
#endif
        if (output && !output()) _exit(125);
        ::execv(WIRAXFSCK_BINARY, argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    ProgramRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) run.out.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::rewind(errFile);
    while ((n = static_cast<ssize_t>(std::fread(buffer, 1, sizeof(buffer), errFile))) > 0) {
        run.err.append(buffer, static_cast<size_t>(n));
    }
    std::fclose(errFile);
    return run;
}

// Runs the program as runWiraxfsck does, its standard output on `where` (ProgramRun::out
// stays empty): /dev/full; a file on a tmpfs of 64 KiB mounted on `emptyDir` for this run
// alone and full before it starts; a pipe whose reading end was closed before it started; or
// none, standard output closed.
// The program starts with SIGPIPE at its default, as a shell starts it.
inline ProgramRun runWiraxfsckWritingTo(OutputTo where, const std::vector<std::string>& words,
                                        const std::map<std::string, std::string>& env,
                                        const std::filesystem::path& emptyDir = {}) {
    int closedPipe[2] = {-1, -1};
    if (where == OutputTo::kClosedPipe) {
        if (::pipe2(closedPipe, O_CLOEXEC) != 0) return {};
        ::close(closedPipe[0]);
    }
    const std::string dir = emptyDir.string();
    auto run = runWiraxfsck(words, env, WIRAXFSCK_BINARY, 0, 0, 0, [&] {
        ::signal(SIGPIPE, SIG_DFL);
        switch (where) {
            case OutputTo::kDevFull: {
                const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
                return fd >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
            }
            case OutputTo::kFullDisk:
                return detail::startOnFullDisk(dir, words);
            case OutputTo::kClosedPipe:
                return ::dup2(closedPipe[1], STDOUT_FILENO) >= 0;
            case OutputTo::kClosed:
                return ::close(STDOUT_FILENO) == 0;
        }
        return false;
    });
    if (closedPipe[1] >= 0) ::close(closedPipe[1]);
    return run;
}

class FsckProgramSuite : public ::testing::Test {
protected:
    static constexpr char kBucket[] = "blocks";
    static constexpr char kDataDir[] = "data";

    static void SetUpTestSuite() {
        namespace_ = std::make_unique<wirax::testing::EmulatorProcess>("namespace_service.py");
        objects_ = std::make_unique<wirax::testing::EmulatorProcess>("object_store.py");
        startError_ = namespace_->start();
        if (startError_.empty()) startError_ = objects_->start();
    }
    static void TearDownTestSuite() {
        namespace_.reset();
        objects_.reset();
    }

    // Both services emptied, the data bucket made and the namespace's access info pointing at
    // it. No user id in the access info: the data bucket is reached with the configured keys.
    void resetServices() {
        ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
        ASSERT_TRUE(objectStore().reset());
        ASSERT_EQ(objectStore().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status,
                  200);
        ASSERT_EQ(namespaceService()
                      .request("POST", "/__control/access",
                               std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" + kDataDir +
                                   R"(", "dataEndpoint": ")" + objectStore().endpoint() + R"("}})")
                      .status,
                  200);
    }

    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << "emulators did not start: " << startError_;
        resetServices();
        if (HasFatalFailure()) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder directly in the temporary directory, which TearDown removes whole: the
        // name of a case of a parameterised test holds a '/' before its parameter's name.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        configDir_ = std::filesystem::temp_directory_path() / ("wiraxfsck-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(configDir_ / "logs");
        writeConfig({});
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(configDir_, ignored);
    }

    static wirax::testing::EmulatorProcess& namespaceService() { return *namespace_; }
    static wirax::testing::EmulatorProcess& objectStore() { return *objects_; }

    // The namespace's root and a path under it, as -tqrUri takes them.
    static std::string rootUri() { return "tqr://ns1." + namespaceService().endpoint() + "/"; }
    static std::string uriOf(const std::string& path) {
        return "tqr://ns1." + namespaceService().endpoint() + (path.starts_with('/') ? path : "/" + path);
    }

    // The configuration file: the keys every store on the emulators needs, then `keys`, all
    // under "fs.tqr.".
    void writeConfig(const std::map<std::string, std::string>& keys) {
        std::map<std::string, std::string> all{{"accessKeyId", "test-ak"},
                                               {"accessKeySecret", "test-sk"},
                                               {"second.level.domain.enable", "true"},
                                               {"region", "cn-test"},
                                               {"retry.count", "1"},
                                               {"retry.interval.millisecond", "10"},
                                               {"tmp.data.cleaner.enable", "false"},
                                               // The block data lives on the object store, not
                                               // on the namespace service's own endpoint.
                                               {"data.endpoint", objectStore().endpoint()}};
        for (const auto& [key, value] : keys) all[key] = value;
        std::ofstream file(configDir_ / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (configDir_ / "logs").string() << "\n[client]\n";
        for (const auto& [key, value] : all) file << "fs.tqr." << key << " = " << value << "\n";
    }

    ProgramRun run(const std::vector<std::string>& words) const {
        return runWiraxfsck(words, {{"WIRAXSDK_CONF_DIR", configDir_.string()}});
    }

    // Namespace inodes (the emulator's JSON list) and objects of the data bucket (keys
    // relative to the bucket root).
    static void inodes(const std::string& json) {
        ASSERT_EQ(namespaceService().request("POST", "/__control/inodes", json).status, 200);
    }
    static void objects(const std::string& json) {
        auto reply = objectStore().request("POST", "/__control/objects",
                                           std::string(R"({"bucket": ")") + kBucket + R"(", "objects": )" + json + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    static std::string namespaceState() { return namespaceService().request("GET", "/__control/state").body; }
    static std::string objectState() { return objectStore().request("GET", "/__control/state").body; }

    const std::filesystem::path& configDir() const { return configDir_; }

private:
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> namespace_;
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> objects_;
    static inline std::string startError_;
    std::filesystem::path configDir_;
};

// The program suite with a credential source beside the services: the URL credential
// emulator, started once for the test suite and reset before each test.
class CredentialSourceProgramSuite : public FsckProgramSuite {
protected:
    static void SetUpTestSuite() {
        FsckProgramSuite::SetUpTestSuite();
        source_ = std::make_unique<wirax::testing::EmulatorProcess>("url_credentials.py");
        sourceError_ = source_->start();
    }
    static void TearDownTestSuite() {
        source_.reset();
        FsckProgramSuite::TearDownTestSuite();
    }
    void SetUp() override {
        FsckProgramSuite::SetUp();
        ASSERT_TRUE(sourceError_.empty()) << "credential source did not start: " << sourceError_;
        ASSERT_TRUE(source_->reset());
    }

    static wirax::testing::EmulatorProcess& source() { return *source_; }
    // The source's URL with `query` (empty, or "?...") after its path.
    static std::string sourceUrl(const std::string& query = "") {
        return "http://" + source_->endpoint() + "/creds" + query;
    }

private:
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> source_;
    static inline std::string sourceError_;
};

}  // namespace wfs_tools_testing
