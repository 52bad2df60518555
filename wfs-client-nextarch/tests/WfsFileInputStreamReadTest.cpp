// Reading a file through its input stream against the namespace and object-store emulators:
// a file of a normal block, a composed block (two slice objects) and a short last block,
// read sequentially, positionally and vectored with byte-exact results; the end of file
// before and after a refresh; seeks; missing objects; a failed stream; a stream that is not
// open; calls refused for their arguments; a file still being written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/RequestJournal.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/tests/MetricsRecorder.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"

namespace wfs_file_input_stream_read_test {

using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

// Fills the string from a 32-bit multiply-and-add generator that relies on unsigned wraparound, so
// one seed gives the same bytes on every run. The top byte of the state is taken because the low
// byte of such a generator repeats after at most 256 steps, which could hide data placed at a
// wrong offset.
std::string pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

std::string base64(const std::string& in) {
    // The string is first sized to the longest possible encoding, then cut to the length the
    // encoder returns. The encoder runs as the argument of resize(), so its output is written
    // before the cut. The casts to int limit the input to what an int can hold.
    std::string out(WcomBase64Util::base64EncodeMaxLength(static_cast<int>(in.size())), '\0');
    out.resize(WcomBase64Util::base64Encode(reinterpret_cast<const unsigned char*>(in.data()),
                                            static_cast<int>(in.size()), out.data()));
    return out;
}

// The pause between set-up attempts of a block is shortened: these tests count no pauses.
class QuickRetryStream : public WfsFileInputStream {
public:
    // Set in the constructor, so the short pause is in place before open() or any read can run.
    QuickRetryStream() { retryPause_ = std::chrono::milliseconds(1); }
};

// Common ground for the tests below: a seed method puts content_ into the object store and
// describes its blocks to the namespace, open() then starts a store and a stream over them, and
// the tests compare what they read with slices of content_. Seeding must come before open(), since
// the path has to exist by then.
class WfsFileInputStreamReadTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileInputStreamReadTest() : WfsDataSideSuite("reads") {}

    // /f: block 11 (1000 bytes, one object), block 12 (1000 bytes, composed of slices of
    // 600 and 400), block 13 (500 bytes). Windows of one 1024-byte block.
    void seed(bool withLastObject = true) {
        // The object bodies are cut from these 2500 bytes at the same offsets the blocks have in
        // the file: 0 to 1000, 1000 to 1600, 1600 to 2000 and 2000 to 2500. A file position is
        // therefore also an index into content_.
        content_ = pattern(2500, 3);
        std::string objects = R"({"bucket": "reads", "objects": [)" + object("data/.tqrdata/11", 0, 1000) + "," +
                              object("data/.tqrdata/12/0", 1000, 600) + "," + object("data/.tqrdata/12/1", 1600, 400);
        // Without the last object the namespace still lists block 13 with its 500 bytes. The
        // stream opens normally and the failure shows when bytes from 2000 on are read.
        if (withLastObject) {
            objects += "," + object("data/.tqrdata/13", 2000, 500);
        }
        // A failed ASSERT returns from this helper alone, not from the calling test, which carries
        // on. The macro also needs a function returning void, which is why the status is checked
        // here and not passed on.
        ASSERT_EQ(objects_request(objects + "]}"), 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/inodes",
                               R"([{"path": "/f", "length": 2500, "blocks": [{"blockId": 11, "numBytes": 1000},
                                   {"blockId": 12, "numBytes": 1000}, {"blockId": 13, "numBytes": 500}]}])")
                      .status,
                  200);
    }
    // The body travels as base64 because the pattern holds arbitrary bytes that a JSON string
    // cannot carry. The key is pasted in without escaping, so it must contain no quotes or
    // backslashes.
    std::string object(const std::string& key, size_t from, size_t size) {
        return R"({"key": ")" + key + R"(", "body_b64": ")" + base64(content_.substr(from, size)) + R"("})";
    }
    int objects_request(const std::string& body) {
        return objects().request("POST", "/__control/objects", body).status;
    }

    // Replaces the caller's context with a fresh one and leaves the outcome of the open in it, so
    // the caller must check ctx before using the returned stream. Each call also starts a new
    // store and drops the fixture's reference to the preceding one.
    std::shared_ptr<WfsFileInputStream> open(Ctx& ctx) {
        store_ = startStore(
            dataStoreConfig({{"prefetchsize", "1"}, {"default.blocksize", "1024"}, {"input.read.max.retry", "1"}}));
        auto stream = std::make_shared<QuickRetryStream>();
        ctx = std::make_shared<WfsStoreHandleCtx>();
        // The seeded blocks have no checksum files: these reads do not verify.
        stream->open(ctx, store_, text("/f"), false, std::make_shared<WdoOperationOptions>(), text("u"));
        return stream;
    }
    static std::string describe(const Ctx& ctx) { return ctx->getWfsStatus()->toString(); }

    // The expected bytes of the seeded file. Tests that seed their own layout replace it, and
    // every comparison indexes it by file position.
    std::string content_;
    // Kept as a member so that the store outlives open() and stays referenced while the test body
    // uses the stream.
    std::shared_ptr<WfsStoreSystem> store_;
};

