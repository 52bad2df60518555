// Appending to a file's last block against the object-store emulator: the part of the block
// that must be written again is read back and rewritten (a normal block whole, a composed
// block from the slice holding its last byte), slices past the recorded length go, and the
// block's reads carry its token on their own options only.
#include "wfs-client-nextarch/core/io/WfsBlockAppendWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsComposedBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsNormalBlockWriter.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumType.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace wfs_block_append_writer_test {

using wfs_block_testing::bytesOf;
using wirax::testing::text;

// Fixture for appends to an existing block. A test first writes the block with seed(), then opens
// a WfsBlockAppendWriter on the same id with a higher generation stamp, and afterwards compares
// the stored objects and checksum files with the expected bytes. The store, backend service,
// options and config come from one started store, so seeding, appending and reading back all work
// on the same bucket.
class WfsBlockAppendWriterTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsBlockAppendWriterTest() : WfsDataSideSuite("appends") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check is
        // what keeps the setup from going on without its emulators.
        if (HasFatalFailure()) return;
        tmp_ = stagingDir("append-tmp-");
        // The composed cases count on every flush in seed() ending a slice, even after a piece of
        // 500 bytes.
        store_ = startStore(dataStoreConfig({{"tmp.data.dirs", tmp_},
                                             {"tmp.data.cleaner.enable", "false"},
                                             {"flush.merge.threshold.size", "0"},
                                             {"retry.count", "0"}}));
        // The lines below dereference store_, so a store that did not start has to end the setup
        // here.
        ASSERT_TRUE(store_);
        service_ = store_->getWfsStoreContext()->getBackendService();
        options_ = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
        config_ = store_->getWfsStoreContext()->getConfig();
    }
    std::shared_ptr<WfsStoreHandleCtx> ctx() { return store_->createWfsStoreHandleCtx(nullptr); }
    // With the location "loc", block 11 is stored under "loc/11", and the slices of a composed
    // block 21 under "loc/21/0", "loc/21/1" and so on. Each call builds a new object, because a
    // writer updates the length of the block it is given.
    static std::shared_ptr<WfsLocatedBlock> block(int64_t id, int64_t stamp, int64_t numBytes) {
        auto located = std::make_shared<WfsLocatedBlock>();
        located->setBlockId(id);
        located->setGenerationStamp(stamp);
        located->setBackendLocation(text("loc"));
        located->setNumBytes(numBytes);
        return located;
    }
    // Writes the block as it was before the append: `pieces` with a flush between them
    // (composed), or in one go (normal).
    void seed(const std::shared_ptr<WfsLocatedBlock>& located, const std::string& data, std::vector<size_t> pieces,
              bool composed) {
        // The last argument chooses between a composed block, stored slice by slice, and a normal
        // block, stored as one object.
        WfsBlockNormalWriter writer(config_, service_, located, options_, nullptr, composed);
        auto handle = ctx();
        writer.init(handle);
        size_t at = 0;
        for (size_t piece : pieces) {
            writer.write(handle, data.data() + at, static_cast<int64_t>(piece));
            at += piece;
            // The flush comes after every piece, the last one included, so the slice lengths equal
            // `pieces`. A normal block is not flushed here, as its writer refuses that.
            if (composed) writer.flush(handle);
        }
        writer.close(handle);
        // One handle goes through init, the writes and close, so a single check covers the whole
        // sequence. A failure here returns from seed() only; the calling test goes on.
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    }
    // The tests read a null result as "no such object".
    std::shared_ptr<std::string> stored(const std::string& key) { return storedObject(service_, options_, key); }
    // The checksum file of `key` under `stamp` matches the object's bytes.
    void expectChecksums(const std::string& key, int64_t stamp) {
        auto bytes = stored(key);
        // The stamp is part of the checksum file's name, for example "loc/11_1002.meta", so an
        // append under a new stamp writes a new file beside the old one.
        auto meta = stored(key + "_" + std::to_string(stamp) + ".meta");
        ASSERT_TRUE(bytes && meta) << key;
        // This has to hold before the header is skipped below: a shorter file would make the
        // remaining length wrong or negative.
        ASSERT_EQ(static_cast<int64_t>(meta->size()),
                  WfsBlockMetaFile::expectedSize(static_cast<int64_t>(bytes->size())));
        // Sums cover chunks of 512 bytes and start after a 7-byte header. An object of 1,100 bytes
        // has chunks of 512, 512 and 76, which makes three sums of 4 bytes each.
        auto sums = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
        EXPECT_TRUE(sums->verifyChunkedSums(bytes->data(), static_cast<int64_t>(bytes->size()), meta->data() + 7,
                                            static_cast<int64_t>(meta->size()) - 7, key, 0)
                        ->ok())
            << key;
    }

    std::string tmp_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<WfsStoreConfig> config_;
};

