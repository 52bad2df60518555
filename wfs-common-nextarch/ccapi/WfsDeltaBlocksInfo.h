#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// One delta generation of one file: file id, generation number, snapshot flag, delta
// operation and the generation's blocks in order (the order names the blocks' objects).
// Its stored form carries neither file id, generation nor snapshot flag: the key
// "<fileId>-<generation>" does. One thread at a time.
class WfsDeltaBlocksInfo {
public:
    using BlockList = std::vector<std::shared_ptr<WfsDeltaBlockInfo>>;

    explicit WfsDeltaBlocksInfo(std::shared_ptr<BlockList> deltaBlocks);
    WfsDeltaBlocksInfo(std::shared_ptr<BlockList> deltaBlocks, int64_t deltaGeneration);
    WfsDeltaBlocksInfo(int64_t fileId, int64_t deltaGeneration);
    virtual ~WfsDeltaBlocksInfo() = default;

    const std::shared_ptr<BlockList>& getDeltaBlocks() const { return deltaBlocks; }
    // Appends a block (shared); a null block is ignored.
    void addDeltaBlockInfo(std::shared_ptr<WfsDeltaBlockInfo> block);
    // Adopts the caller's list when this generation has none, else appends its elements.
    void addDeltaBlockInfos(const std::shared_ptr<BlockList>& blocks);
    // The block at index, or null outside the list.
    std::shared_ptr<WfsDeltaBlockInfo> get(int index) const;

    int64_t getDeltaGeneration() const { return deltaGeneration; }
    void setDeltaGeneration(int64_t v) { deltaGeneration = v; }
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    bool inSnapshot() const { return snapshot; }
    void setInSnapshot(bool v) { snapshot = v; }
    WfsDeltaOp getDeltaOp() const { return deltaOp; }
    void setDeltaOp(WfsDeltaOp v) { deltaOp = v; }
    std::shared_ptr<std::string> getDeltaOpStr() const;
    std::shared_ptr<std::string> toString() const;

    std::shared_ptr<std::vector<std::shared_ptr<WfsDeltaBlockProto>>> toProto() const;
    // A finished WfsDeltaBlocks buffer; its delta operation is always NormalBlock.
    std::shared_ptr<std::string> encode() const;
    // The generation stored under key, or null (with a warning for a key that names no
    // generation) when the buffer is damaged or the key is not "<fileId>-<generation>" in
    // decimal.
    static std::shared_ptr<WfsDeltaBlocksInfo> decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                                 const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsDeltaBlocksInfo> decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                                 const std::shared_ptr<std::string>& buffer,
                                                                 std::shared_ptr<WfsStatus>& status);

private:
    std::shared_ptr<BlockList> deltaBlocks;
    int64_t deltaGeneration = 0;
    int64_t fileId = -1;
    WfsDeltaOp deltaOp = WfsDeltaOp::NormalBlock;
    bool snapshot = false;
};
