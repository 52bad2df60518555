#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "wirax-store/core/io/WcomRangeSource.h"

class WdoHandleCtx;
class WfsCloudBlockInter;
class WfsReadSlice;
class WfsStatus;

// Reads one slice of a file's read map that is held by a file block (a normal block object
// or a composed block's slice objects), in the slice's own coordinates: offset 0 is the
// slice's first byte, which sits at the slice's block offset inside the block. Every range
// is checked against both the slice and the block before it is read, so a read never leaves
// the slice it was given. The block is initialised on the first read; later reads may run
// at the same time.
class WfsBlockReader : public WcomRangeSource {
public:
    WfsBlockReader(std::shared_ptr<WfsReadSlice> slice, std::shared_ptr<WfsCloudBlockInter> block, int64_t blockLength);

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;

    const std::shared_ptr<WfsReadSlice>& slice() const { return slice_; }

private:
    // The block offset of a slice range, or -1 with "Random read range exceeds block size".
    int64_t checkRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const;
    bool ensureInit(std::shared_ptr<WdoHandleCtx>& ctx);

    const std::shared_ptr<WfsReadSlice> slice_;
    const std::shared_ptr<WfsCloudBlockInter> block_;
    const int64_t blockLength_;
    std::mutex initLock_;
    bool initialised_ = false;
};

// A slice that reads as zeros (a hole of a delta file), bounded by its own length.
class WfsZeroSliceReader : public WcomRangeSource {
public:
    explicit WfsZeroSliceReader(int64_t length) : length_(length) {}
    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>&) override { return length_; }

private:
    const int64_t length_;
};
