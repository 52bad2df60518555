#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileEncryptionInfo.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"

// The block map of one file: its length, its located blocks in ascending start-offset order,
// the last block, and its delta generations (one entry per generation number). The file
// input stream keeps one per open file and merges later answers into it. Not locked: the
// holder serialises use.
class WfsLocatedBlocksInfo {
public:
    using LocatedBlockList = std::vector<std::shared_ptr<WfsLocatedBlock>>;
    using DeltaList = std::vector<std::shared_ptr<WfsDeltaBlocksInfo>>;

    // An absent list becomes a new empty one. A block list out of start-offset order is
    // sorted (stable), since every search relies on the order.
    WfsLocatedBlocksInfo(int64_t fileLength, bool underConstruction, std::shared_ptr<LocatedBlockList> locatedBlocks,
                         std::shared_ptr<WfsLocatedBlock> lastLocatedBlock, bool isLastBlockComplete,
                         std::shared_ptr<WfsFileEncryptionInfo> fileEncryptionInfo, int64_t fileId,
                         std::shared_ptr<DeltaList> deltaBlocks);
    virtual ~WfsLocatedBlocksInfo() = default;

    int64_t getFileLength() const { return fileLength; }
    void setFileLength(int64_t v) { fileLength = v; }
    bool isUnderConstruction() const { return underConstruction; }
    void setUnderConstruction(bool v) { underConstruction = v; }
    const std::shared_ptr<WfsLocatedBlock>& getLastLocatedBlock() const { return lastLocatedBlock; }
    void setLastLocatedBlock(std::shared_ptr<WfsLocatedBlock> v) { lastLocatedBlock = std::move(v); }
    bool isLastBlockComplete() const { return lastBlockComplete; }
    void setIsLastBlockComplete(bool v) { lastBlockComplete = v; }
    int64_t getFileId() const { return fileId; }
    void setFileId(int64_t v) { fileId = v; }
    const std::shared_ptr<WfsFileEncryptionInfo>& getFileEncryptionInfo() const { return fileEncryptionInfo; }
    // The lists themselves: changes through them change this record.
    const std::shared_ptr<LocatedBlockList>& getLocatedBlocks() const { return locatedBlocks; }
    const std::shared_ptr<DeltaList>& getDeltaBlocks() const { return deltaBlocks; }

    // Throws std::out_of_range outside 0 .. locatedBlockCount() - 1.
    const std::shared_ptr<WfsLocatedBlock>& get(int32_t index) const;
    int32_t locatedBlockCount() const { return static_cast<int32_t>(locatedBlocks->size()); }
    static bool locatedBlockComp(const std::shared_ptr<WfsLocatedBlock>& a, const std::shared_ptr<WfsLocatedBlock>& b);
    // The insertion index of a search result (found: the index; else -(point) - 1).
    static int32_t getInsertIndex(int32_t searchResult);

    // The block holding a file offset: the last block from the file length on, absent for an
    // offset before the first block or in a gap between blocks.
    std::shared_ptr<WfsLocatedBlock> findBlock(int64_t offset) const;
    // Merges a fetched run of blocks (ascending start offsets): the run replaces every cached
    // block that overlaps its span, from the first block's start to the last block's end.
    // False when the cached blocks there did not line up with the run (they are replaced all
    // the same, so the map stays consistent), or when the run is out of order or holds a
    // null block (nothing changes then).
    bool insertRange(const std::shared_ptr<LocatedBlockList>& newBlocks);
    // Appends a block; one that starts before the last block is put in its place instead.
    void addLocatedBlock(std::shared_ptr<WfsLocatedBlock> block);
    // Adds a generation, replacing (and moving to the end) one with the same number.
    void addDeltaBlock(std::shared_ptr<WfsDeltaBlocksInfo> deltaBlock);
    void addDeltaBlocks(const std::shared_ptr<DeltaList>& deltaBlockList);

    std::shared_ptr<std::string> toString() const;

private:
    int64_t fileLength;
    std::shared_ptr<LocatedBlockList> locatedBlocks;
    bool underConstruction;
    std::shared_ptr<WfsLocatedBlock> lastLocatedBlock;
    bool lastBlockComplete;
    std::shared_ptr<WfsFileEncryptionInfo> fileEncryptionInfo;
    std::shared_ptr<DeltaList> deltaBlocks;
    int64_t fileId;
};
