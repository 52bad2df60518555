#include <gtest/gtest.h>

#include <map>
#include <random>

#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"

namespace {

std::shared_ptr<WfsLocatedBlock> lbsBlock(int64_t start, int64_t length) {
    auto block = std::make_shared<WfsLocatedBlock>();
    block->setStartOffset(start);
    block->setNumBytes(length);
    return block;
}

std::shared_ptr<WfsLocatedBlocksInfo::LocatedBlockList> lbsList(
    std::initializer_list<std::pair<int64_t, int64_t>> layout) {
    auto list = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
    for (const auto& [start, length] : layout) {
        list->push_back(lbsBlock(start, length));
    }
    return list;
}

std::vector<int64_t> lbsStarts(const WfsLocatedBlocksInfo& info) {
    std::vector<int64_t> starts;
    for (const auto& block : *info.getLocatedBlocks()) {
        starts.push_back(block->getStartOffset());
    }
    return starts;
}

WfsLocatedBlocksInfo lbsInfo(int64_t length, std::shared_ptr<WfsLocatedBlocksInfo::LocatedBlockList> blocks,
                             std::shared_ptr<WfsLocatedBlock> last = nullptr) {
    return WfsLocatedBlocksInfo(length, false, std::move(blocks), std::move(last), true, nullptr, 16385, nullptr);
}

TEST(WfsLocatedBlocksInfo, FindBlock) {
    auto last = lbsBlock(128, 128);
    auto info = lbsInfo(256, lbsList({{0, 128}, {128, 128}}), last);
    EXPECT_EQ(info.findBlock(0), info.get(0));
    EXPECT_EQ(info.findBlock(127), info.get(0));
    EXPECT_EQ(info.findBlock(128), info.get(1));
    // From the file length on, the service's last block answers, not the list.
    EXPECT_EQ(info.findBlock(256), last);
    EXPECT_EQ(info.findBlock(1000), last);

    auto gap = lbsInfo(256, lbsList({{0, 100}, {128, 128}}));
    EXPECT_EQ(gap.findBlock(110), nullptr);
    EXPECT_EQ(gap.findBlock(99), gap.get(0));

    auto startsLater = lbsInfo(512, lbsList({{256, 128}}));
    EXPECT_EQ(startsLater.findBlock(10), nullptr);
    EXPECT_EQ(lbsInfo(512, nullptr).findBlock(10), nullptr);
}

TEST(WfsLocatedBlocksInfo, InsertRangeCases) {
    struct Case {
        const char* name;
        std::vector<int64_t> cached;
        std::vector<int64_t> fresh;
        bool result;
        std::vector<int64_t> after;
    };
    const Case cases[] = {
        {"into empty", {}, {0, 128}, true, {0, 128}},
        {"replaces matching", {0, 128, 256}, {0, 128}, true, {0, 128, 256}},
        {"between", {0, 128}, {64}, true, {0, 64, 128}},
        {"beyond", {0, 128}, {256, 384}, true, {0, 128, 256, 384}},
        {"before", {256, 384}, {0, 128}, true, {0, 128, 256, 384}},
        {"fills a hole", {0, 256}, {0, 128, 256}, true, {0, 128, 256}},
        // The run does not line up: its span is replaced whole and the caller is told.
        {"misaligned", {0, 128, 256}, {128, 384}, false, {0, 128, 384}},
        {"relayout", {0, 100, 256}, {0, 128, 256}, false, {0, 128, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cached = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
        for (int64_t start : c.cached) {
            cached->push_back(lbsBlock(start, 128));
        }
        auto fresh = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
        for (int64_t start : c.fresh) {
            fresh->push_back(lbsBlock(start, 128));
        }
        auto info = lbsInfo(1024, cached);
        EXPECT_EQ(info.insertRange(fresh), c.result);
        EXPECT_EQ(lbsStarts(info), c.after);
        // Every new block is in the map, as the very object fetched.
        for (const auto& block : *fresh) {
            EXPECT_EQ(info.findBlock(block->getStartOffset()), block);
        }
    }
}

TEST(WfsLocatedBlocksInfo, InsertRangeRefusesARunOutOfOrder) {
    auto info = lbsInfo(1024, lbsList({{0, 128}}));
    EXPECT_FALSE(info.insertRange(lbsList({{256, 128}, {128, 128}})));
    EXPECT_FALSE(info.insertRange(lbsList({{256, 128}, {256, 128}})));
    auto withNull = lbsList({{128, 128}});
    withNull->push_back(nullptr);
    EXPECT_FALSE(info.insertRange(withNull));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0}));
    EXPECT_TRUE(info.insertRange(nullptr));
    EXPECT_TRUE(info.insertRange(lbsList({})));
}

TEST(WfsLocatedBlocksInfo, KeepsStartOffsetOrder) {
    auto info = lbsInfo(1024, lbsList({{256, 128}, {0, 128}}));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0, 256}));
    info.addLocatedBlock(lbsBlock(512, 128));
    info.addLocatedBlock(lbsBlock(128, 128));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0, 128, 256, 512}));
    EXPECT_THROW(info.get(4), std::out_of_range);
    EXPECT_THROW(info.get(-1), std::out_of_range);
}

