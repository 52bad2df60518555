// The block map of a file input stream against the namespace emulator: windows of block
// locations, merging later answers, the slice under a position, the file length of a file
// still being written, and windows that cannot be asked for.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace wfs_file_input_stream_block_map_test {

using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

// Opens through the stream's own steps, so the block map is seen before reads exist.
class BlockMapStream : public WfsFileInputStream {
public:
    using WfsFileInputStream::fetchLocatedBlockAt;
    using WfsFileInputStream::openInternal;
    using WfsFileInputStream::tryFindLocatedBlockAt;
    using WfsFileInputStream::updateBlockInfos;
};

// Each test seeds inodes, starts a store against the emulators, opens a stream and then looks
// slices up in its block map. The request counts tell a lookup answered from the map apart from
// one that asked the namespace.
class WfsFileInputStreamBlockMapTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileInputStreamBlockMapTest() : WfsDataSideSuite("blocks") {}

    // A failed ASSERT here returns from this helper only; the calling test runs on, with the
    // failure recorded.
    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    // Gives the running total for one request type, so expectations compare totals and not steps.
    // A type that has no entry in the counts reads as 0, which lets a test check that nothing was
    // sent.
    int rpcs(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // Three blocks of 1000 bytes; windows of one 1024-byte block.
    std::shared_ptr<BlockMapStream> openThreeBlocks(Ctx& ctx) {
        inodes(R"([{"path": "/f", "length": 3000, "blocks": [{"blockId": 1, "numBytes": 1000},
                   {"blockId": 2, "numBytes": 1000}, {"blockId": 3, "numBytes": 1000}]}])");
        // The window is prefetchsize times default.blocksize, 1 x 1024 bytes. As the file's blocks
        // hold 1000 bytes, the first window [0, 1024) ends 24 bytes into block 2 and leaves block
        // 3 out.
        store_ = startStore(dataStoreConfig({{"prefetchsize", "1"}, {"default.blocksize", "1024"}}));
        auto stream = std::make_shared<BlockMapStream>();
        ctx = std::make_shared<WfsStoreHandleCtx>();
        // A failed open shows only in ctx, which this helper replaces and does not check, so
        // callers assert isOk() before they use the stream.
        stream->openInternal(ctx, store_, text("/f"), true, std::make_shared<WdoOperationOptions>(), text("u"));
        return stream;
    }

    std::shared_ptr<WfsStoreSystem> store_;
};

TEST_F(WfsFileInputStreamBlockMapTest, WindowsLoadOnMissAndMerge) {
    Ctx ctx;
    auto stream = openThreeBlocks(ctx);
    ASSERT_TRUE(ctx->isOk());
    // Opening has already loaded the first window, so the count stands at 1 before any lookup.
    EXPECT_EQ(rpcs("getBlockLocations"), 1);
    // The length is that of the whole file, though the map so far reaches only into block 2.
    EXPECT_EQ(stream->getFileLength(ctx), 3000);
    ASSERT_TRUE(stream->tryFindLocatedBlockAt(ctx, 1023)) << "the first window reaches into block 2";
    // tryFindLocatedBlockAt looks only in the map already held: a miss gives an empty slice and
    // sends nothing, as the unchanged count below shows.
    EXPECT_FALSE(stream->tryFindLocatedBlockAt(ctx, 2500)) << "block 3 lies outside the first window";
    EXPECT_EQ(rpcs("getBlockLocations"), 1);

    // A miss loads the window at the position; blocks of earlier answers stay merged, so
    // going back to block 1 asks for nothing.
    struct Probe {
        int64_t pos, blockId, start, requests;
    };
    // The order matters, since requests is a running total. 2500 misses and raises it to 2, 2999
    // falls in the block 3 just loaded, and 500 is answered from the window loaded at open. Block
    // 3 starts at 2000 although it was asked for at 2500: without generations the slice keeps the
    // block's own start.
    for (auto probe : {Probe{2500, 3, 2000, 2}, Probe{2999, 3, 2000, 2}, Probe{500, 1, 0, 2}}) {
        SCOPED_TRACE(probe.pos);
        auto slice = stream->fetchLocatedBlockAt(ctx, probe.pos);
        ASSERT_TRUE(ctx->isOk());
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->blockId, probe.blockId);
        EXPECT_EQ(slice->start, probe.start);
        EXPECT_FALSE(slice->isDelta);
        EXPECT_EQ(rpcs("getBlockLocations"), probe.requests);
    }
}

