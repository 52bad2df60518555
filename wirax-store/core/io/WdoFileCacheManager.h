#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomRange.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"

class WdoHandleCtx;
class WdoIOBuffer;
class WcomPrefetcher;
class WcomPrefetchMetrics;

// A prefetch task whose data was fetched before the task was made: always ready, and its
// buffer is handed out at once.
class WdoSyncPrefetchTask : public WcomPrefetchTask {
public:
    WdoSyncPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, WcomRange<int64_t> range);

    // Fetches the range now into a fresh IO buffer (waiting for memory if need be); null
    // with the reason in ctx when no buffer or no data could be had.
    static std::shared_ptr<WdoSyncPrefetchTask> make(const std::shared_ptr<WcomPrefetcher>& prefetcher,
                                                     std::shared_ptr<WdoHandleCtx>& ctx, WcomRange<int64_t> range,
                                                     const std::shared_ptr<WcomPrefetchMetrics>& metrics);

    void doRun() override {}
    bool isReady() override { return true; }
    bool waitReady(std::chrono::steady_clock::time_point) override { return true; }
    std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>&,
                                           const std::shared_ptr<WcomPrefetchMetrics>&) override {
        return buffer_;
    }
    const std::shared_ptr<WdoIOBuffer>& getBuffer() const { return buffer_; }
};

// The index of what one reader's dynamic-block read-ahead has prefetched of its file: the
// file's bytes cut into adjacent pieces, each uncached, or covered by a blob this cache
// registered with the process-wide blob manager (which alone holds the data), or demoted
// there. The cache belongs to one reader: its identity in the blob manager is the given
// prefetcher id made unique to this cache, so readers of one stream, or of files with the
// same block-relative ranges, never find, replace or evict each other's blobs.
//
// The operations that take a Lock expect the caller to hold this cache's lock (from
// acquireExclusive) for its whole read. The two that wait for a download (fillWithCached,
// performSyncPrefetch) release it while they wait and take it again before they return,
// so other readers of the stream are not held up behind a download; they never wait
// longer than the cache's wait limit in all.
class WdoFileCacheManager {
public:
    using Lock = std::unique_lock<std::mutex>;
    using Range = WcomRange<int64_t>;

    enum State : int32_t { Uncached = 0, Registered = 1, Downgraded = 2 };
    struct RangeCachePack {
        int32_t state = Uncached;
        std::weak_ptr<WcomManagedCacheBlob> blob;
    };
    // fillWithCached's outcomes.
    enum Fill : int { Hit = 0, Evicted = 1, Miss = 2, Retry = 3 };

    WdoFileCacheManager(std::shared_ptr<WdoCachedBlobManager> blobManager,
                        const std::shared_ptr<std::string>& prefetcherId, std::shared_ptr<std::string> fileName,
                        int64_t fileSize, std::shared_ptr<WcomPrefetchMetrics> metrics,
                        std::chrono::milliseconds waitLimit = std::chrono::milliseconds(10000));
    ~WdoFileCacheManager();

    WdoFileCacheManager(const WdoFileCacheManager&) = delete;
    WdoFileCacheManager& operator=(const WdoFileCacheManager&) = delete;

    Lock acquireExclusive() const { return Lock(mutex_); }
    int64_t getFileSize() const { return fileSize_; }
    // This cache's identity in the blob manager: the given id and a number of its own.
    const std::shared_ptr<std::string>& getPrefetcherId() const { return prefetcherId_; }
    Range getLastPrefetchRange() const { return lastPrefetchRange_; }
    void setLastPrefetchRange(Range range) { lastPrefetchRange_ = range; }

    // The whole pieces overlapping the range, in file order.
    std::vector<Range> getClosestEnclosingRanges(const Lock& lock, Range range) const;
    // The overlapping pieces still to fetch; with countPending a download in flight counts
    // as cached, otherwise only finished ones do.
    std::vector<Range> calculateUncachedRanges(const Lock& lock, Range range, bool countPending) const;
    // Copies the range into dst (nothing when dst is null) once every overlapping piece has a
    // download and all of them have ended. Miss: some piece has none; Evicted: a blob or its
    // page was dropped; Retry: a download failed or outlasted the wait limit (its failure is
    // left in ctx). The caller's lock is released during the wait.
    int fillWithCached(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, Range range, char* dst,
                       const std::shared_ptr<WcomPrefetchMetrics>& metrics);
    // Makes the task the source of exactly the range; the old pieces it overlaps are dropped
    // whole and their uncovered parts become uncached. A range outside the file is ignored.
    void insertPrefetchTask(const Lock& lock, Range range, std::shared_ptr<WcomPrefetchTask> task);
    void submitAsyncPrefetch(const Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx,
                             const std::shared_ptr<WcomPrefetcher>& prefetcher, Range range,
                             const std::shared_ptr<WcomPrefetchMetrics>& metrics);
    // Downloads the range now, without the caller's lock, and registers it; null on failure
    // (the reason in ctx) or for an empty range.
    std::shared_ptr<WcomPrefetchTask> performSyncPrefetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx,
                                                          const std::shared_ptr<WcomPrefetcher>& prefetcher,
                                                          Range range,
                                                          const std::shared_ptr<WcomPrefetchMetrics>& metrics);
    // Marks every unfinished download so that it is dropped if it has not started.
    void abortAllTasks(const Lock& lock);
    // Unregisters every blob; the whole file becomes one uncached piece.
    void clearAll(const Lock& lock);

    // The pieces and their states, for checks.
    std::vector<std::pair<Range, int32_t>> getPieces(const Lock& lock) const;

private:
    WdoCachedBlobLocator locatorOf(Range piece) const { return {prefetcherId_, fileName_, piece}; }
    std::shared_ptr<WcomPrefetchTask> pieceTask(const RangeCachePack& pack, Range piece, bool consultManager) const;
    // Unregisters the piece's blob and makes it uncached, unless the map changed since
    // `generation` (another reader's registration is then left alone).
    void dropPiece(Range piece, uint64_t generation);
    void countFetch(WdoMetric staticCount, WdoMetric staticBytes, WdoMetric streamCount, WdoMetric streamBytes,
                    int64_t bytes);
    bool insideFile(Range range) const { return range.start >= 0 && range.start < range.end && range.end <= fileSize_; }

    mutable std::mutex mutex_;
    const std::shared_ptr<WdoCachedBlobManager> blobManager_;
    const std::shared_ptr<std::string> prefetcherId_;
    const std::shared_ptr<std::string> fileName_;
    const std::shared_ptr<WcomPrefetchMetrics> metrics_;
    const int64_t fileSize_;
    const std::chrono::milliseconds waitLimit_;
    std::map<Range, RangeCachePack> pieces_;
    // Counts the changes of pieces_, so a reader that released the lock can tell whether
    // another reader changed the map meanwhile.
    uint64_t generation_ = 0;
    Range lastPrefetchRange_;
};
