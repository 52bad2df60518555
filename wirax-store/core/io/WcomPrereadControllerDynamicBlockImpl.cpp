/*
 * Serves each read through a chain of fallbacks: ranges already in the file range cache, an eager
 * asynchronous fetch into it, a synchronous fetch, and a plain fetch into the caller's memory.
 * read checks the request, takes the range cache's lock and packs the request into a ReadState
 * that the later steps share. The last two steps clear the error left before them, so ctx ends
 * with the outcome of the last step tried. Cached and eager reads finish in hitContinuation, which
 * may start more read-ahead.
 */
#include "wirax-store/core/io/WcomPrereadControllerDynamicBlockImpl.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomPrefetcher.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"

namespace {

// Indexed by the result of fillWithCached, so the order must match the switch in read: 0 served, 1
// evicted, 2 absent, and 3 for the default branch, onto which larger results are clamped.
const char* const kOutcomeWords[] = {"hit", "evicted", "miss", "retry"};

}  // namespace

// What one read carries through its continuations.
struct WcomPrereadControllerDynamicBlockImpl::ReadState {
    // ctx and lock are references to what read works with, so a ReadState must not outlive that
    // call. The shared pointers keep the runtime and the caches alive even when close drops the
    // runtime meanwhile.
    std::shared_ptr<WdoHandleCtx>& ctx;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<WdoFileCacheManager> fileCache;
    std::shared_ptr<WdoCachedBlobManager> blobManager;
    Runtime::Lock& lock;
    Range r;
    char* dst;
    std::string fileName;
    std::string id;
};

WcomPrereadControllerDynamicBlockImpl::WcomPrereadControllerDynamicBlockImpl(
    std::shared_ptr<WcomPrefetchMetrics> metrics)
    : WcomPrereadControllerImpl(std::move(metrics)) {}

std::shared_ptr<WcomPrereadControllerDynamicBlockImpl> WcomPrereadControllerDynamicBlockImpl::factory(
    const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    // The object is made before its settings are checked because its address may become the
    // identifier. On a refusal it is simply released and the caller gets null.
    auto impl = std::make_shared<WcomPrereadControllerDynamicBlockImpl>(metrics);
    const auto fileName = options.find("fileName");
    if (fileName == options.end()) {
        return nullptr;
    }
    auto param = Runtime::Param::fromOptions(options);
    if (!param) {
        LOG(ERROR) << "Cannot build dynamic-block read-ahead for file " << fileName->second << ": " << param.error();
        return nullptr;
    }
    // The stream's uuid when its sink has one, else this object's address; the range cache
    // makes its blob-cache identity unique to this reader either way.
    std::string id;
    if (auto uuid = metrics ? metrics->getUUID() : nullptr; uuid && !uuid->empty()) {
        id = *uuid;
    } else {
        id = std::to_string(reinterpret_cast<uintptr_t>(impl.get()));
    }
    impl->prefetcherId_ = std::make_shared<std::string>(std::move(id));
    impl->runtime_ =
        std::make_shared<Runtime>(prefetcher, fileName->second, fileSize, *param, metrics, impl->prefetcherId_);
    if (!impl->runtime_->getFileCacheManager()) {
        return nullptr;  // the blob cache refused its settings and said why
    }
    return impl;
}

std::shared_ptr<WcomPrereadControllerImpl> makeDynamicBlockPrereadImpl(
    const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    return WcomPrereadControllerDynamicBlockImpl::factory(prefetcher, fileSize, options, metrics);
}

// Gives out a counted reference taken under the mutex, so a read that has started keeps its
// runtime while close runs on another thread.
std::shared_ptr<WcomPrereadControllerDynamicBlockImpl::Runtime> WcomPrereadControllerDynamicBlockImpl::getRuntime()
    const {
    std::lock_guard<std::mutex> guard(runtimeMutex_);
    return runtime_;
}

