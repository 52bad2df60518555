#pragma once

#include <memory>

#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoOperationCall.h"

// Base of the stream IO calls. A background IO call runs on its stream's queue, so the
// calls of one stream run one at a time in submission order; the call object itself is
// queued (not a copy), so whatever its run writes is what the caller reads after waiting.
class WdoIOOperationCall : public WdoOperationCall {
public:
    // Waiting is the base's; cancelling works on the queued task: 3005 "io task executed"
    // when it ran or was never submitted, 3005 "io task executing" while it runs, and no
    // error (the waiters released) when it had not started and never will.
    void cancel(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The handle of the task last submitted for this call to its stream's queue.
    WdoIOContext::Queue::TaskHandle taskHandle;

protected:
    WdoIOOperationCall() = default;
    WdoIOOperationCall(const WdoIOOperationCall&) = default;

    // Queues self on the stream of ctx (its IO context). A missing IO context, a stopped
    // queue or a refused start sets the error on ctx and signals the event, so no waiter
    // hangs. Returns whether the run was queued.
    static bool submitToQueue(std::shared_ptr<WdoIOOperationCall> self, std::shared_ptr<WdoStoreHandleCtx> ctx);
    // The doTask path for IO calls that do not go through the queue (pread, preadv): their
    // cancel is the base's.
    void cancelBackground(std::shared_ptr<WdoStoreHandleCtx> ctx) { WdoOperationCall::cancel(std::move(ctx)); }
};
