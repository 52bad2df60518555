/*
 * Reads byte ranges of one stored object into the caller's memory or into pooled pages, either at
 * once or as background tasks. WdcPrefetcher splits its path into bucket and key when it is built
 * and keeps a parse error, which fetch, bufferFetch and doSubmitTask report before doing anything
 * else. The two fetches run their GET on the calling thread; doSubmitTask hands a WdcPrefetchTask
 * to a coroutine controller or a thread pool. The task records its outcome and then calls
 * markReady, and getBuffer waits for that before it looks at the outcome.
 */
#include "wirax-cloud/core/io/WdcPrefetcher.h"

#include <exception>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomCoroutineController.h"
#include "wirax-base/core/WcomFixedThreadPool.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/io/WdcPrereadMetrics.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// Compares without forming offset + length, which could overflow: offset INT64_MAX - 5 with length
// 10 is refused. length is tested for a negative value first, so the subtraction cannot overflow
// either. An empty range is valid.
bool validRange(int64_t offset, int64_t length) { return offset >= 0 && length >= 0 && offset <= INT64_MAX - length; }

std::string lengthMismatch(const char* what, int64_t length, int64_t size) {
    return std::string(what) + " as request length " + std::to_string(length) + " does not equal to result length " +
           std::to_string(size);
}

// One ranged GET into dst on a fresh context; the failure, or a body of another length,
// into ctx.
void getRange(std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdcObjectHttpOptions>& options,
              const std::shared_ptr<std::string>& bucket, const std::shared_ptr<std::string>& key, int64_t offset,
              int64_t length, char* dst, const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    WdcGetObjectInnerCall call(options);
    call.setBucket(bucket);
    call.setObject(key);
    call.setOffset(offset, length);
    // The body is written straight into dst, so dst must have room for length bytes; fetch leaves
    // that to its caller, bufferFetch checks the page.
    call.setRespBodyView(dst, static_cast<size_t>(length));
    auto callCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(callCtx);
    // Counted before the status is looked at, so failed requests are included.
    if (metrics) metrics->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamGetObjectCount), 1, 3);
    if (!callCtx->isOk()) {
        ctx->setError(callCtx->getStatus()->code, callCtx->getErrMsg());
        return;
    }
    auto response = call.getResponse();
    // A missing response gives -1, which equals no valid length, so it fails even for an empty
    // range.
    const int64_t size = response ? static_cast<int64_t>(response->getObjectDataView().size()) : -1;
    if (size != length) {
        const std::string text = lengthMismatch("Failed to read", length, size);
        LOG(WARNING) << text;
        ctx->setError(WdoCode::InternalError, text.c_str());
    }
}

}  // namespace

// --- the task ----------------------------------------------------------------------------

WdcPrefetchTask::WdcPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, std::shared_ptr<WdcObjectHttpOptions> options,
                                 std::shared_ptr<std::string> objectKey, std::shared_ptr<std::string> bucket,
                                 int64_t offset, int64_t length, const std::shared_ptr<WcomPrefetchMetrics>& metrics)
    : WcomPrefetchTask(std::move(buffer), offset, length),
      options_(std::move(options)),
      objectKey_(std::move(objectKey)),
      bucket_(std::move(bucket)) {
    // Only a WdcPrereadMetrics supplies a uuid. With another sink, or none, uuid_ stays null and
    // asyncDoRun counts no request.
    if (auto sink = std::dynamic_pointer_cast<WdcPrereadMetrics>(metrics)) uuid_ = sink->getUUID();
    VLOG(99) << "WdcPrefetchTask kvyKey " << wcomOrNull(objectKey_) << " bucket " << wcomOrNull(bucket_) << " uuid "
             << wcomOrNull(uuid_);
    if (!validRange(offset, length) || !objectKey_ || !bucket_) {
        // Such a task never reads: it ends failed at once, so a waiter learns why.
        errorCode_ = WdoCode::InvalidArgument;
        errorMessage_ = std::make_shared<std::string>("invalid prefetch task: range " + std::to_string(offset) + "~" +
                                                      std::to_string(length) + " or no object");
        // Marks the task as already run, so submitting it anyway makes asyncDoRun return at once,
        // with the error kept and markReady not called again.
        started_ = true;
        markReady();
    }
}

