/*
 * Counts transfers from just before their start until their completion callback, against one limit
 * shared by downloads and uploads. A download too far over it is refused, while an upload waits on
 * its own file's condition variable. The callbacks hold a bare this, so the controller must
 * outlive every started task.
 */
#include "wirax-base/core/WcomCoroutineController.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

bool WcomCoroutineController::download(fluxcoro::coro::Lazy<void>&& task, std::shared_ptr<void> keepAlive) {
    // An empty task is refused before anything is counted, so the count cannot leak.
    fluxcoro::logicAssert(static_cast<bool>(task), fluxcoro::coro::kUsedLazyMessage);
    int64_t pending = pending_.load();
    int64_t limit = limit_.load();
    // With the limit at 1000, a download still starts at 1010 pending and is skipped at 1011.
    if (pending > limit + 10) {
        VLOG(99) << "Too many pending download tasks: " << pending << ". "
                 << "Limitation is: " << limit << ", skip async download task.";
        return false;
    }
    pending_.fetch_add(1);
    task.start([this, keepAlive = std::move(keepAlive)](fluxcoro::Try<void>&&) { pending_.fetch_sub(1); });
    return true;
}

void WcomCoroutineController::upload(fluxcoro::coro::Lazy<void>&& task, std::shared_ptr<void> keepAlive,
                                     std::shared_ptr<FileLevelController> fileController) {
    fluxcoro::logicAssert(static_cast<bool>(task), fluxcoro::coro::kUsedLazyMessage);
    int64_t pending = pending_.load();
    int64_t limit = limit_.load();
    if (pending >= limit) {
        VLOG(99) << "Too many pending upload tasks: " << pending << ". "
                 << "Limitation is: " << limit << ", wait for another async upload task of same file finished.";
        std::unique_lock<std::mutex> lock(fileController->mutex);
        // With no upload of this file in flight nobody would signal cond, so the upload then
        // starts even above the limit.
        while (fileController->pending.load() > 0) {
            if (pending_.load() < limit_.load()) {
                break;
            }
            fileController->cond.wait(lock);
        }
    }
    {
        std::lock_guard<std::mutex> lock(fileController->mutex);
        pending_.fetch_add(1);
        fileController->pending.fetch_add(1);
    }
    task.start([this, keepAlive = std::move(keepAlive), fileController](fluxcoro::Try<void>&&) {
        {
            // Lowered under the mutex so that a waiter between its check and its wait cannot miss
            // the notify.
            std::lock_guard<std::mutex> lock(fileController->mutex);
            pending_.fetch_sub(1);
            fileController->pending.fetch_sub(1);
        }
        fileController->cond.notify_one();
    });
}
