/*
 * Checks how a result travels from a Promise to its continuation, whichever of the two is supplied
 * first. Each test drives the promise from its own thread and then looks at what the continuation
 * recorded. A result is accepted once, a promise destroyed without one delivers an error, and a
 * given executor decides the thread unless it refuses the work.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "coroutine/fluxcoro/FutureState.h"
#include "coroutine/tests/SimpleThreadExecutor.h"

using fluxcoro::Promise;
using fluxcoro::Try;
using fluxcoro::Unit;

namespace {

// Refuses everything, so continuations must run in place.
class RefusingExecutor : public fluxcoro::Executor {
public:
    using Executor::schedule;
    bool schedule(Func) override { return false; }
    bool currentThreadInExecutor() const override { return false; }
};

}  // namespace

TEST(FluxcoroPromise, BrokenPromiseReachesTheContinuation) {
    { Promise<Unit> unused; }  // no result, no consumer: reported broken and freed
    std::string message;
    {
        Promise<Unit> p;
        // The error arrives inside the Try, so value() rethrows it here. This runs when p is
        // destroyed at the end of the block, which is why message is declared outside and outlives
        // p.
        p.setContinuation([&](Try<Unit>&& t) {
            try {
                t.value();
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
        });
    }
    EXPECT_EQ("Promise is broken", message);
}

TEST(FluxcoroPromise, SecondResultIsRefused) {
    Promise<int> p;
    p.setValue(1);
    try {
        p.setValue(2);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("FutureState already has a result", e.what());
    }
}

TEST(FluxcoroPromise, ContinuationRunsInPlaceThroughOrDespiteTheExecutor) {
    {
        Promise<int> p;
        std::thread::id ranOn;
        int got = 0;
        p.setContinuation([&](Try<int>&& t) {
            got = t.value();
            ranOn = std::this_thread::get_id();
        });
        p.setValue(7);
        EXPECT_EQ(7, got);
        EXPECT_EQ(std::this_thread::get_id(), ranOn);
    }
    {
        SimpleThreadExecutor ex;
        Promise<int> p;
        std::promise<bool> onWorker;
        p.setContinuation([&](Try<int>&& t) { onWorker.set_value(t.value() == 8 && ex.currentThreadInExecutor()); },
                          &ex);
        p.setValue(8);
        EXPECT_TRUE(onWorker.get_future().get());
    }
    {
        // schedule() returns false here, so the continuation falls back to the thread calling
        // setValue, and got is already 9 on the line after it.
        RefusingExecutor ex;
        Promise<int> p;
        int got = 0;
        p.setContinuation([&](Try<int>&& t) { got = t.value(); }, &ex);
        p.setValue(9);
        EXPECT_EQ(9, got);
    }
    {
        Promise<int> p;  // result first, continuation later: runs in place at once
        p.setValue(10);
        int got = 0;
        p.setContinuation([&](Try<int>&& t) { got = t.value(); });
        EXPECT_EQ(10, got);
    }
}
