/*
 * Checks how store calls run in the background, and how waiting, timed waiting and cancelling
 * behave in each state of a run. ProbeCall stands for calls run by the shared workers, QueuedProbe
 * for calls that run one after another on a stream's queue. Latches hold a run inside execute, so
 * a test knows its state before it cancels or waits. The tests mostly give wait and cancel a
 * context of their own, because a run reports its outcome in the context it was started with.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/WcomCountdownEvent.h"
#include "wirax-base/tests/BusyWorkers.h"
#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoIOOperationCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wdo_operation_call_test {

using Ctx = std::shared_ptr<WdoStoreHandleCtx>;

Ctx newCtx() { return std::make_shared<WdoStoreHandleCtx>(); }
int codeOf(const Ctx& ctx) { return ctx->getStatus()->code; }
// Turns an absent message into an empty string, so the checks can compare text without testing for
// null.
std::string messageOf(const Ctx& ctx) {
    auto message = ctx->getStatus()->message;
    return message ? *message : std::string();
}

// A namespace-style call whose execute can be held inside, to see the states of a run.
class ProbeCall : public WdoAsyncCall<ProbeCall, WdoMkdirOptions, int> {
public:
    ProbeCall() : WdoAsyncCall(std::make_shared<WdoMkdirOptions>()) {}
    // The result is ten times the run count, so 10 proves one run and 20 a second one. Error 4120
    // marks the context that the run was given, which shows whether and where execute reported.
    void execute(Ctx ctx) override {
        if (hold) {
            entered.count_down();
            leave.wait();
        }
        ++executions;
        result = executions.load() * 10;
        ctx->setError(4120, "probe ran");
    }
    // Must be set before the call is started, since the run reads it without any lock.
    bool hold = false;
    // Latches count down once and cannot be reset, so a held call is good for a single run.
    std::latch entered{1};
    std::latch leave{1};
    std::atomic<int> executions{0};
};

// A stream IO call that runs on its stream's queue and records the order of its runs.
class QueuedProbe : public WdoIOOperationCall, public std::enable_shared_from_this<QueuedProbe> {
public:
    // The order vector is borrowed: it has to outlive every call that may still run.
    QueuedProbe(int number, std::vector<int>* order) : number(number), order(order) {}
    void execute(Ctx) override {
        if (gate) {
            entered.count_down();
            gate->wait();
        }
        // Needs no lock as long as the queue runs one call at a time and the test reads the vector
        // only after waiting or stopping the queue.
        order->push_back(number);
        result = number;
    }
    // Hands the queue a shared pointer to this call, so the object has to be owned by a shared_ptr
    // already.
    void asyncExecute(Ctx ctx) override { submitToQueue(shared_from_this(), std::move(ctx)); }
    int number;
    std::vector<int>* order;
    int result = 0;
    // Borrowed as well; when null the run goes straight through and entered is not counted down.
    std::latch* gate = nullptr;
    std::latch entered{1};
};

TEST(WdoOperationCallTest, WaitingOnACallThatNeverRanInTheBackground) {
    auto call = std::make_shared<ProbeCall>();
    call->execute(newCtx());  // synchronous runs leave no event behind
    auto ctx = newCtx();
    // With no background run there is nothing to wait for: both waits return at once and leave the
    // context fine. Only the cancel reports an error, 22, which is EINVAL on Linux.
    call->wait(ctx);
    call->timeWait(ctx, 0);
    EXPECT_TRUE(ctx->isOk());
    call->cancel(ctx);
    EXPECT_EQ(codeOf(ctx), 1000);
    EXPECT_EQ(messageOf(ctx), "cancel errno 22");
}

TEST(WdoOperationCallTest, ABackgroundRunEndsWithExecuteThenCallbackThenTheEvent) {
    auto call = std::make_shared<ProbeCall>();
    auto ctx = newCtx();
    std::shared_ptr<WdoCoreTask> seenTask;
    Ctx seenCtx;
    int resultSeenByCallback = -1;
    // Captures locals by reference. That holds because the wait below returns only after the
    // callback has finished.
    call->callback = [&](Ctx c, std::shared_ptr<WdoCoreTask> task) {
        seenCtx = c;
        seenTask = task;
        resultSeenByCallback = call->result;
    };
    call->handleCtx = ctx;
    call->asyncExecute(ctx);
    EXPECT_NE(call->taskId, 0u);
    // A separate context, since the run puts its own error 4120 into ctx and would hide the
    // outcome of the wait.
    auto waitCtx = newCtx();
    call->wait(waitCtx);
    EXPECT_TRUE(waitCtx->isOk());
    EXPECT_EQ(call->result, 10);
    EXPECT_EQ(resultSeenByCallback, 10);
    EXPECT_EQ(seenCtx, ctx);
    EXPECT_EQ(seenTask.get(), static_cast<WdoCoreTask*>(call.get()));
    EXPECT_EQ(codeOf(ctx), 4120);
    EXPECT_EQ(messageOf(ctx), "probe ran");
}

TEST(WdoOperationCallTest, TimeWaitGivesUpAtTheDeadline) {
    // Zero and a negative time both mean a deadline that has already passed, so the wait gives up
    // with 110, ETIMEDOUT on Linux.
    for (int64_t ms : {0, -1500}) {
        auto call = std::make_shared<ProbeCall>();
        call->hold = true;
        call->handleCtx = newCtx();
        call->asyncExecute(call->handleCtx);
        // From here the run is known to be inside execute and cannot finish before leave is
        // counted down.
        call->entered.wait();
        auto ctx = newCtx();
        call->timeWait(ctx, ms);
        EXPECT_EQ(codeOf(ctx), 1000) << ms;
        EXPECT_EQ(messageOf(ctx), "timeWait errno 110") << ms;
        call->leave.count_down();
        auto later = newCtx();
        // A wait that timed out does not use up the event: a later one still succeeds, and the
        // call has run only once.
        call->timeWait(later, 10000);
        EXPECT_TRUE(later->isOk());
        EXPECT_EQ(call->executions.load(), 1);
    }
}

TEST(WdoOperationCallTest, CancelBeforeTheRunBeganSkipsExecuteAndCallback) {
    auto call = std::make_shared<ProbeCall>();
    std::atomic<int> callbacks{0};
    call->callback = [&](Ctx, std::shared_ptr<WdoCoreTask>) { ++callbacks; };
    auto ctx = newCtx();
    {
        // Occupies the workers so that the run cannot begin before the cancel, which makes the
        // outcome independent of timing.
        WcomBusyWorkers busy;
        call->handleCtx = ctx;
        call->asyncExecute(ctx);
        auto cancelCtx = newCtx();
        call->cancel(cancelCtx);
        EXPECT_TRUE(cancelCtx->isOk());
        auto waitCtx = newCtx();
        call->wait(waitCtx);  // released by the cancel, while every worker is still busy
        EXPECT_TRUE(waitCtx->isOk());
    }
    // Let the workers reach the stopped task; it must not run.
    auto drain = std::make_shared<ProbeCall>();
    drain->handleCtx = newCtx();
    // Twenty runs, each waited for, give the freed workers ample occasion to pick up the cancelled
    // task.
    for (int i = 0; i < 20; ++i) {
        drain->asyncExecute(drain->handleCtx);
        drain->wait(newCtx());
    }
    EXPECT_EQ(call->executions.load(), 0);
    EXPECT_EQ(callbacks.load(), 0);
    // Had execute run, this context would carry error 4120.
    EXPECT_TRUE(ctx->isOk());
}

TEST(WdoOperationCallTest, CancelOfARunningCallNeverReleasesTheWaiterEarly) {
    auto call = std::make_shared<ProbeCall>();
    call->hold = true;
    call->handleCtx = newCtx();
    call->asyncExecute(call->handleCtx);
    call->entered.wait();
    auto cancelCtx = newCtx();
    call->cancel(cancelCtx);
    EXPECT_EQ(codeOf(cancelCtx), 3005);
    EXPECT_EQ(messageOf(cancelCtx), "task executing");
    auto shortWait = newCtx();
    // The refused cancel must leave the event alone, so this short wait has to time out.
    call->timeWait(shortWait, 20);
    EXPECT_EQ(messageOf(shortWait), "timeWait errno 110");  // still running: not released
    call->leave.count_down();
    call->wait(newCtx());
    EXPECT_EQ(call->result, 10);  // written before the waiter woke
    auto afterCtx = newCtx();
    call->cancel(afterCtx);
    EXPECT_EQ(messageOf(afterCtx), "cancel errno 22");
}

TEST(WdoOperationCallTest, WaitFollowsTheLatestStart) {
    auto call = std::make_shared<ProbeCall>();
    call->handleCtx = newCtx();
    call->asyncExecute(call->handleCtx);
    call->wait(newCtx());
    call->asyncExecute(call->handleCtx);
    call->wait(newCtx());
    EXPECT_EQ(call->executions.load(), 2);
    // The second run gives 2 * 10. A wait that returned on the first run's event could still read
    // 10.
    EXPECT_EQ(call->result, 20);
}

TEST(WdoOperationCallTest, TheRunKeepsTheCallAliveAndACallNotSharedCannotStart) {
    std::weak_ptr<ProbeCall> weak;
    auto done = std::make_shared<WcomCountdownEvent>(1);
    std::atomic<bool> aliveInCallback{false};
    {
        auto call = std::make_shared<ProbeCall>();
        weak = call;
        call->hold = true;
        // Holds done by value, so the event lives as long as the callback does, while weak and the
        // flag stay with the test.
        call->callback = [&, done](Ctx, std::shared_ptr<WdoCoreTask> task) {
            aliveInCallback = task != nullptr && !weak.expired();
            done->signal(1);
        };
        call->handleCtx = newCtx();
        call->asyncExecute(call->handleCtx);
        call->leave.count_down();
    }
    // The test has dropped its pointer to the call by now, so it waits on its own event instead of
    // on the call.
    done->wait();
    EXPECT_TRUE(aliveInCallback);

    ProbeCall onStack;
    // An object on the stack has no shared owner, so the start throws. The checks after it show
    // that no event or task id was left behind.
    EXPECT_THROW(onStack.asyncExecute(newCtx()), std::bad_weak_ptr);
    EXPECT_FALSE(onStack.event);
    EXPECT_EQ(onStack.taskId, 0u);
}

TEST(WdoOperationCallTest, LazyExecuteOfTheBaseReportsNotSupported) {
    auto call = std::make_shared<ProbeCall>();
    auto ctx = newCtx();
    fluxcoro::coro::syncAwait(call->lazyExecute(ctx));
    EXPECT_EQ(codeOf(ctx), 4001);
    EXPECT_EQ(messageOf(ctx), "operation not support lazyExecute");
    EXPECT_EQ(call->executions.load(), 0);
}

TEST(WdoIOOperationCallTest, QueuedCallsRunInOrderAndTheCallerReadsTheirResults) {
    auto io = std::make_shared<WdoIOContext>();
    // Only the IO context matters here; the store pointer is empty.
    auto ctx = std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
    std::vector<int> order;
    std::vector<std::shared_ptr<QueuedProbe>> calls;
    EXPECT_FALSE(io->queueStarted);  // no queue until the first background call
    for (int i = 1; i <= 200; ++i) {
        calls.push_back(std::make_shared<QueuedProbe>(i, &order));
        calls.back()->asyncExecute(ctx);
    }
    EXPECT_TRUE(io->queueStarted);
    for (auto& call : calls) {
        call->wait(ctx);
        EXPECT_EQ(call->result, call->number);
        // Queued calls carry the id of their stream's queue rather than one of their own.
        EXPECT_EQ(call->taskId, io->queueId);
    }
    // All waits have returned, so no run can still be appending to the vector.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(order[i], i + 1);
    }
    EXPECT_TRUE(ctx->isOk());
}

TEST(WdoIOOperationCallTest, CancelOfAQueuedCallByItsState) {
    auto io = std::make_shared<WdoIOContext>();
    auto ctx = std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
    std::vector<int> order;
    std::latch gate(1);
    auto first = std::make_shared<QueuedProbe>(1, &order);
    first->gate = &gate;
    auto second = std::make_shared<QueuedProbe>(2, &order);
    auto never = std::make_shared<QueuedProbe>(3, &order);

    auto neverCtx = newCtx();
    // A call that was never queued gets the same answer as one that has finished.
    never->cancel(neverCtx);
    EXPECT_EQ(codeOf(neverCtx), 3005);
    EXPECT_EQ(messageOf(neverCtx), "io task executed");

    first->asyncExecute(ctx);
    second->asyncExecute(ctx);
    // With the first call held at the gate, the second is certain to be queued still, so its
    // cancel can succeed.
    first->entered.wait();
    auto runningCtx = newCtx();
    first->cancel(runningCtx);
    EXPECT_EQ(messageOf(runningCtx), "io task executing");
    auto secondCtx = newCtx();
    second->cancel(secondCtx);
    EXPECT_TRUE(secondCtx->isOk());
    auto waitCtx = newCtx();
    second->wait(waitCtx);  // released by the cancel
    EXPECT_TRUE(waitCtx->isOk());
    gate.count_down();
    first->wait(ctx);
    auto doneCtx = newCtx();
    first->cancel(doneCtx);
    EXPECT_EQ(messageOf(doneCtx), "io task executed");
    io->stopQueue();
    // Read after the queue has stopped; the cancelled second call left no entry.
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST(WdoIOOperationCallTest, NoStreamOrAStoppedQueueFailsAndReleasesTheWaiter) {
    std::vector<int> order;
    auto call = std::make_shared<QueuedProbe>(1, &order);
    auto bare = newCtx();
    call->asyncExecute(bare);
    // The failed submission releases the waiter too, otherwise this wait would hang.
    call->wait(bare);
    EXPECT_EQ(codeOf(bare), 3005);
    EXPECT_EQ(messageOf(bare), "io context is null");

    auto io = std::make_shared<WdoIOContext>();
    auto ctx = std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
    call->asyncExecute(ctx);
    call->wait(ctx);
    EXPECT_TRUE(io->stopQueue());
    // Only the stop that actually ends the queue reports true.
    EXPECT_FALSE(io->stopQueue());
    auto late = std::make_shared<QueuedProbe>(2, &order);
    late->asyncExecute(ctx);
    late->wait(ctx);
    EXPECT_EQ(messageOf(ctx), "io queue stopped");
    EXPECT_EQ(order, std::vector<int>{1});
}

// A close queued on the stream stops the stream's queue from inside it: it must not wait
// for itself, and the calls queued before it still run.
TEST(WdoIOOperationCallTest, AQueuedCloseStopsTheQueueWithoutWaitingForItself) {
    auto io = std::make_shared<WdoIOContext>();
    auto ctx = std::make_shared<WdoStoreHandleCtx>(std::weak_ptr<WdoStore>(), nullptr, io);
    std::vector<int> order;
    class CloseProbe : public QueuedProbe {
    public:
        using QueuedProbe::QueuedProbe;
        void execute(Ctx ctx) override {
            QueuedProbe::execute(ctx);
            // Runs on the queue itself, so the stop comes from inside one of the queue's own
            // calls.
            stopped = ctx->ioContext->stopQueue();
        }
        bool stopped = false;
    };
    auto before = std::make_shared<QueuedProbe>(1, &order);
    auto close = std::make_shared<CloseProbe>(2, &order);
    before->asyncExecute(ctx);
    close->asyncExecute(ctx);
    auto waitCtx = newCtx();
    // Bounded, so that a queue waiting for itself shows up as a failed check instead of a hanging
    // test.
    close->timeWait(waitCtx, 10000);
    ASSERT_TRUE(waitCtx->isOk());
    EXPECT_TRUE(close->stopped);
    EXPECT_TRUE(io->queueStopped);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace wdo_operation_call_test
