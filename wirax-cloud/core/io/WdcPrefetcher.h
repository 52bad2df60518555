#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomPrefetcher.h"

class WdcObjectHttpOptions;

// One asynchronous ranged GET of an object into a reserved IO page. Runs once; its outcome
// (the page or the failure) stays for every later getBuffer.
class WdcPrefetchTask : public WcomPrefetchTask {
public:
    WdcPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, std::shared_ptr<WdcObjectHttpOptions> options,
                    std::shared_ptr<std::string> objectKey, std::shared_ptr<std::string> bucket, int64_t offset,
                    int64_t length, const std::shared_ptr<WcomPrefetchMetrics>& metrics);

    void doRun() override;
    std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                           const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    fluxcoro::coro::Lazy<void> asyncDoRun();

    // How long getBuffer waits for the read; tests shorten it.
    void setWaitLimit(std::chrono::steady_clock::duration limit) { waitLimit_ = limit; }
    const std::shared_ptr<std::string>& uuid() const { return uuid_; }

private:
    const std::shared_ptr<WdcObjectHttpOptions> options_;
    const std::shared_ptr<std::string> objectKey_;
    const std::shared_ptr<std::string> bucket_;
    std::shared_ptr<std::string> uuid_;
    std::atomic<bool> started_{false};
    int32_t errorCode_ = 0;
    std::shared_ptr<std::string> errorMessage_;
    std::chrono::steady_clock::duration waitLimit_ = std::chrono::seconds(10);
};

// The data source of one object reader's read-ahead: every request is one ranged GET of the
// object. A path that does not name a bucket and a key makes every request fail (4112), so
// nothing is ever read from another object. Immutable after construction.
class WdcPrefetcher : public WcomPrefetcher {
public:
    static constexpr int kMaxQueuedTasks = 20;

    WdcPrefetcher(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<std::string> path);

    void fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
               const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    void bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                     const std::shared_ptr<WdoIOBuffer>& buffer,
                     const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    bool isAsyncDownload() const override;
    std::shared_ptr<WcomPrefetchTask> doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                   const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset,
                                                   int64_t length,
                                                   const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;

    const std::shared_ptr<std::string>& bucket() const { return bucket_; }
    const std::shared_ptr<std::string>& objectKey() const { return objectKey_; }

private:
    bool parsed(std::shared_ptr<WdoHandleCtx>& ctx) const;

    const std::shared_ptr<WdcObjectHttpOptions> options_;
    const std::shared_ptr<std::string> path_;
    std::shared_ptr<std::string> objectKey_;
    std::shared_ptr<std::string> bucket_;
    std::shared_ptr<std::string> parseError_;
};