TEST_F(WfsBlockAppendWriterTest, ANormalLastBlockIsWrittenAgainWholeThenGrows) {
    // 3145733 bytes are 6,144 full chunks of 512 and 5 bytes more. The append therefore lands in a
    // partly filled chunk, whose sum has to be computed over old and new bytes together.
    const std::string old = bytesOf(3 * 1048576 + 5, 1);
    seed(block(11, 1001, 0), old, {old.size()}, false);
    // The recorded length equals the object's size, so nothing is cut off, and stamp 1002 keeps
    // the new checksum file apart from the one of 1001.
    auto located = block(11, 1002, static_cast<int64_t>(old.size()));
    WfsBlockAppendWriter writer(config_, service_, located, options_, nullptr, text("/f"));
    auto handle = ctx();
    writer.init(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    // A normal block is one object, so the rebuild starts at 0 and spans all of the recorded
    // length.
    EXPECT_EQ(writer.getRebuildOffset(), 0);
    EXPECT_EQ(writer.getRebuildLength(), 3145733);
    EXPECT_EQ(located->getNumBytes(), 3145733);
    writer.flush(handle);
    EXPECT_EQ(handle->getWfsStatus()->getMessage(), "Flush not supported for cloud normal block");
    // The refused flush left its error on the old handle. A fresh one shows that the writer itself
    // still takes data afterwards.
    handle = ctx();
    writer.write(handle, "appended", 8);
    writer.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    // 3145733 old bytes and 8 appended ones.
    EXPECT_EQ(located->getNumBytes(), 3145741);
    // Comparing inside EXPECT_TRUE keeps megabytes of data out of the failure message.
    EXPECT_TRUE(*stored("loc/11") == old + "appended");
    expectChecksums("loc/11", 1002);
    EXPECT_TRUE(stored("loc/11_1001.meta"));  // nothing is deleted by a normal append
}

TEST_F(WfsBlockAppendWriterTest, AnEmptyLastBlockStartsAsANormalBlock) {
    // Nothing is seeded for this id, so init has to succeed without an object to read back.
    auto located = block(12, 1001, 0);
    WfsBlockAppendWriter writer(config_, service_, located, options_, nullptr, text("/f"));
    auto handle = ctx();
    writer.init(handle);
    writer.write(handle, "abc", 3);
    writer.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    // The key has no slice index, which shows that the block was written as a normal one.
    EXPECT_EQ(*stored("loc/12"), "abc");
    // -1 means that no rebuild took place, as opposed to a rebuild of some length.
    EXPECT_EQ(writer.getRebuildLength(), -1);
}

TEST_F(WfsBlockAppendWriterTest, AComposedLastBlockRewritesTheSliceHoldingItsLastByte) {
    struct Case {
        std::string name;
        std::vector<size_t> slices;
        // The block's length as the located block gives it; the seeded slices may hold more than
        // that.
        int64_t recorded;
        int64_t offset;
        std::vector<size_t> after;  // slice lengths after appending 100 bytes
    };
    // In the first case byte 2299 lies in the third slice, which starts at 2000: its first 300
    // bytes are kept and 100 added, giving 400. In the second, byte 999 is the last of slice 0, so
    // that slice is rewritten to 1,100 bytes and slice 1 goes, rather than a new slice being
    // started at 1000.
    const std::vector<Case> cases = {
        {"inside the last slice", {1000, 1000, 500}, 2300, 2000, {1000, 1000, 400}},
        {"at the end of a slice", {1000, 1000}, 1000, 0, {1100}},
        {"inside the first slice", {1000, 1000, 500}, 10, 0, {110}},
    };
    int64_t id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id per case keeps one case's slices out of the next, and it also varies the seeded
        // bytes.
        ++id;
        size_t total = 0;
        for (size_t n : c.slices) total += n;
        const std::string old = bytesOf(total, static_cast<int>(id));
        seed(block(id, 1001, 0), old, c.slices, true);
        auto located = block(id, 1002, c.recorded);
        WfsBlockAppendWriter writer(config_, service_, located, options_, nullptr, text("/f"));
        auto handle = ctx();
        writer.init(handle);
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        EXPECT_EQ(writer.getRebuildOffset(), c.offset);
        // Only the part of the slice within the recorded length is read back, for example 2300 -
        // 2000 = 300 bytes.
        EXPECT_EQ(writer.getRebuildLength(), c.recorded - c.offset);
        const std::string added = bytesOf(100, 99);
        writer.write(handle, added.data(), 100);
        writer.close(handle);
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        EXPECT_EQ(located->getNumBytes(), c.recorded + 100);
        // Seeded bytes past the recorded length must not show up again in front of the appended
        // ones.
        const std::string expected = old.substr(0, static_cast<size_t>(c.recorded)) + added;
        std::string joined;
        for (size_t i = 0; i < c.after.size(); ++i) {
            const std::string key = "loc/" + std::to_string(id) + "/" + std::to_string(i);
            auto slice = stored(key);
            // Stops the test before a missing slice is dereferenced.
            ASSERT_TRUE(slice) << key;
            EXPECT_EQ(slice->size(), c.after[i]) << key;
            joined += *slice;
        }
        EXPECT_TRUE(joined == expected);
        // The rewritten slice has its checksums under the new stamp; slices past the
        // recorded length are gone. Checksum files of an earlier stamp stay, as they do for
        // normal blocks: no reader looks at them.
        expectChecksums("loc/" + std::to_string(id) + "/" + std::to_string(c.after.size() - 1), 1002);
        // Runs only where the append leaves fewer slices than were seeded: index 1 in the second
        // case, 1 and 2 in the third, none in the first.
        for (size_t i = c.after.size(); i < c.slices.size(); ++i) {
            const std::string key = "loc/" + std::to_string(id) + "/" + std::to_string(i);
            EXPECT_FALSE(stored(key)) << key;
        }
    }
}

