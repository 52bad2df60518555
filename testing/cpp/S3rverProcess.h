#pragma once

#include <sys/types.h>

#include <string>

namespace wirax::testing {

// A private s3rver (an independent S3 server, installed by scripts/setup.sh with npm into
// testing/s3rver) for one test suite: its own data directory in a new temporary directory,
// one bucket "test-bucket", listening on a free loopback port. Its keys are s3rver's own
// ("S3RVER" / "S3RVER"). The destructor stops it and removes the directory.
class S3rverProcess {
public:
    S3rverProcess() = default;
    ~S3rverProcess();

    S3rverProcess(const S3rverProcess&) = delete;
    S3rverProcess& operator=(const S3rverProcess&) = delete;

    // Whether setup could install it; tests that need it skip, saying so, when it could not.
    static bool installed();
    // Under CI (CI set in the environment) setup has run, so a missing s3rver is a fault to
    // report, never a reason to skip.
    static bool required();
    // Starts it and waits for the port it reports (for up to the start limit of the test
    // servers, testing/cpp/StartLimit.h); "" or the reason it failed.
    std::string start();
    void stop();

    int port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace wirax::testing
