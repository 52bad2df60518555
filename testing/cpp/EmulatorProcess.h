#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/cpp/ControlBody.h"
#include "testing/cpp/RequestJournal.h"

namespace wirax::testing {

// A reply read by the plain test HTTP client below; status 0 means no answer came back
// (connection refused, dropped or timed out).
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// One emulator process (a script under testing/emulators) for the length of a test suite.
// start() spawns it, waits for the port it reports and returns "" or the reason it failed;
// the destructor stops it.
class EmulatorProcess {
public:
    explicit EmulatorProcess(std::string script, std::vector<std::string> args = {});
    ~EmulatorProcess();

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    std::string start();
    void stop();

    int port() const { return port_; }
    // The emulator's process, for benchmarks that count its CPU time.
    pid_t pid() const { return pid_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

    // A request to the emulator itself, outside the code under test.
    HttpReply request(const std::string& method, const std::string& path, const std::string& body = "",
                      const std::map<std::string, std::string>& headers = {}) const;
    // Adds a fault rule (a JSON object, see emulator_base.py); returns false if refused.
    bool addFault(const std::string& ruleJson) const;
    // Hands the emulator its own switches (POST /__control/config); returns false if refused.
    bool configure(const std::string& settingsJson) const;
    // Removes every fault rule and clears the request journal.
    bool reset() const;
    // The requests received since the last reset (fails the test if it cannot be read).
    RequestJournal journal() const { return RequestJournal::of(*this); }

private:
    std::string script_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A plain HTTP/1.1 exchange over loopback with "Connection: close".
HttpReply httpExchange(int port, const std::string& method, const std::string& path, const std::string& body,
                       const std::map<std::string, std::string>& headers, int timeoutMs = 10000);

// Base of a test suite that needs one emulator: the emulator starts once for the suite,
// and every test of the suite fails with the start-up error if it did not come up.
//   constexpr char kScript[] = "namespace_service.py";
//   class MySuite : public EmulatorSuite<kScript> {};
template <const char* Script>
class EmulatorSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        emulator_ = std::make_unique<EmulatorProcess>(Script);
        startError_ = emulator_->start();
    }
    static void TearDownTestSuite() { emulator_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << "emulator " << Script << " did not start: " << startError_;
        ASSERT_TRUE(emulator_->reset()) << "emulator " << Script << " did not reset";
    }
    static EmulatorProcess& emulator() { return *emulator_; }

private:
    static inline std::unique_ptr<EmulatorProcess> emulator_;
    static inline std::string startError_;
};

}  // namespace wirax::testing
