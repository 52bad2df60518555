/*
 * Turns a source range into a download task, reserving a buffer of the range's length first so
 * that doSubmitTask runs only when the memory is held.
 */
#include "wirax-store/core/io/WcomPrefetcher.h"

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

std::shared_ptr<WcomPrefetchTask> WcomPrefetcher::submitPrefetchTask(
    std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    auto buffer = service->tryAcquire(ctx, length, nullptr);
    if (!ctx->isOk()) {
        return nullptr;
    }
    // A null buffer with ctx still ok would leave the caller without a reason, so one is set.
    if (!buffer) {
        ctx->setError(1004, "submitPrefetchTask but WdoIOBufferManager tryAcquire is null");
        return nullptr;
    }
    return doSubmitTask(ctx, buffer, offset, length, metrics);
}
