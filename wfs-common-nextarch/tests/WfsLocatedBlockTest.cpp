/*
 * Checks the block types that say which block is meant and where it lies, using objects built in
 * memory. An extended block joins a pool id to a block info object, and copying it gives the copy
 * an info of its own. A located block adds a list of datanodes, each wrapped with a storage id and
 * type taken by index or set to defaults. The tests mostly pin down which objects are shared after
 * construction or copying and which are separate, since shared ones show changes made through
 * either holder.
 */
#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"

namespace {

std::shared_ptr<std::string> lbStr(const char* text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WfsDatanodeInfo> lbNode(const char* ip) {
    return std::make_shared<WfsDatanodeInfo>(WfsDatanodeID(lbStr(ip), lbStr("h"), nullptr, 50010, 1, 2, 3));
}

TEST(WfsExtendedBlock, NamesAndIdentity) {
    EXPECT_EQ(*WfsExtendedBlock(lbStr("bp"), 0).getBlockName(), "blk_0");
    EXPECT_EQ(*WfsExtendedBlock(lbStr("bp"), -7).getBlockName(), "blk_-7");

    WfsExtendedBlock a(lbStr("bp-1"), 5, 100, 1);
    // Differs from the first block in its last two arguments and is still equal to it: the pool id
    // and block id alone decide.
    WfsExtendedBlock b(lbStr("bp-1"), 5, 999, 2);
    WfsExtendedBlock c(lbStr("bp-2"), 5, 100, 1);
    WfsExtendedBlock d(lbStr("bp-1"), 6, 100, 1);
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(c));
    EXPECT_FALSE(a.equals(d));
    // A null pool id is allowed in a comparison. It does not match a block that has a pool, while
    // the object still equals itself.
    WfsExtendedBlock noPool(nullptr, 5);
    EXPECT_FALSE(a.equals(noPool));
    EXPECT_TRUE(noPool.equals(noPool));
}

TEST(WfsExtendedBlock, CopyTakesTheIdentityFieldsOnly) {
    auto info = std::make_shared<WfsBlockInfo>();
    info->setId(9);
    info->setSize(4096);
    info->setGs(3);
    info->setType(1);
    info->setBackLoc(lbStr("dir"));
    info->setBlockCrc(77);
    // This field and the next get values other than their defaults, so the 0 and -1 found in the
    // copy show that they were not carried over.
    info->setVer(12);
    info->setOff(8);
    // This constructor keeps the given info object itself, so source and info are one state. The
    // copy constructor below makes a new one.
    WfsExtendedBlock source(lbStr("bp"), info);
    EXPECT_EQ(source.getBlockInfo(), info);

    WfsExtendedBlock copy(source);
    EXPECT_NE(copy.getBlockInfo(), info);
    // Pointers are compared here, not text: the copy shares the pool id string, and below also the
    // backend location string, with its source.
    EXPECT_EQ(copy.getPoolId(), source.getPoolId());
    EXPECT_EQ(copy.getBlockId(), 9);
    EXPECT_EQ(copy.getNumBytes(), 4096);
    EXPECT_EQ(copy.getGenerationStamp(), 3);
    EXPECT_EQ(copy.getBackendType(), 1);
    EXPECT_EQ(copy.getBackendLocation(), info->getBackLoc());
    EXPECT_EQ(copy.getBlockCrc64(), 77u);
    EXPECT_EQ(copy.getBlockInfo()->getVer(), 0);
    EXPECT_EQ(copy.getBlockInfo()->getOff(), -1);
    // Changing the copy must leave the source at 4096, which holds only because each has its own
    // info object.
    copy.setNumBytes(1);
    EXPECT_EQ(source.getNumBytes(), 4096);

    // The local form keeps id and size but replaces the location "dir" with a fixed one. Null in
    // gives null out.
    auto local = WfsExtendedBlock::getLocalBlock(std::make_shared<WfsExtendedBlock>(source));
    EXPECT_EQ(local->getId(), 9);
    EXPECT_EQ(local->getSize(), 4096u);
    EXPECT_EQ(*local->getBackLoc(), ".tqrdata");
    EXPECT_EQ(WfsExtendedBlock::getLocalBlock(nullptr), nullptr);
}

TEST(WfsExtendedBlock, TextForm) {
    WfsExtendedBlock block;
    // A missing pool id is printed as "<null>", followed by a colon and the text of a default
    // block info.
    EXPECT_EQ(block.toString(), "<null>:" + *WfsBlockInfo().toString());
}

TEST(WfsLocatedBlock, TwoArgumentConstructorGivesDefaultStorages) {
    auto nodes = std::make_shared<WfsLocatedBlock::DatanodeList>();
    nodes->push_back(lbNode("10.0.0.1"));
    nodes->push_back(lbNode("10.0.0.2"));
    WfsLocatedBlock located(std::make_shared<WfsExtendedBlock>(lbStr("bp"), 1), nodes);
    EXPECT_EQ(located.getStartOffset(), -1);
    EXPECT_FALSE(located.isCorrupt());
    // The id and type lists stay empty although two locations exist. The defaults, type 2 and a
    // null id, are set on the wrapped nodes only.
    EXPECT_TRUE(located.getStorageIDs()->empty());
    EXPECT_TRUE(located.getStorageTypes()->empty());
    ASSERT_EQ(located.getLocationsWithStorages()->size(), 2u);
    for (const auto& location : *located.getLocationsWithStorages()) {
        EXPECT_EQ(location->getStorageType(), 2);
        EXPECT_EQ(location->getStorageID(), nullptr);
    }
    // The substring runs to the end of the text, so this also checks that nothing follows the
    // closing brace.
    EXPECT_EQ(located.toString().substr(located.toString().find("; locs=")), "; locs=[10.0.0.1:50010,10.0.0.2:50010]}");
}

TEST(WfsLocatedBlock, MainConstructorTakesStoragesByIndex) {
    auto nodes = std::make_shared<WfsLocatedBlock::DatanodeList>();
    nodes->push_back(lbNode("10.0.0.1"));
    nodes->push_back(lbNode("10.0.0.2"));
    auto ids = std::make_shared<WfsLocatedBlock::StorageIdList>();
    ids->push_back(lbStr("DS-1"));
    ids->push_back(lbStr("DS-2"));
    auto types = std::make_shared<WfsLocatedBlock::StorageTypeList>(WfsLocatedBlock::StorageTypeList{1, 3});
    WfsLocatedBlock located(std::make_shared<WfsExtendedBlock>(), nodes, ids, types, 128, true, nullptr);
    EXPECT_EQ(*(*located.getLocationsWithStorages())[1]->getStorageID(), "DS-2");
    EXPECT_EQ((*located.getLocationsWithStorages())[1]->getStorageType(), 3);
    EXPECT_TRUE(located.getCachedLocations()->empty());

    // Two nodes but one type: index 1 has no entry, so construction throws. A list longer than the
    // nodes is accepted, as the five entries for three nodes further down show.
    auto shortTypes = std::make_shared<WfsLocatedBlock::StorageTypeList>(WfsLocatedBlock::StorageTypeList{1});
    EXPECT_THROW(WfsLocatedBlock(std::make_shared<WfsExtendedBlock>(), nodes, nullptr, shortTypes, 0, false, nullptr),
                 std::out_of_range);
}

TEST(WfsLocatedBlock, CopySharesLocationsButNotCachedLocations) {
    WfsLocatedBlock source;
    source.setStartOffset(256);
    // The getter hands out the live list, so this adds a node to the source itself.
    source.getCachedLocations()->push_back(lbNode("10.0.0.9"));
    WfsLocatedBlock copy(source);
    EXPECT_NE(copy.getBlock(), source.getBlock());
    // Both objects hold the same location list, so an entry changed through one is seen through
    // the other. The block and the cached list are separate.
    EXPECT_EQ(copy.getLocationsWithStorages(), source.getLocationsWithStorages());
    EXPECT_TRUE(copy.getCachedLocations()->empty());
    EXPECT_EQ(copy.getStartOffset(), 256);
}

TEST(WfsLocatedBlock, SetLocationsWrapsOnlyPlainNodes) {
    auto kept = std::make_shared<WfsDatanodeInfoWithStorage>(lbNode("10.0.0.1"), lbStr("DS-1"), 1);
    auto mixed = std::make_shared<WfsLocatedBlock::DatanodeList>();
    mixed->push_back(kept);
    mixed->push_back(lbNode("10.0.0.2"));
    WfsLocatedBlock located;
    located.setLocations(mixed);
    ASSERT_EQ(located.getLocationsWithStorages()->size(), 2u);
    // A node that already carries storage keeps its identity and its own type; only the plain one
    // is wrapped anew with the default type 2.
    EXPECT_EQ((*located.getLocationsWithStorages())[0], kept);
    EXPECT_EQ((*located.getLocationsWithStorages())[1]->getStorageType(), 2);
    EXPECT_EQ(located.getLocations()->size(), 2u);
    EXPECT_EQ((*located.getLocations())[0], kept);
}

TEST(WfsLocatedBlock, UpdateCachedStorageInfoResizesBothLists) {
    auto nodes = std::make_shared<WfsLocatedBlock::DatanodeList>();
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        nodes->push_back(lbNode(ip));
    }
    auto ids = std::make_shared<WfsLocatedBlock::StorageIdList>();
    for (int i = 0; i < 5; ++i) {
        ids->push_back(lbStr("id"));
    }
    auto types = std::make_shared<WfsLocatedBlock::StorageTypeList>(5, 1);
    WfsLocatedBlock located(std::make_shared<WfsExtendedBlock>(), nodes, ids, types, 0, false, nullptr);
    // The lists start with five entries for three nodes and are cut to the number of locations.
    located.updateCachedStorageInfo();
    EXPECT_EQ(located.getStorageIDs()->size(), 3u);
    EXPECT_EQ(located.getStorageTypes()->size(), 3u);
}

TEST(WfsLocatedBlock, TextWithoutLocations) {
    WfsLocatedBlock located;
    located.setStartOffset(5);
    const std::string text = located.toString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The block's own text in between is left unchecked.
    EXPECT_EQ(text.rfind("WfsLocatedBlock {<null>:[ Block", 0), 0u) << text;
    EXPECT_NE(text.find("; getBlockSize()=0; corrupt=0; offset=5; locs=[]}"), std::string::npos) << text;
}

}  // namespace
