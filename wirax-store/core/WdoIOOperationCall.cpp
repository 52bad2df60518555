/*
 * Puts stream IO calls on the queue of their IO context and takes them off again on request.
 * Submitting creates a one-count event that the waiters and the queued run share; the run, a
 * failed submission or a successful cancel signals it. Cancelling asks the queue for the task's
 * state and turns that into an error on the caller's context, or into none.
 */
#include "wirax-store/core/WdoIOOperationCall.h"

#include <cerrno>
#include <string>

#include "wirax-base/core/WcomCountdownEvent.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdoIOOperationCall::cancel(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    int state = WdoIOContext::Queue::cancel(taskHandle);
    // The run signals its waiters just before the queue marks it done.
    if (state == WdoIOContext::Queue::kRunning && event && event->done()) {
        state = WdoIOContext::Queue::kExecuted;
    }
    // Only a cancelled task signals here, because its run will never do so. For a running task the
    // signal stays with the run.
    switch (state) {
        case WdoIOContext::Queue::kCancelled:
            if (auto current = event) {
                current->signal(1);
            }
            return;
        case WdoIOContext::Queue::kRunning:
            if (ctx) {
                ctx->setError(WdoCode::IOError, "io task executing");
            }
            return;
        default:
            if (ctx) {
                ctx->setError(WdoCode::IOError, "io task executed");
            }
            return;
    }
}

bool WdoIOOperationCall::submitToQueue(std::shared_ptr<WdoIOOperationCall> self,
                                       std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto event = std::make_shared<WcomCountdownEvent>(1);
    self->event = event;
    auto fail = [&](const char* text) {
        if (ctx) {
            ctx->setError(WdoCode::IOError, text);
        }
        event->signal(1);
        return false;
    };
    auto io = ctx ? ctx->ioContext : nullptr;
    if (!io) {
        return fail("io context is null");
    }
    auto queue = io->startedQueue();
    if (!queue) {
        return fail("io queue stopped");
    }
    self->handleCtx = ctx;
    WdoIOContext::Queue::TaskHandle handle;
    // The closure holds the call, context and event, so they outlive a caller that stops waiting.
    const int rc = queue->submit([self, ctx, event]() { runBody(self, ctx, event); }, &handle);
    if (rc != 0) {
        return fail(rc == EINVAL ? "io queue stopped" : "io queue refused the task");
    }
    self->taskHandle = handle;
    self->taskId = queue->id();
    return true;
}