TEST_F(WfsFileInputStreamReadTest, SequentialReadGivesEveryByteThenTheEnd) {
    seed();
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    std::string got;
    // 333 does not divide the block size, so the reads do not line up with the blocks: after three
    // full chunks the position is 999, one byte before the end of block 11. A read may return
    // fewer bytes than asked, which the loop accepts.
    std::string chunk(333, '\0');
    for (;;) {
        int64_t n = 0;
        stream->read(ctx, chunk.data(), 333, n);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        if (n < 0) {
            break;
        }
        // The end is reported as a negative count. A count of zero here would keep the loop going
        // forever, so it fails the test at once.
        ASSERT_GT(n, 0);
        got.append(chunk.data(), n);
    }
    EXPECT_EQ(got.size(), content_.size());
    // Comparing inside EXPECT_TRUE keeps 2500 binary bytes out of the failure message; the size
    // check above already prints useful numbers.
    EXPECT_TRUE(got == content_);
    int64_t position = 0;
    stream->tell(ctx, position);
    EXPECT_EQ(position, 2500);
}

TEST_F(WfsFileInputStreamReadTest, PositionalReadsAcrossBlocksAndAtTheEnd) {
    seed();
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    struct Case {
        int64_t position, length, result;
        WfsCode code;
    };
    // {900, 300} takes 100 bytes of block 11 and 200 of block 12, and {1550, 100} takes 50 bytes
    // from each slice of block 12. {999, 1502} would end at 2501, one byte past the end, so it is
    // cut to 1501. A start at or past 2500 gives -1, but a length of zero gives 0.
    const Case cases[] = {
        {0, 1000, 1000, WfsCode::Ok},          {900, 300, 300, WfsCode::Ok},  {1550, 100, 100, WfsCode::Ok},
        {999, 1502, 1501, WfsCode::Ok},        {2400, 500, 100, WfsCode::Ok}, {2500, 10, -1, WfsCode::Ok},
        {9000, 10, -1, WfsCode::Ok},           {5, 0, 0, WfsCode::Ok},        {10, -1, 0, WfsCode::InvalidArgument},
        {-1, 10, 0, WfsCode::InvalidArgument},
    };
    // A refused read placed nothing: its count is 0 whichever argument was bad, never the
    // -1 of the end of the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "+" + std::to_string(c.length));
        // A fresh context for each case, so the status of a refused case cannot be mistaken for
        // the result of the next one.
        ctx = std::make_shared<WfsStoreHandleCtx>();
        std::string buffer(3000, '\0');
        int64_t n = 0;
        stream->read(ctx, c.position, buffer.data(), c.length, n);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(ctx->getWfsStatus()->getCode(), c.code) << describe(ctx);
        // The guard matters for the cases without data: substr() throws when the start lies past
        // the end, as with position 9000, and a count of -1 would turn into a request for
        // everything.
        if (n > 0) {
            EXPECT_TRUE(buffer.substr(0, n) == content_.substr(c.position, n));
        }
    }
    ctx = std::make_shared<WfsStoreHandleCtx>();
    int64_t n = 0;
    // Both the buffer and the size are bad here. The expected message names the size, which fixes
    // the order in which the two are reported.
    stream->read(ctx, 10, nullptr, -3, n);
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "Read size -3 should not less than zero");
    // Starts at -1 so that a tell() that left its output untouched could not pass for position 0.
    int64_t position = -1;
    stream->tell(ctx, position);
    EXPECT_EQ(position, 0) << "positional reads leave the position";
}

