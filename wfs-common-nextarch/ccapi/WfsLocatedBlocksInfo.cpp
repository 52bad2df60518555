#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

bool locatedStartsBefore(const std::shared_ptr<WfsLocatedBlock>& block, int64_t offset) {
    return block->getStartOffset() < offset;
}

// Where a block's bytes end, at least `minLength` bytes past its start; saturated.
int64_t locatedEnd(const WfsLocatedBlock& block, int64_t minLength) {
    const int64_t start = block.getStartOffset();
    const int64_t length = std::max(block.getBlockSize(), minLength);
    return start > std::numeric_limits<int64_t>::max() - length ? std::numeric_limits<int64_t>::max() : start + length;
}

}  // namespace

WfsLocatedBlocksInfo::WfsLocatedBlocksInfo(int64_t length, bool uc, std::shared_ptr<LocatedBlockList> blocks,
                                           std::shared_ptr<WfsLocatedBlock> last, bool lastComplete,
                                           std::shared_ptr<WfsFileEncryptionInfo> encryption, int64_t id,
                                           std::shared_ptr<DeltaList> deltas)
    : fileLength(length),
      locatedBlocks(blocks ? std::move(blocks) : std::make_shared<LocatedBlockList>()),
      underConstruction(uc),
      lastLocatedBlock(std::move(last)),
      lastBlockComplete(lastComplete),
      fileEncryptionInfo(std::move(encryption)),
      deltaBlocks(deltas ? std::move(deltas) : std::make_shared<DeltaList>()),
      fileId(id) {
    if (!std::is_sorted(locatedBlocks->begin(), locatedBlocks->end(), locatedBlockComp)) {
        std::stable_sort(locatedBlocks->begin(), locatedBlocks->end(), locatedBlockComp);
    }
}

const std::shared_ptr<WfsLocatedBlock>& WfsLocatedBlocksInfo::get(int32_t index) const {
    if (index < 0) {
        throw std::out_of_range("located block index " + std::to_string(index));
    }
    return locatedBlocks->at(static_cast<size_t>(index));
}

bool WfsLocatedBlocksInfo::locatedBlockComp(const std::shared_ptr<WfsLocatedBlock>& a,
                                            const std::shared_ptr<WfsLocatedBlock>& b) {
    return a->getStartOffset() < b->getStartOffset();
}

int32_t WfsLocatedBlocksInfo::getInsertIndex(int32_t searchResult) {
    return searchResult >= 0 ? searchResult : -(searchResult + 1);
}

std::shared_ptr<WfsLocatedBlock> WfsLocatedBlocksInfo::findBlock(int64_t offset) const {
    if (offset >= fileLength) {
        return lastLocatedBlock;
    }
    if (locatedBlocks->empty() || offset < locatedBlocks->front()->getStartOffset()) {
        return nullptr;
    }
    auto it = std::lower_bound(locatedBlocks->begin(), locatedBlocks->end(), offset, locatedStartsBefore);
    if (it == locatedBlocks->end() || (*it)->getStartOffset() > offset) {
        --it;  // the first block starts at or before offset, so there is one before
    }
    const auto& candidate = *it;
    if (candidate->getStartOffset() <= offset && offset < candidate->getStartOffset() + candidate->getBlockSize()) {
        return candidate;
    }
    return nullptr;
}

bool WfsLocatedBlocksInfo::insertRange(const std::shared_ptr<LocatedBlockList>& newBlocks) {
    if (!newBlocks || newBlocks->empty()) {
        return true;
    }
    for (size_t i = 0; i < newBlocks->size(); ++i) {
        if (!(*newBlocks)[i] || (i > 0 && (*newBlocks)[i]->getStartOffset() <= (*newBlocks)[i - 1]->getStartOffset())) {
            return false;
        }
    }
    // The run covers its file bytes from its first block's start to its last block's end (an
    // empty last block still covers its own start). Every cached block that overlaps that
    // span, or starts inside it, describes a layout the run has replaced: keeping one would
    // let findBlock hand out stale locations.
    const int64_t first = newBlocks->front()->getStartOffset();
    const int64_t end = locatedEnd(*newBlocks->back(), 1);
    auto lo = std::lower_bound(locatedBlocks->begin(), locatedBlocks->end(), first, locatedStartsBefore);
    while (lo != locatedBlocks->begin() && locatedEnd(**std::prev(lo), 0) > first) {
        --lo;
    }
    auto hi = std::lower_bound(lo, locatedBlocks->end(), end, locatedStartsBefore);

    // The cached blocks of the span line up when each starts where a new block starts.
    bool aligned = true;
    auto next = newBlocks->begin();
    for (auto it = lo; it != hi && aligned; ++it) {
        while (next != newBlocks->end() && (*next)->getStartOffset() < (*it)->getStartOffset()) {
            ++next;
        }
        aligned = next != newBlocks->end() && (*next)->getStartOffset() == (*it)->getStartOffset();
    }

    // The new run wins over what was cached for its span: one erase and one range insertion.
    auto at = locatedBlocks->erase(lo, hi);
    locatedBlocks->insert(at, newBlocks->begin(), newBlocks->end());
    return aligned;
}

void WfsLocatedBlocksInfo::addLocatedBlock(std::shared_ptr<WfsLocatedBlock> block) {
    if (locatedBlocks->empty() || !locatedBlockComp(block, locatedBlocks->back())) {
        locatedBlocks->push_back(std::move(block));
        return;
    }
    auto at = std::upper_bound(locatedBlocks->begin(), locatedBlocks->end(), block, locatedBlockComp);
    locatedBlocks->insert(at, std::move(block));
}

void WfsLocatedBlocksInfo::addDeltaBlock(std::shared_ptr<WfsDeltaBlocksInfo> deltaBlock) {
    auto same = std::find_if(deltaBlocks->begin(), deltaBlocks->end(), [&](const auto& existing) {
        return existing->getDeltaGeneration() == deltaBlock->getDeltaGeneration();
    });
    if (same != deltaBlocks->end()) {
        auto oldText = (*same)->toString();
        auto newText = deltaBlock->toString();
        LOG(INFO) << "Replace duplicate deltaBlock " << wcomOrNull(oldText) << " with " << wcomOrNull(newText);
        deltaBlocks->erase(same);
    }
    deltaBlocks->push_back(std::move(deltaBlock));
}

void WfsLocatedBlocksInfo::addDeltaBlocks(const std::shared_ptr<DeltaList>& deltaBlockList) {
    for (const auto& deltaBlock : *deltaBlockList) {
        addDeltaBlock(deltaBlock);
    }
}

std::shared_ptr<std::string> WfsLocatedBlocksInfo::toString() const {
    auto text = std::make_shared<std::string>();
    text->reserve(4000);
    text->append("File size ").append(std::to_string(fileLength));
    text->append(" UC ").append(underConstruction ? "1" : "0");
    text->append(" isLastBlockComplete ").append(lastBlockComplete ? "1" : "0");
    if (!locatedBlocks->empty()) {
        text->append(" blocks: ");
        for (const auto& block : *locatedBlocks) {
            text->append(block->toString());
        }
    }
    if (!deltaBlocks->empty()) {
        text->append(" deltas: ");
        for (const auto& delta : *deltaBlocks) {
            auto deltaText = delta->toString();
            text->append(wcomOrNull(deltaText));
        }
    }
    if (lastLocatedBlock) {
        text->append(" lastBlock: ").append(lastLocatedBlock->toString());
    }
    return text;
}
