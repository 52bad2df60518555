#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/cpp/LoopbackListener.h"

namespace wirax::testing {

// A loopback HTTP proxy that serves CONNECT tunnels only, as a client's https_proxy does: it
// reads each connection's CONNECT head, writes its answer and, when the answer grants the
// tunnel (a 2xx status), relays bytes both ways to the named host and port until either side
// closes. An answer that refuses the tunnel (407, 403, 502 ...) is followed by the end of the
// connection. Each connection has a thread of its own; the destructor ends them all.
class ConnectProxy {
public:
    static constexpr char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";

    // answer: the whole head (and any body) written to every CONNECT.
    explicit ConnectProxy(std::string answer = kEstablished) : answer_(std::move(answer)) {
        listener_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { acceptAll(); });
    }
    ~ConnectProxy() {
        stop_ = true;
        thread_.join();
        for (auto& t : connections_) {
            t.join();
        }
        ::close(listener_);
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    // The proxy as https_proxy names it.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The CONNECT heads read so far, in the order they came.
    std::vector<std::string> connects() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return connects_;
    }
    // Tunnels granted and opened to their target.
    int tunnels() const { return tunnels_; }

private:
    // Waits for fd to be readable; false when the proxy stops first.
    bool readable(int fd) const {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void acceptAll() {
        while (readable(listener_)) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                connections_.emplace_back([this, fd] {
                    serve(fd);
                    ::close(fd);
                });
            }
        }
    }

    static bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // A connection to host:port, or -1.
    static int connectTo(const std::string& authority) {
        const auto colon = authority.rfind(':');
        if (colon == std::string::npos) {
            return -1;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(authority.substr(0, colon).c_str(), authority.substr(colon + 1).c_str(), &hints, &found) !=
            0) {
            return -1;
        }
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
        ::freeaddrinfo(found);
        return fd;
    }

    void serve(int client) {
        std::string head;
        char buffer[16384];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!readable(client)) {
                return;
            }
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            connects_.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
        }
        // "CONNECT host:port HTTP/1.1"
        const auto start = head.find(' ');
        const auto end = head.find(' ', start + 1);
        const bool granted = answer_.size() > 9 && answer_[9] == '2';
        const int target =
            granted && head.starts_with("CONNECT ") ? connectTo(head.substr(start + 1, end - start - 1)) : -1;
        if (!sendAll(client, answer_.data(), answer_.size()) || target < 0) {
            if (target >= 0) {
                ::close(target);
            }
            return;
        }
        ++tunnels_;
        // Whatever came after the CONNECT head belongs to the tunnel.
        const std::string early = head.substr(head.find("\r\n\r\n") + 4);
        bool relaying = sendAll(target, early.data(), early.size());
        while (relaying && !stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2 && relaying; ++i) {
                if (p[i].revents == 0) {
                    continue;
                }
                const int from = i == 0 ? client : target;
                const int to = i == 0 ? target : client;
                const ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
                relaying = n > 0 && sendAll(to, buffer, static_cast<size_t>(n));
            }
        }
        ::close(target);
    }

    std::string answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> tunnels_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> connects_;
    std::vector<std::thread> connections_;  // touched by the accepting thread only, then joined
    std::thread thread_;
};

// https_proxy names a proxy for the scope (libcurl reads it at each transfer); no_proxy is out
// of the way meanwhile. The environment is the process's: one scope at a time.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& url) {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        setenv("https_proxy", url.c_str(), 1);
    }
    ~ProxyEnvironment() {
        unsetenv("https_proxy");
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace wirax::testing
