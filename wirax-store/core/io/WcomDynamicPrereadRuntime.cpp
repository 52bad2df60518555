/*
 * Adapts one stream's read-ahead window and turns byte ranges into aligned, merged and split
 * downloads. updatePrefetchSize compares each request with lastRequest_ and grows or shrinks
 * prefetchSize_; maybeTriggerPrefetch then places a window of that size after the last prefetched
 * range and submits it through asyncFetch. syncFetch and asyncFetch both make room in the shared
 * blob cache before downloading, and evicting other streams' data feeds back through
 * avoidStampede, which can also tighten the bounds in param_ for good. Failures travel in ctx, so
 * its status has to be checked after each step that receives it.
 */
#include "wirax-store/core/io/WcomDynamicPrereadRuntime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrefetcher.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"

namespace {

// Above this many queued downloads the download pool counts as busy (at it, for a fetch
// that must go out now).
constexpr int kBusyQueuedDownloads = 18;

// A product of non-negative sizes, saturated instead of wrapped.
int64_t saturatedTimes(double size, double factor) {
    const double v = size * factor;
    // int64 max becomes 2^63 as a double, so whatever passes this test fits the cast. Written as a
    // negation, it also sends NaN to the saturated result, because a comparison with NaN is false.
    if (!(v < static_cast<double>(std::numeric_limits<int64_t>::max()))) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(v);
}

std::string textOrNull(const std::shared_ptr<std::string>& text) { return text ? *text : std::string("<null>"); }

}  // namespace

std::string WcomDynamicPrereadRuntime::messageOf(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : std::string();
}

// fileCache_ is declared before the members it is built from, so it is created in the body, once
// they are initialised. With coldStart the window begins at 0, and with a positive minPrefetchSize
// nothing is read ahead until sequential reads have raised it to that size.
WcomDynamicPrereadRuntime::WcomDynamicPrereadRuntime(std::shared_ptr<WcomPrefetcher> prefetcher,
                                                     const std::string& fileName, int64_t fileSize, const Param& param,
                                                     std::shared_ptr<WcomPrefetchMetrics> metrics,
                                                     std::shared_ptr<std::string> prefetcherId)
    : param_(param),
      fileName_(std::make_shared<std::string>(fileName)),
      fileSize_(fileSize),
      prefetcherId_(std::move(prefetcherId)),
      prefetcher_(std::move(prefetcher)),
      metrics_(std::move(metrics)),
      prefetchSize_(param.coldStart ? 0 : param.minPrefetchSize) {
    static std::once_flag revisionLine;
    std::call_once(revisionLine, [] { LOG(INFO) << "Revision 12: shrink prefetch size to avoid stampede"; });
    VLOG(99) << "Initializing prefetcher " << textOrNull(prefetcherId_) << " on file " << *fileName_ << " size "
             << fileSize_ << " with options " << param_.toString();
    if (getOrInitBlobManager()) {
        fileCache_ = std::make_shared<WdoFileCacheManager>(blobManager_, prefetcherId_, fileName_, fileSize_, metrics_);
    }
}

std::shared_ptr<WdoCachedBlobManager> WcomDynamicPrereadRuntime::getOrInitBlobManager() {
    if (blobManager_) {
        return blobManager_;
    }
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    // The cache gets the part of the memory pool below its high-water ratio, less the overhead
    // share. A 10 GiB pool with a ratio of 0.8 gives 8 GiB, and an overhead of 0.1 leaves about
    // 7.2 GiB.
    const auto ioBytes = static_cast<int64_t>(static_cast<double>(pool.capacity.load()) * pool.highRatio.load());
    const auto capacity =
        static_cast<int64_t>(static_cast<double>(ioBytes) * (1.0 - static_cast<double>(param_.cacheCapacityOverhead)));
    // Stays empty when the cleaner is disabled, so idleTimeInSeconds has no effect then.
    std::optional<int64_t> idleSeconds;
    if (param_.enableCleaner) {
        idleSeconds = param_.idleTimeInSeconds;
    }
    blobManager_ =
        WdoCachedBlobManager::getOrInit(capacity, idleSeconds, param_.cleanFullyAccessed, param_.secondChanceCapacity);
    return blobManager_;
}

