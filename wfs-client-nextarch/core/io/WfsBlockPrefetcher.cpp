/*
 * Reads ranges of one block into IO buffers, either at once on the calling thread or as background
 * tasks that are collected later. A submitted range is checked, wrapped in a task and handed to
 * the coroutine controller or the thread pool. Both routes run the same coroutine, which stores an
 * outcome and then marks the task ready; the collector waits for that mark before it looks at the
 * outcome. Refusals and failures are reported through the handle context.
 */
#include "wfs-client-nextarch/core/io/WfsBlockPrefetcher.h"

#include <exception>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

namespace {

bool validRange(int64_t offset, int64_t length) { return offset >= 0 && length >= 1; }

std::string badRangeText(int64_t offset, int64_t length) {
    return "Bug: invalid input, offset " + std::to_string(offset) + ", length " + std::to_string(length);
}

// On success ctx is left as it was, so an error set earlier is not cleared. The status must not be
// null.
void readFailed(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WfsStatus>& status) {
    if (!status->ok()) ctx->setError(WdoCode::IOError, status->toString().c_str());
}

}  // namespace

// --- the task ----------------------------------------------------------------------------

WfsBlockPrefetchTask::WfsBlockPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, std::shared_ptr<std::string> name,
                                           std::shared_ptr<WfsCloudBlockInter> block, int64_t offset, int64_t length)
    : WcomPrefetchTask(std::move(buffer), offset, length),
      block_(std::move(block)),
      status_(WfsStatus::OK()),
      name_(std::move(name)) {
    if (!validRange(offset, length)) {
        // Such a task never reads: it ends failed at once, so a waiter learns why.
        LOG(ERROR) << badRangeText(offset, length);
        status_ = WfsStatus::InvalidArgument(badRangeText(offset, length));
        // With started_ already set, a later asyncDoRun or doRun returns at its first line, so the
        // InvalidArgument status is not overwritten and the buffer is not touched.
        started_ = true;
        markReady();
    }
}

std::ostream& operator<<(std::ostream& out, const WfsBlockPrefetchTask& task) {
    return out << "Kvy Read Task " << wcomOrNull(task.name_) << " range [" << task.offset_ << "~" << task.length_
               << "]";
}

fluxcoro::coro::Lazy<void> WfsBlockPrefetchTask::asyncDoRun() {
    // The atomic exchange lets one caller through, even when two start the task together. A later
    // caller returns at once without waiting for the first, so returning from here does not mean
    // the buffer is filled; the ready mark does.
    if (started_.exchange(true)) co_return;
    VLOG(99) << "Start pre-read task " << *this;
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::shared_ptr<WfsStatus> outcome;
    auto data = pageDataForDownload(ctx);
    if (!data) {
        auto message = ctx->getErrMsg();
        outcome = std::make_shared<WfsStatus>(WfsCode::IOError, message ? *message : "", "");
    } else {
        // An exception that left the coroutine here would skip markReady, and getBuffer would then
        // sit out its whole wait limit and report a timeout in place of the real failure.
        try {
            outcome = co_await block_->asyncRead(data->data(), offset_, length_);
        } catch (const std::exception& e) {
            outcome = WfsStatus::IOError(std::string("read of the block failed: ") + e.what());
        }
        // getBuffer dereferences the outcome, so a null one is turned into a failure.
        if (!outcome) outcome = WfsStatus::IOError("read of the block gave no status");
        if (!outcome->ok()) {
            LOG(WARNING) << "failed readBackend, " << outcome->getMessage();
        } else {
            VLOG(99) << "successfully readBackend, size=" << length_;
        }
    }
    // A waiter reads status_ without a lock once it sees the ready mark, so the status has to be
    // in place first.
    status_ = std::move(outcome);
    markReady();
}

void WfsBlockPrefetchTask::doRun() { fluxcoro::coro::syncAwait(asyncDoRun()); }

std::shared_ptr<WdoIOBuffer> WfsBlockPrefetchTask::getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                                             const std::shared_ptr<WcomPrefetchMetrics>&) {
    // A timeout neither cancels the task nor reads status_, so a later call can still return the
    // buffer.
    if (!waitReady(std::chrono::steady_clock::now() + waitLimit_)) {
        ctx->setError(4117, "Wait for async read task timeout after 10 seconds");
        return nullptr;
    }
    if (!status_->ok()) {
        ctx->setError(WdoCode::IOError, status_->toString().c_str());
        return nullptr;
    }
    return buffer_;
}

// --- the prefetchers ---------------------------------------------------------------------

std::atomic<int64_t> WfsNormalBlockPrefetcher::refusals_{0};
// Kept apart from the normal prefetcher's counter, so refusals of one kind do not shift the log
// sampling of the other.
std::atomic<int64_t> WfsDeltaBlockPrefetcher::refusals_{0};

