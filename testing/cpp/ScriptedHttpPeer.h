#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace wirax::testing {

// A loopback HTTP/1.1 peer for transport tests that writes, for each request it reads whole
// (head and a Content-Length body), the pieces its script gives, with a pause before every
// piece after the first. A server that answers twice, or answers late, is one script. It
// serves any number of connections at once from one thread and counts connections and
// requests; requests are numbered from 0 over all connections, in the order they arrive.
class ScriptedHttpPeer {
public:
    using Script = std::function<std::vector<std::string>(int request)>;

    explicit ScriptedHttpPeer(Script script, std::chrono::milliseconds pause = std::chrono::milliseconds(50))
        : script_(std::move(script)), pause_(pause) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 16);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHttpPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    int port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }
    int requests() const { return requests_; }

    // A complete keep-alive answer with a Content-Length body.
    static std::string answer(const std::string& body, const std::string& status = "200 OK") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + body;
    }

private:
    struct Connection {
        int fd;
        std::string data;
    };

    // The length of the first whole request in data, or 0 while it is incomplete.
    static size_t requestLength(const std::string& data) {
        const size_t headEnd = data.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return 0;
        }
        size_t body = 0;
        for (size_t line = data.find("\r\n"); line < headEnd; line = data.find("\r\n", line + 2)) {
            static constexpr char kName[] = "content-length:";
            if (::strncasecmp(data.c_str() + line + 2, kName, sizeof(kName) - 1) == 0) {
                body = std::strtoul(data.c_str() + line + 2 + sizeof(kName) - 1, nullptr, 10);
            }
        }
        return data.size() >= headEnd + 4 + body ? headEnd + 4 + body : 0;
    }

    void answerOne(int fd) {
        const auto pieces = script_(requests_++);
        for (size_t i = 0; i < pieces.size() && !stop_; ++i) {
            if (i != 0) {
                std::this_thread::sleep_for(pause_);
            }
            ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
        }
    }

    void serve() {
        std::vector<Connection> open;
        while (!stop_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            for (const auto& c : open) {
                polled.push_back({c.fd, POLLIN, 0});
            }
            if (::poll(polled.data(), polled.size(), 20) <= 0) {
                continue;
            }
            if (polled[0].revents & POLLIN) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd >= 0) {
                    ++connections_;
                    open.push_back({fd, {}});
                }
            }
            for (size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents == 0) {
                    continue;
                }
                Connection& c = open[i - 1];
                char chunk[4096];
                const ssize_t got = ::recv(c.fd, chunk, sizeof(chunk), 0);
                if (got <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.data.append(chunk, static_cast<size_t>(got));
                for (size_t n = requestLength(c.data); n != 0; n = requestLength(c.data)) {
                    c.data.erase(0, n);
                    answerOne(c.fd);
                }
            }
            std::erase_if(open, [](const Connection& c) { return c.fd < 0; });
        }
        for (const auto& c : open) {
            ::close(c.fd);
        }
    }

    Script script_;
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace wirax::testing