// Each slice read of a positional read, failed or not, and of a vectored read's group counts
// in the stream's read counters under its uuid, above metrics level 2 only.
TEST_F(WfsFileInputStreamReadTest, PositionalAndVectoredSliceReadsCountUnderTheStream) {
    seed(false);  // block 13 has no object: reads of it fail
    // The same reads run on both sides of the threshold: at level 2 the counters must stay at
    // zero, at level 3 they must hold the full counts.
    for (int level : {2, 3}) {
        SCOPED_TRACE("metrics level " + std::to_string(level));
        auto recorder = std::make_shared<wirax::testing::MetricsRecorder>(level);
        // Declared before the stream, so the local stream is destroyed first and the scope covers
        // its whole use in this iteration.
        wirax::testing::MetricsScope scope(recorder);
        Ctx ctx;
        auto stream = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::string buffer(500, '\0');
        int64_t n = 0;
        stream->read(ctx, 900, buffer.data(), 200, n);  // two slices: 100 bytes of 11, 100 of 12
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->read(ctx, 2100, buffer.data(), 50, n);  // one slice of 13, which fails
        EXPECT_FALSE(ctx->isOk());
        ctx = std::make_shared<WfsStoreHandleCtx>();
        // Both buffers exist before any range takes a pointer into them, and the vector does not
        // grow afterwards, so the pointers stay valid during the read.
        std::vector<std::string> buffers(2, std::string(100, '\0'));
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        for (int64_t offset : {0, 300}) {
            auto range = std::make_shared<WdoPreadRange>();
            range->offset = offset;
            range->length = 100;
            // ranges.size() is the index of the range being built, because the range is appended
            // after this line.
            range->buffer = buffers[ranges.size()].data();
            ranges.push_back(range);
        }
        int64_t total = 0;
        stream->read(ctx, ranges, total);  // one group of 400 bytes in block 11
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        const int64_t on = level > 2 ? 1 : 0;
        // Four slice reads: two from the read at 900, one from the failed read at 2100 and one for
        // the merged group of the vectored read.
        EXPECT_EQ(recorder->series("wiraxsdk_stream_getObject_count|u"), 4 * on);
        EXPECT_EQ(recorder->series("wiraxsdk_stream_read_total_count|u"), 4 * on);
        // The bytes counted are those requested from the store: the failed read adds its 50, and
        // the merged group adds 400 although its two ranges asked for 200, because the gap from
        // 100 to 300 is read along with them.
        EXPECT_EQ(recorder->series("wiraxsdk_stream_read_total_bytes|u"), (200 + 50 + 400) * on);
    }
}

TEST_F(WfsFileInputStreamReadTest, VectoredReadFillsOverlappingRangesOverEveryBlockKind) {
    seed();
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // The ranges are deliberately out of order. {5, 2000} ends at 2005, so it covers 995 bytes of
    // block 11, all of block 12 and 5 bytes of block 13, overlapping most of the others. {1590,
    // 20} crosses the slice border at 1600 and is asked for twice, {999, 2} crosses a block
    // border, and {2400, 100} ends exactly at the end of the file.
    const std::vector<std::pair<int64_t, int64_t>> asked = {{2400, 100}, {0, 10},  {5, 2000},
                                                            {1590, 20},  {999, 2}, {1590, 20}};
    // Sized up front, so the strings are not moved once the ranges point into them.
    std::vector<std::string> buffers(asked.size());
    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
    for (size_t i = 0; i < asked.size(); ++i) {
        buffers[i].assign(asked[i].second, '\x01');
        auto range = std::make_shared<WdoPreadRange>();
        range->offset = asked[i].first;
        range->length = asked[i].second;
        range->buffer = buffers[i].data();
        ranges.push_back(range);
    }
    int64_t total = 0;
    stream->read(ctx, ranges, total);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // The total counts the bytes placed in buffers, so overlapping and repeated ranges count in
    // full: 2152.
    EXPECT_EQ(total, 100 + 10 + 2000 + 20 + 2 + 20);
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(buffers[i] == content_.substr(asked[i].first, asked[i].second)) << "range " << i;
    }
}

// A range that would be cut at the end fails the whole vectored read before anything is read:
// the caller could not tell it from a filled one.
TEST_F(WfsFileInputStreamReadTest, VectoredRangesPastTheEndFailTheReadBeforeAnythingIsRead) {
    seed();
    // {2400, 101} ends one byte past the end, {2500, 1} starts on it and {3000, 5} lies beyond it.
    // With {1, INT64_MAX} the sum of offset and length does not fit in 64 bits, so the bounds
    // check must hold without forming that sum. Valid ranges stand before or after the bad one, to
    // show that its place in the list does not matter.
    const std::vector<std::pair<int64_t, int64_t>> pastTheEnd[] = {
        {{0, 10}, {2400, 101}}, {{2500, 1}, {0, 10}}, {{3000, 5}}, {{0, 10}, {1, INT64_MAX}}};
    for (const auto& asked : pastTheEnd) {
        SCOPED_TRACE(std::to_string(asked.back().first) + "+" + std::to_string(asked.back().second));
        Ctx ctx;
        auto stream = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::vector<std::string> buffers;
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        for (const auto& [offset, length] : asked) {
            buffers.emplace_back(std::min<int64_t>(length, 3000), '\x01');
            auto range = std::make_shared<WdoPreadRange>();
            range->offset = offset;
            // The range keeps its full asked length even where the buffer is capped at 3000 bytes,
            // since INT64_MAX bytes cannot be allocated. The case therefore depends on the read
            // being refused before anything is placed.
            range->length = length;
            range->buffer = buffers.back().data();
            ranges.push_back(range);
        }
        int64_t total = 0;
        stream->read(ctx, ranges, total);
        ASSERT_FALSE(ctx->isOk());
        EXPECT_EQ(ctx->getWfsStatus()->getCode(), static_cast<WfsCode>(1001));
        EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "Request length exceeds file length");
        EXPECT_EQ(total, 0);
        // This includes the buffers of the valid ranges such as {0, 10}, which could have been
        // filled.
        for (const auto& buffer : buffers) {
            EXPECT_EQ(buffer, std::string(buffer.size(), '\x01')) << "nothing is read";
        }
    }
}

