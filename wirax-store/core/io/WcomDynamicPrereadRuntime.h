#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/io/WcomDynamicPrereadParam.h"
#include "wirax-store/core/io/WcomRange.h"
#include "wirax-store/core/io/WdoFileCacheManager.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

class WdoHandleCtx;
class WdoCachedBlobManager;
class WcomPrefetcher;
class WcomPrefetchMetrics;

// The per-stream engine of the dynamic-block read-ahead. It owns the stream's file range
// cache and decides how large the read-ahead window is (growing it while the stream reads
// sequentially, shrinking it on seeks, failures, memory pressure and evictions), when the
// next window is fired, and how a range is aligned, reduced to its uncached parts, merged
// and cut into downloads. Only the controller's read path drives it, always holding the
// range cache's lock (`lock` below); a runtime is never used by two threads at once.
class WcomDynamicPrereadRuntime {
public:
    using Param = WcomDynamicPrereadParam;
    using Range = WcomRange<long>;
    using Lock = WdoFileCacheManager::Lock;

    // `param` must come from Param::fromOptions (the arithmetic relies on its bounds). When
    // the blob cache refuses its settings the runtime has no range cache and must not be used.
    WcomDynamicPrereadRuntime(std::shared_ptr<WcomPrefetcher> prefetcher, const std::string& fileName, int64_t fileSize,
                              const Param& param, std::shared_ptr<WcomPrefetchMetrics> metrics,
                              std::shared_ptr<std::string> prefetcherId);

    // The process-wide blob cache; the first runtime of the process creates it.
    std::shared_ptr<WdoCachedBlobManager> getOrInitBlobManager();

    // Adapts the window to a read request, before the read is served.
    void updatePrefetchSize(const Range& request);
    void increasePrefetchSize();
    void decreasePrefetchSize();
    // Reaction to having pushed other streams' data out of the cache (hard) or to a window
    // that does not fit the free cache capacity (not hard).
    void avoidStampede(bool hard);
    // Download pieces of a range, ascending, tiling it.
    std::vector<Range> splitDownloadRange(const Range& range) const;

    // Fetches the aligned range around r now, registers it, and copies r into dst (when not
    // null). The lock is released while the bytes download.
    void syncFetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, const Range& r, char* dst,
                   const std::shared_ptr<WcomPrefetchMetrics>& metrics);
    // Submits downloads for the uncached parts of the aligned range around r; the ranges
    // submitted. Busy download machinery: with `eager` the rest goes as one piece, without
    // it the rest is dropped with 1000 in ctx.
    std::vector<Range> asyncFetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx, const Range& r, bool eager);
    // Fires the next read-ahead window when the read comes near the end of the last one.
    void maybeTriggerPrefetch(Lock& lock, std::shared_ptr<WdoHandleCtx>& ctx,
                              const std::shared_ptr<WdoFileCacheManager>& fileCache, const Range& r);

    // The context's status message, or "" when it has none.
    static std::string messageOf(const std::shared_ptr<WdoHandleCtx>& ctx);

    int64_t getPrefetchSize() const { return prefetchSize_.load(); }
    const Param& getParam() const { return param_; }
    const Range& getLastRequest() const { return lastRequest_; }
    void setLastRequest(const Range& r) { lastRequest_ = r; }
    const std::shared_ptr<WdoFileCacheManager>& getFileCacheManager() const { return fileCache_; }
    const std::shared_ptr<std::string>& getFileName() const { return fileName_; }
    int64_t getFileSize() const { return fileSize_; }
    const std::shared_ptr<WcomPrefetcher>& getPrefetcher() const { return prefetcher_; }

private:
    int64_t alignDown(int64_t x) const { return x - x % param_.minDownloadBlock; }
    int64_t alignUp(int64_t x) const;
    Range alignedWithinFile(const Range& r) const;
    // Whether the download machinery the prefetcher uses holds at least (`atLimit`) or more
    // than its limit; `probed` receives the count looked at.
    bool downloadBusy(bool atLimit, int64_t& probed) const;
    void setPrefetchSize(int64_t size, const char* verb);
    // Adds value to a process-wide counter through the stream's sink (none: nothing).
    void countStatic(WdoMetric id, int32_t value, int32_t level);

    Param param_;
    std::shared_ptr<WdoCachedBlobManager> blobManager_;
    std::shared_ptr<WdoFileCacheManager> fileCache_;
    std::shared_ptr<std::string> fileName_;
    int64_t fileSize_;
    std::shared_ptr<std::string> prefetcherId_;
    std::shared_ptr<WcomPrefetcher> prefetcher_;
    std::shared_ptr<WcomPrefetchMetrics> metrics_;
    std::atomic<int64_t> prefetchSize_;
    Range lastRequest_;
    int64_t cumulativeContiguousLength_ = 0;
};
