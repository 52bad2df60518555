// File checksums end to end: the store's getFileChecksum call over a file whose blocks the
// namespace emulator lists and whose block and checksum meta objects the object-store
// emulator holds. Both kinds are checked against values computed directly from the file's
// bytes (a bitwise CRC-32C and OpenSSL MD5), whatever the layout of blocks and slices, and
// every checksum that could be wrong is a failure.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"
#include "wirax-store/core/WdoGetFileChecksumCall.h"
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wfs_file_checksum_test {

using Ctx = std::shared_ptr<WdoStoreHandleCtx>;
using wfs_block_testing::base64;
using wfs_block_testing::bigEndian;
using wfs_block_testing::bytesOf;
using wfs_block_testing::crc32c;
using wfs_block_testing::metaOf;
using wirax::testing::EmulatorProcess;
using wirax::testing::kModes;
using wirax::testing::Mode;
using wirax::testing::nameOf;

// Returns the raw 16 digest bytes, not hex text, because md5Md5Crc joins digests and hashes them
// again.
std::string md5(const std::string& data) {
    unsigned char out[MD5_DIGEST_LENGTH];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr), 1);
    return std::string(reinterpret_cast<char*>(out), length);
}
// MD5 of the MD5s of the chunk CRCs of each logical block of `blockSize` bytes, the MD5s
// padded with zeros to a power of two of at least 32 bytes.
std::string md5Md5Crc(const std::string& file, size_t blockSize) {
    std::string md5s;
    for (size_t start = 0; start < file.size(); start += blockSize) {
        std::string crcs;
        const std::string logical = file.substr(start, blockSize);
        // The last chunk of a logical block may be shorter than 512 bytes and gets a CRC over just
        // the bytes it has.
        for (size_t at = 0; at < logical.size(); at += 512) crcs += bigEndian(crc32c(logical.substr(at, 512)));
        md5s += md5(crcs);
    }
    // For 3772 bytes, a block size of 1024 gives four digests, 64 bytes, which need no zeros; a
    // single logical block gives 16 bytes, padded to 32. An empty file has no digests and still
    // hashes 32 zero bytes.
    size_t padded = 32;
    while (padded < md5s.size()) padded *= 2;
    md5s.resize(padded, '\0');
    return md5(md5s);
}
// How one block of a file is stored.
struct StoredBlock {
    // The two defaults describe a plain layout, so {2, {1024, 1000, 1748}} is a composed block
    // whose slices end where the block does. Only the last slice can be longer than its share.
    int64_t id;
    std::vector<size_t> slices;  // empty: a normal block; else the slice sizes of a composed block
    size_t extra = 0;            // bytes the last slice holds past the block's end
    bool metaOverExtra = true;   // whether the last slice's meta object covers them too
};

