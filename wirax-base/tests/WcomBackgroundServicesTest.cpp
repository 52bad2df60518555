// The program's background services end once, last started first, when main's scope ends
// or exit() is called; after that no service starts again. Ending them is for good, so each
// case runs in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomTaskRuntime.h"

namespace {

// What the stops did, in order: written to standard error by the child and matched there.
std::string gOrder;

void record(const char* what) {
    gOrder += what;
    gOrder += ';';
}

// How the child ends its services.
enum class End { ScopeEnds, StopAllTwice };

int scenario(End end) {
    {
        WcomBackgroundServices::Scope scope;
        WcomBackgroundServices::add([] { record("first"); });
        const auto withdrawn = WcomBackgroundServices::add([] { record("withdrawn"); });
        WcomBackgroundServices::add([] {
            record("last");
            // A stop may end another service, which withdraws its own entry meanwhile.
            WcomBackgroundServices::stopAll();
        });
        WcomBackgroundServices::remove(withdrawn);
        if (end == End::StopAllTwice) {
            WcomBackgroundServices::stopAll();
            WcomBackgroundServices::stopAll();
        }
    }
    // Ended for good: a service that would start now is refused and never stopped.
    const bool refused = WcomBackgroundServices::add([] { record("late"); }) == 0;
    WcomBackgroundServices::stopAll();
    // The task runtime made now takes no work.
    const bool runtimeRefuses = !WcomTaskRuntime::instance().post([] {});
    std::fprintf(stderr, "order=%s refused=%d runtime=%d\n", gOrder.c_str(), refused, runtimeRefuses);
    return 0;
}

TEST(WcomBackgroundServicesTest, StopsRunOnceLastEnteredFirstAndNothingStartsAfterwards) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        End end;
    } cases[] = {
        {"the scope ends", End::ScopeEnds},
        {"stopAll is called twice inside the scope", End::StopAllTwice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(std::exit(scenario(c.end)), ::testing::ExitedWithCode(0), "order=last;first; refused=1 runtime=1");
    }
}

// exit() from a command ends the services through the scope's exit handler, before the
// handlers registered earlier (the TLS library's among them) run.
TEST(WcomBackgroundServicesTest, ExitEndsTheServicesBeforeTheHandlersRegisteredEarlier) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static bool stopRan = false;
            std::atexit([] {
                // Registered before the scope: runs after it, the services ended.
                std::fprintf(stderr, "stopped-before-earlier-handler=%d\n", stopRan);
            });
            WcomBackgroundServices::Scope scope;
            WcomBackgroundServices::add([] { stopRan = true; });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "stopped-before-earlier-handler=1");
}

// A stop withdrawn while it runs on another thread is waited for: the service's owner may
// free what the stop uses once remove returns.
TEST(WcomBackgroundServicesTest, WithdrawingARunningStopWaitsForIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<int> phase{0};
            const auto id = WcomBackgroundServices::add([] {
                phase = 1;
                while (phase.load() != 2) std::this_thread::yield();
                // Still running well after the withdrawal began.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                phase = 3;
            });
            std::thread stopper([] { WcomBackgroundServices::stopAll(); });
            while (phase.load() != 1) std::this_thread::yield();
            std::thread withdrawer([id] {
                phase = 2;
                WcomBackgroundServices::remove(id);
                std::fprintf(stderr, "withdrawn-at-phase=%d\n", phase.load());
            });
            withdrawer.join();
            stopper.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "withdrawn-at-phase=3");
}

}  // namespace
