/*
 * Reads one slice of a delta file by checking each range against the slice's length and shifting
 * it by begin_ into block coordinates. fillRange goes through a read-ahead controller built in the
 * constructor over a prefetcher on the same block; preadRange takes that way or reads the block
 * directly, depending on the configured profile, and asyncFillRange awaits the block itself. A
 * fill returns the full length or 0, so the status in ctx, not the count, tells a failure from an
 * empty range.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaBlockReader.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/core/io/WfsBlockPrefetcher.h"
#include "wfs-client-nextarch/core/io/WfsPrereadMetrics.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrereadController.h"

WfsDeltaBlockReader::WfsDeltaBlockReader(std::shared_ptr<std::string> path, std::shared_ptr<std::string> name,
                                         int64_t begin, int64_t length, std::shared_ptr<WfsStoreConfig> config,
                                         std::shared_ptr<WfsCloudBlockInter> deltaBlock,
                                         std::shared_ptr<std::string> streamId, bool columnar)
    : path_(std::move(path)),
      name_(std::move(name)),
      begin_(begin),
      length_(length),
      config_(std::move(config)),
      block_(std::move(deltaBlock)) {
    VLOG(1) << "Init WfsDeltaCloudBlockReader " << wcomOrNull(path_) << " @ " << wcomOrNull(name_) << " range "
            << begin_ << "~" << begin_ + length_;
    // The end is tested by subtraction because begin_ + length_ could overflow; the sign tests
    // come first so that INT64_MAX - length_ cannot. Once this holds, begin_ + offset stays in
    // range for each offset inSlice accepts.
    if (begin_ < 0 || length_ < 0 || begin_ > INT64_MAX - length_) {
        LOG(ERROR) << "Delta slice " << wcomOrNull(name_) << " has no valid range " << begin_ << "~" << length_;
        return;  // no controller: every fill is refused
    }
    preadThroughReadAhead_ =
        columnar ? config_->columnarPrefetcherOptions.preadEnable : config_->prefetcherOptions.preadEnable;
    auto metrics = std::make_shared<WfsPrereadMetrics>(std::move(streamId));
    auto prefetcher = std::make_shared<WfsDeltaBlockPrefetcher>(config_, name_, block_);
    // The controller sees the block from 0 to the slice's end; the reader asks only for the
    // slice's part of it.
    controller_ = WcomPrereadController::factory(prefetcher, begin_ + length_,
                                                 config_->getPrereadControllerOptions(name_, columnar), metrics);
}

WfsDeltaBlockReader::~WfsDeltaBlockReader() {
    // The controller is null when the constructor rejected the range.
    if (controller_) controller_->close();
}

bool WfsDeltaBlockReader::inSlice(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const {
    // offset <= length_ is tested before the subtraction, and offset + length is never formed, so
    // huge arguments cannot wrap. With a length of 100, offset 90 takes up to 10 bytes, and offset
    // 100 passes only with length 0.
    if (offset >= 0 && length >= 0 && offset <= length_ && length <= length_ - offset) return true;
    ctx->setStatus(WfsStatus::InvalidArgument("Read range " + std::to_string(offset) + "~" + std::to_string(length) +
                                              " lies outside delta slice " + wcomOrNull(name_) + " of length " +
                                              std::to_string(length_)));
    return false;
}

int64_t WfsDeltaBlockReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                       char* buffer) {
    if (!inSlice(ctx, offset, length)) return 0;
    if (length == 0) return 0;
    if (!controller_) {
        ctx->setStatus(WfsStatus::IOError("No read-ahead for delta slice " + wcomOrNull(name_)));
        return 0;
    }
    // A fresh context shows the outcome of this read alone, so an older error in ctx is not taken
    // for a new one; only a failure is copied back.
    auto readCtx = std::make_shared<WdoHandleCtx>();
    {
        // Created unlocked and locked only for a controller that serves one thread at a time; with
        // other controllers, fills run in parallel.
        std::unique_lock guard(controllerLock_, std::defer_lock);
        if (controller_->servesOneThreadAtATime()) {
            guard.lock();
        }
        controller_->read(readCtx, begin_ + offset, length, buffer);
    }
    VLOG(99) << "_prereadController->read " << begin_ + offset << ", " << length;
    if (!readCtx->isOk()) {
        LOG(WARNING) << "Failed to read from KVY for blockId " << wcomOrNull(name_);
        ctx->setStatus(readCtx->getStatus());
        return 0;
    }
    return length;
}

int64_t WfsDeltaBlockReader::preadRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                        char* buffer) {
    // Delegates before any check because fillRange makes the same ones. The direct path below
    // leaves the controller alone and so needs no lock.
    if (preadThroughReadAhead_) return fillRange(ctx, offset, length, buffer);
    if (!inSlice(ctx, offset, length)) return 0;
    if (length == 0) return 0;
    auto status = block_->read(buffer, begin_ + offset, length);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to read from KVY for blockId " << wcomOrNull(name_);
        ctx->setStatus(status);
        return 0;
    }
    return length;
}

// ctx is taken by value so the coroutine owns a reference while suspended; the buffer is a bare
// pointer the caller must keep until completion. The read-ahead setting is ignored here, and no
// lock is held across the co_await.
fluxcoro::coro::Lazy<int64_t> WfsDeltaBlockReader::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                                  int64_t length, char* buffer) {
    if (!inSlice(ctx, offset, length)) co_return 0;
    if (length == 0) co_return 0;
    auto status = co_await block_->asyncRead(buffer, begin_ + offset, length);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to read from KVY for blockId " << wcomOrNull(name_);
        ctx->setStatus(status);
        co_return 0;
    }
    co_return length;
}
