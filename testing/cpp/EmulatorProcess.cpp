/*
 * Spawns an emulator script under Python, learns its port from what the child prints, and then
 * exchanges HTTP with it over loopback. pid_ and port_ carry the state: start() sets both,
 * request() sends to port_, and stop() puts them back to -1 and 0 so that start() can be called
 * again. addFault(), configure() and reset() go through request(), httpExchange() and
 * parseReply(), and count nothing but status 200 as success.
 */
#include "testing/cpp/EmulatorProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "testing/cpp/StartLimit.h"

namespace wirax::testing {

namespace {

std::string lower(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// send() may take just part of the data, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL makes a peer that has closed show up as a failed call here; without it SIGPIPE
// could end the test process.
bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Text that does not start with "HTTP/" or has no blank line after the head gives the default
// reply with status 0. In "HTTP/1.1 503 Busy" the first space is at 8, and atoi reads 503 from 9
// and stops at the next space.
HttpReply parseReply(const std::string& raw) {
    HttpReply reply;
    const auto headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) {
        return reply;
    }
    const auto lineEnd = raw.find("\r\n");
    const auto space = raw.find(' ');
    if (space == std::string::npos || space > lineEnd) {
        return reply;
    }
    reply.status = std::atoi(raw.c_str() + space + 1);
    // The CRLF that ends the last header is the first half of the blank line, so pos then becomes
    // headEnd + 2 and the loop ends. With no headers lineEnd equals headEnd and the loop is
    // skipped.
    size_t pos = lineEnd + 2;
    while (pos < headEnd) {
        const auto end = raw.find("\r\n", pos);
        const auto colon = raw.find(':', pos);
        // The search for a colon runs past the line, so colon < end keeps a line without one from
        // borrowing the colon of a later line.
        if (colon != std::string::npos && colon < end) {
            std::string value = raw.substr(colon + 1, end - colon - 1);
            // A value of nothing but spaces gives npos here, which erases it whole. A header name
            // that comes twice keeps the last value.
            value.erase(0, value.find_first_not_of(' '));
            reply.headers[lower(raw.substr(pos, colon - pos))] = value;
        }
        pos = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

}  // namespace

HttpReply httpExchange(int port, const std::string& method, const std::string& path, const std::string& body,
                       const std::map<std::string, std::string>& headers, int timeoutMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    // 1500 ms becomes 1 s and 500000 us. The limit holds for each send or receive call, not for
    // the exchange as a whole.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return {};
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    request += "\r\n" + body;
    std::string raw;
    if (sendAll(fd, request)) {
        char buffer[16384];
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the peer closed, which marks the end of the reply because the request
            // asked for "Connection: close". An error such as a timeout ends the loop too, and
            // what came so far is parsed.
            if (n <= 0) {
                break;
            }
            raw.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return parseReply(raw);
}

EmulatorProcess::EmulatorProcess(std::string script, std::vector<std::string> args)
    : script_(std::move(script)), args_(std::move(args)) {}

EmulatorProcess::~EmulatorProcess() { stop(); }

std::string EmulatorProcess::start() {
    if (pid_ > 0) {
        return "";
    }
    // Both pipe ends close on exec, but the copy that dup2 puts on the child's standard output
    // does not carry that flag, so the script can write to the pipe.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    const std::string scriptPath = std::string(WIRAX_EMULATOR_DIR) + "/" + script_;
    // -u turns off Python's output buffering; otherwise the port line could sit in the child while
    // the parent waits for it.
    std::vector<std::string> words{WIRAX_PYTHON, "-u", scriptPath};
    words.insert(words.end(), args_.begin(), args_.end());
    // The pointers refer to the strings in words, which must stay unchanged until execv has run.
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers inherited from
        // the test process, and the parent then reads end of file on the pipe.
        _exit(127);
    }
    ::close(out[1]);

    // Read until the "LISTENING <port>" line, within the start limit.
    std::string seen;
    const int limitSeconds = startLimitSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (port_ == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        // On a timeout or an interrupted poll the loop goes round again, and the check of the time
        // left decides whether to give up.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        ssize_t n = ::read(out[0], buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<size_t>(n));
        const auto at = seen.find("LISTENING ");
        // The port counts once its line feed has arrived: a read that ends in "LISTENING 80" may
        // be followed by "80\n", and parsing early would give 80 for 8080.
        if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
            port_ = std::atoi(seen.c_str() + at + 10);
        }
    }
    ::close(out[0]);
    if (port_ <= 0) {
        // Ends and reaps a child that is running without a usable port, and clears pid_ so that a
        // later start() does not take it for a running emulator.
        stop();
        return "no port reported by " + scriptPath + " within " + std::to_string(limitSeconds) +
               " s (WIRAX_TEST_START_SECONDS sets the limit; output: '" + seen + "')";
    }
    return "";
}

void EmulatorProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Allows about 5 seconds (50 waits of 100 ms) for SIGTERM to work before SIGKILL. waitpid also
    // reaps the child, so no zombie stays behind.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
}

HttpReply EmulatorProcess::request(const std::string& method, const std::string& path, const std::string& body,
                                   const std::map<std::string, std::string>& headers) const {
    return httpExchange(port_, method, path, body, headers);
}

bool EmulatorProcess::addFault(const std::string& ruleJson) const {
    return request("POST", "/__control/fault", ruleJson).status == 200;
}

bool EmulatorProcess::configure(const std::string& settingsJson) const {
    return request("POST", "/__control/config", settingsJson).status == 200;
}

bool EmulatorProcess::reset() const { return request("POST", "/__control/reset").status == 200; }

}  // namespace wirax::testing