// The merged groups of a vectored read wait for their block reads side by side. /g is one
// block of kGroups * kStride bytes; each group is kStride apart (past the merge gap), the
// even ones one range read straight into its buffer, the odd ones two ranges read through a
// staging page. Every read of the block's object is held back kDelaySeconds by the object store.
class VectoredGroupsTest : public WfsFileInputStreamReadTest {
protected:
    static constexpr int kGroups = 20;
    // An even group ends 100 bytes into its stride and an odd one 1000 bytes in, so the gaps
    // between groups are 19900 and 19000 bytes. The merge cases below depend on both being smaller
    // than 20000.
    static constexpr int64_t kStride = 20000;
    static constexpr double kDelaySeconds = 0.3;

    void seedLongFile() {
        // 400000 bytes, which fit in the single block of 1048576 bytes that openLong() configures.
        content_ = pattern(kGroups * kStride, 9);
        ASSERT_EQ(objects_request(R"({"bucket": "reads", "objects": [)" +
                                  object("data/.tqrdata/21", 0, content_.size()) + "]}"),
                  200);
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/inodes",
                         R"([{"path": "/g", "length": )" + std::to_string(content_.size()) +
                             R"(, "blocks": [{"blockId": 21, "numBytes": )" + std::to_string(content_.size()) + "}]}]")
                .status,
            200);
    }
    std::shared_ptr<WfsFileInputStream> openLong(Ctx& ctx, std::map<std::string, std::string> keys = {}) {
        // emplace() does not overwrite an existing key, so a value passed in by the test wins over
        // these defaults.
        keys.emplace("prefetchsize", "1");
        keys.emplace("default.blocksize", "1048576");
        store_ = startStore(dataStoreConfig(std::move(keys)));
        auto stream = std::make_shared<QuickRetryStream>();
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->open(ctx, store_, text("/g"), false, std::make_shared<WdoOperationOptions>(), text("u"));
        return stream;
    }
    // Group i: (i * kStride, 100) and, for odd i, (i * kStride + 300, 700) beside it.
    std::vector<std::pair<int64_t, int64_t>> groupRanges() const {
        std::vector<std::pair<int64_t, int64_t>> asked;
        // The groups are listed from the last to the first, so the ranges arrive in descending
        // order of offset and a result can match only if it is put back at the index it was asked
        // under. There are 30 ranges in all.
        for (int i = kGroups - 1; i >= 0; --i) {
            asked.emplace_back(i * kStride, 100);
            if (i % 2 == 1) asked.emplace_back(i * kStride + 300, 700);
        }
        return asked;
    }
    // The ranges hold raw pointers into buffers, so the caller must keep that vector alive and
    // unchanged until the read is done. Each string gets its final size before its address is
    // taken.
    static std::vector<std::shared_ptr<WdoPreadRange>> rangesOver(const std::vector<std::pair<int64_t, int64_t>>& asked,
                                                                  std::vector<std::string>& buffers) {
        buffers.assign(asked.size(), std::string());
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        for (size_t i = 0; i < asked.size(); ++i) {
            buffers[i].assign(asked[i].second, '\x01');
            auto range = std::make_shared<WdoPreadRange>();
            range->offset = asked[i].first;
            range->length = asked[i].second;
            range->buffer = buffers[i].data();
            ranges.push_back(range);
        }
        return ranges;
    }
    // Counts all reads of the block's object in the journal so far, so callers take the difference
    // around the call they measure. The target is decoded first because the slash in the key may
    // arrive percent-encoded.
    int dataReads() const {
        return static_cast<int>(objects()
                                    .journal()
                                    .where([](const auto& e) {
                                        return e.method == "GET" &&
                                               wirax::testing::percentDecoded(e.target()).ends_with("tqrdata/21");
                                    })
                                    .size());
    }
};

