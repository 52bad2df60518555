// The checksum meta file builder: the file does not depend on how the bytes are cut, has the
// size and header every reader checks, batches its checksums, takes back a drain exactly,
// and keeps counting right for pieces beyond what 32 bits hold.
#include "wfs-common-nextarch/core/checksum/WfsChecksumFileBuilder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumType.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wirax-base/core/WcomChecksum.h"

namespace {

std::string metaTestBytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
    return out;
}

struct Collected {
    std::string file;
    std::vector<int64_t> pieces;
    WfsChecksumFileBuilder::Sink sink() {
        return [this](const char* bytes, int64_t n) {
            file.append(bytes, static_cast<size_t>(n));
            pieces.push_back(n);
            return true;
        };
    }
};

std::string fileOf(const std::string& data, size_t step) {
    Collected out;
    WfsChecksumFileBuilder builder;
    const auto sink = out.sink();
    if (data.empty()) builder.write(data.data(), 0, sink);
    for (size_t at = 0; at < data.size(); at += step) {
        EXPECT_TRUE(builder.write(data.data() + at, static_cast<int64_t>(std::min(step, data.size() - at)), sink));
    }
    EXPECT_TRUE(builder.drain(sink));
    return out.file;
}

}  // namespace

TEST(WfsChecksumFileBuilder, TheFileHasTheHeaderSizeAndSumsReadersExpectHoweverTheBytesAreCut) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{511}, size_t{1000}, size_t{1024}, size_t{70000}}) {
        SCOPED_TRACE(length);
        const std::string data = metaTestBytes(length);
        const std::string whole = fileOf(data, data.empty() ? 1 : data.size());
        EXPECT_EQ(static_cast<int64_t>(whole.size()), WfsBlockMetaFile::expectedSize(static_cast<int64_t>(length)));
        const char* sums = nullptr;
        int64_t sumsLength = 0;
        ASSERT_TRUE(WfsBlockMetaFile::readSums(whole.data(), static_cast<int64_t>(whole.size()),
                                               static_cast<int64_t>(length), sums, sumsLength)
                        ->ok());
        auto checksum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
        EXPECT_TRUE(
            checksum->verifyChunkedSums(data.data(), static_cast<int64_t>(length), sums, sumsLength, "f", 0)->ok());
        for (size_t step : {size_t{1}, size_t{3}, size_t{511}, size_t{513}}) {
            if (length > 5000 && step < 500) continue;  // byte-at-a-time over the small sizes is enough
            EXPECT_EQ(fileOf(data, step), whole) << "step " << step;
        }
    }
}

TEST(WfsChecksumFileBuilder, ChecksumsLeaveInBatchesOf4096) {
    const std::string data = metaTestBytes(2 * 1024 * 1024);
    Collected out;
    WfsChecksumFileBuilder builder;
    ASSERT_TRUE(builder.write(data.data(), static_cast<int64_t>(data.size()), out.sink()));
    EXPECT_EQ(out.pieces, (std::vector<int64_t>{7, 16384}));
    ASSERT_TRUE(builder.drain(out.sink()));
    EXPECT_EQ(out.file.size(), 16391u);
    EXPECT_EQ(out.pieces.size(), 2u);  // nothing left to drain
}

TEST(WfsChecksumFileBuilder, RestoreTakesBackExactlyWhatADrainEmitted) {
    // 700 bytes, drain, restore, 324 more: the same file as 1024 bytes in one go, also when
    // the unfinished chunk's checksum filled the batch during the drain.
    for (size_t before : {size_t{700}, size_t{4095 * 512 + 100}}) {
        SCOPED_TRACE(before);
        const std::string data = metaTestBytes(before + 600);
        Collected out;
        WfsChecksumFileBuilder builder;
        ASSERT_TRUE(builder.write(data.data(), static_cast<int64_t>(before), out.sink()));
        const int32_t chunkFill = builder.getChunkFill();
        const int32_t crcFill = builder.getCrcFill();
        const size_t kept = out.file.size();
        ASSERT_TRUE(builder.drain(out.sink()));
        EXPECT_EQ(static_cast<int64_t>(out.file.size() - kept), crcFill + (chunkFill > 0 ? 4 : 0));
        out.file.resize(kept);
        builder.restore(chunkFill, crcFill);
        ASSERT_TRUE(builder.write(data.data() + before, 600, out.sink()));
        ASSERT_TRUE(builder.drain(out.sink()));
        EXPECT_EQ(out.file, fileOf(data, data.size()));
    }
}

