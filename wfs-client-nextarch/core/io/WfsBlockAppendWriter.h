#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/io/WfsBlockWriter.h"

class WdoOperationOptions;
class WfsCloudBackendService;
class WfsCloudBlock;
class WfsHttpOptions;
class WfsLocatedBlock;
class WfsStoreConfig;

// Continues a file's last block when the file is opened for append. Objects cannot grow in
// place, so init reads back the part of the block that must be written again and writes it
// through a fresh block writer, which then takes the new bytes:
// - a normal block is written again whole, under its own object name;
// - a composed block keeps the slices that end before its recorded length, and the slice
//   holding the last byte is written again from its start under its own number. Slices
//   after it hold bytes past the recorded length (a writer that stopped before its length
//   was recorded): they are not part of the file and are removed, so that the block's
//   slices are once more exactly its bytes;
// - an empty block is simply started as a normal block.
// The old objects are replaced only when the new writer closes; after a failed init they
// are unchanged. The block's reads carry its token on their own request options only.
class WfsBlockAppendWriter : public WfsBlockWriter {
public:
    static constexpr int64_t kRebuildBuffer = 1048576;

    WfsBlockAppendWriter(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                         std::shared_ptr<WfsLocatedBlock> block, std::shared_ptr<WfsHttpOptions> options,
                         std::shared_ptr<std::string> storageClass, std::shared_ptr<std::string> filePath);

    void init(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void write(const std::shared_ptr<WfsStoreHandleCtx>& ctx, const char* data, int64_t length) override;
    void flush(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;
    void close(const std::shared_ptr<WfsStoreHandleCtx>& ctx) override;

    // Options of the reads of the existing block: the stream's, with the block token when
    // the block carries one that may be a header value.
    std::shared_ptr<WdoOperationOptions> getBlockRequestOptions(const std::shared_ptr<WfsLocatedBlock>& block) const;

    int64_t getRebuildOffset() const { return rebuildOffset_; }
    int64_t getRebuildLength() const { return rebuildLength_; }

private:
    void checkPreBlockType(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void initNormalBlockWriter(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void initComposedBlockWriter(const std::shared_ptr<WfsStoreHandleCtx>& ctx);
    void removeSlicesAfter(const std::shared_ptr<WfsStoreHandleCtx>& ctx, size_t last);
    void rebuild(const std::shared_ptr<WfsStoreHandleCtx>& ctx);

    std::shared_ptr<WfsLocatedBlock> block_;
    std::shared_ptr<std::string> filePath_;
    std::shared_ptr<std::string> objectPath_;
    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<std::string> storageClass_;
    std::shared_ptr<WfsCloudBlock> previousBlock_;
    std::shared_ptr<WfsBlockWriter> inner_;
    int64_t rebuildOffset_ = -1;
    int64_t rebuildLength_ = -1;
};
