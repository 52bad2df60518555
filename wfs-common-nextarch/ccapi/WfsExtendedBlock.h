#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"

// The identity of a block as the namespace RPCs send and receive it: the block pool and the
// block's record (id, generation stamp, length, backend type and location, CRC-64). Every
// block accessor reads or writes the shared WfsBlockInfo.
class WfsExtendedBlock {
public:
    WfsExtendedBlock();
    WfsExtendedBlock(std::shared_ptr<std::string> poolId, int64_t blockId);
    WfsExtendedBlock(std::shared_ptr<std::string> poolId, int64_t blockId, int64_t numBytes, int64_t generationStamp);
    // Shares the block info, does not copy it.
    WfsExtendedBlock(std::shared_ptr<std::string> poolId, std::shared_ptr<WfsBlockInfo> blockInfo);
    // Shares the pool id; a new block info with the six identity fields copied.
    WfsExtendedBlock(const WfsExtendedBlock& other);
    WfsExtendedBlock& operator=(const WfsExtendedBlock&) = delete;
    virtual ~WfsExtendedBlock() = default;

    const std::shared_ptr<std::string>& getPoolId() const { return poolId; }
    const std::shared_ptr<std::string>& getBlockPoolId() const { return poolId; }
    void setPoolId(std::shared_ptr<std::string> value) { poolId = std::move(value); }

    int64_t getBlockId() const { return blockInfo->getId(); }
    void setBlockId(int64_t value) { blockInfo->setId(value); }
    int64_t getNumBytes() const { return static_cast<int64_t>(blockInfo->getSize()); }
    void setNumBytes(int64_t value) { blockInfo->setSize(static_cast<uint64_t>(value)); }
    int64_t getGenerationStamp() const { return blockInfo->getGs(); }
    void setGenerationStamp(int64_t value) { blockInfo->setGs(value); }
    int32_t getBackendType() const { return blockInfo->getType(); }
    void setBackendType(int32_t value) { blockInfo->setType(value); }
    const std::shared_ptr<std::string>& getBackendLocation() const { return blockInfo->getBackLoc(); }
    void setBackendLocation(std::shared_ptr<std::string> value) { blockInfo->setBackLoc(std::move(value)); }
    uint64_t getBlockCrc64() const { return blockInfo->getBlockCrc(); }
    void setBlockCrc64(uint64_t value) { blockInfo->setBlockCrc(value); }
    const std::shared_ptr<WfsBlockInfo>& getBlockInfo() const { return blockInfo; }

    // "blk_" and the signed block id.
    std::shared_ptr<std::string> getBlockName() const;
    // Same block id and equal pool ids (both present).
    bool equals(const WfsExtendedBlock& other) const;
    // A new default block info with the block's id, length, generation stamp and CRC-64;
    // null for a null block.
    static std::shared_ptr<WfsBlockInfo> getLocalBlock(const std::shared_ptr<WfsExtendedBlock>& block);
    std::string toString() const;

private:
    std::shared_ptr<WfsBlockInfo> blockInfo;
    std::shared_ptr<std::string> poolId;
};
