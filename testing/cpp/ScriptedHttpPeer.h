#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wirax::testing {

// A loopback HTTP/1.1 peer for transport tests that writes, for each request it reads whole
// (head and a Content-Length body), the writes its script gives, with a pause before every
// write after the first. A server that answers twice, or answers late, is one script. Over
// TLS each piece of a write is a record of its own, all of them sent at once. It serves any
// number of connections from one thread and counts connections and requests; requests are
// numbered from 0 over all connections, in the order they arrive. A script may put interim
// heads (interim()) before, or in the same write as, its answer, and may end the connection
// (hangUp()) at any point of its writes. It listens on 127.0.0.1, or on ::1 when asked, and
// keeps every request it read, whole, in the order they arrived.
class ScriptedHttpPeer {
public:
    // The writes for one request; each write is the concatenation of its pieces.
    using Writes = std::vector<std::vector<std::string>>;
    using Script = std::function<Writes(int request)>;
    // A certificate chain and its key (PEM files); without them the peer speaks in clear.
    struct Tls {
        std::string certFile;
        std::string keyFile;
    };

    // The loopback address the peer listens on: 127.0.0.1, or ::1.
    enum class Loopback { V4, V6 };

    explicit ScriptedHttpPeer(Script script, const Tls& tls = {},
                              std::chrono::milliseconds pause = std::chrono::milliseconds(50),
                              Loopback loopback = Loopback::V4)
        : script_(std::move(script)), pause_(pause), v6_(loopback == Loopback::V6) {
        if (!tls.certFile.empty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            if (tls_ == nullptr || SSL_CTX_use_certificate_chain_file(tls_, tls.certFile.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
                ok_ = false;
            }
        }
        listener_ = ::socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (v6_) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ok_;
            ::listen(listener_, 16);
            socklen_t length = sizeof(address);
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
            port_ = ntohs(address.sin6_port);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            ::listen(listener_, 16);
            socklen_t length = sizeof(address);
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHttpPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        if (tls_ != nullptr) {
            SSL_CTX_free(tls_);
        }
    }
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    // False when the TLS certificate or key could not be loaded.
    bool ok() const { return ok_; }
    int port() const { return port_; }
    std::string endpoint() const { return (v6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_); }
    int connections() const { return connections_; }
    int requests() const { return requests_; }
    // Requests whose every write has gone out (the last one's bytes are on the connection).
    int answered() const { return answered_; }
    // Every request read so far, head and body, numbered as the script sees them.
    std::vector<std::string> received() const {
        std::lock_guard<std::mutex> guard(receivedMutex_);
        return received_;
    }

    // A piece that closes the connection where it stands in the writes, with nothing after it
    // written and whatever else the connection brought left unread.
    static const std::string& hangUp() {
        static const std::string marker("\0hang up\0", 9);
        return marker;
    }

    // A complete keep-alive answer with a Content-Length body.
    static std::string answer(const std::string& body, const std::string& status = "200 OK") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + body;
    }

    // An interim head ("100 Continue", "103 Early Hints"), which has no body; `fields` are
    // whole header lines, each ending in CRLF.
    static std::string interim(const std::string& status, const std::string& fields = "") {
        return "HTTP/1.1 " + status + "\r\n" + fields + "\r\n";
    }

private:
    struct Connection {
        int fd;
        SSL* tls;  // null in clear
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

    // Writes the script's answer to one request; false when the script hung up.
    bool answerOne(const Connection& c, std::string request) {
        {
            std::lock_guard<std::mutex> guard(receivedMutex_);
            received_.push_back(std::move(request));
        }
        const Writes writes = script_(requests_++);
        for (size_t i = 0; i < writes.size() && !stop_; ++i) {
            if (i != 0) {
                std::this_thread::sleep_for(pause_);
            }
            size_t pieces = 0;
            while (pieces < writes[i].size() && writes[i][pieces] != hangUp()) {
                ++pieces;
            }
            if (c.tls == nullptr) {
                std::string bytes;
                for (size_t p = 0; p < pieces; ++p) {
                    bytes += writes[i][p];
                }
                ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            } else {
                // The records gather in the buffering layer and leave in one write.
                for (size_t p = 0; p < pieces; ++p) {
                    SSL_write(c.tls, writes[i][p].data(), static_cast<int>(writes[i][p].size()));
                }
                BIO_flush(SSL_get_wbio(c.tls));
            }
            if (pieces < writes[i].size()) {
                ++answered_;
                return false;
            }
        }
        ++answered_;
        return true;
    }

    // A connection over TLS: blocking, with a bounded handshake; null when it failed.
    SSL* startTls(int fd) {
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        SSL* ssl = SSL_new(tls_);
        BIO* in = BIO_new_socket(fd, BIO_NOCLOSE);
        BIO* out = BIO_push(BIO_new(BIO_f_buffer()), BIO_new_socket(fd, BIO_NOCLOSE));
        SSL_set_bio(ssl, in, out);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            return nullptr;
        }
        return ssl;
    }

    // Reads what the connection has; false when it ended.
    bool readSome(Connection& c) {
        char chunk[4096];
        do {
            const ssize_t got = c.tls == nullptr ? ::recv(c.fd, chunk, sizeof(chunk), 0)
                                                 : SSL_read(c.tls, chunk, static_cast<int>(sizeof(chunk)));
            if (got <= 0) {
                return false;
            }
            c.data.append(chunk, static_cast<size_t>(got));
        } while (c.tls != nullptr && SSL_pending(c.tls) > 0);
        return true;
    }

    static void closeConnection(Connection& c) {
        if (c.tls != nullptr) {
            SSL_free(c.tls);
            c.tls = nullptr;
        }
        ::close(c.fd);
        c.fd = -1;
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
                    Connection c{fd, nullptr, {}};
                    if (tls_ != nullptr && (c.tls = startTls(fd)) == nullptr) {
                        closeConnection(c);
                    } else {
                        open.push_back(std::move(c));
                    }
                }
            }
            for (size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents == 0) {
                    continue;
                }
                Connection& c = open[i - 1];
                if (!readSome(c)) {
                    closeConnection(c);
                    continue;
                }
                for (size_t n = requestLength(c.data); n != 0; n = requestLength(c.data)) {
                    std::string request = c.data.substr(0, n);
                    c.data.erase(0, n);
                    if (!answerOne(c, std::move(request))) {
                        closeConnection(c);
                        break;
                    }
                }
            }
            std::erase_if(open, [](const Connection& c) { return c.fd < 0; });
        }
        for (auto& c : open) {
            closeConnection(c);
        }
    }

    Script script_;
    std::chrono::milliseconds pause_;
    bool v6_;
    SSL_CTX* tls_ = nullptr;
    bool ok_ = true;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> answered_{0};
    mutable std::mutex receivedMutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace wirax::testing