void WcomPrereadControllerDynamicBlockImpl::close() {
    // Declared outside the guarded block so that the reference is released after the mutex. If it
    // is the last one, the runtime's destructor then does not hold up getRuntime; with reads in
    // flight, the last of them destroys the runtime instead.
    std::shared_ptr<Runtime> dropped;
    {
        std::lock_guard<std::mutex> guard(runtimeMutex_);
        dropped.swap(runtime_);
    }
}

int64_t WcomPrereadControllerDynamicBlockImpl::getCacheManagedSize() const {
    auto runtime = getRuntime();
    auto manager = runtime ? runtime->getOrInitBlobManager() : nullptr;
    // A runtime without a blob manager also gives -1, so the value does not prove that the
    // controller was closed.
    if (!manager) {
        VLOG(50) << "CachedBlobManager is not initialized.";
        return -1;
    }
    return manager->getTotalManagedSize();
}

int64_t WcomPrereadControllerDynamicBlockImpl::getCleanedSize() const {
    auto runtime = getRuntime();
    auto manager = runtime ? runtime->getOrInitBlobManager() : nullptr;
    if (!manager) {
        VLOG(50) << "CachedBlobManager is not initialized.";
        return -1;
    }
    return manager->getCleanedSize();
}

std::unordered_map<std::string, std::string> WcomPrereadControllerDynamicBlockImpl::getDefaultOptions() {
    return Runtime::Param::defaultOptions();
}

void WcomPrereadControllerDynamicBlockImpl::count(WdoMetricsType type, WdoMetric id, int64_t value,
                                                  int32_t level) const {
    if (!metrics_) {
        return;
    }
    // The body runs once even for 0, so an empty read still reports its update. For 5000000000 the
    // sink gets 2147483647 twice and then 705032706.
    do {
        const auto step = static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
        metrics_->incCounter(type, wdoMetricName(id), step, level);
        value -= step;
    } while (value > 0);
}

void WcomPrereadControllerDynamicBlockImpl::read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                                 char* dst) {
    auto runtime = getRuntime();
    const std::string fileName = runtime ? *runtime->getFileName() : std::string("<null>");
    const std::string id = prefetcherId_ ? *prefetcherId_ : std::string("<null>");
    VLOG(99) << "Received read request on file " << fileName << " (prefetcherid: " << id << ") "
             << "offset " << offset << " length " << length;
    if (!runtime) {
        ctx->setError(1000, "Prereader already closed");
        return;
    }
    const int64_t fileSize = runtime->getFileSize();
    // Testing offset against fileSize first keeps the subtraction from going negative, and no sum
    // is formed that could overflow. With fileSize 100 and offset 90, a length of 10 passes and 11
    // is refused; offset 100 passes only with length 0.
    if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset) {
        LOG(WARNING) << "Request out of range fileSize " << fileSize << " (prefetcherid: " << id << ") "
                     << "request " << offset << "~" << length;
        ctx->setError(1000, "Request out of range");
        return;
    }
    // The fallbacks clear ctx and would wipe out an error the caller has not handled yet, so such
    // a read stops here with that error kept and dst untouched.
    if (!ctx->isOk()) {
        LOG(INFO) << "Invoked with a dirty handleCtx (prefetcherid: " << id << ") "
                  << "with message " << Runtime::messageOf(ctx) << ", returning directly";
        return;
    }

    const Range r{offset, offset + length};
    auto blobManager = runtime->getOrInitBlobManager();
    auto fileCache = runtime->getFileCacheManager();
    // The runtime is used under the range cache's lock only, so reads from several threads
    // never meet inside it.
    auto lock = fileCache->acquireExclusive();
    runtime->updatePrefetchSize(r);
    // Started once the lock is held, so the reported latency leaves out the time spent waiting for
    // other reads of this cache.
    CommonTimer timer;
    // Refused requests have returned by now: the totals count accepted reads, including those that
    // fail later.
    count(WDO_METRICS_DYNAMIC, WdoMetric::StreamReadTotalBytes, length, 3);
    count(WDO_METRICS_DYNAMIC, WdoMetric::StreamReadTotalCount, 1, 3);
    count(WDO_METRICS_STATIC, WdoMetric::PrefetchReadTotalBytes, length, 1);
    count(WDO_METRICS_STATIC, WdoMetric::PrefetchReadTotalCount, 1, 1);
    if (metrics_) {
        metrics_->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchReadRequestSize),
                                static_cast<double>(length), 1);
    }

    ReadState s{ctx, runtime, fileCache, blobManager, lock, r, dst, fileName, id};
    // Only 0 means that dst is completely filled. Results 1 and 2 lead to an eager fetch, and any
    // other value goes straight to the synchronous one.
    const int outcome = fileCache->fillWithCached(lock, ctx, r, dst, metrics_);
    switch (outcome) {
        case 0:
            VLOG(99) << "Satisfied request on file " << fileName << " range " << r
                     << " with already submitted prefetch "
                     << "(prefetcherid: " << id << ")";
            count(WDO_METRICS_DYNAMIC, WdoMetric::StreamPrefetchSatisfiedBytes, length, 3);
            count(WDO_METRICS_DYNAMIC, WdoMetric::StreamPrefetchSatisfiedRequestCount, 1, 3);
            count(WDO_METRICS_STATIC, WdoMetric::PrefetchSatisfiedBytes, length, 1);
            count(WDO_METRICS_STATIC, WdoMetric::PrefetchSatisfiedRequestCount, 1, 1);
            hitContinuation(s);
            break;
        case 1:
            VLOG(99) << "Trying to fill with evicted cached blob on file " << fileName << " (prefetcherid: " << id
                     << ")";
            runtime->avoidStampede(true);
            eagerFetch(s);
            break;
        case 2:
            eagerFetch(s);
            break;
        default:
            runtime->decreasePrefetchSize();
            syncRetry(s);
            break;
    }
    if (metrics_) {
        metrics_->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchReadLatency),
                                static_cast<double>(timer.elapsedMilli()), 1);
    }
    VLOG(2) << "Finished read request on file " << fileName << " (prefetcherid: " << id << ")"
            << " range " << r << " first try " << kOutcomeWords[std::clamp(outcome, 0, 3)] << " latency "
            << timer.elapsed2();
}

