#pragma once

#include <sys/types.h>

#include <string>

namespace wirax::testing {

// A private nginx for one test suite or benchmark: its own configuration, prefix, logs and
// document root in a new temporary directory (made by the constructor, removed by the
// destructor), listening on free loopback ports, run as a non-daemon child (one process, no
// master) and stopped by the destructor. A system nginx is never touched.
//
// serverBlock is the text inside "server { ... }" after the listen lines; "@ROOT@" in it
// stands for the document root (root() below), which is also the server's default root.
// With tls, the server also listens with TLS on tlsPort(), with a certificate for
// "localhost" only, signed by a CA made for this server (caFile()).
// With http2 as well, the TLS port offers HTTP/2 by ALPN besides HTTP/1.1.
// httpBlock is text for the "http { ... }" context before the server (a cache path, a
// request-rate zone); "@DIR@" in it stands for the server's own temporary directory.
class NginxProcess {
public:
    explicit NginxProcess(std::string serverBlock, bool tls = false, std::string httpBlock = "", bool http2 = false);
    ~NginxProcess();

    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // Starts nginx and waits until its ports accept connections (for up to the start limit
    // of the test servers, testing/cpp/StartLimit.h); "" or the reason it failed.
    std::string start();
    void stop();

    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string tlsUrl(const std::string& path, const std::string& host = "localhost") const {
        return "https://" + host + ":" + std::to_string(tlsPort_) + path;
    }
    // The document root, for files the tests serve or expect.
    const std::string& root() const { return root_; }
    std::string caFile() const { return dir_ + "/ca.pem"; }

    // A file below the document root (its directories made as needed), and its content.
    void putFile(const std::string& relative, const std::string& content) const;
    std::string readFile(const std::string& relative) const;

    // A loopback port that was free a moment ago.
    static int freePort();

private:
    void writeConfig(const std::string& path) const;

    std::string serverBlock_;
    bool tls_;
    std::string httpBlock_;
    bool http2_;
    std::string dir_;
    std::string root_;
    std::string setupError_;
    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
};

}  // namespace wirax::testing
