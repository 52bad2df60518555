/*
 * Serves reads of one slice by turning slice offsets into block offsets and fetching the bytes
 * through a read-ahead controller or straight from the block. Each block-backed read first passes
 * the range check, and its result is the full length or 0, with failures reported in the handle
 * context. The controller is optional and may need its reads serialised, which a mutex in the
 * reader does. Slices without stored data are served by a second reader that fills the buffer with
 * zeros.
 */
#include "wfs-client-nextarch/core/io/WfsBlockReader.h"

#include <cstring>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/core/io/WfsBlockPrefetcher.h"
#include "wfs-client-nextarch/core/io/WfsPrereadMetrics.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrereadController.h"

// The block and located block parameters are moved into members, so the body must use the members.
// A null located block gives a block length of 0, and checkRange then refuses every non-empty
// range.
WfsBlockReader::WfsBlockReader(std::shared_ptr<std::string> path, std::shared_ptr<WfsReadSlice> slice,
                               std::shared_ptr<WfsLocatedBlock> locatedBlock, std::shared_ptr<WfsCloudBlockInter> block,
                               std::shared_ptr<std::string> objectPath, std::shared_ptr<WfsStoreConfig> config,
                               std::shared_ptr<std::string> streamId, bool columnar)
    : path_(std::move(path)),
      slice_(std::move(slice)),
      locatedBlock_(std::move(locatedBlock)),
      block_(std::move(block)),
      blockLength_(locatedBlock_ ? locatedBlock_->getBlockSize() : 0) {
    VLOG(1) << "Init WfsNormalBlockReader (" << static_cast<const void*>(streamId.get()) << ") " << wcomOrNull(path_)
            << " @ " << wcomOrNull(objectPath) << " "
            << (locatedBlock_ ? locatedBlock_->toString() : std::string(kWcomNullText)) << " range "
            << slice_->blockOffset << "~" << slice_->length;
    if (!config) {
        return;  // no read-ahead: sequential reads read the block directly
    }
    preadThroughReadAhead_ =
        columnar ? config->columnarPrefetcherOptions.preadEnable : config->prefetcherOptions.preadEnable;
    auto metrics = std::make_shared<WfsPrereadMetrics>(std::move(streamId));
    auto prefetcher = std::make_shared<WfsNormalBlockPrefetcher>(config, locatedBlock_, block_);
    controller_ = WcomPrereadController::factory(prefetcher, blockLength_,
                                                 config->getPrereadControllerOptions(objectPath, columnar), metrics);
}

// Runs before the members are destroyed, so the controller is closed while the reader's block is
// still held.
WfsBlockReader::~WfsBlockReader() {
    if (controller_) controller_->close();
}

int64_t WfsBlockReader::checkRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const {
    // begin + offset + length, each compared by subtraction so nothing overflows.
    const int64_t begin = slice_->blockOffset;
    // With a slice at block offset 100, length 50, in a block of 140 bytes, offset 20 and length
    // 20 pass and give 120. Offset 30 and length 20 fit the slice but are refused, because 30
    // exceeds 140 - 100 - 20.
    if (offset < 0 || length < 0 || begin < 0 || offset > slice_->length - length || begin > blockLength_ ||
        offset > blockLength_ - begin - length) {
        ctx->setStatus(WfsStatus::InvalidArgument("Random read range exceeds block size"));
        return -1;
    }
    return begin + offset;
}

int64_t WfsBlockReader::readAhead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t at, int64_t length, char* buffer) {
    if (!controller_) {
        return readDirect(ctx, at, length, buffer);
    }
    // A fresh context makes the check below reflect this read alone, even if the caller's ctx
    // already carries an error.
    auto readCtx = std::make_shared<WdoHandleCtx>();
    {
        // The lock is taken only for a controller that needs it, so others can serve several
        // threads in parallel. The inner scope releases it before the result is handled.
        std::unique_lock guard(controllerLock_, std::defer_lock);
        if (controller_->servesOneThreadAtATime()) {
            guard.lock();
        }
        controller_->read(readCtx, at, length, buffer);
    }
    if (!readCtx->isOk()) {
        LOG(WARNING) << "Failed to read from KVY for blockId " << slice_->blockId;
        ctx->setStatus(readCtx->getStatus());
        return 0;
    }
    return length;
}

int64_t WfsBlockReader::readDirect(std::shared_ptr<WdoHandleCtx>& ctx, int64_t at, int64_t length, char* buffer) {
    // A block read delivers all of the range or fails, so nothing of a failed read counts.
    auto status = block_->read(buffer, at, length);
    if (!status->ok()) {
        ctx->setStatus(status);
        return 0;
    }
    return length;
}

// The range is checked before the empty case, so a zero-length read past the slice's end is still
// an error. A return of 0 can mean either an empty read or a failure; ctx tells them apart.
int64_t WfsBlockReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    const int64_t at = checkRange(ctx, offset, length);
    if (at < 0) return 0;
    if (length == 0) return 0;
    return readAhead(ctx, at, length, buffer);
}

int64_t WfsBlockReader::preadRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    const int64_t at = checkRange(ctx, offset, length);
    if (at < 0) return 0;
    if (length == 0) return 0;
    return preadThroughReadAhead_ ? readAhead(ctx, at, length, buffer) : readDirect(ctx, at, length, buffer);
}

// ctx is taken by value so that the coroutine keeps it alive while suspended. The buffer and this
// reader are held by plain pointers and must stay valid until it ends. The controller is not used,
// so its lock is not needed.
fluxcoro::coro::Lazy<int64_t> WfsBlockReader::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                             int64_t length, char* buffer) {
    const int64_t at = checkRange(ctx, offset, length);
    if (at < 0 || length == 0) co_return 0;
    auto status = co_await block_->asyncRead(buffer, at, length);
    if (!status->ok()) {
        ctx->setStatus(status);
        co_return 0;
    }
    co_return length;
}

int64_t WfsBlockReader::length(std::shared_ptr<WdoHandleCtx>&) { return slice_->length; }

int64_t WfsZeroSliceReader::length(std::shared_ptr<WdoHandleCtx>&) { return slice_->length; }

int64_t WfsZeroSliceReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                      char* buffer) {
    // In a slice of 50 bytes, offset 40 with length 10 passes, while length 11 is refused because
    // 40 exceeds 39.
    if (offset < 0 || length < 0 || offset > slice_->length - length) {
        ctx->setStatus(WfsStatus::InvalidArgument("Random read range exceeds block size"));
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(length));
    return length;
}
