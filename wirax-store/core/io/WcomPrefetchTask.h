#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "wirax-base/core/WcomRunnable.h"

class WdoHandleCtx;
class WdoIOBuffer;
class WdoPageData;
class WcomPrefetchMetrics;

// One outstanding download of a source range [offset, offset + length) into an IO buffer.
// The stream that made it runs it (doRun on a download pool worker, or its own coroutine)
// and ends it with markReady once the outcome is stored; readers poll isReady and collect
// the buffer with getBuffer. A controller that abandons a queued task sets its skip flag,
// so the pool drops it unrun. Shared between the reader and whatever runs it.
class WcomPrefetchTask : public WcomRunnable {
public:
    WcomPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, int64_t offset, int64_t length);
    ~WcomPrefetchTask() override = default;

    // True once the download has ended, successfully or not; never blocks.
    virtual bool isReady() { return ready_.load(std::memory_order_acquire); }
    // Waits until the download has ended or `deadline` has passed; the result is isReady().
    virtual bool waitReady(std::chrono::steady_clock::time_point deadline);
    // Waits for the download as the task's stream decides, then returns the buffer; a failed
    // or unfinished download gives null (or the buffer) with the failure in ctx.
    virtual std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                                   const std::shared_ptr<WcomPrefetchMetrics>& metrics) = 0;

    const std::shared_ptr<WdoIOBuffer>& buffer() const { return buffer_; }
    int64_t getOffset() const { return offset_; }
    int64_t getLength() const { return length_; }

protected:
    // Ends the download: sets the ready flag under the task's mutex and wakes every waiter,
    // so a waiter that has just seen the flag clear cannot miss the wake-up. Store the
    // outcome before calling it.
    void markReady();
    // The buffer's page data for a download of the whole range; null with the failure in
    // ctx when the page is gone, or with 3005 (IO error) "buffer length is <n> expected <length>"
    // when the page is shorter than the range, so a download never writes past the page.
    std::shared_ptr<WdoPageData> pageDataForDownload(std::shared_ptr<WdoHandleCtx>& ctx);

    const std::shared_ptr<WdoIOBuffer> buffer_;
    const int64_t offset_;
    const int64_t length_;

private:
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    std::condition_variable readyChanged_;
};