TEST(WfsLocatedBlocksInfo, InsertIndex) {
    EXPECT_EQ(WfsLocatedBlocksInfo::getInsertIndex(-1), 0);
    EXPECT_EQ(WfsLocatedBlocksInfo::getInsertIndex(-3), 2);
    EXPECT_EQ(WfsLocatedBlocksInfo::getInsertIndex(5), 5);
}

TEST(WfsLocatedBlocksInfo, OneEntryPerDeltaGeneration) {
    auto info = lbsInfo(0, nullptr);
    auto deltas = std::make_shared<WfsLocatedBlocksInfo::DeltaList>();
    deltas->push_back(std::make_shared<WfsDeltaBlocksInfo>(16385, 5));
    deltas->push_back(std::make_shared<WfsDeltaBlocksInfo>(16385, 7));
    info.addDeltaBlocks(deltas);
    auto newer = std::make_shared<WfsLocatedBlocksInfo::DeltaList>();
    newer->push_back(std::make_shared<WfsDeltaBlocksInfo>(16385, 3));
    auto replacement = std::make_shared<WfsDeltaBlocksInfo>(16385, 5);
    newer->push_back(replacement);
    info.addDeltaBlocks(newer);
    std::vector<int64_t> generations;
    for (const auto& d : *info.getDeltaBlocks()) {
        generations.push_back(d->getDeltaGeneration());
    }
    EXPECT_EQ(generations, (std::vector<int64_t>{7, 3, 5}));
    EXPECT_EQ(info.getDeltaBlocks()->back(), replacement);
}

TEST(WfsLocatedBlocksInfo, TextForm) {
    EXPECT_EQ(*lbsInfo(10, nullptr).toString(), "File size 10 UC 0 isLastBlockComplete 1");
    auto info = lbsInfo(10, lbsList({{0, 10}}), lbsBlock(0, 10));
    info.addDeltaBlock(std::make_shared<WfsDeltaBlocksInfo>(1, 2));
    const std::string text = *info.toString();
    EXPECT_NE(text.find(" blocks: WfsLocatedBlock {"), std::string::npos) << text;
    EXPECT_NE(text.find(" deltas: WfsDeltaBlocks [ id 1 dg 2"), std::string::npos) << text;
    EXPECT_NE(text.find(" lastBlock: WfsLocatedBlock {"), std::string::npos) << text;
}

// A plain reference: blocks keyed by start offset; a fetched run replaces every key in its
// span; the block of an offset is the one with the greatest start not above it, if it
// covers the offset.
class LocatedBlocksModel {
public:
    void insertRange(const WfsLocatedBlocksInfo::LocatedBlockList& run) {
        blocks_.erase(blocks_.lower_bound(run.front()->getStartOffset()),
                      blocks_.upper_bound(run.back()->getStartOffset()));
        for (const auto& block : run) {
            blocks_[block->getStartOffset()] = block;
        }
    }
    std::shared_ptr<WfsLocatedBlock> find(int64_t offset) const {
        std::shared_ptr<WfsLocatedBlock> best;
        for (const auto& [start, block] : blocks_) {
            if (start <= offset) {
                best = block;
            }
        }
        if (best && offset < best->getStartOffset() + best->getBlockSize()) {
            return best;
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<WfsLocatedBlock>> list() const {
        std::vector<std::shared_ptr<WfsLocatedBlock>> out;
        for (const auto& entry : blocks_) {
            out.push_back(entry.second);
        }
        return out;
    }

private:
    std::map<int64_t, std::shared_ptr<WfsLocatedBlock>> blocks_;
};

// Cuts [0, length) into blocks of random sizes, sometimes leaving a gap after a block.
std::vector<std::pair<int64_t, int64_t>> randomLayout(std::mt19937& rng, int64_t length) {
    std::vector<std::pair<int64_t, int64_t>> layout;
    int64_t at = 0;
    while (at < length) {
        const int64_t size = std::min<int64_t>(length - at, std::uniform_int_distribution<int64_t>(1, 300)(rng));
        layout.emplace_back(at, size);
        at += size + (std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? 17 : 0);
    }
    return layout;
}

TEST(WfsLocatedBlocksInfo, MatchesTheReferenceModelOnRandomLayouts) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        const int64_t fileLength = std::uniform_int_distribution<int64_t>(1, 4000)(rng);
        auto info = lbsInfo(fileLength, nullptr, lbsBlock(fileLength, 0));
        LocatedBlocksModel model;
        for (int fetch = 0; fetch < 12; ++fetch) {
            // Each fetch sees a layout; a file rewritten between fetches has a new one.
            const auto layout = randomLayout(rng, fileLength);
            const size_t from = std::uniform_int_distribution<size_t>(0, layout.size() - 1)(rng);
            const size_t count =
                std::uniform_int_distribution<size_t>(1, std::min<size_t>(5, layout.size() - from))(rng);
            auto run = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
            for (size_t i = from; i < from + count; ++i) {
                run->push_back(lbsBlock(layout[i].first, layout[i].second));
            }
            info.insertRange(run);
            model.insertRange(*run);
            ASSERT_EQ(*info.getLocatedBlocks(), model.list()) << "round " << round << " fetch " << fetch;
            for (int probe = 0; probe < 30; ++probe) {
                const int64_t offset = std::uniform_int_distribution<int64_t>(0, fileLength - 1)(rng);
                ASSERT_EQ(info.findBlock(offset), model.find(offset)) << "offset " << offset;
            }
        }
    }
}

}  // namespace