// The exchange yields the previous size in the same atomic step, so the logged transition is the
// one that took place. A null verb, or an unchanged size, logs nothing.
void WcomDynamicPrereadRuntime::setPrefetchSize(int64_t size, const char* verb) {
    const auto old = prefetchSize_.exchange(size);
    if (verb != nullptr && old != size) {
        VLOG(50) << "Prefetch size for file " << *fileName_ << " at stream " << textOrNull(prefetcherId_) << " " << verb
                 << " " << old << " --> " << size;
    }
}

// Has to run while lastRequest_ still holds the previous request; storing the new one first would
// compare the request with itself and make any non-empty read look sequential.
void WcomDynamicPrereadRuntime::updatePrefetchSize(const Range& r) {
    const int64_t floor = param_.coldStart ? 0 : param_.minPrefetchSize;
    const auto current = prefetchSize_.load();
    // Brings the window back inside the current bounds before judging the request. Under coldStart
    // the floor is 0, so a closed window stays closed here and only increasePrefetchSize opens it.
    setPrefetchSize(current < floor ? floor : std::min(current, param_.maxPrefetchSize), nullptr);
    VLOG(99) << "Updating prefetch size for file " << *fileName_ << " (prefetcherid: " << textOrNull(prefetcherId_)
             << ") "
             << "_cumulativeContiguousLength " << cumulativeContiguousLength_ << " current _prefetchSize "
             << prefetchSize_.load() << " on request " << r;
    const Range& p = lastRequest_;
    // Wide arithmetic: a seek range near the type's limit must not wrap the bounds.
    const __int128 seek = param_.seekIgnoreRange;
    // The new start must lie strictly within seekIgnoreRange of the previous request on either
    // side. After a read of [10 MiB, 11 MiB) with the default 2 MiB, starts above 8 MiB and below
    // 13 MiB count as sequential. An empty previous request never does.
    const bool sequential = p.end - p.start > 0 && static_cast<__int128>(p.start) - seek < r.start &&
                            static_cast<__int128>(r.start) < p.end + seek;
    if (!sequential) {
        cumulativeContiguousLength_ = 0;
        decreasePrefetchSize();
        return;
    }
    // Progress is the larger of the distance between the two ends and the request's own length.
    // Going from [0, 1 MiB) to [2 MiB, 3 MiB) counts 2 MiB, skipped gap included, while repeating
    // the same 1 MiB read still counts 1 MiB.
    const int64_t step = std::max<int64_t>(std::llabs(p.end - r.end), r.end - r.start);
    // The limit is tested before adding, since signed overflow is undefined.
    cumulativeContiguousLength_ = cumulativeContiguousLength_ > std::numeric_limits<int64_t>::max() - step
                                      ? std::numeric_limits<int64_t>::max()
                                      : cumulativeContiguousLength_ + step;
    // A larger window needs more sequential reading before it grows again. With the defaults a 16
    // MiB window needs about 14.4 MiB, while a window of 0 needs minDownloadBlock, 1 MiB. The
    // counter restarts after each growth step.
    const int64_t threshold =
        std::max(param_.minDownloadBlock,
                 saturatedTimes(static_cast<double>(prefetchSize_.load()), 1 - param_.triggerDistanceWrtPrefetchSize));
    if (cumulativeContiguousLength_ >= threshold) {
        cumulativeContiguousLength_ = 0;
        increasePrefetchSize();
    }
}

void WcomDynamicPrereadRuntime::increasePrefetchSize() {
    VLOG(99) << "Try increasing prefetch size";
    const auto current = prefetchSize_.load();
    // A window below the minimum jumps straight to it, because multiplying 0 would never open it.
    // With the defaults the steps are 0, 1 MiB, 2 MiB, 4 MiB and so on up to 256 MiB.
    const int64_t next =
        current < param_.minPrefetchSize
            ? param_.minPrefetchSize
            : std::min(saturatedTimes(static_cast<double>(current), param_.increaseRate), param_.maxPrefetchSize);
    setPrefetchSize(next, "increased");
}

void WcomDynamicPrereadRuntime::decreasePrefetchSize() {
    VLOG(99) << "Try decreasing prefetch size";
    int64_t next = saturatedTimes(static_cast<double>(prefetchSize_.load()), 1 / param_.decreaseRate);
    // A window that falls below the minimum closes under coldStart and otherwise rests at the
    // minimum. With the defaults 16 MiB shrinks to 4 MiB, then 1 MiB, then 0.
    if (next < param_.minPrefetchSize) {
        next = param_.coldStart ? 0 : param_.minPrefetchSize;
    }
    setPrefetchSize(next, "decreased");
}