WfsBlockPrefetcherBase::WfsBlockPrefetcherBase(std::shared_ptr<WfsStoreConfig> config,
                                               std::shared_ptr<WfsCloudBlockInter> block,
                                               std::atomic<int64_t>& refusals)
    : config_(std::move(config)), block_(std::move(block)), refusals_(refusals) {}

void WfsBlockPrefetcherBase::fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
                                   const std::shared_ptr<WcomPrefetchMetrics>&) {
    readFailed(ctx, block_->read(dst, offset, length));
}

void WfsBlockPrefetcherBase::bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                         const std::shared_ptr<WdoIOBuffer>& buffer,
                                         const std::shared_ptr<WcomPrefetchMetrics>&) {
    if (!buffer) {
        ctx->setError(1000, "page is null when get buffer");
        return;
    }
    auto data = buffer->getPageData(ctx);
    if (!ctx->isOk()) return;
    // For example, a 4096-byte page and a length of 5000 fail with "buffer length is 4096 expected
    // 5000"; a missing page is reported as length 0.
    if (!data || length < 0 || static_cast<int64_t>(data->size()) < length) {
        // Never past the page: a short page fails the fetch instead of being overrun.
        ctx->setError(WdoCode::IOError, ("buffer length is " + std::to_string(data ? data->size() : 0) + " expected " +
                                         std::to_string(length))
                                            .c_str());
        return;
    }
    readFailed(ctx, block_->read(data->data(), offset, length));
}

bool WfsBlockPrefetcherBase::isAsyncDownload() const { return config_ && config_->downloadAsyncEnable; }

std::shared_ptr<WcomPrefetchTask> WfsBlockPrefetcherBase::doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                                       const std::shared_ptr<WdoIOBuffer>& buffer,
                                                                       int64_t offset, int64_t length,
                                                                       const std::shared_ptr<WcomPrefetchMetrics>&) {
    // Checked before the task is built, so the caller gets null and an error at once instead of a
    // task that has already failed.
    if (!validRange(offset, length)) {
        LOG(ERROR) << badRangeText(offset, length);
        ctx->setError(WdoCode::InvalidArgument, badRangeText(offset, length).c_str());
        return nullptr;
    }
    auto task = std::make_shared<WfsBlockPrefetchTask>(buffer, taskName(), block_, offset, length);
    if (isAsyncDownload()) {
        auto controller = WcomResourceManager::Instance().getDownloadCoroutineController();
        // The coroutine reaches its task through a plain this pointer, so the task must outlive
        // it; the shared pointer is therefore handed over together with the coroutine.
        if (controller->download(task->asyncDoRun(), task)) return task;
        ctx->setError(1000, "Too many pending download tasks");
        return nullptr;
    }
    auto pool = WcomResourceManager::Instance().getDownloadThreadPool();
    const int queued = pool->getQueueSize();
    if (queued <= kMaxQueuedTasks) {
        VLOG(99) << "Submit cloud block download task " << *task;
        pool->submit(task);
        return task;
    }
    // fetch_add gives the count before the increment, so old values 0, 100 and 200 log refusals 1,
    // 101 and 201, and a busy pool does not flood the log.
    if (refusals_.fetch_add(1) % 100 == 0) {
        LOG(INFO) << "Too many pending download tasks, pending " << queued;
    }
    ctx->setError(1000, "Too many pending download tasks");
    return nullptr;
}

// The refusals_ passed to the base is this class's static counter, which hides the base's private
// reference of the same name. The base keeps only a reference, so the counter must outlive the
// prefetcher.
WfsNormalBlockPrefetcher::WfsNormalBlockPrefetcher(std::shared_ptr<WfsStoreConfig> config,
                                                   std::shared_ptr<WfsLocatedBlock> block,
                                                   std::shared_ptr<WfsCloudBlockInter> cloudBlock)
    : WfsBlockPrefetcherBase(std::move(config), std::move(cloudBlock), refusals_), locatedBlock_(std::move(block)) {}

std::shared_ptr<std::string> WfsNormalBlockPrefetcher::taskName() const {
    return std::make_shared<std::string>(locatedBlock_ ? std::to_string(locatedBlock_->getBlockId()) : "");
}

WfsDeltaBlockPrefetcher::WfsDeltaBlockPrefetcher(std::shared_ptr<WfsStoreConfig> config,
                                                 std::shared_ptr<std::string> name,
                                                 std::shared_ptr<WfsCloudBlockInter> block)
    : WfsBlockPrefetcherBase(std::move(config), std::move(block), refusals_), name_(std::move(name)) {}
