#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/io/WfsBlockWriter.h"

class WfsCloudBackendService;
class WfsHttpOptions;
class WfsLocatedBlock;
class WfsStoreConfig;

// A block stored as slices "<data dir>/<location>/<block id>/<i>", i = 0, 1, ..., each an
// object with its own checksum file; the slices in order hold the block's bytes. A flush
// makes what was written durable by finishing the open slice, so a block can be read while
// it grows.
//
// Flush merge keeps a file flushed often from becoming many tiny objects: while the open
// slice is below the threshold ("flush.merge.threshold.size", at most one upload part), a
// flush uploads it as it is and the next write continues the same slice under the same
// number; a flush of a slice that reached the threshold finishes it and the next write
// starts the next slice. The block's byte count follows every successful write. One
// thread at a time.
class WfsComposedBlockWriter : public WfsBlockWriter {
public:
    WfsComposedBlockWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                           std::shared_ptr<WfsLocatedBlock> block, std::shared_ptr<WfsHttpOptions> options,
                           std::shared_ptr<std::string> storageClass);
    // Continues an existing block: slices below `firstSlice` stay as they are and hold
    // `bytesBefore` bytes; the first write goes to slice `firstSlice`, written anew.
    WfsComposedBlockWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                           std::shared_ptr<WfsLocatedBlock> block, std::shared_ptr<WfsHttpOptions> options,
                           std::shared_ptr<std::string> storageClass, int32_t firstSlice, int64_t bytesBefore);

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) override;
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;

    // "<object path of the block>/", set by init.
    const std::shared_ptr<std::string>& getSliceDirectory() const;
    // The threshold in use after init; 0 when merge is off.
    int64_t getMergeThreshold() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
