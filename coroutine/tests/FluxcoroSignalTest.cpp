/*
 * Exercises signals, the slots that register handlers on them, and the default behaviour of the
 * Executor base class. A handler is emplaced on a slot, raise() on the signal runs it, and clear()
 * or checkHasCanceled() takes it back or reports that the signal came first. The last test joins
 * both halves: a delayed schedule is given a slot, and a Cancel on its signal ends the wait early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "coroutine/fluxcoro/Executor.h"
#include "coroutine/fluxcoro/Signal.h"

using namespace fluxcoro;
using namespace std::chrono_literals;

namespace {

template <typename F>
void expectMultipleSignalsRefused(F&& f) {
    // An exception of another type is not caught and fails the calling test by itself.
    try {
        f();
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("It's not allow to emplace for multiple signals", e.what());
    }
}

// Runs scheduled functions inline and records when they arrive.
class RecordingExecutor : public Executor {
public:
    using Executor::schedule;
    // func runs before the time is recorded, so the recorded moment is when the work has been
    // done. arrivedAt can be set only once, so a second call needs a fresh promise first.
    bool schedule(Func func) override {
        ++scheduled;
        func();
        arrivedAt.set_value(std::chrono::steady_clock::now());
        finished = true;  // the last touch of this executor by a delayed-schedule thread
        return true;
    }
    // Atomic because a delayed schedule may arrive on another thread than the one reading these.
    std::atomic<int> scheduled{0};
    std::atomic<bool> finished{false};
    std::promise<std::chrono::steady_clock::time_point> arrivedAt;
};

}  // namespace

TEST(FluxcoroSignal, SignalTypesMustBeSingleBits) {
    auto signal = Signal::create();
    Slot slot(signal.get());
    // 0 has no bit set and 3 has two (binary 11), so both miss the rule of exactly one bit from
    // either side.
    for (uint64_t type : {uint64_t{0}, uint64_t{3}}) {
        auto t = static_cast<SignalType>(type);
        expectMultipleSignalsRefused([&] { slot.emplace(t, [](SignalType, Signal*) {}); });
        expectMultipleSignalsRefused([&] { slot.clear(t); });
        expectMultipleSignalsRefused([&] { signalHelper{t}.checkHasCanceled(&slot); });
    }
}

TEST(FluxcoroSignal, OnceSignalsRunOnceRepeatableOnesEveryTime) {
    auto signal = Signal::create();
    Slot slot(signal.get());
    int cancels = 0;
    int repeats = 0;
    const auto bit40 = static_cast<SignalType>(uint64_t{1} << 40);
    EXPECT_TRUE(slot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++cancels; }));
    EXPECT_TRUE(slot.emplace(bit40, [&](SignalType, Signal*) { ++repeats; }));
    // raise() returns what was newly raised: Cancel the first time, NoSignal the second, since
    // Cancel is already recorded. The handler therefore runs once, while bit 40 runs its handler
    // on both raises.
    EXPECT_EQ(SignalType::Cancel, signal->raise(SignalType::Cancel));
    EXPECT_EQ(SignalType::NoSignal, signal->raise(SignalType::Cancel));
    signal->raise(bit40);
    signal->raise(bit40);
    EXPECT_EQ(1, cancels);
    EXPECT_EQ(2, repeats);
    // Once Cancel has been raised, a late handler is neither stored nor run. The false result is
    // how the caller learns that it came too late.
    EXPECT_FALSE(slot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++cancels; }));
    EXPECT_FALSE(slot.clear(SignalType::Cancel));
    EXPECT_TRUE(slot.canceled());
}

TEST(FluxcoroSignal, EmplaceReplacesAndClearWithdraws) {
    auto signal = Signal::create();
    Slot slot(signal.get());
    int first = 0;
    int second = 0;
    // Nothing is registered yet, so there is nothing to withdraw.
    EXPECT_FALSE(slot.clear(SignalType::Cancel));
    slot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++first; });
    slot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++second; });
    EXPECT_TRUE(slot.clear(SignalType::Cancel));
    signal->raise(SignalType::Cancel);
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second);
}

TEST(FluxcoroSignal, CheckHasCanceledWithdrawsOrThrows) {
    EXPECT_NO_THROW(signalHelper{SignalType::Cancel}.checkHasCanceled(nullptr));
    auto signal = Signal::create();
    Slot slot(signal.get());
    slot.emplace(SignalType::Cancel, [](SignalType, Signal*) {});
    EXPECT_NO_THROW(signalHelper{SignalType::Cancel}.checkHasCanceled(&slot));
    signal->raise(SignalType::Cancel);
    try {
        signalHelper{SignalType::Cancel}.checkHasCanceled(&slot);
        FAIL();
    } catch (const SignalException& e) {
        // The number in the text is not the mask value: Cancel is accepted as a single bit, so it
        // cannot itself be 0.
        EXPECT_STREQ("flux-coro signal triggered and throw exception, signal no: 0", e.what());
        EXPECT_EQ(SignalType::Cancel, e.value());
    }
    // The raised state stays, so a second check throws again.
    EXPECT_THROW(signalHelper{SignalType::Cancel}.checkHasCanceled(&slot, "custom"), SignalException);
}

TEST(FluxcoroSignal, ChainedSlotsForwardAndForgetDeadChildren) {
    auto parent = Signal::create();
    Slot parentSlot(parent.get());
    int childRuns = 0;
    {
        auto child = Signal::create();
        Slot childSlot(child.get());
        childSlot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++childRuns; });
        parentSlot.chainedSignal(child.get());
        auto bit33 = static_cast<SignalType>(uint64_t{1} << 33);
        parent->raise(bit33);
        // Bit 33 has no handler on the child, so only the child's state can show that the parent
        // forwarded it.
        EXPECT_EQ(bit33, child->state());
    }
    // The child and its slot are gone by now. The raise must skip them, and childRuns stays 0
    // because Cancel was never raised while the child lived.
    EXPECT_NO_THROW(parent->raise(SignalType::Cancel));
    EXPECT_EQ(0, childRuns);
}

TEST(FluxcoroSignal, RaiseRacingWithRegistrationRunsEachHandlerAtMostOnce) {
    for (int round = 0; round < 200; ++round) {
        auto signal = Signal::create();
        Slot slot(signal.get());
        std::atomic<int> runs{0};
        std::thread raiser([&] { signal->raise(SignalType::Cancel); });
        bool registered = slot.emplace(SignalType::Cancel, [&](SignalType, Signal*) { ++runs; });
        raiser.join();
        bool cleared = slot.clear(SignalType::Cancel);
        // If the raise wins, emplace returns false and nothing runs. If emplace wins, the handler
        // has run once by the time join() returns.
        EXPECT_EQ(registered && !cleared ? 1 : 0, runs.load());
        EXPECT_FALSE(cleared);  // a raise always happened before clear
    }
}

TEST(FluxcoroExecutor, BaseOperationsForwardToScheduleOrRefuse) {
    RecordingExecutor ex;
    EXPECT_TRUE(ex.schedule([] {}, 12345));
    // The executor's promise was used up by the call above. Without a new one, the next set_value
    // would throw std::future_error.
    ex.arrivedAt = {};
    EXPECT_TRUE(ex.checkin([] {}, nullptr));
    ex.arrivedAt = {};
    EXPECT_TRUE(ex.checkin([] {}, nullptr, ScheduleOptions{}));
    EXPECT_EQ(3, ex.scheduled.load());
    EXPECT_EQ(nullptr, ex.checkout());
    EXPECT_EQ(0u, ex.currentContextId());
    EXPECT_EQ("default", ex.name());
    EXPECT_THROW(ex.currentThreadInExecutor(), std::logic_error);
    EXPECT_THROW(ex.stat(), std::logic_error);
    EXPECT_THROW(ex.getIOExecutor(), std::logic_error);
}

TEST(FluxcoroExecutor, DelayedScheduleWaitsOrEndsEarlyOnCancel) {
    struct Case {
        std::chrono::milliseconds delay;
        int cancelAfterMs;  // -1: never, 0: before the call
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds below;
    };
    // Read the first row as: wait 200ms, no cancel, arrive after at least 190ms and before 2s. The
    // second asks for 5s but is cancelled at 50ms, so arriving below 2.5s proves the early end.
    // Zero and negative delays must run promptly.
    const Case cases[] = {
        {200ms, -1, 190ms, 2s}, {5000ms, 50, 40ms, 2500ms}, {5000ms, 0, 0ms, 2500ms},
        {0ms, -1, 0ms, 1500ms}, {-5ms, -1, 0ms, 1500ms},
    };
    for (const auto& c : cases) {
        RecordingExecutor ex;
        auto signal = Signal::create();
        Slot slot(signal.get());
        if (c.cancelAfterMs == 0) {
            signal->raise(SignalType::Cancel);
        }
        auto arrived = ex.arrivedAt.get_future();
        auto start = std::chrono::steady_clock::now();
        ex.schedule([] {}, c.delay, 7, c.cancelAfterMs >= 0 ? &slot : nullptr);
        if (c.cancelAfterMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
            signal->raise(SignalType::Cancel);
        }
        auto elapsed = arrived.get() - start;
        // arrived.get() can return before schedule() has set finished. Leaving the loop body
        // earlier would destroy ex while the other thread still writes to it.
        while (!ex.finished) {
            std::this_thread::yield();
        }
        EXPECT_GE(elapsed, c.atLeast) << c.delay.count();
        EXPECT_LT(elapsed, c.below) << c.delay.count();
    }
}