void WcomPrereadControllerDynamicBlockImpl::hitContinuation(ReadState& s) {
    // The request is recorded before the trigger runs, both under the lock that read took. dst is
    // already filled on either way into this method, so the read's bytes no longer depend on what
    // follows.
    s.runtime->setLastRequest(s.r);
    s.runtime->maybeTriggerPrefetch(s.lock, s.ctx, s.fileCache, s.r);
    // A read-ahead whose submission failed does not fail the read.
    s.ctx->clear();
}

// The two memory fallbacks below report under the catalogue's
// "wiraxsdk_prefetch_fallback_mem_insufficient_count", as the read-ahead trigger does: an
// update under a name the catalogue does not register would be dropped.
bool WcomPrereadControllerDynamicBlockImpl::memoryShort(ReadState& s) const {
    // A request as large as the free capacity already counts as short: 4 MiB against 4 MiB
    // available goes uncached, 3 MiB does not. With the option off the answer is false whatever
    // the sizes.
    return s.runtime->getParam().giveupPrefetchOnMemoryFull &&
           s.r.end - s.r.start >= s.blobManager->getAvailableCapacity();
}

void WcomPrereadControllerDynamicBlockImpl::eagerFetch(ReadState& s) {
    VLOG(99) << "Need to fetch eagerly on file " << s.fileName << " (prefetcherid: " << s.id << ") "
             << "range " << s.r;
    // Tested before anything is submitted, so a request the cache has no room for does not queue
    // downloads first.
    if (memoryShort(s)) {
        VLOG(80) << "Memory not sufficient for cached fetch (prefetcherid: " << s.id << ", filename: " << s.fileName
                 << "), "
                 << "falling back to non-cached";
        count(WDO_METRICS_STATIC, WdoMetric::PrefetchFallbackMemInsufficientCount, 2, 1);
        directFetch(s);
        return;
    }
    // This call gets no dst and so delivers no bytes to the caller. The fillWithCached below
    // collects them, and any result but 0 from it sends the read to syncRetry.
    const auto submitted = s.runtime->asyncFetch(s.lock, s.ctx, s.r, true);
    if (!s.ctx->isOk()) {
        VLOG(50) << "Failed to submit eager fetch in async on file " << s.fileName << " (prefetcherid: " << s.id
                 << "), "
                 << "message: " << Runtime::messageOf(s.ctx);
        syncRetry(s);
        return;
    }
    const int result = s.fileCache->fillWithCached(s.lock, s.ctx, s.r, s.dst, metrics_);
    if (result != 0) {
        VLOG(50) << "Failed to fill with eager fetched on file " << s.fileName << " range " << s.r
                 << " (prefetcherid: " << s.id << "), "
                 << "message: " << Runtime::messageOf(s.ctx);
        syncRetry(s);
        return;
    }
    // The submitted ranges may reach past the request. For a request 0 to 100 with submissions 0
    // to 100 and 100 to 300, the recorded range is 0 to 300. With nothing submitted, or nothing
    // beyond the request, it is the request itself. Taking front and back relies on the ranges
    // being in ascending order.
    if (!submitted.empty() && submitted.back().end > s.r.end) {
        s.fileCache->setLastPrefetchRange({submitted.front().start, submitted.back().end});
    } else {
        s.fileCache->setLastPrefetchRange(s.r);
    }
    hitContinuation(s);
}

