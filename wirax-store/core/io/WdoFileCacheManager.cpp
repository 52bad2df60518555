/*
 * Serves one reader's file reads from data held in the shared blob manager and starts the fetches
 * that fill it. A map cuts the file into adjacent pieces: fetched data enters through
 * insertPrefetchTask, which recuts the map around the new range, and leaves through
 * fillWithCached, which finds each piece's task, waits with the lock released and copies. The map
 * holds only weak references, so a blob can vanish between calls and its loss is noticed at a
 * later lookup. A generation number, raised when pieces are recut or reset, tells a reader that
 * gave up the lock whether its view still holds.
 */
#include "wirax-store/core/io/WdoFileCacheManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrefetcher.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// Gives an empty string when ctx carries no message, so log lines can append the result directly.
std::string messageOf(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : std::string();
}

// Each range cache gets a number of its own, so its identity differs from every other
// reader's even when they share a stream's id.
std::atomic<uint64_t> nextCacheNumber{0};

}  // namespace

WdoSyncPrefetchTask::WdoSyncPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, WcomRange<int64_t> range)
    : WcomPrefetchTask(std::move(buffer), range.start, range.length()) {
    // The task counts as ready from construction, so the buffer must already hold the range's
    // data; make() fetches first for that reason.
    markReady();
}

std::shared_ptr<WdoSyncPrefetchTask> WdoSyncPrefetchTask::make(const std::shared_ptr<WcomPrefetcher>& prefetcher,
                                                               std::shared_ptr<WdoHandleCtx>& ctx,
                                                               WcomRange<int64_t> range,
                                                               const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, WdoPage::READING);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    auto buffer = service->acquire(ctx, range.length(), options);
    // An error from acquire is passed on as it is; a null buffer without an error gets code 1000
    // below, so a null return always has a reason in ctx.
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!buffer) {
        ctx->setError(1000, "Failed to allocate malloc buffer");
        return nullptr;
    }
    prefetcher->bufferFetch(ctx, range.start, range.length(), buffer, metrics);
    // The page's state is the service's bookkeeping; its outcome must not replace the fetch's.
    auto stateCtx = std::make_shared<WdoHandleCtx>();
    if (!ctx->isOk()) {
        // The page was acquired in the READING state, so both outcomes move it on: DEFAULT after a
        // failed fetch, PREFETCHED after a good one.
        service->updateState(stateCtx, buffer, WdoPage::DEFAULT, nullptr);
        return nullptr;
    }
    service->updateState(stateCtx, buffer, WdoPage::PREFETCHED, nullptr);
    return std::make_shared<WdoSyncPrefetchTask>(buffer, range);
}

// The given id gets a process-wide number as suffix: the first cache made with id "s" becomes
// "s#1", the next "s#2". A negative size is stored as 0.
WdoFileCacheManager::WdoFileCacheManager(std::shared_ptr<WdoCachedBlobManager> blobManager,
                                         const std::shared_ptr<std::string>& prefetcherId,
                                         std::shared_ptr<std::string> fileName, int64_t fileSize,
                                         std::shared_ptr<WcomPrefetchMetrics> metrics,
                                         std::chrono::milliseconds waitLimit)
    : blobManager_(std::move(blobManager)),
      prefetcherId_(std::make_shared<std::string>(wcomOrNull(prefetcherId) + "#" + std::to_string(++nextCacheNumber))),
      fileName_(std::move(fileName)),
      metrics_(std::move(metrics)),
      fileSize_(std::max<int64_t>(fileSize, 0)),
      waitLimit_(waitLimit) {
    // Tests the argument, because fileSize_ has already been raised to 0 and no longer shows the
    // fault.
    if (fileSize < 0) {
        LOG(ERROR) << "File range cache of " << wcomOrNull(fileName_) << " (prefetcherid: " << *prefetcherId_
                   << ") given a negative file size " << fileSize << "; it caches nothing";
    }
    // The pieces cover the file from 0 to fileSize_ without gaps or overlaps, and every later
    // change keeps this. For size 0 the one piece is [0,0), and insideFile then refuses every
    // range.
    pieces_.emplace(Range{0, fileSize_}, RangeCachePack{});
}

