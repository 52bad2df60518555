/*
 * Checks percent encoding and decoding against hand-written cases and a separate model of the
 * encoding rule. Both encode forms, the one returning a string and the one writing into a caller's
 * buffer, must give the same text. Random byte strings are then encoded and decoded back. The
 * decoding cases also fix what remains in the output when an escape is malformed.
 */
#include "wirax-base/text/WcomPercentCoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// The rule written out independently: the unreserved set listed by hand, the escape made
// by printf's upper-case hex.
std::string modelEncode(const std::string& text, const std::string& keep) {
    static const std::string kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string out;
    for (const char ch : text) {
        // A NUL byte is escaped even if the keep set contains one.
        if (kUnreserved.find(ch) != std::string::npos || (ch != '\0' && keep.find(ch) != std::string::npos)) {
            out += ch;
        } else {
            // Room for the percent sign, two digits and the terminator. Without the unsigned cast
            // a high byte could be sign-extended and print as more than two digits.
            char escape[4];
            std::snprintf(escape, sizeof(escape), "%%%02X", static_cast<unsigned char>(ch));
            out += escape;
        }
    }
    return out;
}

// The cases each user of the coding relies on: query arguments and the security-token
// service's signed parameters (nothing kept), object paths with '/' kept, namespace paths.
TEST(WcomPercentCodingTest, EncodesWhatItsUsersExpect) {
    struct Case {
        std::string text;
        std::string keep;
        std::string encoded;
    };
    const Case cases[] = {
        {"", "", ""},
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"a b", "", "a%20b"},  // a blank is %20, never '+'
        {"a b/c+d*e=f&g", "", "a%20b%2Fc%2Bd%2Ae%3Df%26g"},
        {"/a b/c~d", "", "%2Fa%20b%2Fc~d"},
        {"a/b c~", "/", "a/b%20c~"},
        {"-._~\xC8+", "", "-._~%C8%2B"},
        {"\xC3\xA9\xFF", "", "%C3%A9%FF"},  // upper-case hex for high bytes
        {std::string("a\0b", 3), "", "a%00b"},
        {"a:b@c", ":@", "a:b@c"},
        {"%41", "", "%2541"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WcomPercentCoding::encode(c.text, c.keep), c.encoded) << c.text;
        EXPECT_EQ(WcomPercentCoding::encode(c.text, c.keep), modelEncode(c.text, c.keep)) << c.text;
        // Encoding makes at most three bytes from one, and the longest text here has 13 bytes, so
        // 39 would suffice. The returned pointer marks the end of the output, and the check relies
        // on it instead of a terminator.
        char buffer[64];
        char* end = WcomPercentCoding::encode(c.text, c.keep, buffer);
        EXPECT_EQ(std::string(buffer, end), c.encoded) << c.text;
    }
}

TEST(WcomPercentCodingTest, EveryByteMatchesTheModelAndDecodesBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(WcomPercentCoding::encode(one), modelEncode(one, "")) << b;
        EXPECT_EQ(WcomPercentCoding::encode(one, "/+ "), modelEncode(one, "/+ ")) << b;
    }
    // The fixed seed repeats the same texts on each run. Lengths go from 0 to 39, and NUL and high
    // bytes can occur.
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 40, '\0');
        for (char& ch : text) {
            ch = static_cast<char>(random() % 256);
        }
        const std::string encoded = WcomPercentCoding::encode(text);
        EXPECT_EQ(encoded, modelEncode(text, ""));
        std::string decoded;
        // The round trip holds although decode() reads '+' as a blank, because encode() writes a
        // literal plus as %2B.
        ASSERT_TRUE(WcomPercentCoding::decode(encoded, decoded));
        EXPECT_EQ(decoded, text);
    }
}

TEST(WcomPercentCodingTest, Decodes) {
    struct Case {
        std::string text;
        bool ok;
        std::string decoded;  // what is decoded, up to a bad escape
    };
    const Case cases[] = {
        {"", true, ""},
        {"a%2Fb+c", true, "a/b c"},  // '+' is a blank (form encoding)
        {"%2b%2B", true, "++"},
        {"%e4%B8%AD", true, "\xE4\xB8\xAD"},
        {"%00x", true, std::string("\0x", 2)},
        {"a%2", false, "a"},
        {"x%", false, "x"},
        {"%zz", false, ""},
        {"ab%g1", false, "ab"},
        {"%%41", false, ""},
    };
    for (const Case& c : cases) {
        // The prefix shows that decode() appends to its output. After a bad escape the part
        // decoded so far stays: "ab%g1" returns false and leaves "kept:ab".
        std::string decoded = "kept:";
        EXPECT_EQ(WcomPercentCoding::decode(c.text, decoded), c.ok) << c.text;
        EXPECT_EQ(decoded, "kept:" + c.decoded) << c.text;
    }
}

TEST(WcomPercentCodingTest, HexDigits) {
    const std::string digits = "0123456789abcdefABCDEF";
    for (int c = 0; c < 256; ++c) {
        const auto at = digits.find(static_cast<char>(c));
        // Positions 0 to 15 are the digit values themselves. The upper-case letters start at 16,
        // so subtracting 6 maps 'A' to 10 and 'F', at 21, to 15.
        const int expected = c == 0 || at == std::string::npos ? -1 : static_cast<int>(at < 16 ? at : at - 6);
        EXPECT_EQ(WcomPercentCoding::hexValue(static_cast<char>(c)), expected) << c;
    }
}

}  // namespace
