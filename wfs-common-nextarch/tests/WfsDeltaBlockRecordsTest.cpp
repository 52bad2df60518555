/*
 * Checks the in-memory delta block records: their text forms, their conversion to and from stored
 * FlatBuffers bytes, and how a generation handles its block list. A generation is stored as a
 * buffer plus a key of the form "fileId-generation"; the buffer supplies the blocks and the key
 * supplies the two numbers. Decoding therefore needs both, and a bad key or a damaged nested
 * record refuses the whole result. Several tests pin what is lost on the way, such as a block's
 * own delta generation, which comes back as -1.
 */
#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksProto.h"
#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

namespace {

std::shared_ptr<std::string> drStr(const std::string& text) { return std::make_shared<std::string>(text); }

// The delta generation is left unset, so the text form of such a block has no DG part.
std::shared_ptr<WfsDeltaBlockInfo> drBlock(int64_t offset, int64_t length) {
    auto block = std::make_shared<WfsDeltaBlockInfo>();
    block->setFileOffset(offset);
    block->setNumBytes(length);
    block->setBackendType(WfsBackendType::CLOUD);
    return block;
}

// The finished bytes are returned in a string of their own, so callers can use them after this
// local builder is gone.
std::shared_ptr<std::string> drFinish(WfsDeltaBlockProto& proto) {
    flatbuffers::FlatBufferBuilder fbb;
    return WfsFlatBufferUtil::finish(fbb, proto.toOffset(fbb));
}

TEST(WfsDeltaBlockInfo, TextForms) {
    WfsDeltaBlockInfo plain;
    EXPECT_EQ(*plain.toString(), "[ DT: NORMAL range 0 ~ 0 BT: LOCAL loc: .tqrdata ]");

    auto block = drBlock(0, 4096);
    block->setDeltaGeneration(3);
    EXPECT_EQ(*block->toString(), "[ DT: NORMAL range 0 ~ 4096 BT: CLOUD DG: 3 loc: .tqrdata ]");

    WfsDeltaBlockInfo odd;
    // 7 has no name in the type table, so it prints as empty text, which leaves two spaces after
    // "DT:" in the expected string.
    odd.setDataType(static_cast<WfsDataType>(7));
    // A null location and an import record without an inode id must both print as <null> and not
    // be dereferenced.
    odd.setBackendLocation(nullptr);
    odd.setMigrateImportBlock(std::make_shared<WfsMigrateImportBlockInfoProto>());
    auto obj = std::make_shared<WfsObjImportBlockInfoProto>();
    obj->setMd5(drStr("abc"));
    odd.setObjImportBlock(obj);
    EXPECT_EQ(*odd.getDataTypeStr(), "");
    EXPECT_EQ(*odd.toString(), "[ DT:  range 0 ~ 0 BT: LOCAL loc: <null> migrateId: <null> objImportBlock: md5 abc ]");
}

TEST(WfsDeltaBlockInfo, CopySharesLocationAndImportRecords) {
    WfsDeltaBlockInfo source;
    source.setMigrateImportBlock(std::make_shared<WfsMigrateImportBlockInfoProto>());
    WfsDeltaBlockInfo copy(source);
    // The comparison is between pointers: the copy is shallow.
    EXPECT_EQ(copy.getBackendLocation(), source.getBackendLocation());
    // Writing through the copy changes the source as well. Code that wants to alter an import
    // record for one block must give that block a new record.
    copy.getMigrateImportBlock()->setInodeId(drStr("seen"));
    EXPECT_EQ(*source.getMigrateImportBlock()->getInodeId(), "seen");
}

TEST(WfsDeltaBlockInfo, ProtoRoundTrip) {
    auto block = drBlock(8192, 100);
    block->setDataType(WfsDataType::ZERO);
    // Set to 9 on purpose: the block table has no place for this value, so the decoded block
    // reports -1.
    block->setDeltaGeneration(9);
    block->setBackendLocation(drStr("dir"));
    auto migrate = std::make_shared<WfsMigrateImportBlockInfoProto>();
    migrate->setInodeId(drStr("m1"));
    block->setMigrateImportBlock(migrate);
    auto obj = std::make_shared<WfsObjImportBlockInfoProto>();
    obj->setMd5(drStr("d41d8cd98f00b204e9800998ecf8427e"));
    block->setObjImportBlock(obj);

    auto decoded = WfsDeltaBlockInfo::decodeFromBackend(drFinish(*block->toProto()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getFileOffset(), 8192);
    EXPECT_EQ(decoded->getNumBytes(), 100);
    EXPECT_EQ(decoded->getBackendType(), WfsBackendType::CLOUD);
    EXPECT_EQ(decoded->getDataType(), WfsDataType::ZERO);
    EXPECT_EQ(decoded->getDeltaGeneration(), -1);
    EXPECT_EQ(*decoded->getBackendLocation(), "dir");
    EXPECT_EQ(*decoded->getMigrateImportBlock()->getInodeId(), "m1");
    EXPECT_EQ(*decoded->getObjImportBlock()->getMd5(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(WfsDeltaBlockInfo, DamagedImportRecordRefusesTheBlock) {
    WfsDeltaBlockProto proto;
    // The outer table is valid and stores these bytes as they are; only decoding the nested record
    // finds that they are no table. The block is then refused as a whole, and the message names
    // the record at fault.
    proto.setObjImportBlock(drStr("not a buffer at all"));
    std::shared_ptr<WfsStatus> status;
    EXPECT_EQ(WfsDeltaBlockInfo::decodeFromBackend(drFinish(proto), status), nullptr);
    EXPECT_EQ(status->getCode(), WfsCode::Corruption);
    EXPECT_NE(status->getMessage().find("object-import record"), std::string::npos) << status->getMessage();

    // A null buffer is reported as Corruption through the status, without a crash or an exception.
    std::shared_ptr<WfsStatus> nullStatus;
    EXPECT_EQ(WfsDeltaBlockInfo::decodeFromBackend(nullptr, nullStatus), nullptr);
    EXPECT_EQ(nullStatus->getCode(), WfsCode::Corruption);
}

TEST(WfsDeltaBlockInfo, EmptyLocationFallsBackOnlyForASingleBlock) {
    WfsDeltaBlockProto withEmpty;
    withEmpty.setBackendLocation(drStr(""));
    // Decoding a single block replaces an empty stored location with the default ".tqrdata".
    EXPECT_EQ(*WfsDeltaBlockInfo::decodeFromBackend(drFinish(withEmpty))->getBackendLocation(), ".tqrdata");

    auto empty = std::make_shared<WfsDeltaBlockProto>();
    empty->setBackendLocation(drStr(""));
    auto absent = std::make_shared<WfsDeltaBlockProto>();
    WfsDeltaBlocksProto generation;
    generation.setBlocks(
        std::make_shared<WfsDeltaBlocksProto::BlockList>(WfsDeltaBlocksProto::BlockList{empty, absent}));
    // Decoding a generation applies no such default: an empty location stays empty and an absent
    // one stays null, so callers must handle both.
    auto decoded = WfsDeltaBlocksInfo::decodeFromBackend(drStr("1-2"), generation.encode());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded->get(0)->getBackendLocation(), "");
    EXPECT_EQ(decoded->get(1)->getBackendLocation(), nullptr);
}

TEST(WfsDeltaBlocksInfo, GenerationKeys) {
    // The source has no file id or generation number set. The same buffer is decoded under several
    // keys below, which shows that both numbers come from the key.
    WfsDeltaBlocksInfo source(std::make_shared<WfsDeltaBlocksInfo::BlockList>(
        WfsDeltaBlocksInfo::BlockList{drBlock(0, 10), drBlock(10, 20)}));
    auto buffer = source.encode();
    struct Row {
        const char* key;
        bool ok;
        int64_t fileId;
        int64_t generation;
    };
    // Blanks around either number are accepted, but there must be exactly two parts and each must
    // be a number to its end, so "7-1x" fails. The twenty-digit generation exceeds int64_t and is
    // refused, not cut down.
    const Row rows[] = {
        {"16385-2", true, 16385, 2}, {" 7 - 0 ", true, 7, 0},
        {"16385", false, 0, 0},      {"1-2-3", false, 0, 0},
        {"", false, 0, 0},           {nullptr, false, 0, 0},
        {"7-0/", false, 0, 0},       {"7-1x", false, 0, 0},
        {"x-2", false, 0, 0},        {"7-99999999999999999999", false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key ? row.key : "<null>");
        std::shared_ptr<WfsStatus> status;
        auto decoded = WfsDeltaBlocksInfo::decodeFromBackend(row.key ? drStr(row.key) : nullptr, buffer, status);
        ASSERT_EQ(decoded != nullptr, row.ok);
        if (row.ok) {
            EXPECT_EQ(decoded->getFileId(), row.fileId);
            EXPECT_EQ(decoded->getDeltaGeneration(), row.generation);
            ASSERT_EQ(decoded->getDeltaBlocks()->size(), 2u);
            EXPECT_EQ(decoded->get(1)->getFileOffset(), 10);
            // The generation number belongs to the list and is not passed on to its blocks.
            EXPECT_EQ(decoded->get(1)->getDeltaGeneration(), -1);
        } else {
            EXPECT_NE(status->getMessage().find("Failed to get delta generation from"), std::string::npos);
        }
    }
}

TEST(WfsDeltaBlocksInfo, GenerationWithoutBlocksField) {
    WfsDeltaBlocksProto noBlocks;
    // The decoded record gets an empty list where the field is absent, so callers can loop over it
    // without a null check. The table wrapper itself returns null in this case.
    auto decoded = WfsDeltaBlocksInfo::decodeFromBackend(drStr("16385-4"), noBlocks.encode());
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->getDeltaBlocks(), nullptr);
    EXPECT_TRUE(decoded->getDeltaBlocks()->empty());
    EXPECT_EQ(*decoded->toString(), "WfsDeltaBlocks [ id 16385 dg 4, in snapshot 0 dt NormalBlock empty blocks ]");
}

TEST(WfsDeltaBlocksInfo, EncodeAlwaysWritesNormalBlockAndTheBlocks) {
    WfsDeltaBlocksInfo generation(5, 8);
    // Neither this value nor the snapshot flag changes the stored operation, which is written as
    // NormalBlock. A decoded generation can't recover the 3.
    generation.setDeltaOp(static_cast<WfsDeltaOp>(3));
    generation.setInSnapshot(true);
    auto read = WfsDeltaBlocksProto::fromData(generation.encode());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getDeltaOp(), WfsDeltaOp::NormalBlock);
    // This generation never received a list, yet an empty one is written, so readers find the
    // field present.
    ASSERT_NE(read->getBlocks(), nullptr);
    EXPECT_TRUE(read->getBlocks()->empty());
}

TEST(WfsDeltaBlocksInfo, TextForm) {
    auto blocks = std::make_shared<WfsDeltaBlocksInfo::BlockList>();
    blocks->push_back(drBlock(0, 10));
    // The constructor sets generation 2 on the list only; the block's text below still has no DG
    // part.
    WfsDeltaBlocksInfo generation(blocks, 2);
    generation.setFileId(16385);
    EXPECT_EQ(*generation.toString(),
              "WfsDeltaBlocks [ id 16385 dg 2, in snapshot 0 dt NormalBlock[ DT: NORMAL range 0 ~ 10 BT: CLOUD loc: "
              ".tqrdata ], ]");
}

TEST(WfsDeltaBlocksInfo, ListHandling) {
    WfsDeltaBlocksInfo generation(1, 2);
    EXPECT_EQ(generation.get(-1), nullptr);
    EXPECT_EQ(generation.get(0), nullptr);
    // A null block is ignored and doesn't even create the list.
    generation.addDeltaBlockInfo(nullptr);
    EXPECT_EQ(generation.getDeltaBlocks(), nullptr);

    auto callers = std::make_shared<WfsDeltaBlocksInfo::BlockList>(WfsDeltaBlocksInfo::BlockList{drBlock(0, 1)});
    // With no list yet, the generation adopts the caller's list itself, without copying. The block
    // added next therefore also appears in the caller's list, which grows to 2.
    generation.addDeltaBlockInfos(callers);
    generation.addDeltaBlockInfo(drBlock(1, 1));
    EXPECT_EQ(callers->size(), 2u);
    // The list holds 2 blocks, so index 2 is the first one past the end and gives null.
    EXPECT_EQ(generation.get(2), nullptr);
    // Now that a list exists, the new elements are appended to it: 2 + 1 = 3.
    generation.addDeltaBlockInfos(
        std::make_shared<WfsDeltaBlocksInfo::BlockList>(WfsDeltaBlocksInfo::BlockList{drBlock(2, 1)}));
    EXPECT_EQ(generation.getDeltaBlocks()->size(), 3u);
}

// The stored bytes of a one-block generation; a change of the stored format shows here.
TEST(WfsDeltaBlocksInfo, StoredBytesAreFixed) {
    auto block = std::make_shared<WfsDeltaBlockInfo>();
    block->setNumBytes(10);
    block->setFileOffset(4);
    block->setBackendType(WfsBackendType::CLOUD);
    WfsDeltaBlocksInfo generation(1, 2);
    generation.addDeltaBlockInfo(block);
    auto bytes = generation.encode();
    std::string hex;
    // Reading as unsigned char keeps bytes from 0x80 up positive; a negative value would index
    // outside the digit table. Byte 0x1c becomes "1" and then "c".
    for (unsigned char c : *bytes) {
        static const char* digits = "0123456789abcdef";
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    EXPECT_EQ(hex,
              "100000000000000008000c0007000800080000000000000004000000010000001400000000000e001c0004000c00160017001800"
              "0e0000000a0000000000000004000000000000000000010004000000080000002e7471726461746100000000");
}

}  // namespace