WdoFileCacheManager::~WdoFileCacheManager() {
    auto lock = acquireExclusive();
    // Aborting comes first because it reaches the tasks through the blobs' weak pointers, which
    // can expire once clearAll unregisters the blobs. Unregistering alone would not stop a
    // download.
    abortAllTasks(lock);
    clearAll(lock);
}

std::vector<WdoFileCacheManager::Range> WdoFileCacheManager::getClosestEnclosingRanges(const Lock&, Range range) const {
    std::vector<Range> enclosing;
    // The largest possible end makes the search skip a piece that starts exactly at range.start;
    // stepping back then lands on the piece holding that start. With pieces [0,40), [40,60) and
    // [60,100), a request for [50,70) finds [60,100), steps back to [40,60) and returns both.
    auto it = pieces_.upper_bound(Range{range.start, std::numeric_limits<int64_t>::max()});
    if (it != pieces_.begin()) {
        --it;
    }
    for (; it != pieces_.end() && it->first.start < range.end; ++it) {
        // The end is tested because a request starting at or past the end of the file steps back
        // to a last piece it does not overlap.
        if (it->first.end > range.start || range.empty()) {
            enclosing.push_back(it->first);
        }
    }
    return enclosing;
}

// Tries the piece's own weak pointer first. Only with consultManager does it fall back to a lookup
// by locator, which also makes the blob the newest in its pool.
std::shared_ptr<WcomPrefetchTask> WdoFileCacheManager::pieceTask(const RangeCachePack& pack, Range piece,
                                                                 bool consultManager) const {
    if (auto blob = pack.blob.lock(); blob && blob->task()) {
        return blob->task();
    }
    if (consultManager) {
        if (auto blob = blobManager_->getBlob(locatorOf(piece))) {
            return blob->task();
        }
    }
    return nullptr;
}

std::vector<WdoFileCacheManager::Range> WdoFileCacheManager::calculateUncachedRanges(const Lock& lock, Range range,
                                                                                     bool countPending) const {
    std::vector<Range> uncached;
    for (const auto& piece : getClosestEnclosingRanges(lock, range)) {
        const auto& pack = pieces_.at(piece);
        std::shared_ptr<WcomPrefetchTask> task;
        if (pack.state == Registered) {
            // For a registered piece an expired pointer is enough to call it uncached. The map is
            // left unchanged here; fillWithCached resets such a piece when it meets it.
            task = pieceTask(pack, piece, false);
        } else if (pack.state == Downgraded) {
            if (auto blob = blobManager_->getBlob(locatorOf(piece))) {
                task = blob->task();
            }
        }
        if (!task || !(countPending || task->isReady())) {
            // Whole pieces are returned, not clipped to the request: in an untouched 100-byte
            // file, asking for [50,70) returns [0,100).
            uncached.push_back(piece);
        }
    }
    return uncached;
}

void WdoFileCacheManager::dropPiece(Range piece, uint64_t generation) {
    // Any change to the map since the caller's snapshot cancels the drop, even one to another
    // piece. A bad piece left behind this way is met again by the next read, which takes a fresh
    // snapshot.
    if (generation != generation_) {
        return;
    }
    blobManager_->unregisterBlob(locatorOf(piece));
    if (auto it = pieces_.find(piece); it != pieces_.end()) {
        // Reset rather than erased, so that the pieces still cover the whole file.
        it->second = RangeCachePack{};
    }
    ++generation_;
}