// Fixture that ties the two emulators to one store: storeFile or putNormal arranges the data, call
// builds a checksum request, and perform runs it and returns the context holding its status. The
// checksum itself is left in the request's result.
class WfsFileChecksumTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileChecksumTest() : WfsDataSideSuite("test-bucket") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before a store is started on a broken setup.
        if (HasFatalFailure()) return;
        store_ = startStore(dataStoreConfig({{"upload.async.enable", "false"}, {"download.async.enable", "false"}}));
        ASSERT_TRUE(store_);
        meta_ = store_->getMetaOperation();
        ASSERT_TRUE(meta_);
    }

    // The file `path` holding `data`, cut into `blocks` in order; the last slice of a composed
    // block may hold more than its share (`extra` bytes of other data after the block's end).
    // Returns the keys of the meta objects, in order.
    std::vector<std::string> storeFile(const std::string& path, const std::string& data,
                                       const std::vector<StoredBlock>& blocks, int64_t length = -1) {
        std::string inodeBlocks;
        std::string objectsJson;
        std::vector<std::string> metas;
        // Only collects JSON; the objects reach the emulator in one request at the end. Keys are
        // given relative to the data directory, as in "2/0" for the first slice of block 2.
        auto object = [&](const std::string& key, const std::string& body) {
            objectsJson += std::string(objectsJson.empty() ? "" : ", ") + R"({"key": "data/.tqrdata/)" + key +
                           R"(", "body_b64": ")" + base64(body) + "\"}";
        };
        size_t at = 0;
        for (const auto& b : blocks) {
            const std::string id = std::to_string(b.id);
            size_t size = 0;
            if (b.slices.empty()) {
                // A normal block takes the rest of the file.
                size = data.size() - at;
                object(id, data.substr(at));
                object(id + "_1001.meta", metaOf(data.substr(at)));
                metas.push_back(id + "_1001.meta");
            } else {
                for (size_t i = 0; i < b.slices.size(); ++i) {
                    // Here `at` is where the block starts in the file and `size` is what its
                    // earlier slices took. Slices of 1024, 1000 and 1748 bytes in the first block
                    // therefore start at 0, 1024 and 2024.
                    const std::string piece = data.substr(at + size, b.slices[i]);
                    const bool last = i + 1 == b.slices.size();
                    // The added bytes are not part of the file, so a checksum that took them in
                    // would differ from the one computed over `data`.
                    const std::string stored = last ? piece + bytesOf(b.extra, 99) : piece;
                    object(id + "/" + std::to_string(i), stored);
                    object(id + "/" + std::to_string(i) + "_1001.meta",
                           metaOf(last && !b.metaOverExtra ? piece : stored));
                    metas.push_back(id + "/" + std::to_string(i) + "_1001.meta");
                    // Counts the slice's share, not its stored length. The block's numBytes thus
                    // leaves out the extra bytes, which is what makes the slice longer than its
                    // block.
                    size += b.slices[i];
                }
            }
            inodeBlocks += std::string(inodeBlocks.empty() ? "" : ", ") + R"({"blockId": )" + id + R"(, "numBytes": )" +
                           std::to_string(size) + R"(, "generationStamp": 1001})";
            at += size;
        }
        const int64_t fileLength = length >= 0 ? length : static_cast<int64_t>(data.size());
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_EQ(emulator()
                      .request("POST", "/__control/inodes",
                               R"([{"path": ")" + path + R"(", "length": )" + std::to_string(fileLength) +
                                   R"(, "blocks": [)" + inodeBlocks + "]}]")
                      .status,
                  200);
        EXPECT_EQ(
            objects()
                .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objectsJson + "]}")
                .status,
            200);
        return metas;
    }
    // A normal block's objects: its data and its meta object.
    void putNormal(int64_t id, const std::string& data, const std::string& meta) {
        // The meta object is passed in rather than computed, so a test can store one that doesn't
        // fit the data. The inode is not touched: the caller has to post one that lists this
        // block.
        const std::string json = R"({"bucket": "test-bucket", "objects": [{"key": "data/.tqrdata/)" +
                                 std::to_string(id) + R"(", "body_b64": ")" + base64(data) +
                                 R"("}, {"key": "data/.tqrdata/)" + std::to_string(id) +
                                 R"(_1001.meta", "body_b64": ")" + base64(meta) + "\"}]}";
        ASSERT_EQ(objects().request("POST", "/__control/objects", json).status, 200);
    }

    std::shared_ptr<WdoGetFileChecksumCall> call(const std::string& path, int type, int64_t blockSize = 0) {
        auto options = meta_->getFileChecksumOptions(store_->createStoreHandleCtx(nullptr));
        options->path = std::make_shared<std::string>(path);
        options->checksumType = static_cast<int8_t>(type);
        // Sizes of 0 or less leave the option unset, so a test of an invalid negative size has to
        // write the option itself.
        if (blockSize > 0) options->getAll()["WDO_CHECKSUM_OPTS_BLOCK_SIZE"] = std::to_string(blockSize);
        return meta_->getFileChecksumCall(store_->createStoreHandleCtx(nullptr), options);
    }
    Ctx perform(const std::shared_ptr<WdoGetFileChecksumCall>& c, Mode mode) {
        auto ctx = store_->createStoreHandleCtx(nullptr);
        if (mode == Mode::Background) {
            // The callback has nothing to do, since the result is picked up after the wait. That
            // wait must finish before returning, because callers read the status and result at
            // once.
            c->callback = [](Ctx, std::shared_ptr<WdoCoreTask>) {};
            store_->perform(ctx, c);
            // The wait gets a context of its own, so that its outcome is kept apart from the
            // status of the checksum call in `ctx`.
            auto waitCtx = store_->createStoreHandleCtx(nullptr);
            c->timeWait(waitCtx, 60000);
        } else {
            store_->perform(ctx, c);
        }
        return ctx;
    }
    // A status without a message gives an empty string, so it can be printed and searched without
    // a null check.
    static std::string message(const Ctx& ctx) {
        auto m = ctx->getStatus()->message;
        return m ? *m : "";
    }

    // Members are destroyed in reverse order, so meta_, which was obtained from the store, is
    // released before store_.
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WdoMetaOperation> meta_;
};

