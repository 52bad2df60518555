/*
 * Builds slice maps from hand-made block lists and delta generations and checks how init() lays
 * them out over a file range. Small builders make the blocks, deltas and file records, and rows()
 * flattens the finished map into tuples that are compared with written-out layouts. Further tests
 * look up slices, blocks and delta blocks, give init() generations and ranges it must refuse, and
 * pin the printed form of a slice. A map is queried only after its init() has run, since that call
 * fills in the slices.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaLocatedBlocks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>
#include <vector>

namespace {

constexpr int64_t MiB = 1024 * 1024;

using Blocks = WfsLocatedBlocksInfo::LocatedBlockList;
using Deltas = WfsLocatedBlocksInfo::DeltaList;

// The location is derived from the id, so block 2 is stored at "loc2". The datanode list is empty
// rather than null.
std::shared_ptr<WfsLocatedBlock> block(int64_t id, int64_t start, int64_t bytes) {
    auto extended = std::make_shared<WfsExtendedBlock>(std::make_shared<std::string>("pool"), id, bytes, 1001);
    extended->setBackendType(1);
    extended->setBackendLocation(std::make_shared<std::string>("loc" + std::to_string(id)));
    auto located = std::make_shared<WfsLocatedBlock>(extended, std::make_shared<WfsLocatedBlock::DatanodeList>());
    located->setStartOffset(start);
    return located;
}

// Without migrateId the block carries no migrate record and is expected to become one ordinary
// delta slice. With it, the id must come back as the slice's logicalFileId.
std::shared_ptr<WfsDeltaBlockInfo> delta(int64_t offset, int64_t bytes, const char* migrateId = nullptr) {
    auto info = std::make_shared<WfsDeltaBlockInfo>();
    info->setFileOffset(offset);
    info->setNumBytes(bytes);
    info->setBackendLocation(std::make_shared<std::string>("dloc"));
    if (migrateId) {
        auto record = std::make_shared<WfsMigrateImportBlockInfoProto>();
        record->setInodeId(std::make_shared<std::string>(migrateId));
        info->setMigrateImportBlock(record);
    }
    return info;
}

// The order of the list matters: a delta block's position in it is the index that slices report
// and that findDeltaBlockInfo takes.
std::shared_ptr<WfsDeltaBlocksInfo> generation(int64_t number, std::vector<std::shared_ptr<WfsDeltaBlockInfo>> list) {
    auto blocks = std::make_shared<WfsDeltaBlocksInfo::BlockList>(std::move(list));
    return std::make_shared<WfsDeltaBlocksInfo>(blocks, number);
}

// The length is given apart from the blocks, so a test can describe a file whose block list has
// gaps or ends early. Leaving out the deltas gives an empty list, not a null one.
std::shared_ptr<WfsLocatedBlocksInfo> file(int64_t length, Blocks blocks, Deltas deltas = {}) {
    return std::make_shared<WfsLocatedBlocksInfo>(length, false, std::make_shared<Blocks>(std::move(blocks)), nullptr,
                                                  true, nullptr, 16385, std::make_shared<Deltas>(std::move(deltas)));
}

// Each slice as (start, length, blockOffset, isDelta, generation, index, dataType).
using Row = std::tuple<int64_t, int64_t, int64_t, bool, int64_t, int32_t, WfsDataType>;

// Rows come out in the map's own iteration order, so comparing them with a list written by
// ascending start checks the order of the slices as well as their contents.
std::vector<Row> rows(WfsDeltaLocatedBlocks& map) {
    std::vector<Row> out;
    for (const auto& [key, s] : map.getReadSlices()) {
        EXPECT_EQ(key, s->start);
        out.emplace_back(s->start, s->length, s->blockOffset, s->isDelta, s->deltaGeneration, s->index, s->dataType);
    }
    return out;
}

constexpr auto N = WfsDataType::NORMAL;
constexpr auto Z = WfsDataType::ZERO;

TEST(WfsDeltaLocatedBlocksLayout, BlocksGenerationsAndGaps) {
    struct Case {
        const char* name;
        int64_t start, length;
        std::shared_ptr<WfsLocatedBlocksInfo> info;
        std::vector<Row> want;
        bool hasDelta;
    };
    // Blocks come first, then deltas by generation, and what a later layer covers is cut out of
    // the slices below. With deltas [0, 6000) and [2000, 3000) in one generation, the second
    // splits the first, whose tail starts at 3000 with blockOffset 3000, because offsets count
    // from the start of the delta block. Zero slices fill holes only in a file with deltas:
    // between a block ending at 4096 and a delta at 6000 there are 1904 zero bytes, marked as
    // delta with generation 0.
    const std::vector<Case> cases = {
        {"one block, no deltas",
         0,
         128 * MiB,
         file(128 * MiB, {block(1, 0, 128 * MiB)}),
         {{0, 128 * MiB, 0, false, 0, 0, N}},
         false},
        {"delta in the middle of a block",
         0,
         16384,
         file(16384, {block(1, 0, 16384)}, {generation(1, {delta(4096, 4096)})}),
         {{0, 4096, 0, false, 0, 0, N}, {4096, 4096, 0, true, 1, 0, N}, {8192, 8192, 8192, false, 0, 0, N}},
         true},
        {"delta covering a block exactly",
         0,
         8192,
         file(8192, {block(1, 0, 4096), block(2, 4096, 4096)}, {generation(1, {delta(4096, 4096)})}),
         {{0, 4096, 0, false, 0, 0, N}, {4096, 4096, 0, true, 1, 0, N}},
         true},
        {"higher generation wins whatever the list order",
         0,
         8192,
         file(8192, {block(1, 0, 8192)}, {generation(3, {delta(0, 4096)}), generation(2, {delta(0, 8192)})}),
         {{0, 4096, 0, true, 3, 0, N}, {4096, 4096, 4096, true, 2, 0, N}},
         true},
        {"later block of one generation wins",
         0,
         8192,
         file(8192, {block(1, 0, 8192)}, {generation(1, {delta(0, 6000), delta(2000, 1000)})}),
         {{0, 2000, 0, true, 1, 0, N},
          {2000, 1000, 0, true, 1, 1, N},
          {3000, 3000, 3000, true, 1, 0, N},
          {6000, 2192, 6000, false, 0, 0, N}},
         true},
        {"delta file with a short block list reads zeros after it",
         0,
         8192,
         file(8192, {block(1, 0, 4096)}, {generation(1, {delta(6000, 1000)})}),
         {{0, 4096, 0, false, 0, 0, N},
          {4096, 1904, 0, true, 0, 0, Z},
          {6000, 1000, 0, true, 1, 0, N},
          {7000, 1192, 0, true, 0, 0, Z}},
         true},
        // A gap in the block list of a file without deltas is damage: no zeros are made up.
        {"plain file with a gap",
         0,
         12288,
         file(12288, {block(1, 0, 4096), block(2, 8192, 4096)}),
         {{0, 4096, 0, false, 0, 0, N}, {8192, 4096, 0, false, 0, 0, N}},
         false},
        {"plain file whose block list ends early",
         0,
         8192,
         file(8192, {block(1, 0, 4096)}),
         {{0, 4096, 0, false, 0, 0, N}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WfsDeltaLocatedBlocks map(c.start, c.length, c.info);
        // A failed init() ends the whole test, as the slices would mean nothing; the checks after
        // it only record a failure and let the remaining cases run.
        ASSERT_TRUE(map.init()->ok());
        EXPECT_EQ(rows(map), c.want);
        EXPECT_EQ(map.hasDeltaSlice(), c.hasDelta);
        EXPECT_FALSE(map.hasMigrateSlice());
    }
}

TEST(WfsDeltaLocatedBlocksLayout, MigratePiecesStayInsideTheirDeltaBlock) {
    // A migrate block over [10 MiB, 20 MiB) in a map of [0, 24 MiB): pieces 1 and 2, the
    // first entered 2 MiB into its piece object; the blocks around it keep their bytes.
    WfsDeltaLocatedBlocks map(
        0, 24 * MiB, file(24 * MiB, {block(1, 0, 24 * MiB)}, {generation(1, {delta(10 * MiB, 10 * MiB, "m-1")})}));
    ASSERT_TRUE(map.init()->ok());
    EXPECT_TRUE(map.hasMigrateSlice());
    // The expected pieces are 8 MiB wide and counted from the start of the file: 10 MiB lies in
    // piece 1, which starts at 8 MiB, hence offset 2 MiB and 6 MiB left up to 16 MiB. Piece 2 then
    // supplies the last 4 MiB. The normal block's tail keeps blockOffset 20 MiB.
    EXPECT_EQ(rows(map), (std::vector<Row>{{0, 10 * MiB, 0, false, 0, 0, N},
                                           {10 * MiB, 6 * MiB, 2 * MiB, true, 1, 1, N},
                                           {16 * MiB, 4 * MiB, 0, true, 1, 2, N},
                                           {20 * MiB, 4 * MiB, 20 * MiB, false, 0, 0, N}}));
    for (int64_t pos : {10 * MiB, 16 * MiB}) {
        std::shared_ptr<WfsReadSlice> slice;
        ASSERT_TRUE(map.findSlice(pos, slice)->ok());
        EXPECT_EQ(slice->sliceType, SliceType::MigrateImport);
        EXPECT_EQ(*slice->logicalFileId, "m-1");
    }
}

TEST(WfsDeltaLocatedBlocksLayout, SplitMigratePieceKeepsItsIdentity) {
    // Generation 2 overwrites [1 MiB, 2 MiB) of a migrate block that fills piece 0, leaving a head
    // of 1 MiB and a tail from 2 MiB to 8 MiB. Both remnants must still be migrate slices, or
    // their bytes would be looked for in the wrong object.
    WfsDeltaLocatedBlocks map(0, 8 * MiB,
                              file(8 * MiB, {block(1, 0, 8 * MiB)},
                                   {generation(1, {delta(0, 8 * MiB, "m-2")}), generation(2, {delta(MiB, MiB)})}));
    ASSERT_TRUE(map.init()->ok());
    std::shared_ptr<WfsReadSlice> tail;
    // 3 MiB lies inside the tail, not at its start, so the lookup has to find the slice containing
    // the position.
    ASSERT_TRUE(map.findSlice(3 * MiB, tail)->ok());
    EXPECT_EQ(tail->start, 2 * MiB);
    EXPECT_EQ(tail->blockOffset, 2 * MiB);
    EXPECT_EQ(tail->sliceType, SliceType::MigrateImport);
    EXPECT_EQ(tail->index, 0);
    EXPECT_EQ(*tail->logicalFileId, "m-2");
    std::shared_ptr<WfsReadSlice> head;
    ASSERT_TRUE(map.findSlice(0, head)->ok());
    EXPECT_EQ(head->length, MiB);
    EXPECT_EQ(head->sliceType, SliceType::MigrateImport);
}

TEST(WfsDeltaLocatedBlocksLookup, FindSliceAtEdgesAndOutside) {
    // With neither blocks nor deltas there are no slices at all, which is reported as IOError. A
    // miss in a map that does have slices is Corruption, as the probes below show.
    WfsDeltaLocatedBlocks empty(0, 100, file(100, {}));
    ASSERT_TRUE(empty.init()->ok());
    std::shared_ptr<WfsReadSlice> slice;
    auto status = empty.findSlice(5, slice);
    EXPECT_EQ(status->getCode(), WfsCode::IOError);
    EXPECT_EQ(status->getMessage(), "block is nullptr at 5");

    WfsDeltaLocatedBlocks map(0, 12288, file(12288, {block(1, 4096, 4096), block(2, 12288, 0)}));
    ASSERT_TRUE(map.init()->ok());
    EXPECT_EQ(map.findLocatedBlock(1)->getBlockId(), 1);
    EXPECT_EQ(map.findLocatedBlock(2), nullptr) << "blocks of 0 bytes are skipped";
    // The only slice is [4096, 8192): its first byte and its last, 8191, are found, while 8192 is
    // already outside. The holes stay holes because the file has no deltas.
    const std::vector<std::tuple<int64_t, bool>> probes = {{0, false},   {4095, false}, {4096, true},
                                                           {8191, true}, {8192, false}, {-1, false}};
    for (auto [pos, found] : probes) {
        SCOPED_TRACE(pos);
        // Clears the result of the previous probe, so a stale slice cannot pass for a new one.
        slice.reset();
        status = map.findSlice(pos, slice);
        EXPECT_EQ(status->ok(), found);
        if (found) {
            EXPECT_EQ(slice->blockId, 1);
        } else {
            EXPECT_EQ(status->getCode(), WfsCode::Corruption);
            EXPECT_EQ(status->getMessage(), "Cannot not find slice");
        }
    }
}

TEST(WfsDeltaLocatedBlocksLookup, DeltaBlockByGenerationAndIndex) {
    auto d = delta(0, 10);
    // The first delta block lies at 20, beyond the 10-byte map, yet it still occupies index 0, so
    // d is found at index 1. The comparison is of pointers: the very same object must come back.
    WfsDeltaLocatedBlocks map(0, 10, file(10, {}, {generation(4, {delta(20, 5), d})}));
    ASSERT_TRUE(map.init()->ok());
    EXPECT_EQ(map.findDeltaBlockInfo(4, 1), d);
    EXPECT_EQ(map.findDeltaBlockInfo(4, 2), nullptr);
    EXPECT_EQ(map.findDeltaBlockInfo(5, 0), nullptr);
}

TEST(WfsDeltaLocatedBlocksInit, RefusesBadGenerationsAndRanges) {
    auto bad = generation(2, {delta(0, 10)});
    bad->setDeltaOp(static_cast<WfsDeltaOp>(1));
    // The block covers only [0, 50) of 100 bytes, so an accepted generation would have led to a
    // zero slice for the rest. One slice means the work stopped at the refusal.
    WfsDeltaLocatedBlocks map(0, 100, file(100, {block(1, 0, 50)}, {bad}));
    auto status = map.init();
    EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(status->getMessage().rfind("Block is not a validate block ", 0), 0u);
    EXPECT_EQ(map.getReadSlices().size(), 1u) << "no zero slices after a refused generation";

    // A negative start, a negative length, and a range whose end, INT64_MAX + 5, does not fit in
    // 64 bits.
    const std::vector<std::pair<int64_t, int64_t>> ranges = {{-1, 10}, {0, -1}, {INT64_MAX - 5, 10}};
    for (auto [start, length] : ranges) {
        WfsDeltaLocatedBlocks refused(start, length, file(100, {block(1, 0, 100)}));
        EXPECT_EQ(refused.init()->getCode(), WfsCode::InvalidArgument) << start << "~" << length;
    }
}

TEST(WfsReadSlicePrinting, PrintedFormsAndTypeNames) {
    // Location and logical file id are left unset, so the printed text also shows that null
    // strings appear as <null>.
    WfsReadSlice zero;
    zero.isDelta = true;
    zero.dataType = WfsDataType::ZERO;
    zero.start = 100;
    zero.length = 28;
    std::ostringstream text;
    text << zero;
    EXPECT_EQ(text.str(), "DeltaBlock  name 0/0 DT ZERO ST Normal LFID <null> range 100 ~ 28 bo 0 loc <null>");
    WfsReadSlice plain;
    plain.blockId = 1001;
    plain.backendType = WfsBackendType::CLOUD;
    plain.length = 4096;
    plain.location = std::make_shared<std::string>("d/x");
    // Empties the buffer; otherwise the second slice would be appended to the text of the first.
    text.str("");
    text << plain;
    EXPECT_EQ(text.str(), "Block  blockId 1001 type CLOUD range 0 ~ 4096 bo 0 loc d/x");
    // A value outside the named slice types must give a name instead of failing.
    plain.sliceType = static_cast<SliceType>(7);
    EXPECT_EQ(*plain.getSliceTypeStr(), "unknown");
    plain.sliceType = SliceType::ObjDataImport;
    EXPECT_EQ(*plain.getSliceTypeStr(), "ObjDataImport");
    WfsReadSlice copy(plain);
    EXPECT_EQ(copy.location, plain.location) << "copies share their strings";
}

}  // namespace
