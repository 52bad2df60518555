/*
 * Runs an nginx of its own for a test, inside a temporary directory that holds its configuration,
 * logs and served files. The constructor makes the directory and keeps a failure in setupError_
 * for start() to return. start() picks free ports, writes the configuration, forks nginx and waits
 * until it takes connections. The destructor stops nginx before it removes the directory, so the
 * server is not using files that are being deleted.
 */
#include "testing/cpp/NginxProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "testing/cpp/StartLimit.h"
#include "testing/cpp/TestCertificates.h"

namespace wirax::testing {

namespace {

// A completed TCP connect is the sign of readiness. Nothing is sent, so on the TLS port no
// handshake is tried.
bool nginxAccepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string nginxReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the placeholder
    // is not expanded again and the loop ends. from must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A file that cannot be opened reads as empty text, so an error message built from a log that does
// not exist just ends early.
std::string nginxReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Binding with port 0 lets the system choose a port. The socket is closed before returning, so the
// number is free at that moment but not reserved; 0 means that none was found.
int NginxProcess::freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

NginxProcess::NginxProcess(std::string serverBlock, bool tls, std::string httpBlock, bool http2)
    : serverBlock_(std::move(serverBlock)), tls_(tls), httpBlock_(std::move(httpBlock)), http2_(http2) {
    std::string pattern = (std::filesystem::temp_directory_path() / "wirax-nginx-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so pattern holds the real
    // path afterwards. On failure dir_ stays empty, and the destructor then removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        setupError_ = "cannot make a temporary directory";
        return;
    }
    dir_ = pattern;
    root_ = dir_ + "/www";
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    std::filesystem::create_directories(dir_ + "/logs", ec);
}

NginxProcess::~NginxProcess() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

void NginxProcess::putFile(const std::string& relative, const std::string& content) const {
    const auto path = std::filesystem::path(root_) / relative;
    std::error_code ec;
    // Makes the parent directories first, so a relative path such as a/b.txt works without
    // preparation. An existing file is replaced.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary) << content;
}

std::string NginxProcess::readFile(const std::string& relative) const { return nginxReadText(root_ + "/" + relative); }

// Needs port_ and tlsPort_ to be chosen already. With daemon and master process off, the forked
// process is itself the server, so pid_ is the one to signal and wait for. Temporary paths lie
// under dir_ to keep runs apart. @DIR@ is replaced in the http block and @ROOT@ in the server
// block.
void NginxProcess::writeConfig(const std::string& path) const {
    std::ofstream out(path);
    out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "error_log " << dir_ << "/logs/error.log warn;\npid " << dir_ << "/nginx.pid;\n"
        << "events { worker_connections 512; }\n"
        << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
        << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
        << "  scgi_temp_path " << dir_ << "/scgi;\n"
        << nginxReplaceAll(httpBlock_, "@DIR@", dir_) << "\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n";
    // TLS is a second listener in the same server block, so both ports serve the same root and
    // locations.
    if (tls_) {
        out << "    listen 127.0.0.1:" << tlsPort_ << (http2_ ? " ssl http2;\n" : " ssl;\n") << "    ssl_certificate "
            << dir_ << "/server.pem;\n    ssl_certificate_key " << dir_ << "/server.key;\n";
    }
    out << "    root " << root_ << ";\n" << nginxReplaceAll(serverBlock_, "@ROOT@", root_) << "\n  }\n}\n";
}

std::string NginxProcess::start() {
    if (!setupError_.empty()) {
        return setupError_;
    }
    const char* binary = "/usr/sbin/nginx";
    if (::access(binary, X_OK) != 0) {
        return "nginx is not installed (scripts/setup.sh installs it)";
    }
    if (tls_) {
        if (auto error = makeTestCertificates(dir_, "DNS:localhost"); !error.empty()) {
            return error;
        }
    }
    const std::string conf = dir_ + "/nginx.conf";
    const std::string errorLog = dir_ + "/logs/error.log";
    // One deadline covers all the tries together; a retry does not get fresh time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(startLimitSeconds());
    // A port found free may be taken before nginx binds it: nginx then exits, and another
    // pair of ports is tried.
    for (int tries = 0; tries < 5; ++tries) {
        port_ = freePort();
        tlsPort_ = tls_ ? freePort() : 0;
        // Written anew on each try because the ports are part of it.
        writeConfig(conf);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(binary, binary, "-p", (dir_ + "/").c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) {
            pid_ = -1;
            return "fork failed";
        }
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // nginx has exited, and waitpid has reaped it. Clearing pid_ makes the stop() below do
            // nothing, so no signal goes to a process number that may be in use again.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            // With TLS both ports must answer before the caller may go on.
            if (nginxAccepts(port_) && (!tls_ || nginxAccepts(tlsPort_))) {
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Matters when the time ran out with nginx still running: it is ended before its error log
        // is read for the message. When nginx exited early there is time left, and the loop tries
        // new ports.
        stop();
        if (std::chrono::steady_clock::now() >= deadline) {
            return "nginx did not start listening within " + std::to_string(startLimitSeconds()) +
                   " s (WIRAX_TEST_START_SECONDS sets the limit): " + nginxReadText(errorLog);
        }
    }
    return "nginx did not start: " + nginxReadText(errorLog);
}

void NginxProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid gives 0 while nginx is running, so this waits up to about 2 seconds (200 times
        // 10 ms) and ends as soon as it has been reaped.
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If the loop has reaped nginx, this call gives -1 and not 0, so SIGKILL goes to a process
        // that is still there.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

}  // namespace wirax::testing
