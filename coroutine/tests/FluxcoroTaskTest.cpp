/*
 * Tests the coroutine runtime from single results up to groups of tasks. Lazy tasks stay idle
 * until they are awaited, started or passed to syncAwait, and the tests follow what then travels
 * along: values and exceptions through Try, the executor, and the slot carried by the task local.
 * Later tests build on that with collectAll, sleep and Mutex, and the last one checks the reuse of
 * coroutine frame memory. Coroutine lambdas that capture are mostly held in named variables,
 * because a suspended body reads its captures through the lambda object.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/Lazy.h"
#include "coroutine/fluxcoro/Mutex.h"
#include "coroutine/fluxcoro/Sleep.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "coroutine/fluxcoro/Try.h"
#include "coroutine/tests/SimpleThreadExecutor.h"

using namespace fluxcoro;
using namespace fluxcoro::coro;
using namespace std::chrono_literals;

namespace {

template <typename F>
void expectLogicError(F&& f, const std::string& message) {
    // The whole message is compared, so rewording one in the runtime breaks these tests.
    // Exceptions of other types pass through and fail the caller.
    try {
        f();
        FAIL() << "expected std::logic_error " << message;
    } catch (const std::logic_error& e) {
        EXPECT_EQ(message, e.what());
    }
}

Lazy<int> taskValue(int v) { co_return v; }
// The co_return after the throw makes this a coroutine. Without it the exception would leave the
// call itself instead of being stored as the task's result.
Lazy<int> taskThrowing() {
    throw std::runtime_error("child failed");
    co_return 0;
}
// These two report what the runtime handed to the task, which lets a parent see what its child
// inherited.
Lazy<Executor*> taskExecutor() { co_return co_await CurrentExecutorQuery{}; }
Lazy<Slot*> taskSlot() { co_return co_await CurrentSlotQuery{}; }

}  // namespace

TEST(FluxcoroTry, ReadsValueExceptionOrReportsEmpty) {
    Try<int> empty;
    expectLogicError([&] { (void)empty.value(); }, "Try object is empty");

    Try<int> value(7);
    EXPECT_EQ(7, value.value());
    auto e1 = std::make_exception_ptr(std::runtime_error("a"));
    auto e2 = std::make_exception_ptr(std::runtime_error("b"));
    value.setException(e1);
    EXPECT_TRUE(value.hasError());
    // Setting the same exception again must leave it in place, while a different one replaces it.
    value.setException(e1);
    EXPECT_EQ(e1, value.getException());
    value.setException(e2);
    EXPECT_EQ(e2, value.getException());
    EXPECT_THROW((void)value.value(), std::runtime_error);

    Try<void> ok;
    EXPECT_NO_THROW(ok.value());
    Try<void> failed(e1);
    EXPECT_THROW(failed.value(), std::runtime_error);

    EXPECT_NO_THROW(logicAssert(true, "x"));
    expectLogicError([] { logicAssert(false, "x"); }, "x");
}

TEST(FluxcoroLazy, AwaitingPassesValuesExceptionsAndExecutor) {
    SimpleThreadExecutor ex;
    // The value shows the path taken: 41 from the first child, plus 1 in the catch block, gives
    // the 42 expected at the end. Without the exception it would stay 41.
    auto parent = [&]() -> Lazy<int> {
        int v = co_await taskValue(41);
        try {
            co_await taskThrowing();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("child failed", e.what());
            ++v;
        }
        Executor* childEx = co_await taskExecutor();
        EXPECT_EQ(&ex, childEx);
        SimpleThreadExecutor other;
        // A directly awaited child gives up its own executor for the parent's. Children of
        // collectAll differ: there an executor set on the child is kept.
        EXPECT_EQ(&ex, co_await std::move(taskExecutor()).setEx(&other));  // the parent's wins
        co_return v;
    };
    EXPECT_EQ(42, syncAwait(parent(), &ex));
}

TEST(FluxcoroLazy, ChildInheritsTaskLocalOnlyWhenItHasNone) {
    auto signal = Signal::create();
    LazyLocalBase parentLocal(std::make_unique<Slot>(signal.get()));
    // Both slots sit on the same signal, so only comparing slot addresses tells which task local a
    // child has seen.
    LazyLocalBase childLocal(std::make_unique<Slot>(signal.get()));
    auto parent = [&]() -> Lazy<void> {
        EXPECT_EQ(parentLocal.getSlot(), co_await taskSlot());
        auto child = taskSlot();
        child.setLazyLocal(&childLocal);
        EXPECT_EQ(childLocal.getSlot(), co_await std::move(child));
    };
    auto task = parent();
    task.setLazyLocal(&parentLocal);
    syncAwait(std::move(task));
}

TEST(FluxcoroLazy, UsedLazyIsRefusedEverywhere) {
    auto lazy = taskValue(1);
    // Passing the task as an lvalue still uses it up. The variable remains but holds nothing that
    // can run, and each later way of running it must throw.
    EXPECT_EQ(1, syncAwait(lazy));
    expectLogicError([&] { syncAwait(lazy); }, kUsedLazyMessage);
    expectLogicError([&] { lazy.start([](Try<int>) {}); }, kUsedLazyMessage);
    // Awaiting the used task throws inside this coroutine, so the error comes out through the
    // syncAwait of the outer task.
    auto awaitUsed = [&]() -> Lazy<void> { co_await lazy; };
    expectLogicError([&] { syncAwait(awaitUsed()); }, kUsedLazyMessage);
    // A separate rule: a task made by via() has to be scheduled, so a null executor is refused
    // when it starts.
    expectLogicError([&] { (void)taskValue(1).via(nullptr).start([](Try<int>) {}); }, "RescheduleLazy need executor");
}

TEST(FluxcoroLazy, StartCallsBackInlineForTasksThatNeverSuspend) {
    bool called = false;
    auto id = std::this_thread::get_id();
    // With no executor and no suspension, the body and the callback both finish before start()
    // returns, so called can be a plain bool. The task's exception is handed over in the Try and
    // does not leave start().
    taskThrowing().start([&](Try<int> t) {
        called = true;
        EXPECT_EQ(id, std::this_thread::get_id());
        EXPECT_THROW((void)t.value(), std::runtime_error);
    });
    EXPECT_TRUE(called);
}

TEST(FluxcoroLazy, ThrowingCallbackIsReportedAndPropagates) {
    testing::internal::CaptureStderr();
    // The callback runs inside start(), so its own exception comes out of start() as well as being
    // written to stderr. That differs from an exception of the task, which the callback receives
    // as a value.
    EXPECT_THROW(taskValue(1).start([](Try<int>) { throw std::runtime_error("cb broke"); }), std::runtime_error);
    EXPECT_EQ("find exception cb broke\n", testing::internal::GetCapturedStderr());
}

TEST(FluxcoroLazy, DestroyingAnUnstartedTaskNeverRunsIt) {
    bool ran = false;
    {
        // The trailing call creates the task only. Its body would set ran at once if anything
        // started it.
        auto t = [&]() -> Lazy<void> {
            ran = true;
            co_return;
        }();
    }
    EXPECT_FALSE(ran);
}

TEST(FluxcoroLazy, RescheduledStartRunsOnTheExecutor) {
    SimpleThreadExecutor ex;
    auto onWorker = [&]() -> Lazy<bool> { co_return ex.currentThreadInExecutor(); };
    // via() makes the start go through the executor, so even the first line of the body runs on
    // the worker.
    EXPECT_TRUE(syncAwait(onWorker().via(&ex)));
}

TEST(FluxcoroLazy, DeepAwaitChainsDoNotGrowTheStack) {
    struct Deep {
        static Lazy<int> run(int n) {
            if (n == 0) {
                co_return 0;
            }
            // Each level adds 1 to the result below it and run(0) gives 0, so the sum equals the
            // depth only if no level was lost.
            co_return 1 + co_await run(n - 1);
        }
    };
    // Symmetric transfer keeps this flat only when optimised, and not under the thread
    // checker, whose records of the chain's frames grew past 12 GB at this depth.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr int depth = 100000;
#else
    constexpr int depth = 1000;
#endif
    EXPECT_EQ(depth, syncAwait(Deep::run(depth)));
}

TEST(FluxcoroSyncAwait, RefusesToBlockTheTasksOwnExecutor) {
    SimpleThreadExecutor ex;
    std::atomic<bool> started{false};
    std::promise<std::string> message;
    // This function occupies the executor's single worker. If syncAwait blocked here, the task
    // would wait for a thread that is itself waiting for the task.
    ex.schedule([&] {
        auto inner = [&]() -> Lazy<void> {
            started = true;
            co_return;
        };
        try {
            syncAwait(inner().setEx(&ex));
            message.set_value("no error");
        } catch (const std::logic_error& e) {
            message.set_value(e.what());
        }
    });
    EXPECT_EQ("do not sync await in the same executor with Lazy", message.get_future().get());
    // The refusal has to come before the start, so the body must not have run.
    EXPECT_FALSE(started);
}

TEST(FluxcoroCollectAll, KeepsOrderAndFailuresAndSharesExecutor) {
    SimpleThreadExecutor ex;
    SimpleThreadExecutor other;
    auto empty = [&]() -> Lazy<std::size_t> {
        auto r = co_await collectAll(std::vector<Lazy<void>>{});
        co_return r.size();
    };
    EXPECT_EQ(0u, syncAwait(empty()));

    // Sized in advance so that each child writes its own element. The children run on two threads,
    // and growing the vector there would be a data race.
    std::vector<Executor*> seen(3);
    auto child = [&](int i, bool fail) -> Lazy<void> {
        // The sleep makes each child suspend, so the executor it records is the one it has after
        // resuming.
        co_await sleep(5ms);
        seen[i] = co_await CurrentExecutorQuery{};
        if (fail) {
            throw std::runtime_error("second");
        }
    };
    auto parent = [&]() -> Lazy<std::vector<Try<void>>> {
        std::vector<Lazy<void>> tasks;
        tasks.push_back(child(0, false));
        tasks.push_back(child(1, true));
        // This child has its own executor and keeps it, while the first two take the parent's.
        tasks.push_back(child(2, false).setEx(&other));
        co_return co_await collectAll(std::move(tasks));
    };
    auto results = syncAwait(parent(), &ex);
    // Results stand in input order, and the second child's failure stays in its own entry without
    // throwing from collectAll or stopping the others.
    ASSERT_EQ(3u, results.size());
    EXPECT_FALSE(results[0].hasError());
    EXPECT_TRUE(results[1].hasError());
    EXPECT_FALSE(results[2].hasError());
    EXPECT_EQ(&ex, seen[0]);
    EXPECT_EQ(&ex, seen[1]);
    EXPECT_EQ(&other, seen[2]);
}

TEST(FluxcoroCollectAll, AUsedInputIsRefusedBeforeAnyChildStarts) {
    int started = 0;
    auto child = [&]() -> Lazy<void> {
        ++started;
        co_return;
    };
    auto used = child();
    syncAwait(used);
    std::vector<Lazy<void>> tasks;
    // The usable task is placed first on purpose. If inputs were checked one by one while
    // starting, it would already have run and started would be 2.
    tasks.push_back(child());
    tasks.push_back(std::move(used));
    expectLogicError([&] { syncAwait(collectAll(std::move(tasks))); }, kUsedLazyMessage);
    EXPECT_EQ(1, started);  // only the earlier syncAwait ran a child
}

TEST(FluxcoroCollectAll, SignalOnTheParentReachesEveryChild) {
    SimpleThreadExecutor ex;
    auto signal = Signal::create();
    LazyLocalBase local(std::make_unique<Slot>(signal.get()));
    // Ten seconds is far beyond the 5s limit checked below, so the test passes only when the raise
    // at about 50ms ends both sleeps.
    auto child = [&]() -> Lazy<void> { co_await sleep(10s); };
    auto parent = [&]() -> Lazy<std::vector<Try<void>>> {
        std::vector<Lazy<void>> tasks;
        tasks.push_back(child());
        tasks.push_back(child());
        co_return co_await collectAll(std::move(tasks));
    };
    auto task = std::move(parent()).setEx(&ex);
    // Only the parent gets the slot. The children have no task local of their own, so the cancel
    // has to reach them through collectAll.
    task.setLazyLocal(&local);
    std::thread raiser([&] {
        std::this_thread::sleep_for(50ms);
        signal->raise(SignalType::Cancel);
    });
    auto start = std::chrono::steady_clock::now();
    auto results = syncAwait(std::move(task));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    for (auto& r : results) {
        // The cancel shows up as a SignalException in each child's entry, and the parent still
        // returns its results normally.
        ASSERT_TRUE(r.hasError());
        EXPECT_THROW(r.value(), SignalException);
    }
}

TEST(FluxcoroSleep, CancelledSlotThrowsAtOnceAndNoExecutorBlocks) {
    SimpleThreadExecutor ex;
    auto signal = Signal::create();
    signal->raise(SignalType::Cancel);
    LazyLocalBase local(std::make_unique<Slot>(signal.get()));
    auto task = sleep(&ex, 10s);
    task.setLazyLocal(&local);
    try {
        syncAwait(std::move(task));
        FAIL();
    } catch (const SignalException& e) {
        EXPECT_STREQ("fluxcoro's timer is canceled!", e.what());
    }
    // The slot was cancelled before the sleep began, so no timer work may reach the executor.
    EXPECT_EQ(0, ex.scheduledCount());

    auto start = std::chrono::steady_clock::now();
    // Without an executor the sleep must still complete, also for a zero duration. Only the lower
    // limit of 20ms is checked, since a busy machine may take longer.
    syncAwait(sleep(0ms));
    syncAwait(sleep(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(FluxcoroMutex, WaitersGetTheLockInArrivalOrder) {
    Mutex mutex;
    std::vector<std::string> order;
    std::vector<std::coroutine_handle<>> parked;
    // Suspends the awaiting coroutine and stores its handle, so the test decides when it goes on.
    struct Park {
        using DirectAwait = void;
        std::vector<std::coroutine_handle<>>* parked;
        bool await_ready() { return false; }
        void await_suspend(std::coroutine_handle<> h) { parked->push_back(h); }
        void await_resume() {}
    };
    auto holder = [&]() -> Lazy<void> {
        // The lock lives in the coroutine frame, so the mutex stays held while the holder is
        // parked and is released when its body ends.
        auto lock = co_await mutex.coScopedLock();
        order.push_back("holder");
        co_await Park{&parked};
    };
    // name is taken by value: it is copied into the frame and is still valid when the waiter
    // resumes after the loop has ended.
    auto waiter = [&](std::string name) -> Lazy<void> {
        auto lock = co_await mutex.coScopedLock();
        order.push_back(name);
    };
    holder().start([](Try<void>) {});
    for (auto name : {"A", "B", "C"}) {
        waiter(name).start([](Try<void>) {});
    }
    EXPECT_FALSE(mutex.try_lock());
    ASSERT_EQ(1u, parked.size());
    // Resuming the holder ends it and releases the lock to A, whose end releases it to B, and then
    // to C. There is no executor, so the whole chain runs inside this call and order is complete
    // when it returns.
    parked[0].resume();
    EXPECT_EQ((std::vector<std::string>{"holder", "A", "B", "C"}), order);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

TEST(FluxcoroMutex, TaskWithExecutorResumesOnItAfterWaiting) {
    SimpleThreadExecutor ex;
    Mutex mutex;
    // Taken by the test first, so that the task has to wait and is resumed by the unlock below.
    ASSERT_TRUE(mutex.try_lock());
    std::atomic<bool> onWorker{false};
    std::promise<void> done;
    auto task = [&]() -> Lazy<void> {
        auto lock = co_await mutex.coScopedLock();
        onWorker = ex.currentThreadInExecutor();
    };
    std::move(task()).setEx(&ex).start([&](Try<void>) { done.set_value(); });
    mutex.unlock();  // hands over on this thread; the task continues on its executor
    done.get_future().wait();
    EXPECT_TRUE(onWorker);
}

// Frames are kept per thread by size class and handed out again: every block must hold the
// frame asked for, whatever smaller or larger frame of its class it was made for, and no
// block may be handed out twice while in use, also when it was freed on another thread.
TEST(FluxcoroFrames, ReusedBlocksHoldTheFrameAndAreNeverSharedWhileInUse) {
    using fluxcoro::coro::detail::allocateFrame;
    using fluxcoro::coro::detail::freeFrame;
    using fluxcoro::coro::detail::kMaxCachedFrame;
    // The sizes lie on both sides of 64, of 128 and of the largest cached frame. All 225 ordered
    // pairs are tried, so a block freed for one size is followed by a request for each of the
    // others.
    const std::vector<std::size_t> sizes = {
        1, 8, 63, 64, 65, 127, 128, 1000, 1032, 1136, 1152, 2047, kMaxCachedFrame, kMaxCachedFrame + 1, 5000};
    for (const std::size_t first : sizes) {
        for (const std::size_t second : sizes) {
            void* a = allocateFrame(first);
            ASSERT_NE(a, nullptr);
            // malloc_usable_size needs a pointer that malloc itself returned, so this check relies
            // on frames starting exactly at their heap block.
            EXPECT_GE(malloc_usable_size(a), first) << first;
            std::memset(a, 0x5a, first);
            // freeFrame must be given the size that was asked for, since that size selects where
            // the block is kept.
            freeFrame(a, first);
            void* b = allocateFrame(second);
            ASSERT_NE(b, nullptr);
            EXPECT_GE(malloc_usable_size(b), second) << "after " << first << ", then " << second;
            std::memset(b, 0xa5, second);
            freeFrame(b, second);
        }
    }

    // Frames of one class in use at once, some made again from blocks another thread freed.
    constexpr std::size_t kSize = 1136;
    constexpr int kLive = 12;
    std::vector<void*> made;
    std::thread other([&] {
        for (int i = 0; i < kLive; ++i) made.push_back(allocateFrame(kSize));
    });
    other.join();
    for (void* frame : made) freeFrame(frame, kSize);  // kept here, up to what a thread keeps
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> live;
        for (int i = 0; i < kLive; ++i) {
            live.push_back(allocateFrame(kSize));
            ASSERT_NE(live.back(), nullptr);
            // Each frame is filled with its own number, 1 to 12. If frames 0 and 5 shared a block,
            // frame 0 would read 6 instead of 1. Checking the first and last byte also catches
            // blocks that overlap in part.
            std::memset(live.back(), i + 1, kSize);
        }
        for (int i = 0; i < kLive; ++i) {
            const auto* bytes = static_cast<const unsigned char*>(live[i]);
            EXPECT_EQ(bytes[0], i + 1) << "frame " << i << " of round " << round << " was handed out again";
            EXPECT_EQ(bytes[kSize - 1], i + 1) << "frame " << i << " of round " << round;
        }
        // Freed on a thread that then ends: what it keeps goes back to the heap with it.
        std::thread([&] {
            for (void* frame : live) freeFrame(frame, kSize);
        }).join();
    }
}
