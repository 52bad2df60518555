#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/cpp/S3rverProcess.h"

namespace wirax::testing {

// A test suite against one private s3rver, started once for the suite (Suite: the deriving
// fixture, so each suite has its own server). Outside CI a missing s3rver skips the suite,
// saying so; under CI setup has run, so a missing one fails it.
template <class Suite>
class S3rverSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!S3rverProcess::installed()) return;
        server_ = std::make_unique<S3rverProcess>();
        startError_ = server_->start();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (!S3rverProcess::installed()) {
            if (S3rverProcess::required()) FAIL() << "s3rver is missing although setup ran (CI)";
            GTEST_SKIP() << "s3rver could not be installed by scripts/setup.sh (npm); the S3 peer tests need it";
        }
        ASSERT_TRUE(startError_.empty()) << "s3rver did not start: " << startError_;
    }

    static S3rverProcess& server() { return *server_; }

private:
    static inline std::unique_ptr<S3rverProcess> server_;
    static inline std::string startError_;
};

}  // namespace wirax::testing