// One after another the groups would take kGroups delays (6 s); side by side about one. The
// bound leaves room for a loaded machine and still fails long before the serial time.
TEST_F(VectoredGroupsTest, ManyGroupsTakeAboutOneRoundTrip) {
    seedLongFile();
    Ctx ctx;
    auto stream = openLong(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // Added after the stream is open, so opening is not slowed. The expression accepts the slash
    // of the key plain or as %2F, and a target with or without a query.
    ASSERT_TRUE(objects().addFault(R"x({"method": "GET", "path_regex": "tqrdata(/|%2F)21($|\\?)", "delay": )x" +
                                   std::to_string(kDelaySeconds) + R"(, "count": -1})"));
    const auto asked = groupRanges();
    std::vector<std::string> buffers;
    auto ranges = rangesOver(asked, buffers);
    const int readsBefore = dataReads();
    const auto started = std::chrono::steady_clock::now();
    int64_t total = 0;
    stream->read(ctx, ranges, total);
    // The clock is stopped before the buffers are compared, so the checks do not count towards the
    // time.
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // Without this check, a read that merged all the groups into one request would also be fast
    // and would pass the time bound below.
    EXPECT_EQ(dataReads() - readsBefore, kGroups) << "one read of the block per group";
    // Eight delays, 2.4 s, against 6 s for twenty reads in a row.
    EXPECT_LT(took, std::chrono::milliseconds(static_cast<int64_t>(8 * kDelaySeconds * 1000)))
        << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms for " << kGroups
        << " groups of " << kDelaySeconds * 1000 << " ms each";
    int64_t expected = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        expected += asked[i].second;
        EXPECT_TRUE(buffers[i] == content_.substr(asked[i].first, asked[i].second)) << "range " << i;
    }
    EXPECT_EQ(total, expected);
}

// The configured seek size and merged size decide which ranges share a read of the block.
TEST_F(VectoredGroupsTest, TheConfiguredMergeSizesDecideWhichRangesShareARead) {
    seedLongFile();
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        int reads;
    };
    // Inside an odd group the gap is 200 bytes, so a seek size of 100 splits each of the ten odd
    // groups and gives 30 reads. A seek size of 20000 bridges even the 19900 bytes between groups.
    // With a merged size of 40000, groups 0 and 1 span 21000 bytes, but adding group 2 would make
    // 40100, so a new read starts there and the twenty groups form ten pairs.
    const Case cases[] = {
        {"defaults: each group alone, its two ranges together", {}, kGroups},
        {"a seek size below the gap inside a group: every range alone",
         {{"vectored.read.min.seek.size", "100"}},
         kGroups + kGroups / 2},
        {"a seek size past the gap between groups: one read", {{"vectored.read.min.seek.size", "20000"}}, 1},
        {"that seek size with a merged size of two groups: pairs",
         {{"vectored.read.min.seek.size", "20000"}, {"vectored.read.max.merged.size", "40000"}},
         kGroups / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ctx ctx;
        // The merge sizes come from the store's configuration, so each case needs a store and a
        // stream of its own.
        auto stream = openLong(ctx, c.keys);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        const auto asked = groupRanges();
        std::vector<std::string> buffers;
        auto ranges = rangesOver(asked, buffers);
        const int readsBefore = dataReads();
        int64_t total = 0;
        stream->read(ctx, ranges, total);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        EXPECT_EQ(dataReads() - readsBefore, c.reads);
        // Whatever the merging, the bytes given back must be the same.
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_TRUE(buffers[i] == content_.substr(asked[i].first, asked[i].second)) << "range " << i;
        }
    }
}

// A group whose block read fails does not stop the others: they all fill their ranges, and
// the read reports the failure of the failed group with the lowest offset.
TEST_F(VectoredGroupsTest, AFailedGroupLeavesTheOthersFilled) {
    seedLongFile();
    Ctx ctx;
    auto stream = openLong(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // Group 4 (one range) finds no object, group 11 (two ranges, read as one) is refused.
    struct Refusal {
        int group;
        int64_t offset, length;
        int status;
    };
    // Group 11 is read as one stretch of 100 bytes, a gap of 200 and 700 more, hence the length of
    // 1000. The two statuses differ so that the reported failure can be traced to its group.
    const Refusal refusals[] = {{4, 4 * kStride, 100, 404}, {11, 11 * kStride, 1000, 403}};
    for (const auto& r : refusals) {
        // The fault matches the exact Range header, whose last byte is inclusive, so group 4 is
        // "bytes=80000-80099" and the other groups pass. If the groups were merged differently,
        // the headers would no longer match and the expected failures would not occur.
        ASSERT_TRUE(objects().addFault(R"({"method": "GET", "headers": {"Range": "bytes=)" + std::to_string(r.offset) +
                                       "-" + std::to_string(r.offset + r.length - 1) + R"("}, "status": )" +
                                       std::to_string(r.status) + R"(, "count": -1})"));
    }
    const auto asked = groupRanges();
    std::vector<std::string> buffers;
    auto ranges = rangesOver(asked, buffers);
    int64_t total = 0;
    stream->read(ctx, ranges, total);
    ASSERT_FALSE(ctx->isOk());
    int64_t filled = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        // Whole-number division recovers the group from either of its ranges: 220000 and 220300
        // both give 11.
        const int64_t group = asked[i].first / kStride;
        SCOPED_TRACE("range " + std::to_string(i) + " of group " + std::to_string(group));
        if (group == 4 || group == 11) {
            // The buffers of a failed group keep their filler, including both ranges that shared
            // the read of group 11.
            EXPECT_EQ(buffers[i], std::string(asked[i].second, '\x01'));
        } else {
            filled += asked[i].second;
            EXPECT_TRUE(buffers[i] == content_.substr(asked[i].first, asked[i].second));
        }
    }
    // The ranges ask for 9000 bytes in all; the failed groups account for 100 and 800 of them,
    // which leaves 8100.
    EXPECT_EQ(total, filled) << "the bytes placed";
    // Each failed group read alone: the vectored read reported group 4's failure.
    std::vector<std::string> alone;
    // A positional read with the same offset and length sends the same Range header and so meets
    // the same fault. This yields the failure text of each group by itself.
    for (const auto& r : refusals) {
        auto own = std::make_shared<WfsStoreHandleCtx>();
        std::string buffer(r.length, '\0');
        int64_t n = 0;
        stream->read(own, r.offset, buffer.data(), r.length, n);
        ASSERT_FALSE(own->isOk());
        alone.push_back(own->getWfsStatus()->toString());
    }
    // If the two texts were equal, the comparison below could not tell which group had been
    // reported.
    ASSERT_NE(alone[0], alone[1]) << "the two refusals must be told apart";
    EXPECT_EQ(describe(ctx), alone[0]) << alone[1];
}

