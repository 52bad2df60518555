/*
 * Pins down the helpers for percent-encoding, Base64 and reading XML child nodes, on inputs small
 * enough to check by hand. The tests share no state. The Base64 and node helpers report through
 * their return value as well as an output argument, so both are checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/auth/WdoAuthStsUtils.h"

TEST(WdoAuthStsUtilsTest, PercentEncoding) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c+d*e=f&g", "a%20b%2Fc%2Bd%2Ae%3Df%26g"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    // Encoding goes byte by byte with uppercase hex digits, so one two-byte UTF-8 character gives
    // two escapes.
    for (const auto& c : cases) {
        EXPECT_EQ(*WdoAuthStsUtils::urlEncode(std::make_shared<std::string>(c.in), ""), c.out) << c.in;
    }
    // The second argument lists extra characters to leave as they are.
    EXPECT_EQ(*WdoAuthStsUtils::urlEncode(std::make_shared<std::string>("a/b"), "/"), "a/b");
}

TEST(WdoAuthStsUtilsTest, Base64Lengths) {
    char out[8] = {};
    EXPECT_EQ(WdoAuthStsUtils::base64_encode(reinterpret_cast<const unsigned char*>("a"), 1, out), 4);
    EXPECT_EQ(std::string(out, 4), "YQ==");
    EXPECT_EQ(WdoAuthStsUtils::base64_encode(reinterpret_cast<const unsigned char*>("ab"), 2, out), 4);
    EXPECT_EQ(std::string(out, 4), "YWI=");
    // 20 bytes, the size of a SHA-1 digest, need seven groups of four characters, 28, and the
    // bound is one more.
    EXPECT_EQ(WdoAuthStsUtils::base64_encode_max_length(20), 29);
    unsigned char decoded[8];
    EXPECT_EQ(WdoAuthStsUtils::base64_decode(decoded, "YWI=", 4, 0), 2);
    // A negative result is no byte count, so the sign must be checked before using it as a length.
    EXPECT_EQ(WdoAuthStsUtils::base64_decode(decoded, "YWI=", 4, 2), -3);
}

TEST(WdoAuthStsUtilsTest, NodeStringRules) {
    std::string xml = "<r><A>one</A><B/></r>";
    rapidxml::xml_document<char> doc;
    // rapidxml parses in place and its nodes point into xml, which must stay alive and unchanged
    // while doc is used.
    doc.parse<0>(xml.data());
    auto* root = doc.first_node("r");
    std::shared_ptr<std::string> out;
    EXPECT_EQ(WdoAuthStsUtils::getNodeString(root, "A", out, nullptr, true), 1);
    EXPECT_EQ(*out, "one");
    EXPECT_EQ(WdoAuthStsUtils::getNodeString(root, "B", out, nullptr, true), 1);
    EXPECT_EQ(*out, "");
    auto fallback = std::make_shared<std::string>("dflt");
    // A missing optional value still returns 1, and out receives the fallback object itself, not a
    // copy.
    EXPECT_EQ(WdoAuthStsUtils::getNodeString(root, "C", out, fallback, false), 1);
    EXPECT_EQ(out.get(), fallback.get());
    LogCapture capture;
    EXPECT_EQ(WdoAuthStsUtils::getNodeString(root, "a", out, nullptr, true), -1);  // names are case-sensitive
    // On failure out is not touched: it still holds the fallback from the call before, not the
    // null default passed here.
    EXPECT_EQ(out.get(), fallback.get());
    EXPECT_TRUE(capture.contains("getNodeString Not Found required value : a"));
    EXPECT_EQ(WdoAuthStsUtils::getNodeString(nullptr, "A", out, nullptr, true), -1);
}
