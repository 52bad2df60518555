// Slices of a delta file read through their block readers and the positioned reader over
// them, against the object-store emulator: sequential, positional and vectored reads of a
// normal delta block, a migrate piece read from inside, a hole, concurrent readers, fills
// outside the slice; and the read-ahead metrics sink that labels reports with the stream.
#include "wfs-client-nextarch/core/io/WfsDeltaBlockReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsDeltaBlock.h"
#include "wfs-client-nextarch/core/io/WfsPrereadMetrics.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-client-nextarch/tests/MetricsRecorder.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/io/WcomPositionedReader.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace wfs_delta_block_reader_test {

using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wirax::testing::text;

// Tests on the bucket "readers" share one path: seed() puts an object into the emulator,
// deltaSlice() describes a part of it, blockOf() makes and initialises the block, and readerOf()
// lays a bounded block reader over it. The store is started in SetUp and the service, options and
// config are taken from its context, so they are usable only after SetUp has passed.
class WfsDeltaBlockReaderTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsDeltaBlockReaderTest() : WfsDataSideSuite("readers") {}

    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // about here before a store is started on a half-made fixture.
    void SetUp() override {
        WfsDataSideSuite::SetUp();
        if (HasFatalFailure()) return;
        store_ = startStore(dataStoreConfig());
        ASSERT_TRUE(store_);
        service_ = store_->getWfsStoreContext()->getBackendService();
        options_ = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
        config_ = store_->getWfsStoreContext()->getConfig();
    }

    // The key goes into the JSON as it stands, so it must hold no quote or backslash; the body is
    // base64 and may hold arbitrary bytes. A failed ASSERT ends only this helper, and the calling
    // test runs on.
    void seed(const std::string& key, const std::string& body) {
        const std::string json = "{\"bucket\": \"readers\", \"objects\": [{\"key\": \"" + key + "\", \"body_b64\": \"" +
                                 base64(body) + "\"}]}";
        ASSERT_EQ(objects().request("POST", "/__control/objects", json).status, 200);
    }
    // The initialised block of a slice, as the stream makes it.
    std::shared_ptr<WfsCloudBlockInter> blockOf(const std::shared_ptr<WfsReadSlice>& slice) {
        // The file id 16385 must agree with the "16385.delta" part of the seeded keys, or init
        // finds no object.
        auto block = makeDeltaBlock(service_, 16385, slice, options_);
        auto status = block->init();
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a caller gets
        // the block even when init failed.
        EXPECT_TRUE(status->ok()) << status->toString();
        return block;
    }
    // Each call makes a new block reader, while the block may be shared between several. Offsets
    // given to the reader count from the slice's start: blockOffset moves them into the block and
    // length bounds them.
    std::shared_ptr<WfsDeltaBlockReader> readerOf(const std::shared_ptr<WfsReadSlice>& slice,
                                                  const std::shared_ptr<WfsCloudBlockInter>& block) {
        return std::make_shared<WfsDeltaBlockReader>(text("/f"), text("reader-" + std::to_string(slice->start)),
                                                     slice->blockOffset, slice->length, config_, block, text("uuid"),
                                                     false);
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<WfsStoreConfig> config_;
};

// With generation 2 and index 0, a normal slice of file 16385 resolves to
// data/.tqrdata/16385.delta/2/0, the key the tests seed. Here start is the position in the file
// and blockOffset the position inside the block; the two are independent.
std::shared_ptr<WfsReadSlice> deltaSlice(int64_t start, int64_t length, int64_t blockOffset) {
    auto s = std::make_shared<WfsReadSlice>();
    s->isDelta = true;
    s->start = start;
    s->length = length;
    s->blockOffset = blockOffset;
    s->location = text(".tqrdata");
    s->deltaGeneration = 2;
    s->index = 0;
    return s;
}