// ctx must come in without an error, because its state is read as each piece's outcome. Pieces are
// copied one after another, so dst may be partly written unless the result is Hit.
int WdoFileCacheManager::fillWithCached(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, Range range, char* dst,
                                        const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    const auto pieces = getClosestEnclosingRanges(lock, range);
    std::vector<std::pair<Range, std::shared_ptr<WcomPrefetchTask>>> sources;
    for (const auto& piece : pieces) {
        auto& pack = pieces_.at(piece);
        if (pack.state == Uncached) {
            return Miss;
        }
        if (pack.state == Registered) {
            // The manager evicts without telling this cache, so an expired pointer is how the
            // eviction shows up.
            auto blob = pack.blob.lock();
            if (!blob) {
                pack = RangeCachePack{};
                ++generation_;
                return Evicted;
            }
            if (!blob->task()) {
                pack = RangeCachePack{};
                ++generation_;
                return Miss;
            }
            // Holding the task itself keeps it alive through the wait, even if the manager drops
            // its blob meanwhile.
            sources.emplace_back(piece, blob->task());
        } else {
            auto task = pieceTask(pack, piece, true);
            if (!task) {
                pack = RangeCachePack{};
                ++generation_;
                return Miss;
            }
            sources.emplace_back(piece, std::move(task));
        }
    }

    // Every piece has a download; wait for the unfinished ones without the lock, all
    // together within one wait limit.
    CommonTimer timer;
    // Taken before the lock is released, to be compared after the wait with whatever other readers
    // did to the map.
    const uint64_t generation = generation_;
    bool pending = false;
    for (const auto& [piece, task] : sources) {
        if (!task->isReady()) {
            pending = true;
            VLOG(99) << "Sync wait for range " << piece << " in file " << wcomOrNull(fileName_)
                     << " (prefetcherid: " << *prefetcherId_ << ")";
        }
    }
    if (pending) {
        // One deadline serves all pieces: with a limit of 10000 ms, if the first takes 7000 ms,
        // the second has 3000 ms left.
        const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
        lock.unlock();
        for (const auto& [piece, task] : sources) {
            if (!task->waitReady(deadline)) {
                break;
            }
        }
        lock.lock();
    }

    for (const auto& [piece, task] : sources) {
        std::shared_ptr<WdoIOBuffer> buffer;
        if (task->isReady()) {
            buffer = task->getBuffer(ctx, metrics);
        } else {
            // Putting the timeout in ctx sends it down the same path as a failed download: the
            // piece is dropped and the result is Retry.
            ctx->setError(
                4117, ("Wait for prefetch task timeout after " + std::to_string(waitLimit_.count()) + " ms").c_str());
        }
        // For request [50,70) and piece [40,60), start is 50, length 10 and sourceOffset 10, so
        // bytes 10 to 19 of the page go to the front of dst. Piece [60,100) then gives its first
        // 10 bytes to dst + 10.
        const int64_t start = std::max(piece.start, range.start);
        const int64_t length = std::min(piece.end, range.end) - start;
        const int64_t sourceOffset = start - piece.start;
        std::shared_ptr<WdoPageData> data;
        if (ctx->isOk() && dst) {
            data = buffer ? buffer->getPageData(ctx) : nullptr;
            if (!ctx->isOk() || !data) {
                // A lost page is reported as Evicted, not as a failure, so the error is cleared
                // before returning.
                ctx->clear();
                dropPiece(piece, generation);
                return Evicted;
            }
            if (static_cast<int64_t>(data->size()) < sourceOffset + length) {
                // The download's page holds less than its range: the task failed.
                ctx->setError(WdoCode::IOError, ("buffer length is " + std::to_string(data->size()) + " expected " +
                                                 std::to_string(piece.length()))
                                                    .c_str());
            }
        }
        if (!ctx->isOk()) {
            LOG(WARNING) << "Got an unhealthy prefetch task on file " << wcomOrNull(fileName_)
                         << " (prefetcherid: " << *prefetcherId_ << ")"
                         << " range " << piece << ", code " << ctx->getStatus()->code << " msg " << messageOf(ctx)
                         << " . Removing unhealthy task from cached.";
            dropPiece(piece, generation);
            return Retry;
        }
        if (timer.elapsedMilli() >= 1) {
            VLOG(2) << "Waited on range " << piece << " in file " << wcomOrNull(fileName_)
                    << " (prefetcherid: " << *prefetcherId_ << ")"
                    << " for " << timer.elapsed2();
        }
        if (dst) {
            std::memcpy(dst + (start - range.start), data->data() + sourceOffset, static_cast<size_t>(length));
        }
        // False means the blob is gone or was moved to the second-chance pool, so later reads must
        // look it up through the manager. The generation test avoids demoting a newer registration
        // of the same range.
        if (!blobManager_->touchBlob(locatorOf(piece), Range{start, start + length}) && generation == generation_) {
            if (auto it = pieces_.find(piece); it != pieces_.end() && it->second.state != Uncached) {
                it->second.state = Downgraded;
            }
        }
    }
    return Hit;
}