void WcomDynamicPrereadRuntime::countStatic(WdoMetric id, int32_t value, int32_t level) {
    if (metrics_) {
        metrics_->incCounter(WDO_METRICS_STATIC, wdoMetricName(id), value, level);
    }
}

// OFF leaves the window alone here, though maybeTriggerPrefetch may still give up on a window that
// does not fit.
void WcomDynamicPrereadRuntime::avoidStampede(bool hard) {
    if (param_.avoidStampede == Param::OFF) {
        return;
    }
    decreasePrefetchSize();
    if (param_.avoidStampede == Param::UNRECOVERABLE && hard) {
        // Read after the decrease, so the reduced size becomes the permanent ceiling of this
        // stream's own copy of the settings: 16 MiB shrinks to 4 MiB and never exceeds that again.
        // The minimum is lowered along with it to stay at or below the maximum. If the decrease
        // gave 0, both bounds become 0 and read-ahead stays off.
        const auto size = prefetchSize_.load();
        param_.maxPrefetchSize = size;
        param_.minPrefetchSize = std::min(param_.minPrefetchSize, size);
        countStatic(WdoMetric::PrefetchAvoidStampedeUnrecoverableCount, 1, 1);
    } else {
        countStatic(WdoMetric::PrefetchAvoidStampedeRecoverableCount, 1, 1);
    }
}

std::vector<WcomDynamicPrereadRuntime::Range> WcomDynamicPrereadRuntime::splitDownloadRange(const Range& range) const {
    std::vector<Range> pieces;
    const int64_t len = range.end - range.start;
    if (len <= 0) {
        return pieces;
    }
    const int64_t n = param_.downloadSplits;
    const int64_t lo = param_.minDownloadBlock;
    const int64_t hi = param_.maxDownloadBlock;
    // Long ranges are cut from the end in maxDownloadBlock pieces, and a remainder between one and
    // two blocks is halved so that no tiny piece is left. With one split and a 4 MiB maximum, 10
    // MiB yields pieces of 3, 3 and 4 MiB in file order. The products are computed in 128 bits so
    // that large settings cannot overflow.
    if (static_cast<__int128>(n) * hi <= len) {
        int64_t e = range.end;
        while (e - range.start > 0) {
            const int64_t l = e - range.start;
            if (l > 2 * static_cast<__int128>(hi)) {
                pieces.push_back({e - hi, e});
                e -= hi;
            } else if (l > hi) {
                const int64_t half = l / 2;
                pieces.push_back({e - half, e});
                pieces.push_back({range.start, e - half});
                break;
            } else {
                pieces.push_back({range.start, e});
                break;
            }
        }
        // The pieces were collected back to front; asyncFetch relies on ascending order when it
        // takes the end of the last piece as the end of the remaining work.
        std::reverse(pieces.begin(), pieces.end());
    } else if (static_cast<__int128>(n) * lo <= len) {
        // Here each of the n pieces holds at least minDownloadBlock. The division rounds down and
        // the last piece takes the leftover bytes, so the pieces still tile the range.
        const int64_t step = len / n;
        for (int64_t i = 0; i < n; ++i) {
            pieces.push_back({range.start + i * step, i + 1 == n ? range.end : range.start + (i + 1) * step});
        }
    } else if (len < lo) {
        pieces.push_back(range);
    } else {
        // Reached only with more than one split, when the range is too short to give each split a
        // minimum block. Minimum blocks are cut from the front until less than two remain, and the
        // rest goes as one piece: with a 1 MiB minimum, 2.5 MiB becomes 1 MiB and 1.5 MiB.
        int64_t s = range.start;
        while (range.end - s > 0) {
            const int64_t l = range.end - s;
            const int64_t take = l < 2 * static_cast<__int128>(lo) ? l : lo;
            pieces.push_back({s, s + take});
            s += take;
        }
    }
    return pieces;
}

int64_t WcomDynamicPrereadRuntime::alignUp(int64_t x) const {
    const int64_t u = param_.minDownloadBlock;
    // Adding u - 1 could overflow near the type's limit, so the largest aligned value is returned
    // there instead.
    if (x > std::numeric_limits<int64_t>::max() - (u - 1)) {
        return alignDown(std::numeric_limits<int64_t>::max());
    }
    return alignDown(x + u - 1);
}