TEST_F(WfsFileInputStreamReadTest, SeekAndReadFullyKeepToTheFile) {
    seed();
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // 1999 is the last byte of block 12, so the two bytes read next come from two different
    // blocks.
    stream->seek(ctx, 1999);
    std::string two(2, '\0');
    stream->readFully(ctx, two.data(), 2);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_TRUE(two == content_.substr(1999, 2));

    // One past the file size is refused, and the message gives the position as 2001, where
    // readFully() left it. The refusal does not fail the stream, as the later seek to 2400 shows.
    stream->seek(ctx, 2501);
    EXPECT_EQ(ctx->getWfsStatus()->getCode(), WfsCode::EndOfFile);
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(),
              "WfsInputStream: seek over EOF, current position:2001, seek target: 2501, in file: /f size 2500");
    ctx = std::make_shared<WfsStoreHandleCtx>();
    stream->seek(ctx, -1);
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "Seek pos -1 should not less than zero");

    ctx = std::make_shared<WfsStoreHandleCtx>();
    stream->seek(ctx, 2400);
    std::string tail(200, '\0');
    stream->readFully(ctx, tail.data(), 200);
    EXPECT_EQ(ctx->getWfsStatus()->getCode(), WfsCode::EndOfFile);
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(),
              "WfsInputStream: read over EOF, current position: 2400, read size: 200, from file: /f, fileLen 2500");
    // The 100 bytes that exist are placed before the end of the file is reported, so on this error
    // the buffer is partly filled.
    EXPECT_TRUE(tail.substr(0, 100) == content_.substr(2400, 100));
}

TEST_F(WfsFileInputStreamReadTest, AMissingObjectFailsWithTheBytesReadBeforeIt) {
    seed(false);
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    std::string buffer(1500, '\0');
    // Starts at a value the read would not return, so an output left unset would show.
    int64_t n = -5;
    stream->read(ctx, 900, buffer.data(), 1500, n);
    EXPECT_FALSE(ctx->isOk());
    // The read wants 100 bytes of block 11, 1000 of block 12 and 400 of block 13. The count covers
    // the first two even though the status is a failure, so callers must look at both.
    EXPECT_EQ(n, 1100) << "blocks 11 and 12 were read before block 13 failed";
    EXPECT_TRUE(buffer.substr(0, 1100) == content_.substr(900, 1100));
}

