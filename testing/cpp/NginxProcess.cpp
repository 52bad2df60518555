#include "testing/cpp/NginxProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wirax::testing {

namespace {

int nginxFreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

bool nginxAccepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string nginxReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

NginxProcess::NginxProcess(std::string serverBlock) : serverBlock_(std::move(serverBlock)) {}

NginxProcess::~NginxProcess() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string NginxProcess::start() {
    const char* binary = "/usr/sbin/nginx";
    if (::access(binary, X_OK) != 0) {
        return "nginx is not installed (scripts/setup.sh installs it)";
    }
    std::string templ = (std::filesystem::temp_directory_path() / "wirax-nginx-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        return "cannot make a temporary directory";
    }
    dir_ = templ;
    root_ = dir_ + "/www";
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(dir_ + "/logs");
    for (int tries = 0; tries < 5; ++tries) {
        port_ = nginxFreePort();
        const std::string conf = dir_ + "/nginx.conf";
        {
            std::ofstream out(conf);
            out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                << "error_log " << dir_ << "/logs/error.log warn;\npid " << dir_ << "/nginx.pid;\n"
                << "events { worker_connections 256; }\n"
                << "http {\n  access_log off;\n"
                << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
                << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
                << "  scgi_temp_path " << dir_ << "/scgi;\n"
                << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root_ << ";\n"
                << nginxReplaceAll(serverBlock_, "@ROOT@", root_) << "\n  }\n}\n";
        }
        const std::string errorLog = dir_ + "/logs/error.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(binary, binary, "-p", dir_.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) {
            return "fork failed";
        }
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;  // it exited: most likely the port was taken meanwhile
            }
            if (nginxAccepts(port_)) {
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        stop();
    }
    std::ifstream log(dir_ + "/logs/error.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return "nginx did not start: " + text;
}

void NginxProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

}  // namespace wirax::testing