fluxcoro::coro::Lazy<void> WdcPrefetchTask::asyncDoRun() {
    // The atomic exchange lets just the first caller through, so the page is filled once even if
    // the task is started twice.
    if (started_.exchange(true)) co_return;
    VLOG(99) << "Start pre-read task for kvyKey " << wcomOrNull(objectKey_) << " bucket " << wcomOrNull(bucket_)
             << " uuid " << wcomOrNull(uuid_);
    std::shared_ptr<WdoHandleCtx> pageCtx = std::make_shared<WdcStoreHandleCtx>();
    // Never past the page: a page shorter than the range fails the task instead.
    auto data = pageDataForDownload(pageCtx);
    // Without a page no request is sent. The reason is copied out of the local context before
    // markReady, as waiters see only the task's own fields.
    if (!data) {
        errorCode_ = pageCtx->getStatus()->code;
        errorMessage_ = pageCtx->getErrMsg();
        markReady();
        co_return;
    }
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    WdcGetObjectInnerCall call(options_);
    call.setBucket(bucket_);
    call.setObject(objectKey_);
    call.setOffset(offset_, length_);
    call.setRespBodyView(data->data(), static_cast<size_t>(length_));
    // An exception leaving the coroutine here would skip markReady and keep waiters blocked until
    // their time limit. It is turned into an IOError, which takes the normal failure path below.
    try {
        co_await call.lazyExecute(ctx);
    } catch (const std::exception& e) {
        ctx->setError(WdoCode::IOError, (std::string("prefetch read failed: ") + e.what()).c_str());
    }
    VLOG(99) << "Finish pre-read task for kvyKey " << wcomOrNull(objectKey_) << " bucket " << wcomOrNull(bucket_)
             << " uuid " << wcomOrNull(uuid_);
    auto service = WdoStoreCore::getInstance().getMetricsService();
    // The uuid is the label of this counter, so nothing is counted without one, nor at metrics
    // level 2 or below. Failed reads count as well, since the status is checked afterwards.
    if (uuid_ && service && service->getMetricsLevel() > 2) {
        service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::StreamGetObjectCount), {*uuid_}, 1);
    }
    if (ctx->isOk()) {
        auto response = call.getResponse();
        const int64_t size = response ? static_cast<int64_t>(response->getObjectDataView().size()) : -1;
        // A successful status is not enough: a request for 100 bytes answered with 60 would leave
        // the rest of the page unfilled, so it ends as an error.
        if (size != length_) {
            const std::string text = lengthMismatch("Prefetch task failed", length_, size);
            LOG(WARNING) << text;
            errorCode_ = WdoCode::InternalError;
            errorMessage_ = std::make_shared<std::string>(text);
        }
    } else {
        errorCode_ = ctx->getStatus()->code;
        errorMessage_ = ctx->getErrMsg();
    }
    // Must stay the last step. getBuffer reads errorCode_ and errorMessage_ as soon as the task is
    // ready, so both have to be final by now.
    markReady();
}

// Blocks the calling thread until the coroutine has finished, so the threaded and the asynchronous
// way share one body.
void WdcPrefetchTask::doRun() { fluxcoro::coro::syncAwait(asyncDoRun()); }

std::shared_ptr<WdoIOBuffer> WdcPrefetchTask::getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                                        const std::shared_ptr<WcomPrefetchMetrics>&) {
    // The deadline uses the steady clock, so a change of the system time does not move it. Running
    // out of time does not cancel the task, and a later call may still get the buffer.
    if (!waitReady(std::chrono::steady_clock::now() + waitLimit_)) {
        ctx->setError(WdoCode::ReadTimeout, "Wait for async read task timeout after 10 seconds");
        return nullptr;
    }
    if (errorCode_ != 0) {
        // The stored message was taken from a context and may be null, so an empty text is passed
        // in that case.
        ctx->setError(errorCode_, errorMessage_ ? errorMessage_ : std::make_shared<std::string>());
        return nullptr;
    }
    return buffer_;
}

// --- the prefetcher ----------------------------------------------------------------------

