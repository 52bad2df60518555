#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The read map of one range [start, start + length) of a file: sorted, non-overlapping slices
// saying where each byte is read from. The file's blocks are laid down first, its delta
// generations overlaid in ascending order (later data wins) and, for a file with delta
// generations, what is still uncovered becomes zero slices. A file without delta
// generations gets no zero slices: a gap in its block list is a damaged map, and reading
// there fails instead of returning zeros.
//
// Built by init on one thread before it is published; afterwards only read. The two lookup
// tables have their own mutexes; the slice map has none.
class WfsDeltaLocatedBlocks {
public:
    using SliceMap = std::map<int64_t, std::shared_ptr<WfsReadSlice>>;

    WfsDeltaLocatedBlocks(int64_t start, int64_t length, std::shared_ptr<WfsLocatedBlocksInfo> locatedBlocksInfo);
    virtual ~WfsDeltaLocatedBlocks() = default;

    // Once, right after construction. 30004 for a negative or overflowing range or for a
    // generation with an unknown delta operation.
    std::shared_ptr<WfsStatus> init();

    bool hasDeltaSlice() const { return hasDeltaSlice_; }
    bool hasMigrateSlice() const { return hasMigrateSlice_; }
    SliceMap& getReadSlices() { return readSlices_; }
    // The file range the map was built for, [rangeStart, rangeEnd). Only inside it do the
    // slices show every generation: slices of blocks reaching past it keep their block's
    // bytes there, whatever a generation wrote over them outside the range.
    int64_t rangeStart() const { return start_; }
    int64_t rangeEnd() const { return length_ > INT64_MAX - start_ ? INT64_MAX : start_ + length_; }

    // The slice holding pos: 30005 on an empty map, 30002 "Cannot not find slice" when no
    // slice holds it.
    std::shared_ptr<WfsStatus> findSlice(int64_t pos, std::shared_ptr<WfsReadSlice>& slice);
    // Null when the id is not in the map.
    std::shared_ptr<WfsLocatedBlock> findLocatedBlock(int64_t id) const;
    // Null when the generation is not in the map or the index is out of its list.
    std::shared_ptr<WfsDeltaBlockInfo> findDeltaBlockInfo(int64_t generation, int32_t index);

private:
    std::shared_ptr<WfsStatus> insertBlocks(const std::shared_ptr<WfsDeltaBlocksInfo>& generation);
    std::shared_ptr<WfsStatus> insertNormalDeltaBlock(int64_t generation, int32_t index,
                                                      const std::shared_ptr<WfsDeltaBlockInfo>& block);
    std::shared_ptr<WfsStatus> insertMigrateImportBlock(int64_t generation,
                                                        const std::shared_ptr<WfsDeltaBlockInfo>& block);
    std::shared_ptr<WfsReadSlice> makeNormalDeltaSlice(int64_t generation, int32_t index, SliceType type,
                                                       const std::shared_ptr<WfsDeltaBlockInfo>& block);
    // Cuts [a, b) out of the slices there and puts the slice in its place.
    void overlay(int64_t a, int64_t b, std::shared_ptr<WfsReadSlice> slice);
    void fillGaps();
    void logAllSlices(const char* what) const;

    int64_t start_;
    int64_t length_;
    std::shared_ptr<WfsLocatedBlocksInfo> locatedBlocksInfo_;
    mutable std::mutex locatedBlocksMutex_;
    std::unordered_map<int64_t, std::shared_ptr<WfsLocatedBlock>> locatedBlocks_;
    std::mutex deltaBlocksMutex_;
    std::map<int64_t, std::shared_ptr<WfsDeltaBlocksInfo>> deltaBlocksInfos_;
    SliceMap readSlices_;
    bool hasDeltaSlice_ = false;
    bool hasMigrateSlice_ = false;
};