void WcomPrereadControllerDynamicBlockImpl::syncRetry(ReadState& s) {
    VLOG(2) << "Retry eager fetch in sync on file " << s.fileName << " (prefetcherid: " << s.id << ") "
            << "range " << s.r;
    // Tested again because read can come here without passing eagerFetch, and because the free
    // capacity may have changed since eagerFetch looked.
    if (memoryShort(s)) {
        VLOG(80) << "Memory not sufficient for cached fetch on file " << s.fileName << " (prefetcherid: " << s.id
                 << "), "
                 << "falling back to non-cached";
        count(WDO_METRICS_STATIC, WdoMetric::PrefetchFallbackMemInsufficientCount, 2, 1);
        directFetch(s);
        return;
    }
    s.runtime->decreasePrefetchSize();
    // ctx may still hold the failure of the step before; left there, the isOk test below would
    // take it for a failure of this fetch.
    s.ctx->clear();
    s.runtime->syncFetch(s.lock, s.ctx, s.r, s.dst, metrics_);
    // Success ends the read without hitContinuation, so this method neither records the request
    // nor asks for more read-ahead.
    if (s.ctx->isOk()) {
        return;
    }
    VLOG(50) << "Sync fetch failed too on file " << s.fileName << " (prefetcherid: " << s.id << ") "
             << "range " << s.r << ", message: " << Runtime::messageOf(s.ctx);
    directFetch(s);
}

// Takes no room in the blob cache, which is why both memory checks lead here. No further step
// follows, so an error from this fetch stays in ctx for the caller.
void WcomPrereadControllerDynamicBlockImpl::directFetch(ReadState& s) {
    VLOG(2) << "Retry eager fetch without alloc on file " << s.fileName << " (prefetcherid: " << s.id << ") "
            << "range " << s.r;
    s.runtime->decreasePrefetchSize();
    count(WDO_METRICS_STATIC, WdoMetric::PrefetchFallbackNocacheCount, 1, 1);
    s.ctx->clear();
    // The bytes go straight to the caller: nothing of the range cache is touched meanwhile.
    s.lock.unlock();
    s.runtime->getPrefetcher()->fetch(s.ctx, s.r.start, s.r.end - s.r.start, s.dst, metrics_);
    // Taken back after a failed fetch as well, so the callers get the lock in the state in which
    // they passed it. Other reads may have changed the range cache meanwhile: code added below
    // must not rely on what was seen before the unlock.
    s.lock.lock();
    if (!s.ctx->isOk()) {
        LOG(ERROR) << "Fallback fetch failed (prefetcherid: " << s.id << ") "
                   << ", message " << Runtime::messageOf(s.ctx);
    }
}
