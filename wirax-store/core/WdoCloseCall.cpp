/*
 * Ties closing a stream to the end of its queue; without a context or IO context, the queue steps
 * are skipped.
 */
#include "wirax-store/core/WdoCloseCall.h"

#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdoCloseCall::asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = ctx ? ctx->ioContext : nullptr;
    WdoQueuedCall::asyncExecute(ctx);
    // Stopping comes after queueing, since the close itself must still get in.
    if (io) {
        io->stopQueue(false);
    }
}

void WdoCloseCall::wait(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdoIOOperationCall::wait(ctx);
    auto io = ctx ? ctx->ioContext : nullptr;
    if (io) {
        io->joinQueue();
    }
}