// Reads until a call places nothing. The loop stops the same way at the end and on an error, so
// the context is checked afterwards to tell them apart.
std::string readToEnd(WcomPositionedReader& reader, int64_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Only the n bytes placed are appended, since the last read is usually shorter than the chunk.
    for (int64_t n; (n = reader.read(ctx, chunk, buffer.data())) > 0;) out.append(buffer.data(), n);
    EXPECT_TRUE(ctx->isOk()) << (ctx->getErrMsg() ? *ctx->getErrMsg() : "");
    return out;
}

TEST_F(WfsDeltaBlockReaderTest, SliceOfADeltaBlockReadsSequentiallyPositionallyAndVectored) {
    // The object has 3145745 bytes and the slice ends at 1000 + 2097157 = 2098157, so there are
    // real bytes on both sides of it. A reader that missed either bound would return wrong data
    // instead of simply running out.
    const std::string object = bytesOf(3 * 1024 * 1024 + 17, 1);
    seed("data/.tqrdata/16385.delta/2/0", object);
    // The slice is the block's bytes from 1000 on, a later generation having cut its head.
    const int64_t begin = 1000, length = 2 * 1024 * 1024 + 5;
    // The file position 50000 differs from the block offset 1000, so using one for the other would
    // show in the bytes.
    auto slice = deltaSlice(50000, length, begin);
    auto block = blockOf(slice);
    ASSERT_TRUE(block);
    const std::string expected = object.substr(begin, length);

    // Neither chunk divides the slice of 2097157 bytes: 4096 goes in 512 times and leaves 5, while
    // 1000003 goes in twice and leaves 97151. Both runs therefore end on a short read.
    for (int64_t chunk : {int64_t{4096}, int64_t{1000003}}) {
        SCOPED_TRACE(chunk);
        WcomPositionedReader reader(readerOf(slice, block));
        EXPECT_EQ(readToEnd(reader, chunk), expected);
    }

    WcomPositionedReader reader(readerOf(slice, block));
    auto ctx = std::make_shared<WdoHandleCtx>();
    struct Case {
        // The expected return value: the bytes placed, cut at the slice's end, or -1 when the
        // offset is already at the end.
        int64_t offset, length, placed;
    };
    // From length - 10 a request for 100 bytes places the 10 that remain. At offset length the
    // answer is -1, yet the context stays ok: the end of the slice is not an error.
    for (auto c : {Case{0, 10, 10}, Case{length - 10, 10, 10}, Case{length - 10, 100, 10}, Case{length, 5, -1},
                   Case{12345, 200000, 200000}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "~" + std::to_string(c.length));
        std::string out(c.length, '#');
        EXPECT_EQ(reader.pread(ctx, c.offset, c.length, out.data()), c.placed);
        ASSERT_TRUE(ctx->isOk());
        // With -1 there is nothing to compare, and as a substr count it would turn into the
        // largest size and take the whole untouched buffer.
        if (c.placed > 0) {
            EXPECT_EQ(out.substr(0, c.placed), expected.substr(c.offset, c.placed));
        }
    }

    // Overlapping and out-of-order ranges, each filled from its own bytes.
    std::vector<std::string> buffers(4, std::string(300, '#'));
    // The ranges at 100 and 250 share bytes 250 to 399, and the one at 900000 comes first. They
    // point into the strings of buffers, which must keep its size while they are in use.
    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
    for (auto [i, offset] : std::vector<std::pair<int, int64_t>>{{0, 900000}, {1, 100}, {2, 250}, {3, length - 300}}) {
        auto r = std::make_shared<WdoPreadRange>();
        r->offset = offset;
        r->length = 300;
        r->buffer = buffers[i].data();
        ranges.push_back(r);
    }
    // Four ranges of 300 bytes; the overlap counts twice because each buffer is filled in full.
    EXPECT_EQ(reader.preadv(ctx, ranges), 1200);
    ASSERT_TRUE(ctx->isOk());
    // The reader leaves the list sorted: each range is checked through its own buffer.
    for (const auto& r : ranges) {
        EXPECT_EQ(std::string(r->buffer, 300), expected.substr(r->offset, 300)) << r->offset;
    }
    // Ties buffer 1 to offset 100 without going through the range objects, so an offset and buffer
    // swapped together would not pass unseen.
    EXPECT_EQ(buffers[1], expected.substr(100, 300));
}