// With 1 MiB blocks and a 5.5 MiB file, [1.5 MiB, 2.2 MiB) becomes [1 MiB, 3 MiB), while a request
// ending at 5.2 MiB is extended only to 5.5 MiB. The end is therefore unaligned only at the end of
// the file.
WcomDynamicPrereadRuntime::Range WcomDynamicPrereadRuntime::alignedWithinFile(const Range& r) const {
    return {std::max<int64_t>(alignDown(r.start), 0), std::min(alignUp(r.end), fileSize_)};
}

// Coroutine downloads are measured against the controller's own limit, pool downloads against the
// fixed constant. With exactly 18 queued in the pool, the atLimit form reports busy and the other
// does not.
bool WcomDynamicPrereadRuntime::downloadBusy(bool atLimit, int64_t& probed) const {
    auto& resources = WcomResourceManager::Instance();
    if (prefetcher_->isAsyncDownload()) {
        auto controller = resources.getDownloadCoroutineController();
        probed = controller->getPendingCount();
        const auto limit = controller->getLimit();
        return atLimit ? probed >= limit : probed > limit;
    }
    probed = resources.getDownloadThreadPool()->getQueueSize();
    return atLimit ? probed >= kBusyQueuedDownloads : probed > kBusyQueuedDownloads;
}

void WcomDynamicPrereadRuntime::syncFetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, const Range& r, char* dst,
                                          const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    const auto id = textOrNull(prefetcherId_);
    VLOG(99) << "Start to sync fetch on file " << *fileName_ << ", (size " << fileSize_ << "), range " << r
             << ", with prefetcherid " << id;
    const Range a = alignedWithinFile(r);
    VLOG(99) << "Fetch range aligned to " << a << " on file " << *fileName_ << ", with prefetcherid " << id;
    // Room is requested before the download starts and for the aligned size, since that is what
    // gets cached. A positive result means that other streams lost data, which is the hard case of
    // avoidStampede.
    if (blobManager_->ensureSpaceFor(fileCache_->getPrefetcherId(), a.end - a.start) > 0) {
        VLOG(99) << "Prefetcher of " << *fileName_ << " (prefetcherid: " << id << ") "
                 << "prefetch streams while sync fetching range " << r;
        avoidStampede(true);
    }
    auto task = fileCache_->performSyncPrefetch(lock, ctx, prefetcher_, a, metrics);
    if (!ctx->isOk()) {
        return;
    }
    // With a null dst or an empty request the range is still fetched and registered, but nothing
    // is copied.
    if (dst != nullptr && r.end > r.start) {
        auto buffer = task ? task->getBuffer(ctx, metrics) : nullptr;
        if (!ctx->isOk()) {
            return;
        }
        auto data = buffer ? buffer->getPageData(ctx) : nullptr;
        if (!ctx->isOk()) {
            return;
        }
        // The page must hold the whole request: a short page is a failed fetch, never a
        // read past its end.
        if (!data || static_cast<int64_t>(data->size()) < r.end - a.start) {
            ctx->setError(1000, "sync fetched page is shorter than the request");
            return;
        }
        // The page begins at a.start, so the request sits at an offset: for [1.5 MiB, 2.2 MiB)
        // aligned to [1 MiB, 3 MiB), the copy starts 0.5 MiB in. The size check above covers this
        // offset plus the request's length.
        std::memcpy(dst, data->data() + (r.start - a.start), static_cast<size_t>(r.end - r.start));
    }
    // The blob is identified by the aligned range, while the access recorded is the part that was
    // requested. A failed fetch returns earlier and leaves no access behind.
    blobManager_->touchBlob(WdoCachedBlobLocator{fileCache_->getPrefetcherId(), fileName_, a}, r);
}

