/*
 * Checks the emulator harness against the echo script: that it answers, that injected faults apply
 * and run out, and that a reset clears them. The fixture tests talk to the suite's emulator
 * through emulator(). The start tests build their own EmulatorProcess or call startLimitSeconds()
 * directly, under a ScopedEnv that fixes the limit's variable.
 */
#include "testing/cpp/EmulatorProcess.h"

#include <gtest/gtest.h>

#include "testing/cpp/ScratchDir.h"
#include "testing/cpp/StartLimit.h"

namespace wirax::testing {
namespace {

constexpr char kEchoEmulator[] = "emulator_base.py";

class EmulatorHarnessTest : public EmulatorSuite<kEchoEmulator> {};

TEST_F(EmulatorHarnessTest, AnswersOnTheReportedPort) {
    const auto reply = emulator().request("PUT", "/bucket/key", "abc");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("\"path\": \"/bucket/key\""), std::string::npos) << reply.body;
}

TEST_F(EmulatorHarnessTest, FaultsApplyAndExpire) {
    // Neither rule gives a count, and one request uses each of them up: the second GET of either
    // path gets 200.
    ASSERT_TRUE(emulator().addFault(R"({"path": "/x", "status": 503, "body": "busy"})"));
    ASSERT_TRUE(emulator().addFault(R"({"path": "/gone", "drop": true})"));
    const auto busy = emulator().request("GET", "/x");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "busy");
    EXPECT_EQ(emulator().request("GET", "/x").status, 200);
    EXPECT_EQ(emulator().request("GET", "/gone").status, 0) << "a dropped connection gives no answer";
    EXPECT_EQ(emulator().request("GET", "/gone").status, 200);
}

TEST_F(EmulatorHarnessTest, ResetClearsFaults) {
    // Without the count the first GET would use the rule up, as in FaultsApplyAndExpire, and the
    // 200 after reset() would prove nothing.
    ASSERT_TRUE(emulator().addFault(R"({"path": "/y", "status": 500, "count": -1})"));
    EXPECT_EQ(emulator().request("GET", "/y").status, 500);
    ASSERT_TRUE(emulator().reset());
    EXPECT_EQ(emulator().request("GET", "/y").status, 200);
}

TEST(EmulatorProcessStart, MissingScriptFailsWithAClearMessage) {
    // Unsets the variable, so the message names the default of 120 s whatever the environment of
    // the test run holds.
    ScopedEnv defaultLimit("WIRAX_TEST_START_SECONDS", nullptr);
    EmulatorProcess missing("no_such_emulator.py");
    const auto error = missing.start();
    EXPECT_NE(error.find("no port reported by"), std::string::npos) << error;
    EXPECT_NE(error.find("no_such_emulator.py"), std::string::npos) << error;
    EXPECT_NE(error.find("within 120 s"), std::string::npos) << error;
}

TEST(EmulatorProcessStart, TheStartLimitIsGenerousAndSettable) {
    struct Case {
        const char* value;  // null: not set
        int seconds;
    };
    // "0" and "-5" parse but are not above zero, "30s" stops at the s before the end of the text,
    // and "abc" and "" hold no number at all; each falls back to 120.
    const Case cases[] = {
        {nullptr, 120}, {"30", 30}, {"600", 600}, {"0", 120}, {"-5", 120}, {"abc", 120}, {"30s", 120}, {"", 120},
    };
    for (const Case& c : cases) {
        ScopedEnv env("WIRAX_TEST_START_SECONDS", c.value);
        EXPECT_EQ(startLimitSeconds(), c.seconds) << (c.value ? c.value : "<unset>");
    }
}

}  // namespace
}  // namespace wirax::testing
