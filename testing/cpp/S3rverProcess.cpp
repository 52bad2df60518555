/*
 * Runs s3rver as a child process and learns its port by polling the log file its output goes to.
 * start() makes the temporary directory, forks and waits; stop() ends and reaps the child; the
 * destructor does both the stopping and the removal. pid_ is positive only while there is a child
 * to reap. Call start() once per object, since it waits only while port_ is 0.
 */
#include "testing/cpp/S3rverProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "testing/cpp/StartLimit.h"

namespace wirax::testing {

namespace {

std::string s3rverBinary() { return std::string(WIRAX_S3RVER_DIR) + "/node_modules/.bin/s3rver"; }

}  // namespace

bool S3rverProcess::installed() { return ::access(s3rverBinary().c_str(), X_OK) == 0; }

S3rverProcess::~S3rverProcess() {
    // The child goes first, so that it is not writing into the directory during removal. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string S3rverProcess::start() {
    if (!installed()) return "s3rver is not installed (scripts/setup.sh installs it with npm)";
    std::string templ = (std::filesystem::temp_directory_path() / "wirax-s3rver-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return "cannot make a temporary directory";
    // mkdtemp() has filled in the X's in place; dir_ is set only now, so the destructor removes
    // only a directory that was made.
    dir_ = templ;
    // Its output goes to a file in its directory, where the listening line is looked for.
    const std::string logPath = dir_ + "/s3rver.log";
    // O_CLOEXEC closes this descriptor at exec, while the dup2() copies on stdout and stderr stay
    // open.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (log < 0) return "cannot create " + logPath;
    const std::string binary = s3rverBinary();
    const std::string data = dir_ + "/data";
    std::filesystem::create_directories(data);
    pid_ = ::fork();
    // Port 0 lets the system choose a free port, which is why it must be read from the log. If
    // exec fails, the child exits with 127 and the wait loop reports it.
    if (pid_ == 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        // s3rver makes its version-2 continuation tokens with DES, which Node's OpenSSL 3
        // serves only from the legacy provider; without it every truncated V2 page is a 500.
        ::setenv("NODE_OPTIONS", "--openssl-legacy-provider", 1);
        ::execl(binary.c_str(), binary.c_str(), "-d", data.c_str(), "-a", "127.0.0.1", "-p", "0", "--configure-bucket",
                "test-bucket", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(log);
    if (pid_ < 0) return "fork failed";
    // It reports "S3rver listening on 127.0.0.1:<port>" once it accepts connections.
    const std::string marker = "listening on 127.0.0.1:";
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(startLimitSeconds());
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(logPath);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const size_t at = text.find(marker);
        // Waits for the end of the line, as a half-written port such as "45" of "4568" would also
        // parse.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = std::stoi(text.substr(at + marker.size()));
        }
        int status = 0;
        if (port_ == 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so stop() must not signal a pid the system may have
            // reused.
            pid_ = -1;
            return "s3rver exited: " + text;
        }
    }
    if (port_ > 0) return "";
    stop();
    return "s3rver did not report its port within " + std::to_string(startLimitSeconds()) +
           " s (WIRAX_TEST_START_SECONDS sets the limit): " + text;
}

void S3rverProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Allows about 2 s (200 waits of 10 ms) for a normal exit. Once the child is reaped, the next
    // waitpid() gives -1, not 0, so SIGKILL goes only to one still running.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

bool S3rverProcess::required() {
    const char* ci = std::getenv("CI");
    // Any non-empty value counts, even "false".
    return ci != nullptr && *ci != '\0';
}

}  // namespace wirax::testing