void WdoFileCacheManager::insertPrefetchTask(const Lock& lock, Range range, std::shared_ptr<WcomPrefetchTask> task) {
    if (!insideFile(range) || !task) {
        LOG(WARNING) << "Refused to register prefetch task on file " << wcomOrNull(fileName_)
                     << " (prefetcherid: " << *prefetcherId_ << ") range " << range << " of a file of " << fileSize_
                     << " bytes";
        return;
    }
    const auto enclosing = getClosestEnclosingRanges(lock, range);
    // insideFile has ensured a non-empty range within the file, so at least one piece overlaps and
    // front() and back() exist.
    const int64_t first = enclosing.front().start;
    const int64_t last = enclosing.back().end;
    for (const auto& piece : enclosing) {
        // A blob is found only by its exact range, so a partly overlapped piece cannot be trimmed
        // and goes whole. Inserting [50,70) over [40,60) and [60,100) leaves [40,50) uncached,
        // [50,70) registered and [70,100) uncached.
        blobManager_->unregisterBlob(locatorOf(piece));
        pieces_.erase(piece);
    }
    if (first < range.start) {
        pieces_.emplace(Range{first, range.start}, RangeCachePack{});
    }
    // Registering may evict older blobs, including this cache's own; their pieces keep the
    // Registered state until a read finds the pointer expired.
    auto blob = blobManager_->registerBlob(locatorOf(range), std::move(task));
    pieces_.emplace(range, RangeCachePack{Registered, blob});
    if (range.end < last) {
        pieces_.emplace(Range{range.end, last}, RangeCachePack{});
    }
    ++generation_;
}

void WdoFileCacheManager::countFetch(WdoMetric staticCount, WdoMetric staticBytes, WdoMetric streamCount,
                                     WdoMetric streamBytes, int64_t bytes) {
    if (!metrics_) {
        return;
    }
    metrics_->incCounter(WDO_METRICS_STATIC, wdoMetricName(staticCount), 1, 1);
    metrics_->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(streamCount), 1, 3);
    // Counter steps are 32-bit: a larger byte count goes in several steps, never truncated.
    for (int64_t left = bytes; left > 0;) {
        // 3000000000 bytes go as 2147483647 and then 852516353.
        const auto step = static_cast<int32_t>(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
        metrics_->incCounter(WDO_METRICS_STATIC, wdoMetricName(staticBytes), step, 1);
        metrics_->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(streamBytes), step, 3);
        left -= step;
    }
}