TEST_F(WfsDeltaBlockReaderTest, MigratePiecesAndHolesReadTheirOwnBytes) {
    const int64_t piece = WfsConstant::MIGRATE_IMPORT_BLOCK_SIZE;
    const std::string pieceBytes = bytesOf(piece, 2);
    seed("imports/m7-1", pieceBytes);
    // Piece 1 starts one piece size into the file, so file position piece + 4096 is byte 4096 of
    // that piece. Its key is built from location, id and index as imports/m7-1, outside data/.
    auto migrate = deltaSlice(piece + 4096, 8192, 4096);
    migrate->sliceType = SliceType::MigrateImport;
    migrate->logicalFileId = text("m7");
    migrate->location = text("imports");
    migrate->index = 1;
    auto migrateBlock = blockOf(migrate);
    ASSERT_TRUE(migrateBlock);
    WcomPositionedReader pieceReader(readerOf(migrate, migrateBlock));
    EXPECT_EQ(readToEnd(pieceReader, 3000), pieceBytes.substr(4096, 8192));

    // No object is seeded for the hole. The data type alone makes its bytes zero, even though
    // deltaSlice still gives it a location.
    auto hole = deltaSlice(0, 5000, 300);
    hole->dataType = WfsDataType::ZERO;
    auto holeBlock = blockOf(hole);
    WcomPositionedReader holeReader(readerOf(hole, holeBlock));
    EXPECT_EQ(readToEnd(holeReader, 1024), std::string(5000, '\0'));
}

TEST_F(WfsDeltaBlockReaderTest, FillsOutsideTheSliceNeverReachTheBlock) {
    // The slice covers bytes 100 to 599 of a 1000-byte object. A fill one byte past the slice
    // would still find data in the object, so only the slice's own bound can refuse it.
    seed("data/.tqrdata/16385.delta/2/0", bytesOf(1000, 3));
    auto slice = deltaSlice(0, 500, 100);
    auto block = blockOf(slice);
    auto reader = readerOf(slice, block);
    // Taken after blockOf, so the requests made by init are not counted.
    const size_t before = objects().journal().size();
    struct Case {
        int64_t offset, length;
    };
    // One byte too long, a start at the very end, a negative offset, a negative length, and an
    // offset whose sum with the length overflows int64_t.
    for (auto c : {Case{0, 501}, Case{500, 1}, Case{-1, 10}, Case{10, -1}, Case{INT64_MAX, 2}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "~" + std::to_string(c.length));
        auto ctx = std::make_shared<WdoHandleCtx>();
        std::string out(600, '#');
        EXPECT_EQ(reader->fillRange(ctx, c.offset, c.length, out.data()), 0);
        EXPECT_FALSE(ctx->isOk());
        // A fresh context, or the error left by the synchronous fill would satisfy the check on
        // the asynchronous one.
        ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_EQ(fluxcoro::coro::syncAwait(reader->asyncFillRange(ctx, c.offset, c.length, out.data())), 0);
        EXPECT_FALSE(ctx->isOk());
        EXPECT_EQ(out, std::string(600, '#'));
    }
    EXPECT_EQ(objects().journal().size(), before);

    // A block that fails reports nothing placed, with its status.
    objects().request("POST", "/__control/error",
                      R"({"code": "InternalError", "count": 100, "path_regex": ".*16385\\.delta.*"})");
    // Range 0 to 99 lies inside the slice, so this failure can come only from the block. Both ways
    // of filling must turn it into 0 bytes and a failed context.
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::string out(100, '#');
    EXPECT_EQ(fluxcoro::coro::syncAwait(reader->asyncFillRange(ctx, 0, 100, out.data())), 0);
    EXPECT_FALSE(ctx->isOk());
    ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(reader->fillRange(ctx, 0, 100, out.data()), 0);
    EXPECT_FALSE(ctx->isOk());
}

