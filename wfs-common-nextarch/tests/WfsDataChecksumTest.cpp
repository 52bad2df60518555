/*
 * Exercises WfsDataChecksum, which produces one CRC per chunk of a block and verifies a block
 * against such sums, and WfsBlockMetaFile, which locates the sums behind a seven-byte header.
 * Expected CRC-32C sums come from a bitwise reference or from fixed bytes, so an error shared by
 * calculation and verification would still show. CRC32 sums are checked by round trip and by
 * corruption, without a reference. Data goes from dcBlockBytes through calculateChunkedSums to
 * verifyChunkedSums, with a file in a scratch directory in between for the meta file test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cpp/ScratchDir.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileOutputStream.h"

namespace {

using wirax::testing::ScratchDir;

// CRC-32C bit by bit, independent of every engine under test.
uint32_t dcRefCrc32c(const char* p, size_t n) {
    // The register starts as all ones and is inverted at the end, so empty input gives 0. Bits are
    // taken lowest first, which is why the shifts go right and the polynomial is in its reflected
    // form.
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        reg ^= static_cast<unsigned char>(p[i]);
        for (int b = 0; b < 8; ++b) {
            reg = (reg & 1) ? (reg >> 1) ^ 0x82F63B78u : reg >> 1;
        }
    }
    return ~reg;
}

std::string dcBigEndian(uint32_t v) {
    // The most significant byte comes first whatever the host's byte order: 0xE3069283 becomes E3
    // 06 92 83.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The same chunk sums, built by the test from the reference CRC.
std::string dcRefSums(const std::string& data, size_t chunk = 512) {
    std::string sums;
    for (size_t off = 0; off < data.size(); off += chunk) {
        // The last chunk may be short: 1300 bytes give chunks of 512, 512 and 276, so 12 bytes of
        // sums. Empty data gives an empty string.
        sums += dcBigEndian(dcRefCrc32c(data.data() + off, std::min(chunk, data.size() - off)));
    }
    return sums;
}

std::string dcBlockBytes(size_t n) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // The content depends on the index alone, so each run sees the same bytes. kMeta1300 holds
        // sums of this content, so changing the formula means working that table out again.
        data[i] = static_cast<char>((i * i + i / 7) % 251);
    }
    return data;
}

// The meta file of a 1300-byte block of dcBlockBytes, worked out independently.
const unsigned char kMeta1300[19] = {0x00, 0x01, 0x02, 0x00, 0x00, 0x02, 0x00, 0x50, 0xb1, 0x77,
                                     0x79, 0x13, 0xc1, 0xc6, 0xe2, 0x20, 0xac, 0x7a, 0xa3};

std::string dcFileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::shared_ptr<std::string> dcText(const std::string& s) { return std::make_shared<std::string>(s); }

}  // namespace

TEST(WfsDataChecksumTest, CreationFollowsTypeAndChunkSize) {
    // A chunk size of zero, the DEFAULT and MIXED types and unknown type numbers all give a null
    // pointer, so callers must test the result before using it.
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 0));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(WfsChecksumType_DEFAULT, 512));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(WfsChecksumType_MIXED, 512));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(7, 512));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(-1, 512));
    auto none = WfsDataChecksum::newDataChecksum(WfsChecksumType_NULL, 512);
    ASSERT_TRUE(none);
    // The NULL type is a real object that sums nothing: its value stays 0 after an update, and
    // compare accepts bytes that are not zero.
    none->update("abc", 3);
    EXPECT_EQ(none->getValue(), 0u);
    EXPECT_TRUE(none->compare("\x12\x34\x56\x78", 0));

    // The byte at index 0 is filler that offset 1 must skip. After it come type 2 and the chunk
    // size 00 00 02 00, which is 512.
    const char body[6] = {0x7f, 0x02, 0x00, 0x00, 0x02, 0x00};
    auto fromBytes = WfsDataChecksum::newDataChecksum(body, 6, 1);  // offset + 5 = 6
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->getChecksumType(), WfsChecksumType_CRC32C);
    EXPECT_EQ(fromBytes->getBytesPerChecksum(), 512);
    // Five bytes from offset 2 would end at 7, past the length of 6. Negative offsets and offsets
    // beyond the end are refused as well.
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(body, 6, 2));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(body, 6, -1));
    EXPECT_FALSE(WfsDataChecksum::newDataChecksum(body, 6, 7));

    auto crc32c = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    // The length is given explicitly because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(*crc32c->getHeader(), std::string("\x02\x00\x00\x02\x00", 5));
    EXPECT_EQ(std::string("\x00\x01", 2) + *crc32c->getHeader(),
              std::string(WfsConstant::CHECKSUM_HEADER_DEFAULT, WfsConstant::CHECKSUM_HEADER_SIZE));
    EXPECT_TRUE(crc32c->equals(fromBytes));
    EXPECT_FALSE(crc32c->equals(WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32, 512)));
    EXPECT_FALSE(crc32c->equals(nullptr));
}

TEST(WfsDataChecksumTest, ChunkSumsAreBigEndianCrcsOfEachChunk) {
    const auto data = dcBlockBytes(1000);
    for (int type : {WfsChecksumType_CRC32C, WfsChecksumType_CRC32}) {
        auto sum = WfsDataChecksum::newDataChecksum(type, 512);
        // 1000 bytes make two chunks, of 512 and 488, and so 8 bytes of sums. The 0x55 filler, two
        // bytes before and four after, reveals a write outside that range.
        std::string sums(2 + 8 + 4, '\x55');
        sum->calculateChunkedSums(data.data(), 0, 1000, sums.data(), 2);
        EXPECT_EQ(sums.substr(0, 2), "\x55\x55");
        EXPECT_EQ(sums.substr(10), "\x55\x55\x55\x55") << "written past two chunks";
        // The reference computes CRC-32C only, so for CRC32 the verification below is the only
        // check of the sums.
        if (type == WfsChecksumType_CRC32C) {
            EXPECT_EQ(sums.substr(2, 8), dcRefSums(data));
        }
        EXPECT_TRUE(sum->verifyChunkedSums(data.data(), 1000, sums.data() + 2, 8, "f", 0)->ok());
    }
    // "123456789" is the published check input: CRC-32C E3069283.
    auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    char out[4];
    sum->calculateChunkedSums("123456789", 0, 9, out, 0);
    EXPECT_EQ(std::string(out, 4), std::string("\xE3\x06\x92\x83", 4));
    // The running value is cleared first, so that it covers exactly the nine bytes passed to
    // update.
    sum->reset();
    sum->update("123456789", 9);
    int32_t count = 0;
    char value[6] = {};
    // Writes the value at offset 1 and reports its size in count. The true argument asks for a
    // reset afterwards, which the zero value below confirms.
    EXPECT_TRUE(sum->writeValue(value, 1, true, count)->ok());
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(value + 1, 4), std::string("\xE3\x06\x92\x83", 4));
    EXPECT_EQ(sum->getValue(), 0u) << "reset after writing";
    sum->update("123456789", 9);
    EXPECT_TRUE(sum->compare(value, 1));
    EXPECT_FALSE(sum->compare("\x00\x00\x00\x00", 0));
}

// Every chunk is checked, the last partial one included; the first mismatch is named by
// its offset in the data.
TEST(WfsDataChecksumTest, VerificationFindsACorruptionInAnyChunk) {
    struct Case {
        size_t length;
        size_t corruptAt;
        int64_t position;
    };
    // The expected position is corruptAt rounded down to a multiple of 512: 600 gives 512, and
    // 2600 gives 5 * 512 = 2560.
    const Case cases[] = {{1024, 600, 512},
                          {1000, 999, 512},
                          {1000, 0, 0},
                          {1, 0, 0},
                          {3 * 512, 1535, 1024},
                          {7 * 512 + 3, 7 * 512 + 2, 7 * 512},
                          {5000, 2600, 2560},
                          // Many groups of three chunks: corruptions in the first, middle
                          // and last chunk of a group, and in the last, partial chunk.
                          {1025 * 512 + 5, 1023 * 512 + 17, 1023 * 512},
                          {1025 * 512 + 5, 1024 * 512, 1024 * 512},
                          {1025 * 512 + 5, 1025 * 512 + 4, 1025 * 512},
                          {3000 * 512, 2999 * 512 + 511, 2999 * 512},
                          {3001 * 512, 1501 * 512 + 9, 1501 * 512},
                          {1000 * 512 + 1, 1000 * 512, 1000 * 512}};
    for (int type : {WfsChecksumType_CRC32C, WfsChecksumType_CRC32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " length " << c.length << " at " << c.corruptAt);
            auto sum = WfsDataChecksum::newDataChecksum(type, 512);
            auto data = dcBlockBytes(c.length);
            // Rounds up to whole chunks before multiplying by the four bytes of a sum: 1000 gives
            // 1511 / 512 = 2 chunks, or 8 bytes.
            std::string sums((c.length + 511) / 512 * 4, '\0');
            sum->calculateChunkedSums(data.data(), 0, static_cast<int32_t>(c.length), sums.data(), 0);
            ASSERT_TRUE(sum->verifyChunkedSums(data.data(), c.length, sums.data(), sums.size(), "blk", 0)->ok());
            // Flips a single bit, a change that a CRC is certain to detect, so the mismatch can't
            // be missed by chance.
            data[c.corruptAt] ^= 0x10;
            // The last argument is 4096 here, yet the position in the message stays relative to
            // the start of the data: 512 for the first case, not 4608.
            auto status = sum->verifyChunkedSums(data.data(), c.length, sums.data(), sums.size(), "blk", 4096);
            EXPECT_EQ(status->getCode(), WfsCode::ChecksumMismatch);
            EXPECT_EQ(status->getMessage(), std::string("Checksum ") + (type == 2 ? "CRC32C" : "CRC32") +
                                                " not matched for file blk at position " + std::to_string(c.position));
        }
    }
    auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    // With no data there is nothing to check, so null pointers for both data and sums are
    // accepted.
    EXPECT_TRUE(sum->verifyChunkedSums(nullptr, 0, nullptr, 0, "blk", 0)->ok());
}

// The sums must cover every chunk; fewer are refused before any is read.
TEST(WfsDataChecksumTest, VerificationRefusesSumsShorterThanTheData) {
    const auto data = dcBlockBytes(1300);
    const auto sums = dcRefSums(data);
    auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    // 1300 bytes need three sums, or 12 bytes. The sums passed are correct as far as they go, so
    // the refusal can come only from the length; 11 is one byte short.
    for (int64_t sumsLength : {int64_t{0}, int64_t{4}, int64_t{11}}) {
        auto status = sum->verifyChunkedSums(data.data(), 1300, sums.data(), sumsLength, "blk", 0);
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument) << sumsLength;
    }
    // A null pointer is refused even when the stated length would be enough.
    EXPECT_EQ(sum->verifyChunkedSums(data.data(), 1300, nullptr, 12, "blk", 0)->getCode(), WfsCode::InvalidArgument);
    EXPECT_TRUE(sum->verifyChunkedSums(data.data(), 1300, sums.data(), 12, "blk", 0)->ok());
}

// The meta file as a block writer writes it, byte for byte, through the output stream;
// read back through the input stream and verified against the block.
TEST(WfsDataChecksumTest, MetaFileIsWrittenAndReadInTheFixedLayout) {
    ScratchDir dir;
    const auto data = dcBlockBytes(1300);
    const auto path = dir / "blk_1_1002.meta";
    {
        WfsLocalFileOutputStream out;
        ASSERT_EQ(out.open(dcText(path)), 0);
        // The order of writes makes the layout: two bytes of version, then five from writeHeader,
        // then the sums. writeHeader doesn't write the version itself.
        ASSERT_EQ(out.writeBigEndian16(1), 0);
        auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, WfsConstant::BYTES_PER_CHECKSUM_DEFAULT);
        sum->writeHeader(out);
        std::string sums(12, '\0');
        sum->calculateChunkedSums(data.data(), 0, 1300, sums.data(), 0);
        ASSERT_EQ(out.write(sums.data(), sums.size()), 0);
        // The stream is closed before the file is read back, so that the comparison sees the
        // complete content.
        ASSERT_EQ(out.close(), 0);
    }
    const std::string meta = dcFileContent(path);
    ASSERT_EQ(meta, std::string(reinterpret_cast<const char*>(kMeta1300), sizeof(kMeta1300)));
    EXPECT_EQ(WfsBlockMetaFile::expectedSize(1300), 19);
    // Byte 1200 lies in chunk 1200 / 512 = 2, whose sum starts at 7 + 2 * 4 = 15.
    EXPECT_EQ(WfsBlockMetaFile::checksumOffset(1200), 15);

    WfsLocalFileInputStream in;
    ASSERT_EQ(in.open(dcText(path)), 0);
    char version[2];
    // The version must be consumed first, because newDataChecksum reads its five header bytes from
    // the stream's current position. That leaves the stream at the first sum for the read below.
    ASSERT_EQ(in.read(version, 2), 2);
    std::shared_ptr<WfsDataChecksum> sum;
    ASSERT_TRUE(WfsDataChecksum::newDataChecksum(in, sum)->ok());
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->getChecksumType(), WfsChecksumType_CRC32C);
    EXPECT_EQ(sum->getBytesPerChecksum(), 512);
    std::string sums(12, '\0');
    ASSERT_EQ(in.read(sums.data(), 12), 12);
    EXPECT_TRUE(sum->verifyChunkedSums(data.data(), 1300, sums.data(), 12, path, 0)->ok());
}

TEST(WfsDataChecksumTest, StreamHeaderThatIsShortOrUnusableIsRefused) {
    ScratchDir dir;
    struct Case {
        std::string bytes;
        const char* message;
    };
    // In turn: three bytes where five are needed, an unknown type, a chunk size of zero, and a
    // type byte of 0xff, which is read as signed and so reported as -1.
    const Case cases[] = {
        {std::string("\x02\x00\x00", 3), "Could not create WfsDataChecksum: the checksum header is incomplete"},
        {std::string("\x03\x00\x00\x02\x00", 5),
         "Could not create WfsDataChecksum of type 3 with bytesPerChecksum 512"},
        {std::string("\x02\x00\x00\x00\x00", 5), "Could not create WfsDataChecksum of type 2 with bytesPerChecksum 0"},
        {std::string("\xff\x00\x00\x02\x00", 5),
         "Could not create WfsDataChecksum of type -1 with bytesPerChecksum 512"},
    };
    for (const auto& c : cases) {
        const auto path = dir.write("h", c.bytes);
        WfsLocalFileInputStream in;
        ASSERT_EQ(in.open(dcText(path)), 0);
        // Starts as a valid object, so the final check proves that a failure clears the output
        // pointer and doesn't merely leave it alone.
        auto sum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32, 1);
        auto status = WfsDataChecksum::newDataChecksum(in, sum);
        EXPECT_EQ(status->getCode(), WfsCode::ChecksumUnusable);
        EXPECT_EQ(status->getMessage(), c.message);
        EXPECT_FALSE(sum);
    }
}

TEST(WfsBlockMetaFileTest, HeaderAndLengthAreCheckedBeforeAnySumIsTaken) {
    const std::string meta(reinterpret_cast<const char*>(kMeta1300), sizeof(kMeta1300));
    const char* sums = nullptr;
    int64_t sumsLength = 0;
    ASSERT_TRUE(WfsBlockMetaFile::readSums(meta.data(), 19, 1300, sums, sumsLength)->ok());
    // The result points into the caller's buffer, just behind the header, and is not a copy. It is
    // valid only as long as that buffer is.
    EXPECT_EQ(sums, meta.data() + 7);
    EXPECT_EQ(sumsLength, 12);
    struct Case {
        std::string meta;
        int64_t blockLength;
    };
    std::string otherType = meta;
    otherType[2] = 1;
    std::string otherChunk = meta;
    // Turns the chunk size 00 00 02 00 into 00 00 04 00, from 512 to 1024.
    otherChunk[5] = 4;
    std::string otherVersion = meta;
    otherVersion[1] = 2;
    // The file size must match the block length exactly. A block of 1024 bytes needs 7 + 2 * 4 =
    // 15 bytes and one of 1537 needs 7 + 4 * 4 = 23, so 19 fits neither. Six bytes can't hold a
    // header, even for an empty block.
    const Case bad[] = {
        {meta.substr(0, 18), 1300}, {meta + "x", 1300}, {meta, 1024},         {meta, 1537},           {meta, -1},
        {otherType, 1300},          {otherChunk, 1300}, {otherVersion, 1300}, {meta.substr(0, 6), 0}, {"", 0}};
    for (const auto& c : bad) {
        SCOPED_TRACE(::testing::Message() << "size " << c.meta.size() << " block " << c.blockLength);
        // Both outputs are given other values first, so the checks below show that a refusal
        // resets them to null and 0.
        sums = meta.data();
        sumsLength = 5;
        auto status = WfsBlockMetaFile::readSums(c.meta.data(), c.meta.size(), c.blockLength, sums, sumsLength);
        EXPECT_EQ(status->getCode(), WfsCode::ChecksumUnusable);
        EXPECT_EQ(sums, nullptr);
        EXPECT_EQ(sumsLength, 0);
    }
    // An empty block has the header alone.
    EXPECT_TRUE(WfsBlockMetaFile::readSums(meta.data(), 7, 0, sums, sumsLength)->ok());
    EXPECT_EQ(sumsLength, 0);
    // Sizes grow by four bytes per chunk begun: 512 bytes need one sum and 513 need two. For 128
    // MiB there are 2^18 chunks, and so 2^20 bytes of sums after the header.
    for (auto [n, size] : {std::pair<int64_t, int64_t>{1, 11}, {512, 11}, {513, 15}, {128LL << 20, 7 + (1 << 20)}}) {
        EXPECT_EQ(WfsBlockMetaFile::expectedSize(n), size) << n;
    }
}