TEST(WfsChecksumFileBuilder, KeptSumsAndAFreshTailMakeTheFileOfTheCutBlock) {
    const std::string data = metaTestBytes(5000);
    const std::string full = fileOf(data, data.size());
    Collected out;
    WfsChecksumFileBuilder builder;
    ASSERT_TRUE(builder.appendSums(full.data() + 7, 4 * 4, out.sink()));
    ASSERT_TRUE(builder.write(data.data() + 2048, 100, out.sink()));
    ASSERT_TRUE(builder.drain(out.sink()));
    EXPECT_EQ(out.file, fileOf(data.substr(0, 2148), 2148));
    // Sums can only follow whole chunks.
    EXPECT_FALSE(builder.appendSums(full.data() + 7, 3, out.sink()));
    WfsChecksumFileBuilder partial;
    ASSERT_TRUE(partial.write(data.data(), 10, out.sink()));
    EXPECT_FALSE(partial.appendSums(full.data() + 7, 4, out.sink()));
}

// Counts what it is fed and never reads it: the counting of a piece beyond 32 bits is under
// test, not the CRC, so 2 GiB need not be hashed.
namespace checksum_file_builder_test {
class CountingEngine : public WcomChecksum {
public:
    uint32_t getValue() override { return 0; }
    void reset() override {}
    void update(const void*, int length) override {
        if (length > 0) fed += length;
        if (length > WfsChecksumFileBuilder::kChunk) oversized = true;
    }
    int64_t fed = 0;
    bool oversized = false;
};
}  // namespace checksum_file_builder_test

TEST(WfsChecksumFileBuilder, APieceOfMoreThan2GiBIsCountedWhole) {
    // Untouched pages: only the unfinished chunk at the end is ever copied from them.
    const int64_t length = (int64_t{1} << 31) + 512 + 3;
    void* zeros =
        ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    auto engine = std::make_shared<checksum_file_builder_test::CountingEngine>();
    WfsChecksumFileBuilder builder(
        std::make_shared<WfsDataChecksum>(WfsChecksumType_CRC32C, engine, WfsChecksumFileBuilder::kChunk));
    int64_t total = 0;
    int64_t calls = 0;
    const WfsChecksumFileBuilder::Sink count = [&total, &calls](const char*, int64_t n) {
        total += n;
        ++calls;
        return true;
    };
    EXPECT_TRUE(builder.write(static_cast<const char*>(zeros), length, count));
    EXPECT_EQ(engine->fed, length - 3);  // every whole chunk, once
    EXPECT_TRUE(builder.drain(count));
    ::munmap(zeros, static_cast<size_t>(length));
    EXPECT_EQ(engine->fed, length);
    EXPECT_FALSE(engine->oversized);
    EXPECT_EQ(total, WfsBlockMetaFile::expectedSize(length));
    // The header, one batch per 2 MiB of data, and the last short batch.
    EXPECT_EQ(calls, 1 + length / (2 << 20) + 1);
}

TEST(WfsChecksumFileBuilder, ASinkThatRefusesStopsTheBuilder) {
    const std::string data = metaTestBytes(3 * 1024 * 1024);
    int calls = 0;
    const WfsChecksumFileBuilder::Sink refuse = [&calls](const char*, int64_t) { return ++calls < 2; };
    WfsChecksumFileBuilder builder;
    EXPECT_FALSE(builder.write(data.data(), static_cast<int64_t>(data.size()), refuse));
    EXPECT_EQ(calls, 2);  // the header, then the first batch; nothing after the refusal
}
