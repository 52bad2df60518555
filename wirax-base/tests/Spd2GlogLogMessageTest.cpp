/*
 * Checks the LOG, VLOG and CHECK statements by what reaches spdlog's default logger. A test holds
 * a CapturedLog for its scope, runs its statements and then matches the captured lines by level
 * letter, file name, line number and text. The default logger and the verbosity are process-wide,
 * so scope objects restore what they replaced. The exit hook test runs in a forked child instead,
 * so that the hook's effect ends with that process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::CapturedLog;

TEST(Spd2GlogLogMessageTest, SeverityGivesLevelLetterAndTheLineCarriesBaseNameAndLine) {
    struct Case {
        int severity;
        char letter;
    };
    const Case cases[] = {{wcomlog::INFO, 'I'}, {wcomlog::WARNING, 'W'}, {wcomlog::ERROR, 'E'}, {wcomlog::FATAL, 'C'}};
    // FATAL is in the table because it only logs, at spdlog's critical level with the letter C:
    // the loop goes on to read the line.
    for (const auto& c : cases) {
        CapturedLog log;
        // The temporary dies at the end of this statement, and the line must have been written by
        // then, since the next statement reads it.
        Spd2GlogLogMessage("/a/b/SomeSource.cpp", 42, c.severity).stream() << "value " << 7;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0][0], c.letter);
        // The leading dot stands for the level letter; then come month and day, the time with six
        // digits of microseconds, the thread id, and the base name with the line number.
        EXPECT_TRUE(
            std::regex_match(lines[0], std::regex(R"(.\d{4} \d\d:\d\d:\d\d\.\d{6} \d+ SomeSource\.cpp:42\] value 7)")))
            << lines[0];
    }
}

TEST(Spd2GlogLogMessageTest, MacrosUseThisFileAndAPathWithoutSlashIsPassedWhole) {
    CapturedLog log;
    LOG(WARNING) << "from macro";
    // This must stay directly below the LOG statement, because the subtraction of 1 names that
    // line.
    const int line = __LINE__ - 1;
    Spd2GlogLogMessage("plain.cpp", 3, wcomlog::INFO).stream() << "x";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" Spd2GlogLogMessageTest.cpp:" + std::to_string(line) + "] from macro"), std::string::npos);
    EXPECT_NE(lines[1].find(" plain.cpp:3] x"), std::string::npos);
}

TEST(Spd2GlogLogMessageTest, LongTextIsCutAt7998CharactersAndANulEndsIt) {
    CapturedLog log;
    // The 10000 characters come out as the first 7998, while the next statement, exactly 7998
    // long, passes whole. The last statement shows that neither the cut nor the NUL carries over
    // into later text.
    LOG(INFO) << std::string(10000, 'a');
    LOG(INFO) << std::string(7998, 'b');
    LOG(INFO) << "before" << '\0' << "after";
    LOG(INFO) << "next statement starts clean";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    const auto text = [](const std::string& line) { return line.substr(line.find("] ") + 2); };
    EXPECT_EQ(text(lines[0]), std::string(7998, 'a'));
    EXPECT_EQ(text(lines[1]), std::string(7998, 'b'));
    EXPECT_EQ(text(lines[2]), "before");
    EXPECT_EQ(text(lines[3]), "next statement starts clean");
}

TEST(Spd2GlogLogMessageTest, VerboseStatementsAreGatedAndNotEvaluatedAboveTheVerbosity) {
    CapturedLog log;
    int evaluated = 0;
    // Counts how often a streamed operand is evaluated. At verbosity 0 the count stays 0; at
    // verbosity 1 only VLOG(1) runs it, which gives "shown 1", and VLOG(99) leaves it alone.
    auto touch = [&] { return ++evaluated; };
    {
        VerbosityScope v(0);
        VLOG(1) << touch();
        EXPECT_FALSE(VLOG_IS_ON(1));
    }
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(log.text(), "");
    {
        VerbosityScope v(1);
        VLOG(1) << "shown " << touch();
        VLOG(99) << "hidden " << touch();
    }
    EXPECT_EQ(evaluated, 1);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], 'I');
    EXPECT_NE(lines[0].find("] shown 1"), std::string::npos);
}

TEST(Spd2GlogLogMessageTest, FailedChecksLogAtCriticalAndExecutionContinues) {
    CapturedLog log;
    int a = 1;
    int evaluations = 0;
    // Counts its calls, to prove that a failing check evaluates its operand once, although the
    // value is both compared and printed.
    auto two = [&] {
        ++evaluations;
        return 2;
    };
    CHECK_EQ(a, two()) << "context";
    CHECK_LT(3u, 2) << "unsigned";
    CHECK(a == 5);
    // A check that holds logs nothing, so this one has no place among the seven expected lines.
    CHECK_EQ(a, 1) << "passes";
    // The two types show how operands without an output operator are printed: the scoped enum as
    // its number, giving (1 vs. 2), and the struct as (unprintable).
    enum class Spd2GlogCheckKind { kOne = 1, kTwo = 2 };
    struct Spd2GlogOpaque {
        int v;
        bool operator==(const Spd2GlogOpaque& o) const { return v == o.v; }
    };
    CHECK_EQ(Spd2GlogCheckKind::kOne, Spd2GlogCheckKind::kTwo);
    CHECK_EQ(Spd2GlogOpaque{1}, Spd2GlogOpaque{2});
    int* nothing = nullptr;
    // The macro hands its argument back even when it is null, so the caller goes on with a null
    // pointer after the log line.
    int* same = CHECK_NOTNULL(nothing);
    // Without braces the else directly follows the macro's expansion. Since a is 1, the check runs
    // and fails, which gives the seventh line.
    if (a == 1)
        CHECK_NE(a, 1);
    else
        ADD_FAILURE() << "the check macro must not take an else";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 7u) << log.text();
    for (const auto& line : lines) {
        EXPECT_EQ(line[0], 'C');
    }
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(same, nullptr);
    EXPECT_NE(lines[0].find("] Check failed: a == two() (1 vs. 2) context"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("] Check failed: 3u < 2 (3 vs. 2) unsigned"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("] Check failed: a == 5 "), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("(1 vs. 2)"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("((unprintable) vs. (unprintable))"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("] Check failed: 'nothing' Must be non NULL"), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find("] Check failed: a != 1 (1 vs. 1)"), std::string::npos) << lines[6];
}

TEST(Spd2GlogLogMessageTest, LevelBelowTheLoggerIsDroppedAndBacktraceKeepsIt) {
    CapturedLog log(spdlog::level::warn);
    LOG(INFO) << "dropped";
    LOG(ERROR) << "kept";
    EXPECT_EQ(log.lines().size(), 1u);
    // From here spdlog also keeps the last four messages in a ring, those below the logger's level
    // included. The INFO text reaches the sink only with the dump, which requires that LOG hands
    // low levels on to spdlog.
    log.logger().enable_backtrace(4);
    LOG(INFO) << "kept for the backtrace";
    EXPECT_EQ(log.lines().size(), 1u);
    log.logger().dump_backtrace();
    EXPECT_NE(log.text().find("kept for the backtrace"), std::string::npos);
}

// Logs from inside its output operator, while the outer statement is still collecting text. The
// inner line is finished first and so comes first; text shared between the two statements would
// show up in either line.
struct Spd2GlogNestedValue {};
std::ostream& operator<<(std::ostream& out, const Spd2GlogNestedValue&) {
    LOG(INFO) << "inner statement";
    return out << "outer value";
}

TEST(Spd2GlogLogMessageTest, AStatementInsideAnotherStatementsOutputKeepsBothTexts) {
    CapturedLog log;
    LOG(INFO) << "outer " << Spd2GlogNestedValue() << " end";
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("] inner statement"), std::string::npos);
    EXPECT_NE(lines[1].find("] outer outer value end"), std::string::npos);
}

TEST(Spd2GlogLogMessageTest, ThreadsWriteTheirOwnStatements) {
    CapturedLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LOG(INFO) << "thread " << t << " line " << i;
            }
        });
    }
    // The captured string is read without the sink's lock, so the threads must have ended before
    // that.
    for (auto& th : threads) {
        th.join();
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 800u);
    // The whole line must match, so text of two threads mixed into one line fails even when the
    // count of 4 * 200 = 800 is right.
    const std::regex shape(R"(I\d{4} [\d:.]+ \d+ Spd2GlogLogMessageTest\.cpp:\d+\] thread \d line \d+)");
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
    }
}

// The verbosity is changed while another thread keeps logging verbose statements (as the
// process-wide cleaner thread does while a test or the logging set-up changes it): the thread
// sees each change, and under the thread checker the two threads never race on it.
TEST(Spd2GlogLogMessageTest, AThreadThatLogsSeesEachVerbosityChange) {
    CapturedLog log;
    VerbosityScope v(0);
    std::atomic<bool> stop{false};
    std::atomic<int> seen{-1};  // the gate the logging thread last saw: 0 off, 1 on
    std::thread logger([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            seen.store(VLOG_IS_ON(1) ? 1 : 0, std::memory_order_relaxed);
            VLOG(1) << "verbose line";
        }
    });
    // Each step waits until the logging thread reports the new gate, so a change that it did not
    // see would keep this loop from ending. Relaxed order is enough, as the flags publish no other
    // data.
    for (int want : {1, 0, 1, 0}) {
        wcomlog::setVerbosity(want);
        while (seen.load(std::memory_order_relaxed) != want) {
            std::this_thread::yield();
        }
    }
    stop.store(true, std::memory_order_relaxed);
    // The join comes before the captured text is read, since the thread writes to it until it
    // ends.
    logger.join();
    EXPECT_NE(log.text().find("] verbose line"), std::string::npos);
}

// A statement made while the thread's own objects are being destroyed still works.
struct Spd2GlogLateLogger {
    ~Spd2GlogLateLogger() { LOG(INFO) << "from a thread-local destructor"; }
};

TEST(Spd2GlogLogMessageTest, StatementsDuringThreadExitUseAPrivateStream) {
    CapturedLog log;
    std::thread([] {
        // Constructed when control passes here, before the first LOG. Thread-local objects are
        // destroyed in reverse order, so any that the first LOG constructs are already gone when
        // this destructor logs.
        thread_local Spd2GlogLateLogger late;
        (void)&late;
        LOG(INFO) << "first";
    }).join();
    const std::string text = log.text();
    EXPECT_NE(text.find("] first"), std::string::npos);
    EXPECT_NE(text.find("] from a thread-local destructor"), std::string::npos);
}

TEST(Spd2GlogLogMessageTest, PrintfStyleStatement) {
    CapturedLog log;
    Spd2GlogRawLogging("dir/raw.cpp", 9, wcomlog::ERROR, "%s=%d", "n", 12);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], 'E');
    EXPECT_NE(lines[0].find(" raw.cpp:9] n=12"), std::string::npos);
}

TEST(Spd2GlogLogMessageProcessTest, WithoutLoggingStatementsReachTheInitialLoggerUntilTheExitHook) {
    wcomtest::TempDir scratch;
    // No CapturedLog is alive here, so the child starts with spdlog's own initial logger, which
    // writes to standard output in spdlog's default pattern. The error logged after the hook must
    // appear on neither stream.
    const auto run = wcomtest::runInChild(scratch.path(), [] {
        LOG(INFO) << "to the initial logger";
        logMessageExitHook();
        LOG(ERROR) << "after the hook";
        return 0;
    });
    ASSERT_TRUE(run.exitedWith(0)) << wcomtest::describe(run);
    EXPECT_NE(run.out.find("[info] [Spd2GlogLogMessageTest.cpp:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("] to the initial logger\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("after the hook"), std::string::npos);
    EXPECT_EQ(run.err.find("after the hook"), std::string::npos);
}

}  // namespace
