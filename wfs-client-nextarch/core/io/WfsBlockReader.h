#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "wirax-store/core/io/WcomRangeSource.h"

class WcomPrereadController;
class WdoHandleCtx;
class WfsCloudBlockInter;
class WfsLocatedBlock;
class WfsReadSlice;
class WfsStatus;
class WfsStoreConfig;

// What the input stream reads one slice of its read map through. fillRange is the
// sequential form and goes through the reader's read-ahead; preadRange is the positional
// form, which reads the block directly unless the read-ahead profile asks that positional
// reads use read-ahead too; asyncFillRange always reads the block directly, so that many
// ranges can be read at once.
class WfsSliceReader : public WcomRangeSource {
public:
    virtual int64_t preadRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
        return fillRange(ctx, offset, length, buffer);
    }
};

// Reads one slice of a file's read map that is held by a file block (a normal block object
// or a composed block's slice objects), in the slice's own coordinates: offset 0 is the
// slice's first byte, which sits at the slice's block offset inside the block. Every range
// is checked against both the slice and the block before it is read, so a read never leaves
// the slice it was given. The block is initialised by the stream before it is handed over.
// The read-ahead controller sees the whole block, offsets 0 to the block's length.
// Fills may come from several threads at once (the stream's positional readers beside its
// sequential one): a controller that serves one thread at a time is held exclusively for
// each of its reads.
class WfsBlockReader : public WfsSliceReader {
public:
    WfsBlockReader(std::shared_ptr<std::string> path, std::shared_ptr<WfsReadSlice> slice,
                   std::shared_ptr<WfsLocatedBlock> locatedBlock, std::shared_ptr<WfsCloudBlockInter> block,
                   std::shared_ptr<std::string> objectPath, std::shared_ptr<WfsStoreConfig> config,
                   std::shared_ptr<std::string> streamId, bool columnar);
    ~WfsBlockReader() override;

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t preadRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;

    const std::shared_ptr<WfsReadSlice>& slice() const { return slice_; }

private:
    // The block offset of a slice range, or -1 with "Random read range exceeds block size".
    int64_t checkRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const;
    // Through the read-ahead controller at block offset `at`.
    int64_t readAhead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t at, int64_t length, char* buffer);
    int64_t readDirect(std::shared_ptr<WdoHandleCtx>& ctx, int64_t at, int64_t length, char* buffer);

    const std::shared_ptr<std::string> path_;
    const std::shared_ptr<WfsReadSlice> slice_;
    const std::shared_ptr<WfsLocatedBlock> locatedBlock_;
    const std::shared_ptr<WfsCloudBlockInter> block_;
    const int64_t blockLength_;
    bool preadThroughReadAhead_ = false;
    std::shared_ptr<WcomPrereadController> controller_;
    std::mutex controllerLock_;
};

// A slice that reads as zeros (a hole of a delta file), bounded by its own length.
class WfsZeroSliceReader : public WfsSliceReader {
public:
    explicit WfsZeroSliceReader(std::shared_ptr<WfsReadSlice> slice) : slice_(std::move(slice)) {}
    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>&) override;
    const std::shared_ptr<WfsReadSlice>& slice() const { return slice_; }

private:
    const std::shared_ptr<WfsReadSlice> slice_;
};
