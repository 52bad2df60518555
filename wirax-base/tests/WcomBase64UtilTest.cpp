/*
 * Checks Base64 encoding and decoding against fixed vectors and by round trip, including the error
 * codes and how far the output buffer is touched. Buffers are filled beforehand with a marker, '#'
 * or 0xAA, so a stray write or a missing zero byte shows up. The encoding tests go through one
 * helper, which the round trip also uses to make the text it decodes. The two directions differ at
 * the end of their output: encoding writes no terminating zero, decoding does.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wirax-base/core/WcomBase64Util.h"

namespace {

// Sizes the buffer by the maximum length, which counts one place beyond the text. For "foo" that
// is 5: four characters are written and out[4] must still hold '#', so the index n stays inside
// the string.
std::string encodeText(const std::string& bytes) {
    std::string out(static_cast<size_t>(WcomBase64Util::base64EncodeMaxLength(static_cast<int>(bytes.size()))), '#');
    const int n = WcomBase64Util::base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<int>(bytes.size()), out.data());
    EXPECT_EQ(out[static_cast<size_t>(n)], '#') << "no terminating zero is written";
    return out.substr(0, static_cast<size_t>(n));
}

TEST(WcomBase64UtilTest, EncodesTheStandardVectors) {
    // The last case reaches both special characters: FB FF 00 splits into the six-bit values 62,
    // 63, 60 and 0, giving "+/8A". Its explicit length keeps the zero byte in the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encodeText(bytes), text);
    }
}

TEST(WcomBase64UtilTest, MaxLengthLeavesRoomForTheZeroByte) {
    // The expected value is four characters per started group of three bytes, plus one: 7 bytes
    // make 3 groups, so 13.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 9}, {6, 9}, {7, 13}};
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(WcomBase64Util::base64EncodeMaxLength(n), expected) << n;
    }
}

// A result of zero or more is the number of decoded bytes, -2 means malformed text and -3 too
// little room. Capacity 0 turns the room check off.
struct DecodeCase {
    const char* text;
    int capacity;
    int result;
    std::string bytes;  // the decoded bytes when result >= 0
};

TEST(WcomBase64UtilTest, DecodesAndReportsErrors) {
    const DecodeCase cases[] = {
        {"Zm9vYmFy", 0, 6, "foobar"},
        {"Zm9vYmFy", 7, 6, "foobar"},
        {"Zm9vYmFy", 6, -3, ""},  // no room for the zero byte
        {"Zg==", 2, 1, "f"},
        {"Zg==", 1, -3, ""},
        {"Zm8=", 3, 2, "fo"},
        {"Zm8=", 2, -3, ""},
        {"Zm9v", 4, 3, "foo"},
        {"Zm9v", 3, -3, ""},
        {"Zm9vYg==", 5, 4, "foob"},
        {"Zm9vYg==", 4, -3, ""},  // the next group needs 3k+4 below the capacity
        {"", 0, 0, ""},
        {"Z", 0, -2, ""},
        {"Zm9", 0, -2, ""},
        {"Zm9vYm", 0, -2, ""},  // 6 characters: the first group decodes, then 2 are left
        {"Zm9v!mFy", 0, -2, ""},
        {"=m9v", 0, -2, ""},
        {"Z=9v", 0, -2, ""},
        {"Zg==Zm9v", 0, 1, "f"},     // decoding stops at the first group with a pad
        {"Zg=!garbage", 0, 1, "f"},  // after a pad in third place nothing more is read
        {"Zm9=", 0, 2, "fo"},
        {"Zm9v\x80mFy", 0, -2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text '" << c.text << "' capacity " << c.capacity);
        std::vector<unsigned char> out(64, 0xAA);
        const int n = static_cast<int>(std::strlen(c.text));
        const int result = WcomBase64Util::base64Decode(out.data(), c.text, n, c.capacity);
        ASSERT_EQ(result, c.result);
        if (result >= 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(result)), c.bytes);
            EXPECT_EQ(out[static_cast<size_t>(result)], 0);
        } else {
            // A failure leaves an empty string at the front, even when an earlier group had
            // already decoded.
            EXPECT_EQ(out[0], 0);
        }
        // Nothing is written at or past the capacity.
        if (c.capacity > 0) {
            for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xAA) << i;
            }
        }
    }
}

TEST(WcomBase64UtilTest, NullTextClearsTheOutputAndGivesMinusOne) {
    unsigned char out[8];
    std::memset(out, 0xAA, sizeof(out));
    EXPECT_EQ(WcomBase64Util::base64Decode(out, nullptr, 4, 4), -1);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0xAA);
}

TEST(WcomBase64UtilTest, RoundTripsRandomBytesWithTheExactCapacity) {
    std::mt19937 gen(42);
    // Lengths 0 to 199 cover every padding form many times, and the fixed seed repeats the same
    // bytes on each run.
    for (int n = 0; n < 200; ++n) {
        std::string bytes(static_cast<size_t>(n), '\0');
        for (auto& b : bytes) b = static_cast<char>(gen());
        const std::string text = encodeText(bytes);
        // Exactly the bytes plus the zero byte; heap-allocated so a sanitizer sees overruns.
        const int capacity = n + 1;
        auto out = std::make_unique<unsigned char[]>(static_cast<size_t>(capacity));
        const int result =
            WcomBase64Util::base64Decode(out.get(), text.data(), static_cast<int>(text.size()), capacity);
        ASSERT_EQ(result, n == 0 ? 0 : n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), static_cast<size_t>(n)), bytes);
    }
}

}  // namespace
