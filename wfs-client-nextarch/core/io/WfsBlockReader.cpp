#include "wfs-client-nextarch/core/io/WfsBlockReader.h"

#include <cstring>
#include <string>

#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockInter.h"
#include "wirax-store/core/WdoHandleCtx.h"

WfsBlockReader::WfsBlockReader(std::shared_ptr<WfsReadSlice> slice, std::shared_ptr<WfsCloudBlockInter> block,
                               int64_t blockLength)
    : slice_(std::move(slice)), block_(std::move(block)), blockLength_(blockLength) {}

int64_t WfsBlockReader::checkRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const {
    // begin + offset + length, each compared by subtraction so nothing overflows.
    const int64_t begin = slice_->blockOffset;
    if (offset < 0 || length < 0 || begin < 0 || offset > slice_->length - length || begin > blockLength_ ||
        offset > blockLength_ - begin - length) {
        ctx->setStatus(WfsStatus::IOError("Random read range exceeds block size"));
        return -1;
    }
    return begin + offset;
}

bool WfsBlockReader::ensureInit(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard guard(initLock_);
    if (!initialised_) {
        auto status = block_->init();
        if (!status->ok()) {
            ctx->setStatus(status);
            return false;
        }
        initialised_ = true;
    }
    return true;
}

int64_t WfsBlockReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    int64_t at = checkRange(ctx, offset, length);
    if (at < 0 || !ensureInit(ctx)) {
        return 0;
    }
    // A block read delivers all of the range or fails, so nothing of a failed read counts.
    auto status = block_->read(buffer, at, length);
    if (!status->ok()) {
        ctx->setStatus(status);
        return 0;
    }
    return length;
}

fluxcoro::coro::Lazy<int64_t> WfsBlockReader::asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                             int64_t length, char* buffer) {
    int64_t at = checkRange(ctx, offset, length);
    if (at < 0 || !ensureInit(ctx)) {
        co_return 0;
    }
    auto status = co_await block_->asyncRead(buffer, at, length);
    if (!status->ok()) {
        ctx->setStatus(status);
        co_return 0;
    }
    co_return length;
}

int64_t WfsBlockReader::length(std::shared_ptr<WdoHandleCtx>&) { return slice_->length; }

int64_t WfsZeroSliceReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                      char* buffer) {
    if (offset < 0 || length < 0 || offset > length_ - length) {
        ctx->setStatus(WfsStatus::IOError("Random read range exceeds block size"));
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(length));
    return length;
}
