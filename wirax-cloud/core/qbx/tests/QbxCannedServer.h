// A loopback HTTP server for the transport's tests that answers every request with the same
// bytes, exactly as given, so a test can show the client a malformed, oversized, slow or
// oddly spelt answer that a real service would not produce.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace qbxtest {

class CannedServer {
public:
    // `answer` is written after each complete request; with closeAfter the connection is
    // then closed, else the server waits for the next request on it. `delayMs` is waited
    // before answering.
    explicit CannedServer(std::string answer, bool closeAfter = false, int delayMs = 0)
        : mAnswer(std::move(answer)), mCloseAfter(closeAfter), mDelayMs(delayMs) {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(mListener, 16);
        socklen_t length = sizeof(address);
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { Serve(); });
    }
    ~CannedServer() {
        mStop = true;
        mThread.join();
        ::close(mListener);
    }

    int Port() const { return mPort; }
    std::string Url(const std::string& path = "/PutRow") const {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }
    int Connections() const { return mConnections; }
    int Requests() const { return mRequests; }

private:
    bool WaitReadable(int fd) const {
        while (!mStop) {
            pollfd poller{fd, POLLIN, 0};
            if (::poll(&poller, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    // Reads one request (head and Content-Length body); false when the peer went away.
    bool ReadRequest(int fd) const {
        std::string data;
        char chunk[4096];
        while (true) {
            const size_t headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t bodyLength = 0;
                const size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) {
                    bodyLength = std::strtoul(data.c_str() + at + 16, nullptr, 10);
                }
                if (data.size() >= headEnd + 4 + bodyLength) {
                    return true;
                }
            }
            if (!WaitReadable(fd)) {
                return false;
            }
            const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
            if (got <= 0) {
                return false;
            }
            data.append(chunk, static_cast<size_t>(got));
        }
    }

    void Serve() {
        while (WaitReadable(mListener)) {
            const int fd = ::accept(mListener, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++mConnections;
            while (ReadRequest(fd)) {
                ++mRequests;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mDelayMs);
                while (!mStop && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ::send(fd, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
                if (mCloseAfter) {
                    break;
                }
            }
            ::close(fd);
        }
    }

    std::string mAnswer;
    bool mCloseAfter;
    int mDelayMs;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    std::atomic<int> mRequests{0};
    std::thread mThread;
};

}  // namespace qbxtest
