// The runtime stopped from inside: by one of its own tasks, and by a task that ends the
// process. Each case runs in a child process of its own (the runtime is process-wide and
// is made there, never in this process), watched with a time limit, so that a runtime that
// waits for itself fails the test instead of stalling it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "wirax-base/core/WcomBackgroundTask.h"
#include "wirax-base/core/WcomTaskRuntime.h"

namespace {

constexpr int kHung = -1;

// The exit status of body run in a child process (body's result, or what the child passed
// to exit), or kHung when the child has not ended within the limit; it is killed then.
int exitStatusOf(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < limit) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return kHung;
}

}  // namespace

// A task cannot wait for every accepted task, itself among them: its stop is refused and
// changes nothing, and the runtime is stopped later from outside as usual.
TEST(WcomTaskRuntimeSelfStopTest, AStopFromOneOfItsOwnTasksIsRefused) {
    const int status = exitStatusOf([] {
        auto& runtime = WcomTaskRuntime::instance();
        std::atomic<int> fromTask{-1};
        auto task = runtime.start([&] { fromTask = runtime.shutdown() ? 1 : 0; });
        if (!task) return 10;
        task->join();
        if (fromTask != 0) return 11;
        if (runtime.isShutdown()) return 12;
        std::atomic<bool> ran{false};
        if (!runtime.start([&] { ran = true; })) return 13;  // still taking work
        if (!runtime.shutdown()) return 14;
        if (!ran) return 15;
        return 0;
    });
    EXPECT_EQ(status, 0) << (status == kHung ? "the runtime waited for itself" : "see the child's exit code");
}

// exit() from a task tears the runtime down on that very worker: the process must end with
// the task's exit status, not wait for the worker that is ending it.
TEST(WcomTaskRuntimeSelfStopTest, ATaskThatCallsExitEndsTheProcess) {
    const int status = exitStatusOf([] {
        auto& runtime = WcomTaskRuntime::instance();
        std::atomic<bool> busy{true};
        runtime.post([&] {
            while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        runtime.start([] { std::exit(7); });
        for (;;) ::pause();
        return 0;
    });
    EXPECT_EQ(status, 7) << (status == kHung ? "the runtime waited for itself" : "");
}