std::vector<WcomDynamicPrereadRuntime::Range> WcomDynamicPrereadRuntime::asyncFetch(Lock& lock,
                                                                                    std::shared_ptr<WdoHandleCtx>& ctx,
                                                                                    const Range& r, bool eager) {
    const auto id = textOrNull(prefetcherId_);
    VLOG(99) << "Start to async fetch on file " << *fileName_ << " (size " << fileSize_ << ", prefetcherid: " << id
             << ") "
             << "range " << r;
    if (r.start >= fileSize_) {
        ctx->setError(1000, "requesting range over end of file");
        return {};
    }
    const Range a = alignedWithinFile(r);
    VLOG(99) << "Fetch range aligned to " << a << " on file " << *fileName_ << ", with prefetcherid " << id;
    auto pieces = fileCache_->calculateUncachedRanges(lock, a, true);
    // An empty result with ctx still ok means that there was nothing to download; failures are
    // told apart by ctx, not by the returned list.
    if (pieces.empty()) {
        VLOG(99) << "Range " << a << " of file " << *fileName_ << " (prefetcherid: " << id << ") "
                 << "is already fully cached, nothing to fetch";
        return {};
    }
    // The outer pieces may reach beyond the aligned range and are trimmed to it. Each trim is made
    // only when the piece overlaps the range on that side, so it cannot turn a piece inside out.
    if (a.start < pieces.front().end) {
        pieces.front().start = std::max(pieces.front().start, a.start);
    }
    if (pieces.back().start < a.end) {
        pieces.back().end = std::min(pieces.back().end, a.end);
    }

    // Pieces separated by no more than this gap are joined, trading a repeated download of the
    // hole for fewer requests. With a 1 MiB gap, [0, 1 MiB) and [2 MiB, 3 MiB) become [0, 3 MiB).
    // Only the last merged range is compared, so the pieces have to arrive in ascending order.
    const int64_t gap =
        param_.forceSplitDownloadByAlign > 0 ? param_.forceSplitDownloadByAlign : param_.minDownloadBlock;
    std::vector<Range> merged;
    for (const auto& piece : pieces) {
        if (!merged.empty() && static_cast<__int128>(piece.start) <= static_cast<__int128>(merged.back().end) + gap) {
            merged.back().end = std::max(merged.back().end, piece.end);
        } else {
            merged.push_back(piece);
        }
    }

    std::vector<Range> finals;
    for (const auto& range : merged) {
        if (param_.forceSplitDownloadByAlign < 1) {
            const auto split = splitDownloadRange(range);
            finals.insert(finals.end(), split.begin(), split.end());
            continue;
        }
        // Forced splitting cuts at multiples of the unit counted from the start of the file, not
        // of the range. With a 4 MiB unit, [3 MiB, 10 MiB) gives [3, 4), [4, 8) and [8, 10). Cuts
        // stop strictly before the end, so a range ending on a multiple gets no empty tail.
        const int64_t unit = param_.forceSplitDownloadByAlign;
        int64_t start = range.start;
        // Wide arithmetic: a unit near the type's limit must not wrap the next cut.
        for (__int128 cut = static_cast<__int128>(range.start / unit + 1) * unit; cut < range.end; cut += unit) {
            finals.push_back({start, static_cast<int64_t>(cut)});
            start = static_cast<int64_t>(cut);
        }
        finals.push_back({start, range.end});
    }

    if (VLOG_IS_ON(99)) {
        std::string listed = "{";
        for (const auto& f : finals) {
            listed += f.toString() + ",";
        }
        VLOG(99) << "Final fetching ranges for file " << *fileName_ << " (prefetcherid: " << id << "): " << listed
                 << "}";
    }
    // Space is reserved once for all pieces, counting the merged holes but not the cached parts
    // left out. A shrink triggered by this affects later windows, not the pieces already planned
    // here.
    int64_t total = 0;
    for (const auto& f : finals) {
        total += f.end - f.start;
    }
    if (blobManager_->ensureSpaceFor(fileCache_->getPrefetcherId(), total) > 0) {
        VLOG(99) << "Prefetcher of " << *fileName_ << " (prefetcherid: " << id << ") "
                 << "is stamping on other prefetch streams while async fetching range " << r;
        avoidStampede(true);
    }

    std::vector<Range> submitted;
    for (size_t i = 0; i < finals.size(); ++i) {
        Range f = finals[i];
        int64_t probed = 0;
        // Probed again for each piece, because the submissions of this very loop can fill the
        // queue.
        const bool busy = downloadBusy(true, probed);
        if (busy && !eager) {
            VLOG(99) << "Download pool busy, discarding the remainder for file " << *fileName_
                     << " (prefetcherid: " << id << ") "
                     << "starting at " << f.start;
            ctx->setError(1000, "Abandon some task due to busy download pool.");
            countStatic(WdoMetric::PrefetchFallbackTaskBusy, 2, 1);
            return submitted;
        }
        if (busy) {
            // The current piece is stretched to the end of the last one, including any hole
            // between them. With [0, 4), [4, 8) and [20, 24) planned and the pool found busy at
            // the second, one download of [4, 24) is submitted and the loop ends.
            f.end = finals.back().end;
            VLOG(99) << "Download pool busy, submit the rest of prefetch for file " << *fileName_
                     << " (prefetcherid: " << id << ") "
                     << "in one go " << f;
        }
        fileCache_->submitAsyncPrefetch(lock, ctx, prefetcher_, f, metrics_);
        // The failed piece is left out, so the returned list names only downloads that were
        // accepted.
        if (!ctx->isOk()) {
            return submitted;
        }
        submitted.push_back(f);
        if (busy) {
            break;
        }
    }
    return submitted;
}

