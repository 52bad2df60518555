/*
 * Checks the FlatBuffers wrappers for delta blocks, for generations of them and for the two import
 * records nested inside a block. Data goes from setters through encode() or toOffset() to bytes,
 * and back through fromData(), which verifies the buffer and returns null if it is malformed. Many
 * tests take a valid buffer, confirm that it reads, change one byte and expect refusal, so the
 * failure can only come from that byte. Others pin the layout: which fields are written, when the
 * same buffer is reused, and how long views keep it alive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockProto.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlocksProto.h"
#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"
#include "wfs-common-nextarch/ccapi/WfsMigrateImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"

namespace {

std::shared_ptr<std::string> deltaStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Which vtable slots (by vtable offset 4, 6, ...) the root table of a buffer holds.
std::vector<bool> deltaSlotsPresent(const std::shared_ptr<std::string>& buffer, int slots) {
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(buffer->data());
    std::vector<bool> present;
    for (int i = 0; i < slots; ++i) {
        // The first two 16-bit vtable entries hold sizes, so field slots begin at offset 4 and
        // advance by 2: slot 0 is at 4 and slot 6 at 16.
        present.push_back(table->CheckField(static_cast<flatbuffers::voffset_t>(4 + 2 * i)));
    }
    return present;
}

// A block has to be placed as the root table here, since it is otherwise written as an element of
// a generation. 1024 is just the starting size; the builder grows as needed.
std::shared_ptr<std::string> finishDeltaBlock(WfsDeltaBlockProto& proto) {
    flatbuffers::FlatBufferBuilder fbb(1024);
    return WfsFlatBufferUtil::finish(fbb, proto.toOffset(fbb));
}

std::shared_ptr<WfsDeltaBlockProto> sampleDeltaBlock(int64_t offset, const std::string& location) {
    auto block = std::make_shared<WfsDeltaBlockProto>();
    block->setFileOffset(offset);
    block->setNumBytes(4096);
    block->setBackendType(WfsBackendType::CLOUD);
    block->setDataType(WfsDataType::ZERO);
    block->setBackendLocation(deltaStr(location));
    WfsMigrateImportBlockInfoProto migrate;
    migrate.setInodeId(deltaStr("inode-77"));
    // The import records are encoded into complete buffers of their own and stored in the block as
    // bytes, so each has its own root and is verified separately when it is read.
    block->setMigrateImportBlock(migrate.encode());
    WfsObjImportBlockInfoProto obj;
    obj.setMd5(deltaStr("0123456789abcdef"));
    block->setObjImportBlock(obj.encode());
    return block;
}

std::shared_ptr<std::string> sampleDeltaBlocksBuffer() {
    WfsDeltaBlocksProto blocks;
    auto list = std::make_shared<WfsDeltaBlocksProto::BlockList>();
    // The distinct locations let tests find one block's bytes by searching the buffer.
    list->push_back(sampleDeltaBlock(0, "locA"));
    list->push_back(sampleDeltaBlock(4096, "locB"));
    blocks.setBlocks(list);
    return blocks.encode();
}

TEST(WfsDeltaBlockTables, RefusesBuffersThatAreNotTables) {
    auto rootZero = std::make_shared<std::string>(16, '\0');
    // A buffer starts with its root offset in little-endian order, so setting the first byte to
    // 100 points far beyond these 16 bytes.
    auto rootPastEnd = std::make_shared<std::string>(16, '\0');
    (*rootPastEnd)[0] = 100;
    const std::vector<std::pair<const char*, std::shared_ptr<std::string>>> cases = {
        {"null", nullptr},           {"empty", deltaStr("")},        {"four bytes", deltaStr("abcd")},
        {"root offset 0", rootZero}, {"root past end", rootPastEnd},
    };
    for (const auto& [name, buffer] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WfsDeltaBlockProto::fromData(buffer), nullptr);
        EXPECT_EQ(WfsDeltaBlocksProto::fromData(buffer), nullptr);
        EXPECT_EQ(WfsMigrateImportBlockInfoProto::fromData(buffer), nullptr);
        EXPECT_EQ(WfsObjImportBlockInfoProto::fromData(buffer), nullptr);
        // fromData() only returns null; verify() applies to the same input and gives the reason,
        // naming the table type.
        auto status = WfsDeltaBlocksProto::verify(buffer);
        EXPECT_EQ(status->getCode(), WfsCode::Corruption);
        EXPECT_NE(status->getMessage().find("WfsDeltaBlocks"), std::string::npos) << status->getMessage();
    }
}

TEST(WfsDeltaBlockTables, StringWithoutTerminatorFailsVerification) {
    WfsDeltaBlockProto proto;
    proto.setBackendLocation(deltaStr("LOCATION"));
    auto buffer = finishDeltaBlock(proto);
    // This must pass before the change; otherwise the refusal below would prove nothing.
    ASSERT_NE(WfsDeltaBlockProto::fromData(buffer), nullptr);
    // FlatBuffers strings end with a zero byte that their length doesn't count. "LOCATION" has 8
    // characters, so its terminator is at position at + 8.
    const size_t at = buffer->find("LOCATION");
    ASSERT_NE(at, std::string::npos);
    (*buffer)[at + 8] = 'x';
    EXPECT_EQ(WfsDeltaBlockProto::fromData(buffer), nullptr);
}

TEST(WfsDeltaBlockTables, OneDamagedElementFailsTheWholeGeneration) {
    auto buffer = sampleDeltaBlocksBuffer();
    ASSERT_NE(WfsDeltaBlocksProto::fromData(buffer), nullptr);
    // Only the second block is damaged, at the terminator 4 bytes after the start of "locB". The
    // first block stays valid but can't be read either, because verification covers the elements
    // before any view is returned.
    const size_t at = buffer->find("locB");
    ASSERT_NE(at, std::string::npos);
    (*buffer)[at + 4] = 'x';
    EXPECT_EQ(WfsDeltaBlocksProto::fromData(buffer), nullptr);
    EXPECT_FALSE(WfsDeltaBlocksProto::verify(buffer)->ok());
}

TEST(WfsDeltaBlockTables, LargeBuffersAreVerifiedToo) {
    // A damaged buffer far above 1 MiB is refused like a small one.
    WfsDeltaBlockProto proto;
    proto.setBackendLocation(std::make_shared<std::string>(2 * 1024 * 1024, 'L'));
    auto buffer = finishDeltaBlock(proto);
    ASSERT_NE(WfsDeltaBlockProto::fromData(buffer), nullptr);
    // The last 'L' ends the location, so the byte after it is the terminator.
    const size_t at = buffer->find_last_of('L');
    (*buffer)[at + 1] = 'x';
    EXPECT_EQ(WfsDeltaBlockProto::fromData(buffer), nullptr);
}

TEST(WfsDeltaBlockTables, EmptyBlockWritesItsScalarsAndNoStrings) {
    WfsDeltaBlockProto proto;
    auto buffer = finishDeltaBlock(proto);
    // Slots 0 to 3 are the scalars, present although all are zero. FlatBuffers leaves out default
    // values unless told otherwise, so this pins that they are written. Slots 4 to 6 are the
    // location and the two nested records, which are absent when unset.
    EXPECT_EQ(deltaSlotsPresent(buffer, 7), (std::vector<bool>{true, true, true, true, false, false, false}));
    auto read = WfsDeltaBlockProto::fromData(buffer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getNumBytes(), 0);
    EXPECT_EQ(read->getBackendType(), WfsBackendType::LOCAL);
    EXPECT_EQ(read->getBackendLocation(), nullptr);
    EXPECT_EQ(read->getMigrateImportBlockInfo(), nullptr);
}

TEST(WfsDeltaBlockTables, AbsentScalarsReadAsZero) {
    flatbuffers::FlatBufferBuilder fbb;
    // The string must be created before StartTable, because FlatBuffers doesn't allow another
    // object to be built inside an open table.
    auto loc = fbb.CreateString("x");
    const auto start = fbb.StartTable();
    // The location is the only field added, so every scalar getter has to fall back to its
    // default.
    fbb.AddOffset(WfsDeltaBlock::VT_BACKENDLOCATION, loc);
    auto buffer = WfsFlatBufferUtil::finish(fbb, flatbuffers::Offset<WfsDeltaBlock>(fbb.EndTable(start)));
    auto read = WfsDeltaBlockProto::fromData(buffer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getNumBytes(), 0);
    EXPECT_EQ(read->getFileOffset(), 0);
    EXPECT_EQ(read->getDataType(), WfsDataType::NORMAL);
    EXPECT_EQ(*read->getBackendLocation(), "x");
}

TEST(WfsDeltaBlockTables, GenerationRoundTripsWithNestedRecords) {
    auto buffer = sampleDeltaBlocksBuffer();
    auto read = WfsDeltaBlocksProto::fromData(buffer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getDeltaOp(), WfsDeltaOp::NormalBlock);
    auto blocks = read->getBlocks();
    ASSERT_NE(blocks, nullptr);
    ASSERT_EQ(blocks->size(), 2u);
    // The second element is checked because its offset of 4096 differs from the default 0, and so
    // shows that each view reads its own table.
    auto second = (*blocks)[1];
    EXPECT_EQ(second->getFileOffset(), 4096);
    EXPECT_EQ(second->getNumBytes(), 4096);
    EXPECT_EQ(second->getBackendType(), WfsBackendType::CLOUD);
    EXPECT_EQ(second->getDataType(), WfsDataType::ZERO);
    EXPECT_EQ(*second->getBackendLocation(), "locB");
    // The nested buffers hold zero bytes; they come back whole.
    auto nested = second->getMigrateImportBlock();
    ASSERT_NE(nested, nullptr);
    // Finding a zero byte shows that the length comes from the stored size; treating the bytes as
    // a C string would cut them there.
    EXPECT_NE(nested->find('\0'), std::string::npos);
    ASSERT_NE(second->getMigrateImportBlockInfo(), nullptr);
    EXPECT_EQ(*second->getMigrateImportBlockInfo()->getInodeId(), "inode-77");
    ASSERT_NE(second->getObjImportBlockInfo(), nullptr);
    EXPECT_EQ(*second->getObjImportBlockInfo()->getMd5(), "0123456789abcdef");
}

TEST(WfsDeltaBlockTables, UnchangedWrapperEncodesToTheSameBuffer) {
    auto buffer = sampleDeltaBlocksBuffer();
    auto read = WfsDeltaBlocksProto::fromData(buffer);
    ASSERT_NE(read, nullptr);
    // Reading the blocks must not mark the wrapper as changed, or encode() would build a new
    // buffer.
    read->getBlocks();
    // The pointers are compared, not the contents: without changes, encode() returns the very
    // buffer that was read.
    EXPECT_EQ(read->encode().get(), buffer.get());

    WfsObjImportBlockInfoProto obj;
    obj.setMd5(deltaStr("m"));
    auto first = obj.encode();
    // The first encode() keeps its result, so a second call with no setter in between returns the
    // same string object.
    EXPECT_EQ(obj.encode().get(), first.get());
}

TEST(WfsDeltaBlockTables, RebuildingFromReadValuesGivesTheSameBytes) {
    auto buffer = sampleDeltaBlocksBuffer();
    auto read = WfsDeltaBlocksProto::fromData(buffer);
    ASSERT_NE(read, nullptr);
    // Element views start dirty, so this rebuilds every table from the values read.
    WfsDeltaBlocksProto copy;
    copy.setBlocks(read->getBlocks());
    copy.setDeltaOp(read->getDeltaOp());
    // Equal values would not be enough: the bytes must match, so the order in which fields and
    // elements are written is part of what is checked.
    EXPECT_EQ(*copy.encode(), *buffer);
}

TEST(WfsDeltaBlockTables, EmptyListAndAbsentListStayDistinct) {
    WfsDeltaBlocksProto withEmpty;
    withEmpty.setBlocks(std::make_shared<WfsDeltaBlocksProto::BlockList>());
    auto emptyRead = WfsDeltaBlocksProto::fromData(withEmpty.encode());
    ASSERT_NE(emptyRead, nullptr);
    // Null means the field was never written, and an empty list means it was written with no
    // elements. Callers must test for null before looping.
    ASSERT_NE(emptyRead->getBlocks(), nullptr);
    EXPECT_TRUE(emptyRead->getBlocks()->empty());

    WfsDeltaBlocksProto never;
    auto neverRead = WfsDeltaBlocksProto::fromData(never.encode());
    ASSERT_NE(neverRead, nullptr);
    EXPECT_EQ(neverRead->getBlocks(), nullptr);
    // Slot 0, the operation, is written even in an untouched wrapper; slot 1, the block list, is
    // not.
    EXPECT_EQ(deltaSlotsPresent(never.encode(), 2), (std::vector<bool>{true, false}));
}

TEST(WfsDeltaBlockTables, InvalidNestedBytesGiveNoRecordButKeepTheBytes) {
    WfsDeltaBlockProto proto;
    proto.setMigrateImportBlock(deltaStr("not a table"));
    // Verifying the outer block treats the nested bytes as an opaque string, so this read
    // succeeds.
    auto read = WfsDeltaBlockProto::fromData(finishDeltaBlock(proto));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read->getMigrateImportBlock(), "not a table");
    // The nested bytes are checked only when the record is asked for. Null here can mean invalid
    // bytes or no bytes at all; the raw getter above tells the two apart.
    EXPECT_EQ(read->getMigrateImportBlockInfo(), nullptr);
}

TEST(WfsDeltaBlockTables, ElementViewsShareTheParentBuffer) {
    auto buffer = sampleDeltaBlocksBuffer();
    const long before = buffer.use_count();
    auto read = WfsDeltaBlocksProto::fromData(buffer);
    auto blocks = read->getBlocks();
    // The parent holds one reference and each element view another, so two blocks add 3 in total.
    // That shared ownership keeps the bytes alive for as long as a view exists, even after the
    // parent wrapper is gone.
    EXPECT_EQ(buffer.use_count(), before + 1 + static_cast<long>(blocks->size()));
    EXPECT_EQ(*(*blocks)[0]->getBackendLocation(), "locA");
}

}  // namespace