void WdoFileCacheManager::submitAsyncPrefetch(const Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx,
                                              const std::shared_ptr<WcomPrefetcher>& prefetcher, Range range,
                                              const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    if (range.empty()) {
        VLOG(99) << "Skipping empty prefetch range " << range << " on file " << wcomOrNull(fileName_);
        return;
    }
    if (!insideFile(range)) {
        ctx->setError(1000, "Request out of range");
        return;
    }
    VLOG(2) << "Submitting prefetch task on file " << wcomOrNull(fileName_) << " (prefetcherid: " << *prefetcherId_
            << ")"
            << " range " << range;
    auto task = prefetcher->submitPrefetchTask(ctx, range.start, range.length(), metrics);
    if (!ctx->isOk() || !task) {
        // A missing task without an error is turned into one, so the caller can rely on ctx alone
        // to see that nothing was registered.
        if (ctx->isOk()) {
            ctx->setError(1000, "Prefetch task was not submitted");
        }
        VLOG(50) << "Failed to submit prefetch task on file " << wcomOrNull(fileName_)
                 << " (prefetcherid: " << *prefetcherId_ << ")"
                 << " range " << range << ", message : " << messageOf(ctx);
        return;
    }
    insertPrefetchTask(lock, range, std::move(task));
    countFetch(WdoMetric::PrefetchAsyncFetchCount, WdoMetric::PrefetchAsyncFetchBytes,
               WdoMetric::StreamPrefetchAsyncFetchCount, WdoMetric::StreamPrefetchAsyncFetchBytes, range.length());
}

std::shared_ptr<WcomPrefetchTask> WdoFileCacheManager::performSyncPrefetch(
    Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WcomPrefetcher>& prefetcher, Range range,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    if (range.empty()) {
        VLOG(99) << "Skipping empty sync fetch range " << range << " on file " << wcomOrNull(fileName_);
        return nullptr;
    }
    if (!insideFile(range)) {
        ctx->setError(1000, "Request out of range");
        return nullptr;
    }
    VLOG(2) << "Performing sync prefetch on file " << wcomOrNull(fileName_) << " (prefetcherid: " << *prefetcherId_
            << ")"
            << " range " << range;
    // Other readers may recut the map during the fetch. That is harmless to the insert below,
    // which looks up the overlapping pieces afresh; if two readers fetch the same range, the later
    // registration replaces the earlier.
    lock.unlock();
    auto task = WdoSyncPrefetchTask::make(prefetcher, ctx, range, metrics);
    lock.lock();
    if (!ctx->isOk() || !task) {
        VLOG(30) << "Failed to perform sync fetch on file " << wcomOrNull(fileName_)
                 << " (prefetcherid: " << *prefetcherId_ << ")"
                 << " range " << range << ", message : " << messageOf(ctx);
        return nullptr;
    }
    // The task is passed as a copy and also returned, so the caller can use its data even if the
    // blob is evicted soon after.
    insertPrefetchTask(lock, range, task);
    countFetch(WdoMetric::PrefetchSyncFetchCount, WdoMetric::PrefetchSyncFetchBytes,
               WdoMetric::StreamPrefetchSyncFetchCount, WdoMetric::StreamPrefetchSyncFetchBytes, range.length());
    return task;
}

void WdoFileCacheManager::abortAllTasks(const Lock&) {
    for (const auto& [piece, pack] : pieces_) {
        // Finished tasks are left alone, and pieces whose blob has expired are passed over.
        if (auto blob = pack.blob.lock(); blob && blob->task() && !blob->task()->isReady()) {
            blob->task()->setSkip(true);
        }
    }
}

void WdoFileCacheManager::clearAll(const Lock&) {
    VLOG(99) << "Clear all cached for file " << wcomOrNull(fileName_) << " (prefetcherid: " << *prefetcherId_ << ")";
    for (const auto& [piece, pack] : pieces_) {
        // Called for uncached pieces too, since an unknown locator is a no-op. Downloads in flight
        // are not cancelled here; abortAllTasks must run before this for that.
        blobManager_->unregisterBlob(locatorOf(piece));
    }
    pieces_.clear();
    pieces_.emplace(Range{0, fileSize_}, RangeCachePack{});
    // Keeps a reader still waiting in fillWithCached from dropping or demoting pieces of the new
    // map.
    ++generation_;
}

std::vector<std::pair<WdoFileCacheManager::Range, int32_t>> WdoFileCacheManager::getPieces(const Lock&) const {
    std::vector<std::pair<Range, int32_t>> out;
    for (const auto& [piece, pack] : pieces_) {
        out.emplace_back(piece, pack.state);
    }
    return out;
}