TEST_F(WfsFileInputStreamBlockMapTest, ADeltaFilesMapAnswersOnlyInsideItsWindow) {
    // Block 2 reaches past the first window [0, 1024); generation 2 writes [1500, 1600) over it.
    inodes(R"([{"path": "/d", "fileId": 16400, "length": 3000, "blocks": [{"blockId": 1, "numBytes": 1000},
               {"blockId": 2, "numBytes": 1000}, {"blockId": 3, "numBytes": 1000}],
               "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 1500, "numBytes": 100}]}]}])");
    store_ = startStore(dataStoreConfig({{"prefetchsize", "1"}, {"default.blocksize", "1024"}}));
    auto stream = std::make_shared<BlockMapStream>();
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    stream->openInternal(ctx, store_, text("/d"), true, std::make_shared<WdoOperationOptions>(), text("u"));
    ASSERT_TRUE(ctx->isOk()) << ctx->getWfsStatus()->toString();

    auto head = stream->tryFindLocatedBlockAt(ctx, 1010);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->blockId, 2);
    EXPECT_EQ(head->start, 1000);
    // The slice is cut to 1024 - 1000 = 24 bytes. With block 2's full length it would also answer
    // for 1500, where generation 2 holds the newer bytes that this window does not know of.
    EXPECT_EQ(head->length, 24) << "block 2's slice ends where the window ends";
    EXPECT_FALSE(stream->tryFindLocatedBlockAt(ctx, 1500)) << "the generation over block 2 lies past the window";
    EXPECT_EQ(rpcs("getBlockLocations"), 1);

    // The miss at 1550 loads a second window. The slice found is the whole delta block [1500,
    // 1600), so it starts before the position asked for.
    auto delta = stream->fetchLocatedBlockAt(ctx, 1550);
    ASSERT_TRUE(ctx->isOk()) << ctx->getWfsStatus()->toString();
    ASSERT_TRUE(delta);
    EXPECT_TRUE(delta->isDelta);
    EXPECT_EQ(delta->start, 1500);
    EXPECT_EQ(delta->length, 100);
    EXPECT_EQ(rpcs("getBlockLocations"), 2);
}

TEST_F(WfsFileInputStreamBlockMapTest, StartPastTheEndMapsNothing) {
    Ctx ctx;
    auto stream = openThreeBlocks(ctx);
    ASSERT_TRUE(ctx->isOk());
    // 3000 is the first offset past the last byte, 2999. INT64_MAX - 10 leaves no room to add a
    // 1024-byte window, so an unchecked end of window would overflow.
    for (int64_t pos : {int64_t{3000}, int64_t{5000}, INT64_MAX - 10}) {
        SCOPED_TRACE(pos);
        // A position past the end is no error: the slice is empty while ctx stays ok, so a caller
        // has to test both.
        EXPECT_FALSE(stream->fetchLocatedBlockAt(ctx, pos));
        EXPECT_TRUE(ctx->isOk()) << ctx->getWfsStatus()->toString();
    }
}

