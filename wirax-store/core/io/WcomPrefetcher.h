#pragma once

#include <cstdint>
#include <memory>

class WdoHandleCtx;
class WdoIOBuffer;
class WcomPrefetchMetrics;
class WcomPrefetchTask;

// The data source of one stream's read-ahead: a block of a file, a slice of a delta file
// or an object. Read-ahead never fetches by itself; it reads ranges through here, either
// now (into memory or into an IO buffer) or as a download task. Offsets are in the
// source's own coordinates. Failures travel in ctx only. The stream owns the prefetcher;
// it may be called from the reader's thread and, for submissions, from any thread.
class WcomPrefetcher {
public:
    virtual ~WcomPrefetcher() = default;

    // Reads [offset, offset + length) into dst.
    virtual void fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
                       const std::shared_ptr<WcomPrefetchMetrics>& metrics) = 0;
    // Reads the range into the first `length` bytes of the buffer's page data; the page's
    // write position is not moved.
    virtual void bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                             const std::shared_ptr<WdoIOBuffer>& buffer,
                             const std::shared_ptr<WcomPrefetchMetrics>& metrics) = 0;
    // True when the tasks run on the download coroutine controller, false when they run on
    // the download thread pool; read-ahead looks at the load of the matching queue.
    virtual bool isAsyncDownload() const { return false; }
    // Makes a task over the reserved buffer and range and schedules it; null with the
    // reason in ctx when it is refused.
    virtual std::shared_ptr<WcomPrefetchTask> doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                           const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset,
                                                           int64_t length,
                                                           const std::shared_ptr<WcomPrefetchMetrics>& metrics) = 0;

    // Reserves an IO buffer of `length` bytes without waiting or evicting, then hands it to
    // doSubmitTask. No room: null with 1004 from the buffer service.
    std::shared_ptr<WcomPrefetchTask> submitPrefetchTask(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset,
                                                         int64_t length,
                                                         const std::shared_ptr<WcomPrefetchMetrics>& metrics);
};
