/*
 * Builds a map from file offsets to the slices that hold their bytes, so a reader can ask which
 * block to read at a position. init must run first: it lays down the ordinary located blocks, puts
 * the delta blocks of each generation over them through overlay, and for delta files fills what is
 * left of the range with zero slices. Where blocks overlap, the one inserted later wins.
 * readSlices_ is keyed by slice start, and lookups rely on its slices not overlapping. The block
 * tables behind findLocatedBlock and findDeltaBlockInfo have a mutex each; readSlices_ has none
 * here.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaLocatedBlocks.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

namespace {

// Covers the whole block, even where it reaches outside the requested range.
std::shared_ptr<WfsReadSlice> makeReadMapBlockSlice(const std::shared_ptr<WfsLocatedBlock>& block) {
    auto slice = std::make_shared<WfsReadSlice>();
    slice->start = block->getStartOffset();
    slice->length = block->getNumBytes();
    slice->blockId = block->getBlockId();
    slice->backendType = static_cast<WfsBackendType>(block->getBackendType());
    slice->location = block->getBackendLocation();
    return slice;
}

}  // namespace

// Only stores its arguments; init checks them.
WfsDeltaLocatedBlocks::WfsDeltaLocatedBlocks(int64_t start, int64_t length,
                                             std::shared_ptr<WfsLocatedBlocksInfo> locatedBlocksInfo)
    : start_(start), length_(length), locatedBlocksInfo_(std::move(locatedBlocksInfo)) {}

// Returns an error for a range or block list it cannot use; the map may then be partly filled.
// Single blocks that are null or empty are skipped rather than refused.
std::shared_ptr<WfsStatus> WfsDeltaLocatedBlocks::init() {
    // The last test keeps start_ + length_ from overflowing, and the range tests further down rely
    // on that sum.
    if (start_ < 0 || length_ < 0 || start_ > std::numeric_limits<int64_t>::max() - length_) {
        return WfsStatus::InvalidArgument("Read map range is invalid: " + std::to_string(start_) + "~" +
                                          std::to_string(length_));
    }
    if (!locatedBlocksInfo_) {
        return WfsStatus::InvalidArgument("Read map has no block locations");
    }
    VLOG(99) << "Init located blocks " << *locatedBlocksInfo_->toString() << " range " << start_ << " ~ " << length_;
    for (const auto& block : *locatedBlocksInfo_->getLocatedBlocks()) {
        if (!block || !block->getBlock() || block->getNumBytes() <= 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(locatedBlocksMutex_);
            // emplace keeps the first block seen for an id, and the same holds for the slices
            // below by start offset.
            locatedBlocks_.emplace(block->getBlockId(), block);
        }
        auto slice = makeReadMapBlockSlice(block);
        VLOG(99) << "Insert located block " << *slice;
        readSlices_.emplace(slice->start, slice);
    }
    // The last block is reported apart from the list and is taken only if it touches the requested
    // range. Unlike the listed blocks, it is stored by assignment, so it replaces a listed block
    // with the same id or start offset.
    const auto& last = locatedBlocksInfo_->getLastLocatedBlock();
    if (last && last->getBlock() && start_ <= last->getStartOffset() + last->getNumBytes() &&
        last->getStartOffset() < start_ + length_) {
        {
            std::lock_guard<std::mutex> guard(locatedBlocksMutex_);
            locatedBlocks_[last->getBlockId()] = last;
        }
        auto slice = makeReadMapBlockSlice(last);
        VLOG(99) << "Insert last block " << *slice;
        readSlices_[slice->start] = slice;
    }
    const auto& deltas = locatedBlocksInfo_->getDeltaBlocks();
    const bool hasDeltas = deltas && !deltas->empty();
    if (hasDeltas) {
        hasDeltaSlice_ = true;
        std::lock_guard<std::mutex> guard(deltaBlocksMutex_);
        for (const auto& generation : *deltas) {
            if (generation) {
                // If a generation number appears twice, the later entry replaces the earlier one.
                // Null entries are left out, so insertBlocks can dereference what it gets.
                deltaBlocksInfos_[generation->getDeltaGeneration()] = generation;
            }
        }
    }
    // The order of this walk matters: overlay lets each inserted block hide what lies under it, so
    // a generation visited later covers one visited earlier.
    for (const auto& [number, generation] : deltaBlocksInfos_) {
        auto status = insertBlocks(generation);
        if (!status->ok()) {
            return status;
        }
    }
    VLOG(1) << "Successfully init WfsDeltaLocatedBlocks " << readSlices_.size() << " for range " << start_ << "~"
            << length_;
    if (VLOG_IS_ON(1)) {
        for (const auto& [key, slice] : readSlices_) {
            VLOG(1) << *slice;
        }
    }
    // Zero-filled gaps belong to delta files only (ranges no generation has written yet).
    if (hasDeltas) {
        fillGaps();
    }
    if (VLOG_IS_ON(1)) {
        for (const auto& [key, slice] : readSlices_) {
            VLOG(1) << "Final Slice: " << *slice;
        }
    }
    return WfsStatus::OK();
}

// Walks the slices with a cursor that marks how far the range is covered. For the range 0 to 100
// with slices at 10~20 and 50~10 (start~length), it adds zero slices 0~10, 30~20 and 60~40. It
// must run after all blocks are in, since a zero slice only stands for bytes that no block covers.
void WfsDeltaLocatedBlocks::fillGaps() {
    const int64_t end = start_ + length_;
    int64_t cursor = start_;
    auto it = readSlices_.lower_bound(start_);
    if (it != readSlices_.begin()) {
        // A slice that begins before the range may reach into it. If the range starts at 100 and
        // that slice ends at 130, the first gap can only begin at 130. One that ends before 100
        // leaves the cursor at 100.
        cursor = std::max(start_, std::prev(it)->second->end());
    }
    std::vector<std::shared_ptr<WfsReadSlice>> zeros;
    auto addZero = [&](int64_t from, int64_t to) {
        auto zero = std::make_shared<WfsReadSlice>();
        zero->isDelta = true;
        zero->dataType = WfsDataType::ZERO;
        zero->start = from;
        zero->length = to - from;
        VLOG(1) << "Mock zero slice " << *zero;
        zeros.push_back(std::move(zero));
    };
    for (; it != readSlices_.end(); ++it) {
        const auto& slice = it->second;
        VLOG(99) << "Slice " << *slice << " curSliceOffset " << cursor;
        // Slices beyond the range do not matter; the gap before them is closed by the check after
        // the loop, which stops at the end of the range.
        if (slice->start > end) {
            break;
        }
        if (cursor < slice->start) {
            addZero(cursor, slice->start);
        }
        // Taking the larger value means the cursor never moves back, even if a slice ends before
        // it.
        cursor = std::max(cursor, slice->end());
    }
    if (cursor < end) {
        addZero(cursor, end);
    }
    for (auto& zero : zeros) {
        readSlices_.emplace(zero->start, zero);
    }
    if (!zeros.empty()) {
        hasDeltaSlice_ = true;
    }
}

// Puts the blocks of one generation that meet the requested range over the map. Any operation
// other than NormalBlock fails the whole init, while a missing block list only logs a warning.
std::shared_ptr<WfsStatus> WfsDeltaLocatedBlocks::insertBlocks(const std::shared_ptr<WfsDeltaBlocksInfo>& generation) {
    if (generation->getDeltaOp() != WfsDeltaOp::NormalBlock) {
        return WfsStatus::InvalidArgument("Block is not a validate block " + *generation->toString());
    }
    const auto& blocks = generation->getDeltaBlocks();
    if (!blocks) {
        LOG(WARNING) << "Delta blocks is null for " << *generation->toString();
        return WfsStatus::OK();
    }
    for (size_t i = 0; i < blocks->size(); ++i) {
        const auto& block = (*blocks)[i];
        // The last test keeps the block's end offset from overflowing in the comparison below.
        if (!block || block->getNumBytes() <= 0 || block->getFileOffset() < 0 ||
            block->getFileOffset() > std::numeric_limits<int64_t>::max() - block->getNumBytes()) {
            continue;
        }
        // Both ranges exclude their end. For a range of 100 to 150, a block at 50 with 50 bytes
        // ends exactly at 100 and is left out, and so is a block that starts at 150.
        if (start_ < block->getFileOffset() + block->getNumBytes() && block->getFileOffset() < start_ + length_) {
            if (block->getMigrateImportBlock()) {
                insertMigrateImportBlock(generation->getDeltaGeneration(), block);
            } else {
                // The index counts skipped entries too, so it remains the block's place in its
                // generation's list, which is what findDeltaBlockInfo looks up.
                insertNormalDeltaBlock(generation->getDeltaGeneration(), static_cast<int32_t>(i), block);
            }
        }
    }
    return WfsStatus::OK();
}

// Puts a slice over the bytes from a up to but not including b, and trims, splits or removes what
// was there. Laying 40~20 over an old slice 0~100 gives 0~40, 40~20 and 60~40. Because old slices
// do not overlap each other before the call, they do not overlap after it either.
void WfsDeltaLocatedBlocks::overlay(int64_t a, int64_t b, std::shared_ptr<WfsReadSlice> slice) {
    std::vector<std::shared_ptr<WfsReadSlice>> remainders;
    auto it = readSlices_.lower_bound(a);
    // The slice starting before a may reach past it. One step back is enough, since slices further
    // left end before that one starts.
    if (it != readSlices_.begin()) {
        --it;
    }
    while (it != readSlices_.end() && it->second->start < b) {
        auto& s = it->second;
        const int64_t e = s->end();
        // The old slice ends before the new one begins and stays whole.
        if (e <= a) {
            ++it;
        } else if (b >= e && a <= s->start) {
            // The new slice covers the old one completely.
            it = readSlices_.erase(it);
        } else if (b >= e) {
            // Copy on write: the slice may already be shared with the map of a caller.
            auto cut = std::make_shared<WfsReadSlice>(*s);
            // Only the end is cut off. The start is unchanged, so the map key and blockOffset stay
            // right.
            cut->length = a - s->start;
            s = cut;
            ++it;
        } else {
            auto tail = std::make_shared<WfsReadSlice>(*s);
            tail->start = b;
            tail->length = e - b;
            // The tail begins deeper in the same block, so its block offset grows by the bytes cut
            // off in front. An old slice 50~50 with block offset 0, covered up to 60, leaves 60~40
            // with block offset 10.
            tail->blockOffset = s->blockOffset + (b - s->start);
            remainders.push_back(std::move(tail));
            // The old slice also sticks out on the left, so it is split in two. Otherwise only the
            // tail remains, and the old entry goes because its key is no longer a slice start.
            if (a > s->start) {
                auto head = std::make_shared<WfsReadSlice>(*s);
                head->length = a - s->start;
                s = head;
                ++it;
            } else {
                it = readSlices_.erase(it);
            }
        }
    }
    readSlices_[a] = std::move(slice);
    for (auto& remainder : remainders) {
        readSlices_.emplace(remainder->start, remainder);
    }
}

// Describes the whole delta block, not cut to the requested range. The slice is identified by
// generation and index instead of a block id, which is set to -1.
std::shared_ptr<WfsReadSlice> WfsDeltaLocatedBlocks::makeNormalDeltaSlice(
    int64_t generation, int32_t index, SliceType type, const std::shared_ptr<WfsDeltaBlockInfo>& block) {
    auto slice = std::make_shared<WfsReadSlice>();
    slice->isDelta = true;
    slice->blockId = -1;
    slice->start = block->getFileOffset();
    slice->length = block->getNumBytes();
    slice->deltaGeneration = generation;
    slice->index = index;
    slice->dataType = block->getDataType();
    slice->location = block->getBackendLocation();
    slice->sliceType = type;
    return slice;
}

// Returns before building the text, which walks the whole map. Callers test the log level as well,
// because their argument string would otherwise be built on every insert.
void WfsDeltaLocatedBlocks::logAllSlices(const char* what) const {
    if (!VLOG_IS_ON(1)) {
        return;
    }
    std::ostringstream text;
    text << "All read slices " << readSlices_.size() << what;
    for (const auto& [key, slice] : readSlices_) {
        text << "{" << *slice << "} ";
    }
    VLOG(1) << text.str();
}

std::shared_ptr<WfsStatus> WfsDeltaLocatedBlocks::insertNormalDeltaBlock(
    int64_t generation, int32_t index, const std::shared_ptr<WfsDeltaBlockInfo>& block) {
    const int64_t a = block->getFileOffset();
    if (VLOG_IS_ON(1)) {
        auto it = readSlices_.lower_bound(a);
        VLOG(1) << "lowerBound " << (it == readSlices_.begin() ? 1 : 0) << " " << (it == readSlices_.end() ? 1 : 0)
                << " block " << *block->toString();
    }
    auto type = block->getObjImportBlock() ? SliceType::ObjDataImport : SliceType::Normal;
    // The new slice has the full length of the block, so the map may reach past either end of the
    // requested range.
    overlay(a, a + block->getNumBytes(), makeNormalDeltaSlice(generation, index, type, block));
    if (VLOG_IS_ON(1)) {
        logAllSlices((" after insert " + *block->toString() + ": ").c_str());
    }
    return WfsStatus::OK();
}

// Cuts the block into pieces aligned to multiples of P in the file, each its own slice. A block at
// 10 MiB with 10 MiB of data, fully inside the range, gives piece 1 from 10 to 16 MiB and piece 2
// from 16 to 20 MiB. Unlike normal delta blocks, these slices are also clipped to the requested
// range.
std::shared_ptr<WfsStatus> WfsDeltaLocatedBlocks::insertMigrateImportBlock(
    int64_t generation, const std::shared_ptr<WfsDeltaBlockInfo>& block) {
    hasMigrateSlice_ = true;
    constexpr int64_t P = WfsConstant::MIGRATE_IMPORT_BLOCK_SIZE;
    // Pieces are the 8 MiB parts of the migrated file, but only the delta block's own range
    // of them is its data: outside it the pieces would overwrite other blocks' bytes.
    const int64_t from = std::max(start_, block->getFileOffset());
    const int64_t to = std::min(start_ + length_, block->getFileOffset() + block->getNumBytes());
    auto migrateId = block->getMigrateImportBlock()->getInodeId();
    // The division gives the piece that holds the first wanted byte, so pieces before it are not
    // visited.
    for (int64_t n = from / P; n * P < to; ++n) {
        const int64_t pieceStart = std::max(n * P, from);
        const int64_t pieceEnd = std::min(n * P + P, to);
        if (VLOG_IS_ON(1)) {
            auto it = readSlices_.lower_bound(pieceStart);
            VLOG(1) << "lowerBound " << (it == readSlices_.begin() ? 1 : 0) << " " << (it == readSlices_.end() ? 1 : 0)
                    << " migrateImport block " << n << " " << pieceStart << "~" << pieceEnd - pieceStart;
        }
        auto slice = std::make_shared<WfsReadSlice>();
        slice->isDelta = true;
        slice->blockId = -1;
        slice->start = pieceStart;
        slice->length = pieceEnd - pieceStart;
        slice->deltaGeneration = generation;
        // Here the index is the piece number counted from the start of the file, not the block's
        // place in the generation's list.
        slice->index = static_cast<int32_t>(n);
        // Distance from the piece's own start: in the example above, 2 MiB for piece 1 and 0 for
        // piece 2. Only the first piece can have a value above 0.
        slice->blockOffset = pieceStart - n * P;
        slice->dataType = WfsDataType::NORMAL;
        slice->location = block->getBackendLocation();
        slice->logicalFileId = migrateId;
        slice->sliceType = SliceType::MigrateImport;
        overlay(pieceStart, pieceEnd, std::move(slice));
        if (VLOG_IS_ON(1)) {
            logAllSlices((" after insert migrateImport block " + std::to_string(n) + ": ").c_str());
        }
    }
    return WfsStatus::OK();
}

// Finds the slice that covers pos. An empty map gives an IOError and a position in no slice gives
// Corruption; in both cases the caller's slice is left as it was. With slices 0~40 and 60~40,
// position 70 finds the second, and position 45 finds none.
std::shared_ptr<WfsStatus> WfsDeltaLocatedBlocks::findSlice(int64_t pos, std::shared_ptr<WfsReadSlice>& slice) {
    VLOG(99) << "Find slice at pos " << pos;
    if (readSlices_.empty()) {
        VLOG(1) << "Cannot find slice at " << pos;
        return WfsStatus::IOError("block is nullptr at " + std::to_string(pos));
    }
    auto it = readSlices_.lower_bound(pos);
    if (it != readSlices_.end() && it->first == pos) {
        slice = it->second;
        return WfsStatus::OK();
    }
    if (it != readSlices_.begin()) {
        // No slice starts at pos, so only the nearest one starting before it can contain it, and
        // it does so only if it ends after pos.
        const auto& before = std::prev(it)->second;
        if (pos < before->end()) {
            slice = before;
            return WfsStatus::OK();
        }
    }
    VLOG(1) << "Cannot find slice for " << pos;
    return WfsStatus::Corruption("Cannot not find slice");
}

// Returns null for an unknown id.
std::shared_ptr<WfsLocatedBlock> WfsDeltaLocatedBlocks::findLocatedBlock(int64_t id) const {
    std::lock_guard<std::mutex> guard(locatedBlocksMutex_);
    auto it = locatedBlocks_.find(id);
    return it == locatedBlocks_.end() ? nullptr : it->second;
}

// Gives null when the generation is unknown. The index has to come from a normal delta slice,
// since that of a migrate import slice is a piece number and would name a different block.
std::shared_ptr<WfsDeltaBlockInfo> WfsDeltaLocatedBlocks::findDeltaBlockInfo(int64_t generation, int32_t index) {
    std::lock_guard<std::mutex> guard(deltaBlocksMutex_);
    auto it = deltaBlocksInfos_.find(generation);
    return it == deltaBlocksInfos_.end() || !it->second ? nullptr : it->second->get(index);
}
