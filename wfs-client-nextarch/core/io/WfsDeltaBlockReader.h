#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "wfs-client-nextarch/core/io/WfsBlockReader.h"

class WcomPrereadController;
class WfsCloudBlockInter;
class WfsStoreConfig;

// One slice of a delta file as a range source: the slice's bytes [0, length) are the delta
// block's bytes [begin, begin + length). Sequential fills go through a read-ahead controller
// fed by a delta block prefetcher and reporting to the stream's metrics sink; positional
// fills read the block directly unless the read-ahead profile asks otherwise; asynchronous
// fills read the block directly, so that many ranges can be read at once. Every fill is checked against
// the slice: a range outside it is refused (4120) and never reaches the block. The position,
// end of file and the sequential, positional and vectored forms belong to the positioned
// reader over it. The block is initialised by the stream before it is handed over.
// Fills may come from several threads at once: a controller that serves one thread at a time
// is held exclusively for each of its reads.
class WfsDeltaBlockReader : public WfsSliceReader {
public:
    WfsDeltaBlockReader(std::shared_ptr<std::string> path, std::shared_ptr<std::string> name, int64_t begin,
                        int64_t length, std::shared_ptr<WfsStoreConfig> config,
                        std::shared_ptr<WfsCloudBlockInter> deltaBlock, std::shared_ptr<std::string> streamId,
                        bool columnar);
    ~WfsDeltaBlockReader() override;

    // A failed fill places nothing: 0 with the block's status in ctx.
    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t preadRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>&) override { return length_; }

    int64_t begin() const { return begin_; }
    const std::shared_ptr<std::string>& name() const { return name_; }

private:
    // True when [offset, offset + length) lies in the slice; else the refusal is in ctx.
    bool inSlice(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length) const;

    std::shared_ptr<std::string> path_;
    std::shared_ptr<std::string> name_;
    int64_t begin_;
    int64_t length_;
    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsCloudBlockInter> block_;
    bool preadThroughReadAhead_ = false;
    std::shared_ptr<WcomPrereadController> controller_;
    std::mutex controllerLock_;
};