// Every early return before the submission leaves the last prefetch range untouched, so a later
// read can try the same window again.
void WcomDynamicPrereadRuntime::maybeTriggerPrefetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx,
                                                     const std::shared_ptr<WdoFileCacheManager>& fileCache,
                                                     const Range& r) {
    const int64_t w = prefetchSize_.load();
    if (w < param_.minPrefetchSize || r.end >= fileSize_) {
        return;
    }
    const auto id = textOrNull(prefetcherId_);
    const Range last = fileCache->getLastPrefetchRange();
    // The trigger point scales with the window but is never nearer than minPrefetchDistance. With
    // a 16 MiB window, a share of 0.1 and a last window ending at 32 MiB, reads ending before
    // about 30.4 MiB fire nothing.
    const int64_t distance = std::max(saturatedTimes(static_cast<double>(w), param_.triggerDistanceWrtPrefetchSize),
                                      param_.minPrefetchDistance);
    if (static_cast<__int128>(r.end) < static_cast<__int128>(last.end) - distance) {
        return;
    }
    const int64_t reach =
        last.end > std::numeric_limits<int64_t>::max() - w ? std::numeric_limits<int64_t>::max() : last.end + w;
    // Rounding down comes before the clamp, so the final window can still reach an unaligned end
    // of file: from 32 MiB with a 16 MiB window and a 40.5 MiB file, it covers [32 MiB, 40.5 MiB).
    const int64_t windowEnd = std::min(alignDown(reach), fileSize_);
    const Range window{last.end, windowEnd};
    // Happens when the last window already reached the end of the file, or when the read-ahead
    // size is too small to reach the next block boundary.
    if (window.end <= window.start) {
        return;
    }
    // Recorded before the busy and memory checks, so the summary includes windows that are then
    // abandoned.
    if (metrics_) {
        metrics_->updateSummary(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchFetchSize),
                                static_cast<double>(window.end - window.start), 2);
    }
    int64_t probed = 0;
    if (downloadBusy(false, probed)) {
        VLOG(99) << "Probed " << probed << " pending downloads for file " << *fileName_ << " (prefetcherid: " << id
                 << "), abort prefetch submission";
        countStatic(WdoMetric::PrefetchFallbackTaskBusy, 2, 1);
        return;
    }
    const int64_t available = blobManager_->getAvailableCapacity();
    // A window exactly as large as the free capacity counts as not fitting. The shrink applies to
    // later windows; if giving up is disabled, this one is still submitted at its full size.
    if (window.end - window.start >= available) {
        avoidStampede(false);
        if (param_.giveupPrefetchOnMemoryFull) {
            VLOG(99) << "Giving up prefetch on file " << *fileName_ << " (prefetcherid: " << id << ") "
                     << "range " << window << " since memory near full (" << available << " avail)";
            countStatic(WdoMetric::PrefetchFallbackMemInsufficientCount, 2, 1);
            return;
        }
    }
    VLOG(99) << "Fire prefetch ahead on file " << *fileName_ << " (prefetcherid: " << id << ") "
             << "range " << window;
    const auto submitted = asyncFetch(lock, ctx, window, false);
    if (!ctx->isOk()) {
        VLOG(99) << "Prefetch ahead failed to submit some task on file " << *fileName_ << " (prefetcherid: " << id
                 << "), which is "
                 << "totally fine, message: " << messageOf(ctx);
        // Only the accepted part is recorded, so the next attempt resumes where submission
        // stopped: if [32, 40) of a [32, 48) MiB window went out, the next window starts at 40
        // MiB. With nothing accepted the old range stays. The error status is left in ctx.
        if (!submitted.empty()) {
            fileCache->setLastPrefetchRange({submitted.front().start, submitted.back().end});
        }
        return;
    }
    // The whole window is recorded, even where parts were already cached and not submitted, so
    // that the next window starts after it.
    fileCache->setLastPrefetchRange(window);
}