// The length of a file being written is the greater of the answer's file length and the end of
// its last block, so it is right whether the namespace counts the open block in the file length
// or not; the last visible byte has its slice and the one after it none.
TEST_F(WfsFileInputStreamBlockMapTest, UnfinishedLastBlockCountsInTheLength) {
    // fileLength is what the namespace reports, blocks are the sizes of the blocks in order, and
    // visible is the length the stream must give.
    struct Case {
        const char* name;
        int64_t fileLength;
        std::vector<int64_t> blocks;
        int64_t visible;
    };
    // Each layout comes twice, with the open block inside and outside the reported length. In the
    // last row the blocks end at 3 x 1024 + 928 = 4000, which wins over the reported 3072.
    const Case cases[] = {
        {"two blocks, the open one counted", 1300, {1000, 300}, 1300},
        {"two blocks, the open one not counted", 1000, {1000, 300}, 1300},
        {"one open block of 1000 flushed bytes, counted", 1000, {1000}, 1000},
        {"one open block of 1000 flushed bytes, not counted", 0, {1000}, 1000},
        {"4000 flushed bytes over 1024-byte blocks, counted", 4000, {1024, 1024, 1024, 928}, 4000},
        {"4000 flushed bytes over 1024-byte blocks, not counted", 3072, {1024, 1024, 1024, 928}, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // fresh emulators for every row
        std::string blocks;
        // Ids count from 1, so the last block's id equals the number of blocks, which the check on
        // the slice below relies on.
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            blocks += std::string(i ? "," : "") + R"({"blockId": )" + std::to_string(i + 1) + R"(, "numBytes": )" +
                      std::to_string(c.blocks[i]) + "}";
        }
        inodes(R"([{"path": "/w", "length": )" + std::to_string(c.fileLength) +
               R"(, "underConstruction": true, "lastBlockComplete": false, "blocks": [)" + blocks + "]}]");
        auto stream = std::make_shared<BlockMapStream>();
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        // A window of 8 x 1024 = 8192 bytes covers even the 4000-byte rows, so the open block is
        // in the map without a second request.
        stream->openInternal(ctx, startStore(dataStoreConfig({{"prefetchsize", "8"}, {"default.blocksize", "1024"}})),
                             text("/w"), true, std::make_shared<WdoOperationOptions>(), text("u"));
        ASSERT_TRUE(ctx->isOk()) << ctx->getWfsStatus()->toString();
        EXPECT_EQ(stream->getFileLength(ctx), c.visible);
        auto slice = stream->tryFindLocatedBlockAt(ctx, c.visible - 1);
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->blockId, static_cast<int64_t>(c.blocks.size()));
        EXPECT_FALSE(stream->tryFindLocatedBlockAt(ctx, c.visible));
    }
}

TEST_F(WfsFileInputStreamBlockMapTest, WindowThatOverflowsIsRefusedBeforeAnyRequest) {
    inodes(R"([{"path": "/f", "length": 10, "blocks": [{"blockId": 1, "numBytes": 10}]}])");
    auto stream = std::make_shared<BlockMapStream>();
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    // The block size is 2^62, which fits in int64_t, but 1000 times it does not. In wrapping
    // 64-bit arithmetic the product would come out as exactly 0, so looking for a negative result
    // afterwards would not notice the overflow.
    stream->openInternal(
        ctx, startStore(dataStoreConfig({{"prefetchsize", "1000"}, {"default.blocksize", "4611686018427387904"}})),
        text("/f"), true, std::make_shared<WdoOperationOptions>(), text("u"));
    EXPECT_EQ(ctx->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    // The refusal has to come from the settings alone, before the namespace is asked about this
    // 10-byte file.
    EXPECT_EQ(rpcs("getBlockLocations"), 0);
}

TEST(WfsFileInputStreamText, ColumnarPolicyAndDescription) {
    auto config = std::make_shared<WfsStoreConfig>();
    config->readProfileEnable = true;
    // "forced-orcish" counts although it is no plain format name, and one entry of a
    // comma-separated list is enough, while the capitalised "Parquet" does not count.
    const std::vector<std::pair<std::string, bool>> policies = {
        {"", false}, {"sequential", false}, {"Parquet", false}, {"forced-orcish", true}, {"vector,random", true}};
    for (const auto& [policy, columnar] : policies) {
        auto options = std::make_shared<WdoOperationOptions>();
        options->setString("fs.option.openfile.read.policy", policy);
        EXPECT_EQ(WfsFileInputStream::checkIsColumar(config, options), columnar) << policy;
    }
    auto options = std::make_shared<WdoOperationOptions>();
    options->setString("fs.option.openfile.read.policy", "parquet");
    // The config is shared and changed in place, so this has to follow the loop, which needs the
    // flag on.
    config->readProfileEnable = false;
    EXPECT_FALSE(WfsFileInputStream::checkIsColumar(config, options));
    // A stream that was never opened must still be able to describe itself.
    EXPECT_EQ(WfsFileInputStream().toString(), "WfsInputStream (not opened)");
}

}  // namespace wfs_file_input_stream_block_map_test