TEST_F(WfsFileChecksumTest, BothKindsAgreeWithTheFileBytesWhateverTheLayout) {
    // 3772 bytes are seven whole 512-byte chunks and one of 188, so the short last chunk is
    // covered too.
    const std::string data = bytesOf(3 * 1024 + 700, 1);
    struct Case {
        const char* name;
        std::vector<StoredBlock> blocks;
        bool md5Possible;  // MD5-of-MD5 needs whole chunks in every block but the last
    };
    // The 1000-byte slice ends in a chunk of 488 bytes, and the slice after it starts at 2024,
    // which is no multiple of 512. Its stored CRCs then cover other ranges than the file's chunks.
    // CRCs can still be combined by length, but the MD5 of the chunk CRCs cannot be formed.
    std::vector<Case> cases{
        {"one block", {{1, {}}}, true},
        {"composed block of three slices", {{2, {1024, 1000, 1748}}}, false},
        {"composed block of one slice", {{3, {3772}}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "/f" + std::to_string(++n);
        storeFile(path, data, c.blocks);
        for (Mode mode : kModes) {
            auto composite = call(path, 0);
            auto ctx = perform(composite, mode);
            ASSERT_TRUE(ctx->isOk()) << c.name << " " << nameOf(mode) << ": " << message(ctx);
            // The cast gives null if a checksum of the other kind came back, which the next line
            // turns into a failure instead of a crash.
            auto crc = std::dynamic_pointer_cast<WdoCompositeCrcFileChecksum>(composite->result);
            ASSERT_TRUE(crc) << c.name;
            EXPECT_EQ(crc->crc, crc32c(data)) << c.name;
            EXPECT_EQ(crc->length, static_cast<int64_t>(data.size()));
        }
        // The first two sizes cut the file into four and two logical blocks; the last is larger
        // than the file, which then forms a single one.
        for (int64_t blockSize : {1024, 2048, 134217728}) {
            auto digest = call(path, 1, blockSize);
            auto ctx = perform(digest, Mode::Caller);
            // Refusal must leave no result behind, so a caller can't pick up a wrong digest.
            if (!c.md5Possible) {
                EXPECT_FALSE(ctx->isOk()) << c.name;
                EXPECT_FALSE(digest->result);
                continue;
            }
            ASSERT_TRUE(ctx->isOk()) << c.name << " " << blockSize << ": " << message(ctx);
            auto record = std::dynamic_pointer_cast<WdoMD5MD5CRC32FileChecksum>(digest->result);
            ASSERT_TRUE(record) << c.name;
            EXPECT_EQ(*record->md5, md5Md5Crc(data, static_cast<size_t>(blockSize))) << c.name << " " << blockSize;
            // 1024 gives 2 and 2048 gives 4. When one logical block holds the whole file, the
            // field is expected to be 0.
            EXPECT_EQ(record->crcPerBlock, blockSize < 3772 ? blockSize / 512 : 0);
        }
    }
}

// A composed block whose slice holds more than the block (a truncated block's): only the
// block's bytes count, also when the slice's meta object covers the whole slice and its CRC
// of the chunk holding the block's end covers bytes past it.
TEST_F(WfsFileChecksumTest, ASliceLongerThanItsBlockCountsOnlyTheBlocksBytes) {
    struct Case {
        const char* name;
        size_t length;  // of the file
        std::vector<StoredBlock> blocks;
    };
    // 1300 is two chunks and 276 bytes, so the block ends inside the third chunk. With a meta
    // object over the whole slice, that chunk's CRC runs to 1536 for the 2000-byte slice and to
    // 1400 for the 1400-byte one, and cannot be used as it is. With a meta object over the block
    // alone it already stops at 1300. In the last case the first block ends at 1024, on a chunk
    // boundary.
    const std::vector<Case> cases{
        {"2000-byte slice, meta over it", 1300, {{41, {1300}, 700}}},
        {"1400-byte slice, meta over it", 1300, {{42, {1300}, 100}}},
        {"1536-byte slice, meta over it", 1300, {{43, {1300}, 236}}},
        {"2000-byte slice, meta over the block", 1300, {{44, {1300}, 700, false}}},
        {"1400-byte slice, meta over the block", 1300, {{45, {1300}, 100, false}}},
        {"two blocks, both slices longer", 1024 + 1300, {{46, {1024}, 300}, {47, {1300}, 700}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own bytes and path. The first case becomes /long1 with
        // block 41, which the fault after the loop relies on.
        const std::string data = bytesOf(c.length, 40 + ++n);
        const std::string path = "/long" + std::to_string(n);
        storeFile(path, data, c.blocks);
        auto composite = call(path, 0);
        auto ctx = perform(composite, Mode::Caller);
        ASSERT_TRUE(ctx->isOk()) << c.name << ": " << message(ctx);
        EXPECT_EQ(std::dynamic_pointer_cast<WdoCompositeCrcFileChecksum>(composite->result)->crc, crc32c(data))
            << c.name;
        for (int64_t blockSize : {1024, 134217728}) {
            auto digest = call(path, 1, blockSize);
            ctx = perform(digest, Mode::Caller);
            ASSERT_TRUE(ctx->isOk()) << c.name << " " << blockSize << ": " << message(ctx);
            EXPECT_EQ(*std::dynamic_pointer_cast<WdoMD5MD5CRC32FileChecksum>(digest->result)->md5,
                      md5Md5Crc(data, static_cast<size_t>(blockSize)))
                << c.name << " " << blockSize;
        }
    }
    // The block's end is read from the slice; when it cannot be, there is no checksum.
    ASSERT_TRUE(objects().addFault(
        R"j({"method": "GET", "path_regex": "41(/|%2F)0($|\\?)", "count": -1, "status": 403, "body": "denied"})j"));
    for (int type : {0, 1}) {
        auto checksum = call("/long1", type);
        auto ctx = perform(checksum, Mode::Caller);
        EXPECT_FALSE(ctx->isOk()) << type;
        // 276 is 1300 - 1024, the part of the block in its last chunk, whose CRC has to be
        // computed from the data.
        EXPECT_NE(message(ctx).find("Failed to read the last 276 bytes of block 41"), std::string::npos)
            << message(ctx);
        EXPECT_FALSE(checksum->result) << type;
    }
}

TEST_F(WfsFileChecksumTest, SeveralBlocksJoinIntoOneChecksum) {
    // Three normal blocks: 1024, 1536 and a last one of 700 bytes.
    const std::string data = bytesOf(1024 + 1536 + 700, 2);
    // Each entry is the block id with its offset and length in the file. The first two lengths are
    // multiples of 512, so chunks line up across the blocks and the MD5 kind is possible.
    const std::vector<std::pair<int64_t, std::pair<size_t, size_t>>> blocks{
        {11, {0, 1024}}, {12, {1024, 1536}}, {13, {2560, 700}}};
    std::string inodeBlocks;
    for (const auto& [id, range] : blocks) {
        const std::string piece = data.substr(range.first, range.second);
        putNormal(id, piece, metaOf(piece));
        inodeBlocks += std::string(inodeBlocks.empty() ? "" : ", ") + R"({"blockId": )" + std::to_string(id) +
                       R"(, "numBytes": )" + std::to_string(range.second) + R"(, "generationStamp": 1001})";
    }
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/inodes",
                           R"([{"path": "/multi", "length": )" + std::to_string(data.size()) + R"(, "blocks": [)" +
                               inodeBlocks + "]}]")
                  .status,
              200);
    auto composite = call("/multi", 0);
    auto ctx = perform(composite, Mode::Caller);
    ASSERT_TRUE(ctx->isOk()) << message(ctx);
    EXPECT_EQ(std::dynamic_pointer_cast<WdoCompositeCrcFileChecksum>(composite->result)->crc, crc32c(data));
    // 512 makes each chunk a logical block: seven digests, 112 bytes, padded to 128. With 1536 the
    // first logical block takes all of block 11 and 512 bytes of block 12, so CRCs must be joined
    // across stored blocks. 4096 is more than the 3260 bytes of the file.
    for (int64_t blockSize : {512, 1536, 4096}) {
        auto digest = call("/multi", 1, blockSize);
        ctx = perform(digest, Mode::Caller);
        ASSERT_TRUE(ctx->isOk()) << blockSize << ": " << message(ctx);
        EXPECT_EQ(*std::dynamic_pointer_cast<WdoMD5MD5CRC32FileChecksum>(digest->result)->md5,
                  md5Md5Crc(data, static_cast<size_t>(blockSize)))
            << blockSize;
    }
}

TEST_F(WfsFileChecksumTest, AnEmptyFileHasTheChecksumsOfNothing) {
    // No blocks and no objects are stored, so both kinds must succeed without reading a meta
    // object.
    storeFile("/empty", "", {});
    auto composite = call("/empty", 0);
    ASSERT_TRUE(perform(composite, Mode::Caller)->isOk());
    EXPECT_EQ(std::dynamic_pointer_cast<WdoCompositeCrcFileChecksum>(composite->result)->crc, 0u);
    auto digest = call("/empty", 1);
    ASSERT_TRUE(perform(digest, Mode::Caller)->isOk());
    auto record = std::dynamic_pointer_cast<WdoMD5MD5CRC32FileChecksum>(digest->result);
    ASSERT_TRUE(record);
    // No digests exist, but the padding starts at 32 bytes, so the result is the MD5 of 32 zeros,
    // not of an empty string.
    EXPECT_EQ(*record->md5, md5(std::string(32, '\0')));
    EXPECT_EQ(record->crcType, 2);
    EXPECT_EQ(record->bytesPerCrc, 0);
}

TEST_F(WfsFileChecksumTest, AChecksumThatCouldBeWrongIsAFailure) {
    const std::string data = bytesOf(1300, 3);
    // 1300 bytes have three sums of 4 bytes after a 7-byte header, 19 bytes in all. Keeping 15
    // drops the last sum; the long form repeats the first sum at the end. In both the sums no
    // longer match the block's length.
    std::string shortMeta = metaOf(data).substr(0, 15);
    std::string longMeta = metaOf(data) + metaOf(data).substr(7, 4);
    std::string otherChunk = metaOf(data);
    otherChunk[5] = 0x04;  // 1024 bytes per checksum
    struct Case {
        const char* name;
        // Runs after the objects are cleared and the usual inode is posted, so a case only states
        // what differs, and may replace that inode.
        std::function<void()> arrange;
        std::string message;
    };
    const std::string inode =
        R"([{"path": "/g", "length": 1300, "blocks": [{"blockId": 21, "numBytes": 1300, "generationStamp": 1001}]}])";
    // The blocks are the same, but the file claims 500 bytes more than they hold.
    const std::string longer =
        R"([{"path": "/g", "length": 1800, "blocks": [{"blockId": 21, "numBytes": 1300, "generationStamp": 1001}]}])";
    std::vector<Case> cases{
        {"meta object one sum short", [&] { putNormal(21, data, shortMeta); }, "Crc file"},
        {"meta object one sum long", [&] { putNormal(21, data, longMeta); }, "Crc file"},
        {"meta object of 1024-byte chunks", [&] { putNormal(21, data, otherChunk); }, "Invalid crc file header"},
        {"blocks shorter than the file",
         [&] {
             putNormal(21, data, metaOf(data));
             // A fatal failure here only leaves the lambda; the test goes on to the checks below.
             ASSERT_EQ(emulator().request("POST", "/__control/inodes", longer).status, 200);
         },
         "cover 1300 of its 1800 bytes"},
    };
    for (const auto& c : cases) {
        // Removes the objects of the case before, so that its meta object can't stand in for the
        // one under test.
        ASSERT_TRUE(objects().reset());
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", inode).status, 200);
        c.arrange();
        for (int type : {0, 1}) {
            auto checksum = call("/g", type);
            auto ctx = perform(checksum, Mode::Caller);
            EXPECT_FALSE(ctx->isOk()) << c.name << " type " << type;
            // The text is checked as well as the failure, so that a case can't pass by failing for
            // some other reason.
            EXPECT_NE(message(ctx).find(c.message), std::string::npos) << c.name << ": " << message(ctx);
            EXPECT_FALSE(checksum->result) << c.name;
        }
    }
    // No meta object at all.
    ASSERT_TRUE(objects().reset());
    // Puts back the 1300-byte file, since the last case left the longer one at this path.
    // Otherwise the length could be at fault instead of the absent meta object.
    ASSERT_EQ(emulator().request("POST", "/__control/inodes", inode).status, 200);
    ASSERT_EQ(objects()
                  .request("POST", "/__control/objects",
                           R"({"bucket": "test-bucket", "objects": [{"key": "data/.tqrdata/21", "size": 1300}]})")
                  .status,
              200);
    // The two kinds word this error differently, so they are checked one by one instead of in a
    // loop.
    auto composite = call("/g", 0);
    auto ctx = perform(composite, Mode::Caller);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_NE(message(ctx).find("Fail to find crc file"), std::string::npos) << message(ctx);
    auto digest = call("/g", 1);
    ctx = perform(digest, Mode::Caller);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_NE(message(ctx).find("Cannot find crc file"), std::string::npos) << message(ctx);
}

TEST_F(WfsFileChecksumTest, ARequestGetsTheKindItAskedFor) {
    const std::string data = bytesOf(900, 4);
    storeFile("/h", data, {{31, {900}}});
    struct Case {
        int type;
        bool composite;
    };
    // Only type 1 asks for the MD5 kind. The values 2 and -1 are accepted as well and give the
    // composite CRC, whose mode is 0.
    for (const auto& c : std::vector<Case>{{0, true}, {1, false}, {2, true}, {-1, true}}) {
        auto checksum = call("/h", c.type);
        auto ctx = perform(checksum, Mode::Caller);
        ASSERT_TRUE(ctx->isOk()) << c.type << ": " << message(ctx);
        ASSERT_TRUE(checksum->result) << c.type;
        EXPECT_EQ(checksum->result->getMode(), c.composite ? 0 : 1) << c.type;
    }
    // One size is negative and the other is no multiple of the 512-byte chunk.
    for (int64_t bad : {-512, 1000}) {
        auto checksum = call("/h", 1, 0);
        // Written straight into the options because call() drops sizes that are not positive, and
        // -512 would never reach the request.
        checksum->options->getAll()["WDO_CHECKSUM_OPTS_BLOCK_SIZE"] = std::to_string(bad);
        auto ctx = perform(checksum, Mode::Caller);
        EXPECT_FALSE(ctx->isOk()) << bad;
        EXPECT_FALSE(checksum->result);
    }
}

}  // namespace wfs_file_checksum_test