// A sequential call that fails leaves the stream failed even once the cause is gone: its
// cursor may stand anywhere inside the failed read. Positional reads, refused arguments and
// the end of the file leave it usable.
TEST_F(WfsFileInputStreamReadTest, AFailedSequentialCallFailsEveryLaterCallUntilClose) {
    enum class Call { Read, ReadFully };
    for (const Call call : {Call::Read, Call::ReadFully}) {
        SCOPED_TRACE(call == Call::Read ? "read" : "readFully");
        SetUp();  // every row starts from fresh emulators: the first one seeds the missing object
        seed(false);
        Ctx ctx;
        auto stream = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::string buffer(200, '\0');
        int64_t n = 0;

        stream->read(ctx, 2000, buffer.data(), 100, n);
        EXPECT_FALSE(ctx->isOk()) << "block 13 has no object";
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->read(ctx, buffer.data(), -1, n);
        EXPECT_EQ(ctx->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->read(ctx, buffer.data(), 100, n);
        ASSERT_TRUE(ctx->isOk()) << "neither a positional failure nor a refusal fails the stream: " << describe(ctx);
        EXPECT_TRUE(buffer.substr(0, 100) == content_.substr(0, 100));

        // 100 bytes of block 12 remain from here, so a request for 200 runs into the missing block
        // 13.
        stream->seek(ctx, 1900);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        if (call == Call::Read) {
            stream->read(ctx, buffer.data(), 200, n);
            if (ctx->isOk()) {  // the read stops at the end of block 12; the next one meets block 13
                stream->read(ctx, buffer.data(), 100, n);
            }
        } else {
            stream->readFully(ctx, buffer.data(), 200);
        }
        ASSERT_FALSE(ctx->isOk());
        const auto failure = ctx->getWfsStatus();
        // The end of the file leaves a stream usable, so that code here would mean the test had
        // not produced the failure it needs.
        ASSERT_NE(failure->getCode(), WfsCode::EndOfFile);

        // The missing object is supplied now, so any later failure must come from what the stream
        // remembers and not from the object store.
        ASSERT_EQ(objects_request(R"({"bucket": "reads", "objects": [)" + object("data/.tqrdata/13", 2000, 500) + "]}"),
                  200);
        // Both code and message must repeat the first failure. An ASSERT in this lambda leaves
        // only the lambda, so the remaining calls are still checked.
        const auto failsAsBefore = [&](const char* what, const Ctx& later) {
            ASSERT_FALSE(later->isOk()) << what;
            EXPECT_EQ(later->getWfsStatus()->getCode(), failure->getCode()) << what;
            EXPECT_EQ(later->getWfsStatus()->getMessage(), failure->getMessage()) << what;
        };
        auto later = std::make_shared<WfsStoreHandleCtx>();
        stream->read(later, buffer.data(), 100, n);
        failsAsBefore("read", later);
        later = std::make_shared<WfsStoreHandleCtx>();
        stream->readFully(later, buffer.data(), 100);
        failsAsBefore("readFully", later);
        later = std::make_shared<WfsStoreHandleCtx>();
        // Block 11 was readable all along, yet a positional read of it is refused too: a
        // positional failure does not fail the stream, but a failed stream fails positional reads.
        stream->read(later, 0, buffer.data(), 100, n);
        failsAsBefore("positional read", later);
        later = std::make_shared<WfsStoreHandleCtx>();
        stream->seek(later, 0);
        failsAsBefore("seek", later);
        later = std::make_shared<WfsStoreHandleCtx>();
        int64_t position = 0;
        stream->tell(later, position);
        failsAsBefore("tell", later);

        stream->close(later);
        later = std::make_shared<WfsStoreHandleCtx>();
        stream->tell(later, position);
        EXPECT_EQ(later->getWfsStatus()->getMessage(), "WfsInputStream: stream is not opened.");
        // A new stream reads block 13 without trouble, which shows that the object is in place and
        // that the failure belonged to the old stream.
        auto reopened = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        reopened->read(ctx, 2000, buffer.data(), 100, n);
        EXPECT_TRUE(ctx->isOk()) << describe(ctx);
        EXPECT_TRUE(buffer.substr(0, 100) == content_.substr(2000, 100));
    }
}

// A call refused for its arguments reads nothing and changes nothing, whichever argument it
// was: the stream stays usable and its position stays where it was.
TEST_F(WfsFileInputStreamReadTest, ARefusedCallLeavesTheStreamAsItWas) {
    seed();
    struct Case {
        const char* name;
        // Makes the one call to be refused, on the given stream and with the given context. The
        // lambdas that use buffer capture it by reference, so it is declared before the table.
        std::function<void(WfsFileInputStream&, const Ctx&)> call;
    };
    std::string buffer(200, '\0');
    const Case cases[] = {
        {"read into a null buffer",
         [](WfsFileInputStream& s, const Ctx& c) {
             int64_t n = 0;
             s.read(c, nullptr, 10, n);
         }},
        {"readFully into a null buffer", [](WfsFileInputStream& s, const Ctx& c) { s.readFully(c, nullptr, 10); }},
        {"positional read into a null buffer",
         [](WfsFileInputStream& s, const Ctx& c) {
             int64_t n = 0;
             s.read(c, 5, nullptr, 10, n);
         }},
        {"read of a negative size",
         [&](WfsFileInputStream& s, const Ctx& c) {
             int64_t n = 0;
             s.read(c, buffer.data(), -1, n);
         }},
        {"readFully of a negative size",
         [&](WfsFileInputStream& s, const Ctx& c) { s.readFully(c, buffer.data(), -1); }},
        {"seek to a negative position", [](WfsFileInputStream& s, const Ctx& c) { s.seek(c, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ctx ctx;
        auto stream = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        int64_t n = 0;
        // Moves the position to 100 first, so that a refusal which reset the stream to the start
        // would be noticed.
        stream->read(ctx, buffer.data(), 100, n);
        ASSERT_EQ(n, 100);
        // The refusal gets its own context, leaving ctx free of errors for the calls that follow.
        auto refused = std::make_shared<WfsStoreHandleCtx>();
        c.call(*stream, refused);
        EXPECT_EQ(refused->getWfsStatus()->getCode(), WfsCode::InvalidArgument) << describe(refused);

        int64_t position = -1;
        stream->tell(ctx, position);
        EXPECT_EQ(position, 100);
        // Reads on from 100 and then from 200, which shows that not just the reported position but
        // the data delivered is unaffected by the refusal.
        stream->read(ctx, buffer.data(), 100, n);
        ASSERT_TRUE(ctx->isOk()) << "the stream was failed by a refusal: " << describe(ctx);
        EXPECT_EQ(n, 100);
        EXPECT_TRUE(buffer.substr(0, 100) == content_.substr(100, 100));
        stream->readFully(ctx, buffer.data(), 50);
        EXPECT_TRUE(ctx->isOk()) << describe(ctx);
        EXPECT_TRUE(buffer.substr(0, 50) == content_.substr(200, 50));
    }
}

// A file still being written shows the bytes its writer has made visible, whether the
// namespace counts its open last block in the file length or not: every byte reads, then the
// end, with no position inside the length that no block holds.
TEST_F(WfsFileInputStreamReadTest, AFileBeingWrittenReadsToTheEndOfItsLastBlock) {
    // The blocks hold 2000 bytes in both rounds. With a counted length of 1000 the namespace
    // leaves out the open block 12, and the stream must still find its bytes through the block
    // list.
    for (const int64_t countedLength : {2000, 1000}) {
        SCOPED_TRACE(countedLength == 2000 ? "the open block counted" : "the open block not counted");
        // Fresh emulators for each round, as both describe the same path with a different length.
        SetUp();
        content_ = pattern(2000, 5);
        ASSERT_EQ(objects_request(R"({"bucket": "reads", "objects": [)" + object("data/.tqrdata/11", 0, 1000) + "," +
                                  object("data/.tqrdata/12", 1000, 1000) + "]}"),
                  200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/inodes",
                               R"([{"path": "/f", "length": )" + std::to_string(countedLength) +
                                   R"(, "underConstruction": true, "lastBlockComplete": false,
                                   "blocks": [{"blockId": 11, "numBytes": 1000}, {"blockId": 12, "numBytes": 1000}]}])")
                      .status,
                  200);
        Ctx ctx;
        auto stream = open(ctx);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        // The stream's length is 2000 in both rounds, even where the namespace reported 1000.
        EXPECT_EQ(stream->getFileLength(ctx), 2000);
        std::string got;
        std::string chunk(700, '\0');
        for (;;) {
            int64_t n = 0;
            stream->read(ctx, chunk.data(), 700, n);
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            if (n < 0) {
                break;
            }
            got.append(chunk.data(), n);
        }
        EXPECT_TRUE(got == content_) << "read " << got.size() << " bytes";
        std::string tail(100, '\0');
        int64_t n = 0;
        // The request would run to 2050, so it is cut at the end of the open block and gives 50
        // bytes.
        stream->read(ctx, 1950, tail.data(), 100, n);
        EXPECT_TRUE(ctx->isOk()) << describe(ctx);
        EXPECT_EQ(n, 50);
    }
}

TEST_F(WfsFileInputStreamReadTest, ConcurrentPositionalReadsAgree) {
    seed();
    Ctx ctx;
    auto stream = open(ctx);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // The workers count their bad reads here, and the single check runs after they have all
    // finished.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Each read has its own context, buffer and count, so the stream is the one object
                // under test that the threads share.
                auto own = std::make_shared<WfsStoreHandleCtx>();
                // The remainder is at most 2399, so a read of 100 bytes ends by 2499 and is never
                // cut short. That is why any count other than 100 is bad. The steps of 613 and 127
                // spread the threads over different blocks.
                int64_t position = (t * 613 + i * 127) % 2400;
                std::string buffer(100, '\0');
                int64_t n = 0;
                stream->read(own, position, buffer.data(), 100, n);
                if (!own->isOk() || n != 100 || buffer != content_.substr(position, 100)) {
                    ++bad;
                }
            }
        });
    }
    // Joining must come before the count is read and before the locals captured by reference go
    // out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(WfsFileInputStreamReadTest, AStreamThatIsNotOpenRefusesEveryRead) {
    auto stream = std::make_shared<WfsFileInputStream>();
    auto ctx = std::make_shared<WfsStoreHandleCtx>();
    int64_t n = 0;
    char byte = 0;
    stream->read(ctx, &byte, 1, n);
    // The count is -1 here, the same as at the end of the file, so a caller has to check the
    // status to tell the two apart.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "WfsInputStream: stream is not opened.");
    ctx = std::make_shared<WfsStoreHandleCtx>();
    // The store and the options are null as well, but the path is what the message must name.
    stream->open(ctx, nullptr, text(""), true, nullptr, text("u"));
    EXPECT_EQ(ctx->getWfsStatus()->getMessage(), "path is invalid.");
}

}  // namespace wfs_file_input_stream_read_test