WdcPrefetcher::WdcPrefetcher(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<std::string> path)
    : options_(std::move(options)), path_(std::move(path)) {
    auto url = std::make_shared<WdcUrl>(path_ ? path_ : std::make_shared<std::string>());
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    url->init(ctx);
    // A constructor has no context to report into, so a bad path is kept in parseError_ and
    // reported by each later call. A URL that parses but lacks a bucket or key counts as bad too,
    // and may bring no message of its own.
    if (!ctx->isOk() || !url->bucket || url->bucket->empty() || !url->objectPath || url->objectPath->empty()) {
        auto message = ctx->getErrMsg();
        parseError_ =
            std::make_shared<std::string>(message && !message->empty() ? *message : "no bucket or key in the path");
        LOG(WARNING) << "url init failed, shouldn't be here, err: " << *parseError_;
        return;
    }
    objectKey_ = url->objectPath;
    bucket_ = url->bucket;
}

bool WdcPrefetcher::parsed(std::shared_ptr<WdoHandleCtx>& ctx) const {
    if (!parseError_) return true;
    ctx->setError(WdoCode::InvalidPath, parseError_);
    return false;
}

void WdcPrefetcher::fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
                          const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    if (!parsed(ctx)) return;
    // A null dst is accepted for an empty range only, where no byte is written.
    if (!validRange(offset, length) || (length > 0 && !dst)) {
        ctx->setError(WdoCode::InvalidArgument, "invalid prefetch range");
        return;
    }
    getRange(ctx, options_, bucket_, objectKey_, offset, length, dst, metrics);
}

void WdcPrefetcher::bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                const std::shared_ptr<WdoIOBuffer>& buffer,
                                const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    if (!parsed(ctx)) return;
    if (!buffer) {
        ctx->setError(WdoCode::InternalError, "page is null when get buffer");
        return;
    }
    auto data = buffer->getPageData(ctx);
    if (!ctx->isOk()) return;
    // offset is a position in the object, not in the page: the bytes land at the start of the
    // page. So offset 4096 with length 100 needs a page of just 100 bytes.
    if (!validRange(offset, length) || !data || static_cast<int64_t>(data->size()) < length) {
        // Never past the page: a short page fails the fetch instead of being overrun.
        ctx->setError(WdoCode::IOError, ("buffer length is " + std::to_string(data ? data->size() : 0) + " expected " +
                                         std::to_string(length))
                                            .c_str());
        return;
    }
    getRange(ctx, options_, bucket_, objectKey_, offset, length, data->data(), metrics);
}

// Without options the answer is false, and tasks go to the thread pool.
bool WdcPrefetcher::isAsyncDownload() const { return options_ && options_->getDownloadAsyncEnable(); }

// ctx reports only whether the task could be handed over. How the read itself ends is learned
// later from the task's getBuffer.
std::shared_ptr<WcomPrefetchTask> WdcPrefetcher::doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                              const std::shared_ptr<WdoIOBuffer>& buffer,
                                                              int64_t offset, int64_t length,
                                                              const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    if (!parsed(ctx)) return nullptr;
    if (!validRange(offset, length)) {
        ctx->setError(WdoCode::InvalidArgument, "invalid prefetch range");
        return nullptr;
    }
    auto task = std::make_shared<WdcPrefetchTask>(buffer, options_, objectKey_, bucket_, offset, length, metrics);
    if (isAsyncDownload()) {
        auto controller = WcomResourceManager::Instance().getDownloadCoroutineController();
        // A member coroutine holds its object only through this, so the task is handed over along
        // with it to be kept alive while the coroutine runs.
        if (!controller->download(task->asyncDoRun(), task)) {
            ctx->setError(WdoCode::InternalError, "Too many pending download tasks");
            return nullptr;
        }
        if (metrics) {
            metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchCoroutineCount),
                              static_cast<double>(controller->getPendingCount()), 3);
        }
        return task;
    }
    auto pool = WcomResourceManager::Instance().getDownloadThreadPool();
    // Tested before submitting, so a refused task never enters the queue. A queue of exactly
    // kMaxQueuedTasks still takes one more.
    if (pool->getQueueSize() > kMaxQueuedTasks) {
        ctx->setError(WdoCode::InternalError, "Too many pending download tasks");
        return nullptr;
    }
    pool->submit(task);
    // The gauge is read after the hand-over, so it can include the new task, unless a thread has
    // already picked it up.
    if (metrics) {
        metrics->setGauge(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchThreadPoolQueueSize),
                          static_cast<double>(pool->getQueueSize()), 3);
    }
    return task;
}
