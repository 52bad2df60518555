/*
 * Checks that CRC-32C values of separate pieces of data can be joined into the CRC of the whole
 * without reading the data again. The helpers produce seeded bytes, a slow bitwise reference CRC
 * and packed lists of per-chunk CRCs, which stand in for stored checksums. The tests climb in
 * layers: polynomial arithmetic on two CRCs, then a composer fed chunk by chunk, then block
 * checksums built from chunk CRCs and file checksums built from block CRCs. Composed results are
 * compared with the reference run over the same bytes, while refused input is recognised by a -1
 * return, an exception or a logged message.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/checksum/WfsBlockChecksum.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcComposer.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wirax-base/tests/LogCapture.h"

namespace {

// The CRC-32C polynomial in reflected form: bit 31 stands for x^0 and bit 0 for x^31, with the
// x^32 term implied. The constants expected from the field arithmetic below depend on this bit
// order.
constexpr uint32_t kPoly = 0x82F63B78u;

// CRC-32C bit by bit, independent of every engine under test.
uint32_t bcRefCrc32c(const std::string& data, size_t from = 0, size_t n = std::string::npos) {
    // The default n means "to the end", and a longer n is cut to what remains. from must not
    // exceed data.size(), or the unsigned subtraction wraps.
    n = std::min(n, data.size() - from);
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = from; i < from + n; ++i) {
        reg ^= static_cast<unsigned char>(data[i]);
        for (int b = 0; b < 8; ++b) {
            // In reflected order the bit shifted out is the highest power, so a 1 leaving at the
            // bottom is reduced by xoring in the polynomial.
            reg = (reg & 1) ? (reg >> 1) ^ kPoly : reg >> 1;
        }
    }
    // The start value and this final inversion cancel when no byte is read, so the CRC of an empty
    // range is 0.
    return ~reg;
}

// Most significant byte first, the order in which readInt takes a CRC back out of a byte array.
std::string bcBigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The output of mt19937 is fixed by the standard, so a seed gives the same bytes on every run and
// a failure can be repeated.
std::string bcRandomData(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// Chunks are counted from the given start, not from the start of data, and the last one may be
// short: length 3000 gives five CRCs over 512 bytes and one over 440, 24 bytes in all.
std::string bcChunkCrcs(const std::string& data, size_t from, size_t length, size_t chunk = 512) {
    std::string sums;
    for (size_t off = 0; off < length; off += chunk) {
        sums += bcBigEndian(bcRefCrc32c(data, from + off, std::min(chunk, length - off)));
    }
    return sums;
}

std::string bcHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a plain char may be negative for bytes from 0x80 up and would
    // index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(WfsCrcUtilTest, FieldArithmeticEdgeValues) {
    std::mt19937 gen(1);
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = gen();
        // 0x80000000 is the polynomial 1 in reflected order, so multiplying by it must change
        // nothing.
        EXPECT_EQ(WfsCrcUtil::galoisFieldMultiply(x, 0x80000000u, kPoly), x);
        EXPECT_EQ(WfsCrcUtil::galoisFieldMultiply(x, 0, kPoly), 0u);
    }
    EXPECT_EQ(WfsCrcUtil::getMonomial(0, kPoly), 0x80000000u);
    // One byte is eight bits, so this is x^8, found at bit 31 - 8 = 23.
    EXPECT_EQ(WfsCrcUtil::getMonomial(1, kPoly), 0x00800000u);
    EXPECT_EQ(WfsCrcUtil::getMonomial(3, kPoly), 0x00000080u);  // x^24
    EXPECT_EQ(WfsCrcUtil::getMonomial(4, kPoly), kPoly);        // x^32 mod P: the polynomial below its top
    try {
        WfsCrcUtil::getMonomial(-3, kPoly);
        ADD_FAILURE() << "no error for a negative length";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "lengthBytes must be positive, got -3");
    }
    // Reading at offset 1 shows that the offset is honoured and that the bytes are taken as
    // big-endian.
    EXPECT_EQ(WfsCrcUtil::readInt("\x00\x12\x34\x56\x78", 1), 0x12345678u);
    EXPECT_EQ(*WfsCrcUtil::intToBytes(0xE3069283u), std::string("\xE3\x06\x92\x83", 4));
    EXPECT_EQ(*WfsCrcUtil::getChecksumFileName(std::make_shared<std::string>("a/b"), 3), "a/b.meta.3");
}

// For byte strings A and B: compose(crc(A), crc(B), |B|) = crc(A B), across lengths that
// exercise every bit of the power ladder.
TEST(WfsCrcUtilTest, ComposeJoinsTwoCrcs) {
    const auto data = bcRandomData(5000, 2);
    // The pairs with a zero test the neutral cases: an empty piece has CRC 0, and appending
    // nothing must leave the first CRC as it was.
    const std::pair<size_t, size_t> splits[] = {{0, 9}, {9, 0}, {1, 1}, {512, 512}, {100, 3333}, {4999, 1}, {7, 4096}};
    for (auto [a, b] : splits) {
        SCOPED_TRACE(::testing::Message() << a << " + " << b);
        const uint32_t whole = bcRefCrc32c(data, 0, a + b);
        EXPECT_EQ(WfsCrcUtil::compose(bcRefCrc32c(data, 0, a), bcRefCrc32c(data, a, b), static_cast<int64_t>(b), kPoly),
                  whole);
        EXPECT_EQ(WfsCrcUtil::composeWithMonomial(bcRefCrc32c(data, 0, a), bcRefCrc32c(data, a, b),
                                                  WfsCrcUtil::getMonomial(static_cast<int64_t>(b), kPoly), kPoly),
                  whole);
    }
}

TEST(WfsCrcComposerTest, ComposesChunkCrcsAndRefusesMisalignedOrNegativeInput) {
    const auto data = bcRandomData(3000, 3);
    const auto sums = bcChunkCrcs(data, 0, 3000);  // 5 full chunks and 440 bytes
    auto composer = WfsCrcComposer::newCrcComposer(512);
    // These 20 bytes hold five CRCs, and 512 is the data length behind each of them, not their
    // total. The sixth CRC, at offset 20, goes in separately because it covers only 440 bytes.
    ASSERT_EQ(composer->update(sums.data(), 0, 20, 512), 0);
    ASSERT_EQ(composer->update(WfsCrcUtil::readInt(sums.data(), 20), 440), 0);
    EXPECT_EQ(*composer->digest(), bcBigEndian(bcRefCrc32c(data)));
    EXPECT_EQ(*composer->digest(), bcBigEndian(bcRefCrc32c(data))) << "nothing composed since: nothing added";

    LogCapture log;
    EXPECT_EQ(composer->update(sums.data(), 0, 6, 512), -1);
    EXPECT_TRUE(
        log.contains("Trying to update CRC from byte array with length 6 at offset 0 which is not a multiple of 4"))
        << log.text();
    // Here the bad length comes back as -1 with a log line, unlike getMonomial, which throws.
    EXPECT_EQ(composer->update(0x1234u, -1), -1);
    EXPECT_TRUE(log.contains("lengthBytes must be positive, got -1"));

    // A stripe overrun is refused.
    WfsCrcComposer striped(kPoly, WfsCrcUtil::getMonomial(512, kPoly), 512, 1024);
    EXPECT_EQ(striped.update(1, 512), 0);
    EXPECT_EQ(striped.update(2, 512), 0);
    EXPECT_EQ(striped.digest()->size(), 4u);
    EXPECT_EQ(striped.update(3, 1000), 0);
    EXPECT_EQ(striped.update(4, 512), -1);
    EXPECT_TRUE(
        log.contains("Current position in stripe 1000 after advancing by bytesPerCrc 512 exceeds stripeLength 1024"));
}

TEST(WfsBlockChecksumTest, ChecksumSizesAndMd5OfMd5Padding) {
    WfsBlockChecksum blocks(512, 1);
    // The size is four bytes per chunk begun: 1300 bytes span two full chunks and one of 276,
    // hence 12. Zero bytes still count as one chunk.
    for (auto [n, size] : {std::pair<int64_t, int64_t>{0, 4}, {1, 4}, {512, 4}, {513, 8}, {1300, 12}}) {
        EXPECT_EQ(blocks.getChecksumSize(n), size) << n;
    }
    std::shared_ptr<std::string> md5;
    ASSERT_EQ(blocks.computeMd5Crc("abc", 3, md5), 0);
    EXPECT_EQ(bcHex(*md5), "900150983cd24fb0d6963f7d28e17f72");  // the published MD5 of "abc"

    std::stringstream none;
    ASSERT_EQ(blocks.makeMd5CrcResult(none, md5), 0);
    EXPECT_EQ(bcHex(*md5), "70bc8f4b72a86921468bf8e8441dce51") << "32 zero bytes";

    // Three blocks: 48 bytes of digests padded to 64.
    std::stringstream three;
    for (int i = 0; i < 48; ++i) {
        three << static_cast<char>(i);
    }
    ASSERT_EQ(blocks.makeMd5CrcResult(three, md5), 0);
    EXPECT_EQ(bcHex(*md5), "463f99f78e1baa478357c8b074f9b80e");
}

// The composite CRC of a block from its meta checksums is the CRC-32C of the block's bytes,
// and that of a file from its blocks' CRCs the CRC-32C of the file.
TEST(WfsBlockChecksumTest, CompositeCrcsEqualTheCrcOfTheBytes) {
    WfsBlockChecksum blocks(512, 1);
    const auto data = bcRandomData(10000, 4);
    // Each layout adds up to 10000, the file length given below. Chunking restarts at every block,
    // so lengths such as 1 or 3001 put later chunks off the file's own 512-byte grid.
    const std::vector<std::vector<int64_t>> layouts = {
        {10000}, {4096, 4096, 1808}, {1, 9999}, {512, 512, 8976}, {3000, 3001, 3999}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(::testing::Message() << "blocks " << layout.size() << " first " << layout[0]);
        std::string blockCrcs;
        size_t start = 0;
        for (int64_t length : layout) {
            const auto sums = bcChunkCrcs(data, start, static_cast<size_t>(length));
            std::shared_ptr<std::string> crc;
            ASSERT_EQ(blocks.computeCompositeCrc(sums.data(), sums.size(), length, crc), 0);
            ASSERT_EQ(*crc, bcBigEndian(bcRefCrc32c(data, start, static_cast<size_t>(length))));
            // Block CRCs must be joined in file order, matching the order of the lengths in
            // layout.
            blockCrcs += *crc;
            start += static_cast<size_t>(length);
        }
        uint32_t fileCrc = 0;
        ASSERT_EQ(blocks.makeCompositeCrcResult(10000, blockCrcs.data(), blockCrcs.size(),
                                                std::make_shared<std::vector<int64_t>>(layout), fileCrc),
                  0);
        EXPECT_EQ(fileCrc, bcRefCrc32c(data));
    }
    std::shared_ptr<std::string> crc;
    ASSERT_EQ(blocks.computeCompositeCrc(nullptr, 0, 0, crc), 0);
    EXPECT_EQ(*crc, std::string(4, '\0'));
}

TEST(WfsBlockChecksumTest, CompositeCrcRefusesInputThatCannotGiveTheFilesCrc) {
    WfsBlockChecksum blocks(512, 1);
    const auto data = bcRandomData(2000, 5);
    const auto sums = bcChunkCrcs(data, 0, 2000);  // 16 bytes
    std::shared_ptr<std::string> crc;
    EXPECT_EQ(blocks.computeCompositeCrc(sums.data(), 12, 2000, crc), -1) << "last chunk's CRC missing";
    // Four CRCs cover at most 2048 bytes, so 2049 would need a fifth.
    EXPECT_EQ(blocks.computeCompositeCrc(sums.data(), 16, 2049, crc), -1);
    EXPECT_EQ(blocks.computeCompositeCrc(sums.data(), 16, -1, crc), -1);

    const std::string two = bcBigEndian(bcRefCrc32c(data, 0, 1000)) + bcBigEndian(bcRefCrc32c(data, 1000, 1000));
    auto lengths = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{1000, 1000});
    uint32_t out = 0;
    ASSERT_EQ(blocks.makeCompositeCrcResult(2000, two.data(), 8, lengths, out), 0);
    EXPECT_EQ(out, bcRefCrc32c(data));
    EXPECT_EQ(blocks.makeCompositeCrcResult(2001, two.data(), 8, lengths, out), -1) << "blocks end before the file";
    EXPECT_EQ(blocks.makeCompositeCrcResult(999, two.data(), 8, lengths, out), -1) << "file ends inside block 0";
    EXPECT_EQ(blocks.makeCompositeCrcResult(2000, two.data(), 7, lengths, out), -1) << "one CRC short";
    // The lengths still add up to 2000, so a check of the sum alone would let the negative one
    // through.
    auto negative = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{-5, 2005});
    EXPECT_EQ(blocks.makeCompositeCrcResult(2000, two.data(), 8, negative, out), -1);
    EXPECT_EQ(blocks.makeCompositeCrcResult(0, nullptr, 0, std::make_shared<std::vector<int64_t>>(), out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(blocks.makeCompositeCrcResult(10, nullptr, 0, std::make_shared<std::vector<int64_t>>(), out), -1);

    // A last block reported longer than the file's end is counted only to the end.
    LogCapture log;
    auto single = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{2000});
    // The CRC covers the 1500 bytes really in the file, while the list reports 2000 for the block.
    const std::string one = bcBigEndian(bcRefCrc32c(data, 0, 1500));
    ASSERT_EQ(blocks.makeCompositeCrcResult(1500, one.data(), 4, single, out), 0);
    EXPECT_TRUE(log.contains("Last block length 1500 is less than reportedLastBlockSize 2000"));
}
