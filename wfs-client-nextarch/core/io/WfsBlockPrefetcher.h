#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomPrefetcher.h"

class WfsCloudBlockInter;
class WfsLocatedBlock;
class WfsStatus;
class WfsStoreConfig;

// One ranged read of a block into an IO buffer, run in the background (a coroutine of the
// download controller, or doRun on a download pool worker) and collected with getBuffer.
// A range that is negative or empty, or a page shorter than the range, fails the task: it
// never reads past its page. The outcome is stored before the ready flag is set and read
// only after it is seen set.
class WfsBlockPrefetchTask : public WcomPrefetchTask {
public:
    static constexpr std::chrono::seconds kWaitLimit{10};

    WfsBlockPrefetchTask(std::shared_ptr<WdoIOBuffer> buffer, std::shared_ptr<std::string> name,
                         std::shared_ptr<WfsCloudBlockInter> block, int64_t offset, int64_t length);

    // The read; nothing runs until it is started or awaited. Runs at most once per task.
    fluxcoro::coro::Lazy<void> asyncDoRun();
    // asyncDoRun to its end on the calling thread.
    void doRun() override;
    // Waits up to 10 s for the read: the buffer (the same one on every call), null with
    // 3005 and the read's failure, or null with 4117 when it has not ended; the task goes on.
    std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>& ctx,
                                           const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    // The outcome once the task is ready.
    std::shared_ptr<WfsStatus> getStatus() const { return status_; }
    // "Kvy Read Task <name> range [<offset>~<length>]".
    friend std::ostream& operator<<(std::ostream& out, const WfsBlockPrefetchTask& task);

    // The deadline getBuffer waits for; tests shorten it.
    void setWaitLimit(std::chrono::steady_clock::duration limit) { waitLimit_ = limit; }

private:
    std::shared_ptr<WfsCloudBlockInter> block_;
    std::shared_ptr<WfsStatus> status_;
    std::shared_ptr<std::string> name_;
    std::atomic<bool> started_{false};
    std::chrono::steady_clock::duration waitLimit_ = kWaitLimit;
};

// What both prefetchers share: reads of one block through its readable-block interface,
// synchronously or as tasks on the download coroutine controller (download.async.enable)
// or the download thread pool, whose queue they keep to 20 waiting tasks.
class WfsBlockPrefetcherBase : public WcomPrefetcher {
public:
    static constexpr int kMaxQueuedTasks = 20;

    void fetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst,
               const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    void bufferFetch(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                     const std::shared_ptr<WdoIOBuffer>& buffer,
                     const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;
    bool isAsyncDownload() const override;
    // A refusal (1000 "Too many pending download tasks", or 4120 for a negative offset or a
    // length below 1) gives null and never runs the read.
    std::shared_ptr<WcomPrefetchTask> doSubmitTask(std::shared_ptr<WdoHandleCtx>& ctx,
                                                   const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset,
                                                   int64_t length,
                                                   const std::shared_ptr<WcomPrefetchMetrics>& metrics) override;

protected:
    WfsBlockPrefetcherBase(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBlockInter> block,
                           std::atomic<int64_t>& refusals);

    virtual std::shared_ptr<std::string> taskName() const = 0;

    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsCloudBlockInter> block_;

private:
    // The class's count of pool refusals: the first and every hundredth is logged.
    std::atomic<int64_t>& refusals_;
};

// The prefetcher of a file block, through its cloud block (checksum-verifying or not, or
// any other readable form of the block). Tasks are named by the block id.
class WfsNormalBlockPrefetcher : public WfsBlockPrefetcherBase {
public:
    WfsNormalBlockPrefetcher(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsLocatedBlock> block,
                             std::shared_ptr<WfsCloudBlockInter> cloudBlock);

protected:
    std::shared_ptr<std::string> taskName() const override;

private:
    std::shared_ptr<WfsLocatedBlock> locatedBlock_;
    static std::atomic<int64_t> refusals_;
};

// The prefetcher of one slice of a delta file, through the slice's delta block kind.
// Tasks carry the prefetcher's name.
class WfsDeltaBlockPrefetcher : public WfsBlockPrefetcherBase {
public:
    WfsDeltaBlockPrefetcher(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<std::string> name,
                            std::shared_ptr<WfsCloudBlockInter> block);

protected:
    std::shared_ptr<std::string> taskName() const override { return name_; }

private:
    std::shared_ptr<std::string> name_;
    static std::atomic<int64_t> refusals_;
};