TEST_F(WfsBlockAppendWriterTest, SlicesHoldingLessThanTheRecordedLengthAreRefused) {
    const std::string old = bytesOf(1500, 4);
    seed(block(30, 1001, 0), old, {1000, 500}, true);
    // The slices hold 1,500 bytes and the block claims 1,600, so its last byte lies in no slice.
    WfsBlockAppendWriter writer(config_, service_, block(30, 1002, 1600), options_, nullptr, text("/f"));
    auto handle = ctx();
    writer.init(handle);
    EXPECT_EQ(handle->getWfsStatus()->getMessage(),
              "Composed block slice size is invalid. Failed to append exist block");
    // The last slice is unchanged: the refusal comes before anything is rewritten.
    EXPECT_EQ(*stored("loc/30/1"), old.substr(1000));

    // A normal block whose object is shorter than its recorded length cannot be read back.
    seed(block(31, 1001, 0), old, {old.size()}, false);
    // The object holds 1,500 bytes where 2,000 are recorded, so reading back the whole block must
    // fail.
    WfsBlockAppendWriter shortWriter(config_, service_, block(31, 1002, 2000), options_, nullptr, text("/f"));
    auto failed = ctx();
    shortWriter.init(failed);
    EXPECT_FALSE(failed->isOk());
    EXPECT_TRUE(failed->getWfsStatus()->getMessage().starts_with(
        "Previous cloud block read failed when appending existed block. kvy path = "))
        << failed->getWfsStatus()->getMessage();
    // A failed init leaves the old object as it was, so the data written before the append is not
    // lost.
    EXPECT_EQ(*stored("loc/31"), old);
}

TEST_F(WfsBlockAppendWriterTest, TheBlockTokenGoesOnTheReadOptionsOnlyWhenItCanBeAHeader) {
    // init is not called, as the request options are built from the located block passed to
    // getBlockRequestOptions.
    WfsBlockAppendWriter writer(config_, service_, block(40, 1, 0), options_, nullptr, text("/f"));
    struct Case {
        std::shared_ptr<std::string> password;
        std::string sent;
    };
    // Only a usable password is sent. An empty or null one gives no header, and one with a line
    // break is dropped whole, since in HTTP a line break would end the header and start another.
    for (const auto& c :
         {Case{text("secret"), "secret"}, Case{text(""), ""}, Case{nullptr, ""}, Case{text("a\r\nX-Other: 1"), ""}}) {
        auto located = block(40, 1, 0);
        located->setToken(std::make_shared<WfsToken>(text("id"), c.password, text("kind"), text("svc")));
        auto options = writer.getBlockRequestOptions(located);
        // The default is "", so an option that was never set and an empty one look the same here.
        EXPECT_EQ(options->getString(WfsConstant::BLOCK_TOKEN_HEADER, ""), c.sent);
        // The stream's own options never take the token.
        EXPECT_EQ(options_->getOperationOptions()->getString(WfsConstant::BLOCK_TOKEN_HEADER, ""), "");
    }
}

}  // namespace wfs_block_append_writer_test
