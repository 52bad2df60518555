/*
 * Checks how WfsLocatedBlocksInfo keeps a file's blocks in start-offset order, finds the block for
 * an offset and merges freshly fetched runs into what it already holds. The lbs helpers build
 * blocks, lists and infos from (start, length) pairs, so a layout reads as plain numbers. Found
 * blocks are compared as shared pointers, which tells a newly fetched block from an older one at
 * the same offset. The fixed cases trace single merges by hand; the random test gives the same
 * runs to insertRange and to LocatedBytesModel, a byte-by-byte reference, and compares the two
 * after each fetch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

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

// Gives start offsets alone, so a test that must know which object is held compares the pointers
// as well.
std::vector<int64_t> lbsStarts(const WfsLocatedBlocksInfo& info) {
    std::vector<int64_t> starts;
    for (const auto& block : *info.getLocatedBlocks()) {
        starts.push_back(block->getStartOffset());
    }
    return starts;
}

// The false and true show up in TextForm as UC 0 and isLastBlockComplete 1. Tests that leave last
// null look up offsets below the length, where the list answers.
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

    // Bytes 100 to 127 belong to no block, so 110 must give null and not the nearest block, while
    // 99 is still the last byte of the first one.
    auto gap = lbsInfo(256, lbsList({{0, 100}, {128, 128}}));
    EXPECT_EQ(gap.findBlock(110), nullptr);
    EXPECT_EQ(gap.findBlock(99), gap.get(0));

    // An offset ahead of the first block and a null block list both give null rather than failing.
    auto startsLater = lbsInfo(512, lbsList({{256, 128}}));
    EXPECT_EQ(startsLater.findBlock(10), nullptr);
    EXPECT_EQ(lbsInfo(512, nullptr).findBlock(10), nullptr);
}

TEST(WfsLocatedBlocksInfo, InsertRangeCases) {
    using Layout = std::vector<std::pair<int64_t, int64_t>>;  // start, length
    // In these rows false goes with a cached block that is dropped without a new one at the same
    // start, such as 192 in "inside the last block".
    struct Case {
        const char* name;
        Layout cached;
        Layout fresh;
        bool result;
        std::vector<int64_t> after;
    };
    // In "reaching into the run", the cached {0, 200} holds bytes 128 to 199, which the run now
    // covers. It goes as a whole, so offsets 0 to 127 have no block afterwards and only 128 and
    // 256 remain.
    const Case cases[] = {
        {"into empty", {}, {{0, 128}, {128, 128}}, true, {0, 128}},
        {"replaces matching", {{0, 128}, {128, 128}, {256, 128}}, {{0, 128}, {128, 128}}, true, {0, 128, 256}},
        {"between", {{0, 64}, {128, 128}}, {{64, 64}}, true, {0, 64, 128}},
        {"beyond", {{0, 128}, {128, 128}}, {{256, 128}, {384, 128}}, true, {0, 128, 256, 384}},
        {"before", {{256, 128}, {384, 128}}, {{0, 128}, {128, 128}}, true, {0, 128, 256, 384}},
        {"fills a hole", {{0, 128}, {256, 128}}, {{0, 128}, {128, 128}, {256, 128}}, true, {0, 128, 256}},
        // The run does not line up: its span is replaced whole and the caller is told.
        {"misaligned", {{0, 128}, {128, 128}, {256, 128}}, {{128, 128}, {384, 128}}, false, {0, 128, 384}},
        {"relayout", {{0, 100}, {100, 156}, {256, 128}}, {{0, 128}, {128, 128}, {256, 128}}, false, {0, 128, 256}},
        // Blocks that start inside the run's last block are superseded by it.
        {"inside the last block",
         {{0, 128}, {128, 64}, {192, 64}, {256, 128}},
         {{0, 128}, {128, 128}},
         false,
         {0, 128, 256}},
        {"inside a single block", {{0, 64}, {64, 64}, {128, 128}}, {{0, 128}}, false, {0, 128}},
        // A cached block that reaches into the run is superseded too.
        {"reaching into the run", {{0, 200}, {200, 56}, {256, 128}}, {{128, 128}}, false, {128, 256}},
        {"an empty last block", {{0, 128}, {128, 128}}, {{0, 128}, {128, 0}}, true, {0, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cached = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
        for (const auto& [start, length] : c.cached) {
            cached->push_back(lbsBlock(start, length));
        }
        auto fresh = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
        for (const auto& [start, length] : c.fresh) {
            fresh->push_back(lbsBlock(start, length));
        }
        // Copies the old pointers before the merge, because info is handed the same list object
        // and the check at the end needs to know what was cached earlier.
        const auto before = *cached;
        auto info = lbsInfo(1024, cached);
        EXPECT_EQ(info.insertRange(fresh), c.result);
        EXPECT_EQ(lbsStarts(info), c.after);
        // Every new block is in the map, as the very object fetched.
        for (const auto& block : *fresh) {
            const auto& list = *info.getLocatedBlocks();
            EXPECT_NE(std::find(list.begin(), list.end(), block), list.end());
            // An empty block covers no offset, so findBlock cannot be expected to return it; being
            // in the list is enough.
            if (block->getBlockSize() > 0) {
                EXPECT_EQ(info.findBlock(block->getStartOffset()), block);
            }
        }
        // No offset of the run's span is answered by a block cached before it.
        const int64_t spanFrom = fresh->front()->getStartOffset();
        // The span includes holes: for "misaligned" it is 128 to 511, and at 256 to 383, where the
        // run has no block, null is the right answer.
        const int64_t spanTo = fresh->back()->getStartOffset() + fresh->back()->getBlockSize();
        for (int64_t offset = spanFrom; offset < spanTo; ++offset) {
            const auto found = info.findBlock(offset);
            EXPECT_TRUE(found == nullptr || std::find(before.begin(), before.end(), found) == before.end())
                << "offset " << offset;
        }
    }
}

TEST(WfsLocatedBlocksInfo, InsertRangeRefusesARunOutOfOrder) {
    auto info = lbsInfo(1024, lbsList({{0, 128}}));
    // Starts must strictly increase: 256 followed by 128 is refused, and so is 256 twice.
    EXPECT_FALSE(info.insertRange(lbsList({{256, 128}, {128, 128}})));
    EXPECT_FALSE(info.insertRange(lbsList({{256, 128}, {256, 128}})));
    // The null sits behind a valid block, so a merge that checked entries one by one while
    // inserting would leave 128 in the list. The list still holds just the block at 0 after all
    // three refusals.
    auto withNull = lbsList({{128, 128}});
    withNull->push_back(nullptr);
    EXPECT_FALSE(info.insertRange(withNull));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0}));
    // A null or empty run counts as success, since there is nothing to merge.
    EXPECT_TRUE(info.insertRange(nullptr));
    EXPECT_TRUE(info.insertRange(lbsList({})));
}

TEST(WfsLocatedBlocksInfo, KeepsStartOffsetOrder) {
    // The constructor gets the blocks out of order and has to sort them. Of the two added later,
    // 512 belongs at the end and 128 must go between 0 and 256.
    auto info = lbsInfo(1024, lbsList({{256, 128}, {0, 128}}));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0, 256}));
    info.addLocatedBlock(lbsBlock(512, 128));
    info.addLocatedBlock(lbsBlock(128, 128));
    EXPECT_EQ(lbsStarts(info), (std::vector<int64_t>{0, 128, 256, 512}));
    // Four blocks are held, so 3 is the last index. An index out of range throws, unlike an
    // uncovered offset in findBlock, which gives null.
    EXPECT_THROW(info.get(4), std::out_of_range);
    EXPECT_THROW(info.get(-1), std::out_of_range);
}

TEST(WfsLocatedBlocksInfo, InsertIndex) {
    // A negative value v stands for the insert position -(v + 1), so -1 gives 0 and -3 gives 2.
    // The extra 1 keeps position 0 distinct from a match at index 0; values from 0 up pass through
    // unchanged.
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
    // Generation 5 is already held from the first batch, so this object has to push the older one
    // out.
    auto replacement = std::make_shared<WfsDeltaBlocksInfo>(16385, 5);
    newer->push_back(replacement);
    info.addDeltaBlocks(newer);
    std::vector<int64_t> generations;
    for (const auto& d : *info.getDeltaBlocks()) {
        generations.push_back(d->getDeltaGeneration());
    }
    // The old 5 is removed and the new one goes to the end, so 5, 7 followed by 3, 5 becomes 7, 3,
    // 5: arrival order, not generation order.
    EXPECT_EQ(generations, (std::vector<int64_t>{7, 3, 5}));
    EXPECT_EQ(info.getDeltaBlocks()->back(), replacement);
}

TEST(WfsLocatedBlocksInfo, TextForm) {
    // Without blocks, deltas or a last block, their labels are left out too, which the exact match
    // proves.
    EXPECT_EQ(*lbsInfo(10, nullptr).toString(), "File size 10 UC 0 isLastBlockComplete 1");
    auto info = lbsInfo(10, lbsList({{0, 10}}), lbsBlock(0, 10));
    info.addDeltaBlock(std::make_shared<WfsDeltaBlocksInfo>(1, 2));
    const std::string text = *info.toString();
    EXPECT_NE(text.find(" blocks: WfsLocatedBlock {"), std::string::npos) << text;
    EXPECT_NE(text.find(" deltas: WfsDeltaBlocks [ id 1 dg 2"), std::string::npos) << text;
    EXPECT_NE(text.find(" lastBlock: WfsLocatedBlock {"), std::string::npos) << text;
}

// An independent reference: the block each byte of the file belongs to. A fetch gives every
// byte from its first block's start to its last block's end to the fetched block that covers
// it (none in a gap); a block that loses any of its bytes to a later fetch is out of date as
// a whole, so its other bytes belong to none. The block of an offset is its byte's owner.
class LocatedBytesModel {
public:
    // One slot per byte of the file, null while no block owns it.
    explicit LocatedBytesModel(int64_t length) : owner_(static_cast<size_t>(length)) {}

    // The run must have at least one block and be in start order, since the span is taken from its
    // first and last entries.
    void fetch(const WfsLocatedBlocksInfo::LocatedBlockList& run) {
        const int64_t from = run.front()->getStartOffset();
        const int64_t to = run.back()->getStartOffset() + run.back()->getBlockSize();
        std::set<std::shared_ptr<WfsLocatedBlock>> outOfDate;
        for (int64_t b = from; b < to && b < size(); ++b) {
            if (owner_[static_cast<size_t>(b)]) {
                outOfDate.insert(owner_[static_cast<size_t>(b)]);
            }
        }
        // The whole file is scanned, not just the span, because an outdated block can reach
        // outside it: {0, 200} met by a run from 128 must also give up bytes 0 to 127.
        for (auto& owner : owner_) {
            if (outOfDate.contains(owner)) {
                owner.reset();
            }
        }
        // Ownership is written after the clearing; done earlier, it would overwrite the slots that
        // show which old blocks were hit.
        for (const auto& block : run) {
            const int64_t end = block->getStartOffset() + block->getBlockSize();
            for (int64_t b = block->getStartOffset(); b < end && b < size(); ++b) {
                owner_[static_cast<size_t>(b)] = block;
            }
        }
    }
    std::shared_ptr<WfsLocatedBlock> find(int64_t offset) const { return owner_[static_cast<size_t>(offset)]; }
    // The blocks that still own bytes, in file order.
    std::vector<std::shared_ptr<WfsLocatedBlock>> list() const {
        std::vector<std::shared_ptr<WfsLocatedBlock>> out;
        for (const auto& owner : owner_) {
            // Comparing with the last entry is enough to avoid duplicates: a block's bytes form
            // one unbroken stretch, as losing any of them removes the block whole.
            if (owner && (out.empty() || out.back() != owner)) {
                out.push_back(owner);
            }
        }
        return out;
    }

private:
    int64_t size() const { return static_cast<int64_t>(owner_.size()); }
    std::vector<std::shared_ptr<WfsLocatedBlock>> owner_;
};

// Cuts [0, length) into blocks of random sizes, sometimes leaving a gap after a block.
std::vector<std::pair<int64_t, int64_t>> randomLayout(std::mt19937& rng, int64_t length) {
    std::vector<std::pair<int64_t, int64_t>> layout;
    int64_t at = 0;
    // For a length of 1 or more the loop runs at least once, and the caller's layout.size() - 1
    // relies on the layout not being empty.
    while (at < length) {
        // The cap keeps the last block inside the file: at 3900 of 4000, a drawn 300 becomes 100.
        const int64_t size = std::min<int64_t>(length - at, std::uniform_int_distribution<int64_t>(1, 300)(rng));
        layout.emplace_back(at, size);
        // A draw of 0, one in ten, skips 17 bytes: a block of 100 bytes at 0 is then followed by
        // one at 117.
        at += size + (std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? 17 : 0);
    }
    return layout;
}

TEST(WfsLocatedBlocksInfo, MatchesAByteMapOfTheFetchedBlocksOnRandomLayouts) {
    // With a fixed seed, a failing round and fetch number can be reached again with the same
    // standard library.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 200; ++round) {
        const int64_t fileLength = std::uniform_int_distribution<int64_t>(1, 4000)(rng);
        auto info = lbsInfo(fileLength, nullptr, lbsBlock(fileLength, 0));
        LocatedBytesModel model(fileLength);
        // The fetches of a round build on each other, so later ones meet blocks left over from
        // several earlier layouts.
        for (int fetch = 0; fetch < 12; ++fetch) {
            // Each fetch sees a layout; a file rewritten between fetches has a new one.
            const auto layout = randomLayout(rng, fileLength);
            const size_t from = std::uniform_int_distribution<size_t>(0, layout.size() - 1)(rng);
            // A run is one to five neighbouring blocks and stops at the layout's end: starting at
            // the last block, the upper limit is 1.
            const size_t count =
                std::uniform_int_distribution<size_t>(1, std::min<size_t>(5, layout.size() - from))(rng);
            auto run = std::make_shared<WfsLocatedBlocksInfo::LocatedBlockList>();
            for (size_t i = from; i < from + count; ++i) {
                run->push_back(lbsBlock(layout[i].first, layout[i].second));
            }
            // The result is not checked, since a random run may or may not line up; the contents
            // are compared instead.
            info.insertRange(run);
            model.fetch(*run);
            ASSERT_EQ(*info.getLocatedBlocks(), model.list()) << "round " << round << " fetch " << fetch;
            for (int probe = 0; probe < 30; ++probe) {
                // Offsets stay below fileLength, because from there on info answers with its last
                // block, which the model does not have.
                const int64_t offset = std::uniform_int_distribution<int64_t>(0, fileLength - 1)(rng);
                ASSERT_EQ(info.findBlock(offset), model.find(offset)) << "offset " << offset;
            }
        }
    }
}

}  // namespace
