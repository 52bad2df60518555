#pragma once

#include <sys/types.h>

#include <string>

namespace wirax::testing {

// A private nginx for one test suite: its own configuration, prefix and document root in
// a new temporary directory, listening on a free loopback port, run as a non-daemon child
// (one process, no master) and stopped by the destructor. A system nginx is never touched.
//
// serverBlock is the text inside "server { ... }" after the listen line; "@ROOT@" in it
// stands for the document root (root() below), which is also the server's default root.
class NginxProcess {
public:
    explicit NginxProcess(std::string serverBlock);
    ~NginxProcess();

    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // Starts nginx and waits until it accepts connections; "" or the reason it failed.
    std::string start();
    void stop();

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The document root, for files the tests serve or expect.
    const std::string& root() const { return root_; }

private:
    std::string serverBlock_;
    std::string dir_;
    std::string root_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace wirax::testing
