#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoCoreTask.h"

class WcomBackgroundTask;
class WcomCountdownEvent;
class WdoStoreHandleCtx;

// One operation handed to a store. execute() runs it on the calling thread and leaves its
// outcome in the handle context and the call's result; asyncExecute() starts it in the
// background and returns at once, and wait()/timeWait() collect it. No lock guards a call:
// the run's countdown event orders the writes of a background run before the reads of the
// waiter, so a caller reads the result only after perform() or a wait has returned. Calls
// are owned through shared pointers; the background run holds one until it has finished.
class WdoOperationCall : public WdoCoreTask {
public:
    using Callback = std::function<void(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoCoreTask>)>;

    WdoOperationCall() = default;
    ~WdoOperationCall() override;

    virtual void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) = 0;
    virtual void asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) = 0;
    // The base has no lazy form: awaiting it sets 4001 "operation not support lazyExecute".
    virtual fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx);
    // Return at once when the call never ran in the background; errors go to ctx.
    virtual void wait(std::shared_ptr<WdoStoreHandleCtx> ctx);
    virtual void timeWait(std::shared_ptr<WdoStoreHandleCtx> ctx, int64_t ms);
    // A run that has not begun is stopped and its waiters released; a running one is left
    // to end (3005 "task executing"), so nobody reads its results while it still writes
    // them; a finished or never started one gives 1000 "cancel errno " + EINVAL.
    virtual void cancel(std::shared_ptr<WdoStoreHandleCtx> ctx);

    bool hasCallback() const { return static_cast<bool>(callback); }

    // The handle context of the current background run (set by perform before asyncExecute).
    std::shared_ptr<WdoStoreHandleCtx> handleCtx;
    Callback callback;
    // Id of the last background run (0 before the first); a queued IO call holds its queue's.
    uint64_t taskId = 0;
    // Completion of the last background run: count 1, signalled once the run has ended.
    std::shared_ptr<WcomCountdownEvent> event;

protected:
    WdoOperationCall(const WdoOperationCall&) = default;

    // Starts self in the background: a fresh event, a task holding a strong reference to
    // the call, which runs execute(handleCtx), then the callback, then signals the event.
    // When the runtime refuses the start, handleCtx gets 1000 "start errno N" and the
    // event is signalled, so no waiter hangs. Returns 0 or the start's error number.
    static int doTask(std::shared_ptr<WdoOperationCall> self);
    // The body every background or queued run goes through.
    static void runBody(const std::shared_ptr<WdoOperationCall>& call, const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                        const std::shared_ptr<WcomCountdownEvent>& event);

private:
    // The task of the last background run, for cancel().
    std::shared_ptr<WcomBackgroundTask> task_;
};