TEST_F(WfsDeltaBlockReaderTest, ConcurrentReadersOfOneSliceGetExactBytes) {
    const std::string object = bytesOf(1024 * 1024, 4);
    seed("data/.tqrdata/16385.delta/2/0", object);
    // This slice ends exactly where the object ends: 10 + 1048566 = 1048576.
    auto slice = deltaSlice(0, 1024 * 1024 - 10, 10);
    auto block = blockOf(slice);
    const std::string expected = object.substr(10);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the test reads them after the joins, so no lock
    // is needed.
    std::vector<int> bad(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Each reader of the stream has its own block reader over the shared block.
            WcomPositionedReader reader(readerOf(slice, block));
            // Even threads read sequentially with chunks of 65536, 65538 and 65540 bytes, so their
            // boundaries drift apart; odd threads read at random positions.
            if (t % 2 == 0) {
                bad[t] += readToEnd(reader, 65536 + t) != expected;
                return;
            }
            std::mt19937 random(t);
            auto ctx = std::make_shared<WdoHandleCtx>();
            for (int i = 0; i < 30; ++i) {
                // The offset is always below the size, so at least one byte is due. The length may
                // pass the end: from offset 1048560 a request for 100 must place 6.
                const int64_t offset = random() % expected.size();
                const int64_t length = 1 + random() % 70000;
                std::string out(length, '\0');
                const int64_t placed = reader.pread(ctx, offset, length, out.data());
                const int64_t want = std::min<int64_t>(length, expected.size() - offset);
                bad[t] += !ctx->isOk() || placed != want || out.substr(0, want) != expected.substr(offset, want);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(bad[t], 0) << "reader " << t;
}

// The sink is not handed the recorder; its reports arrive there through the scope, which must stay
// alive for the whole test. The recorder's level is 2, so 5 at level 2 counts and 7 at level 3
// does not.
TEST(WfsPrereadMetricsTest, ReportsReachTheServiceByLevelLabelledWithTheStream) {
    auto recorder = std::make_shared<wirax::testing::MetricsRecorder>(2);
    wirax::testing::MetricsScope scope(recorder);
    auto uuid = text("stream-9");
    WfsPrereadMetrics sink(uuid);
    // Both sides are pointers, so this compares identity and not just the text.
    EXPECT_EQ(sink.getUUID(), uuid) << "the very string given";
    const std::string& prefetch = wdoMetricName(WdoMetric::PrefetchReadTotalBytes);
    const std::string& stream = wdoMetricName(WdoMetric::StreamReadTotalBytes);
    sink.incCounter(WDO_METRICS_STATIC, prefetch, 5, 2);
    sink.incCounter(WDO_METRICS_STATIC, prefetch, 7, 3);
    sink.incCounter(WDO_METRICS_DYNAMIC, stream, 11, 1);
    // The dynamic type prints as 1 in the log line below; 2 is cast in to stand outside the known
    // types.
    sink.incCounter(static_cast<WdoMetricsType>(2), stream, 13, 1);
    EXPECT_EQ(recorder->counter(prefetch), 5) << "a report above the service's level is dropped";
    EXPECT_EQ(recorder->counter(stream), 11) << "an unknown type is ignored";

    // Verbosity is shared by the whole process, so it is saved and put back to keep later tests
    // from logging at 99.
    const int verbosity = wcomlog::verbosity();
    wcomlog::setVerbosity(99);
    LogCapture log;
    sink.incCounter(WDO_METRICS_DYNAMIC, stream, 3, 1);
    wcomlog::setVerbosity(verbosity);
    EXPECT_TRUE(
        log.contains("WfsPrereadMetrics incCounter type: 1 ,name: " + stream + " ,value: 3 ,level: 1 ,uuid: stream-9"))
        << log.text();
}

}  // namespace wfs_delta_block_reader_test
