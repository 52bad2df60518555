/*
 * Checks the static helpers of QBXHelper against fixed inputs and results: ids, dates, trimming,
 * number and percent coding, splitting, endpoints, digests, Base64 and enum names. Most tests walk
 * a table of cases through one helper. Where a helper writes through an output pointer, the output
 * is often filled with old text first, so the test also settles whether the call replaces, appends
 * or leaves it alone. That differs between helpers, and callers depend on it. Digests come back as
 * raw bytes, which Hex turns into text for comparison.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {

std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned char because a plain char may be signed: 0xC3 would then be
    // negative and c >> 4 would index before the digits. Here it gives 12 and 3, so "c3".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0F]);
    }
    return out;
}

std::vector<std::string> SplitPieces(const std::string& text, const std::string& separator) {
    // The old entry proves that StringSplit replaces the list: no expected result contains
    // "stale", so appending would fail the cases.
    std::vector<std::string> out{"stale"};
    QBXHelper::StringSplit(text, separator, &out);
    return out;
}

std::vector<std::string> EndpointPieces(const std::string& endpoint) {
    // A refused endpoint must also clear the list. The tests expect an empty result there, so a
    // caller that reuses a vector never sees the pieces of an earlier endpoint.
    std::vector<std::string> out{"stale"};
    QBXHelper::ParseEndpoint(endpoint, &out);
    return out;
}

}  // namespace

TEST(QbxHelperTest, TraceIdsAreRandomVersion4Uuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = QBXHelper::UUIDString();
        // 36 characters are 32 hex digits and 4 dashes, the dashes at positions 8, 13, 18 and 23.
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t at = 0; at < id.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23) {
                EXPECT_EQ(id[at], '-') << id;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(id[at]), std::string::npos) << id;
            }
        }
        // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits
        // are 10, which leaves 8, 9, a or b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 64 means that no id came twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(QbxHelperTest, DatesInAndOut) {
    using namespace std::chrono;
    // 2024-05-01T12:34:56 UTC is 1714566896 seconds after the epoch.
    const system_clock::time_point when = system_clock::time_point(seconds(1714566896)) + microseconds(5);
    // The fraction has six digits with leading zeros, so 5 microseconds read .000005, and a whole
    // second still prints .000000. This keeps the text at 27 characters, the length checked below
    // for the current time.
    EXPECT_EQ(QBXHelper::ISO8601TimeString(when), "2024-05-01T12:34:56.000005Z");
    EXPECT_EQ(QBXHelper::ISO8601TimeString(system_clock::time_point(seconds(0))), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(QBXHelper::ISO8601TimeString().size(), 27u);
    const int64_t now = QBXHelper::LocalTimeInSecond();
    // The two clock reads happen at different moments and may fall on either side of a second,
    // hence the tolerance of 2.
    EXPECT_LE(std::abs(now - duration_cast<seconds>(system_clock::now().time_since_epoch()).count()), 2);

    EXPECT_EQ(QBXHelper::UTCString2LocalTime("Thu, 01 Jan 1970 00:00:10 GMT"), 10);
    EXPECT_EQ(QBXHelper::UTCString2LocalTime("Wed, 01 May 2024 12:34:56 GMT"), 1714566896);
    // Text after a complete date is ignored, but a date in another form or an empty string gives
    // -1.
    EXPECT_EQ(QBXHelper::UTCString2LocalTime("Wed, 01 May 2024 12:34:56 GMT trailing"), 1714566896);
    EXPECT_EQ(QBXHelper::UTCString2LocalTime("1970-01-01"), -1);
    EXPECT_EQ(QBXHelper::UTCString2LocalTime(""), -1);
}

TEST(QbxHelperTest, TrimRemovesOnlySpacesAndLineEnds) {
    struct Case {
        std::string text, trimmed;
    };
    // Spaces, \r and \n go from both ends; tabs stay, and so does a space between words. Text made
    // up of such characters alone becomes empty.
    for (const Case& c : std::vector<Case>{
             {" \r\n \n", ""},
             {"\ta\t", "\ta\t"},
             {" a b\n", "a b"},
             {"", ""},
             {"x", "x"},
         }) {
        EXPECT_EQ(QBXHelper::StringTrim(c.text), c.trimmed);
        std::string inPlace = c.text;
        QBXHelper::StringTrim(&inPlace);
        EXPECT_EQ(inPlace, c.trimmed);
    }
    // A null pointer is accepted; the call just has to return.
    QBXHelper::StringTrim(static_cast<std::string*>(nullptr));
}

TEST(QbxHelperTest, NumbersAreReadWholeOrRefused) {
    EXPECT_EQ(QBXHelper::StringToInt64("0"), 0);
    EXPECT_EQ(QBXHelper::StringToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(QBXHelper::StringToInt64("+9223372036854775807"), INT64_MAX);
    // The whole text must be one decimal number within 64 bits. Leading blanks, trailing letters,
    // a lone or doubled sign and values one past either limit are refused with the same message
    // instead of being cut or wrapped.
    for (const char* junk :
         {"", "abc", "12abc", " 12", "9223372036854775808", "-9223372036854775809", "+", "+-1", "1.5", "0x10"}) {
        EXPECT_EQ(ClientErrorOf([&] { QBXHelper::StringToInt64(junk); }), "Invalid integer.") << junk;
    }
    // INT64_MIN has no positive counterpart in 64 bits, so a conversion that negates first would
    // overflow on it.
    EXPECT_EQ(QBXHelper::Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(QBXHelper::BoolToString(true), "true");
    EXPECT_EQ(QBXHelper::BoolToString(false), "false");
}

TEST(QbxHelperTest, HexDigitsPrefixesAndLowering) {
    EXPECT_EQ(QBXHelper::Dec2HexChar(0), '0');
    EXPECT_EQ(QBXHelper::Dec2HexChar(10), 'A');
    EXPECT_EQ(QBXHelper::Dec2HexChar(15), 'F');
    // Values outside 0..15 give the NUL character, not the digit '0'. Digits are written in upper
    // case but read in either case, and a character that is no hex digit reads as -1.
    EXPECT_EQ(QBXHelper::Dec2HexChar(16), '\0');
    EXPECT_EQ(QBXHelper::Dec2HexChar(-1), '\0');
    EXPECT_EQ(QBXHelper::HexChar2Dec('9'), 9);
    EXPECT_EQ(QBXHelper::HexChar2Dec('a'), 10);
    EXPECT_EQ(QBXHelper::HexChar2Dec('F'), 15);
    EXPECT_EQ(QBXHelper::HexChar2Dec('g'), -1);
    EXPECT_TRUE(QBXHelper::StartsWith("abc", ""));
    EXPECT_TRUE(QBXHelper::StartsWith("abc", "ab"));
    EXPECT_FALSE(QBXHelper::StartsWith("ab", "abc"));
    EXPECT_FALSE(QBXHelper::StartsWith("abc", "b"));
    // The byte 0xC3 lies outside ASCII and passes through unchanged.
    EXPECT_EQ(QBXHelper::StringToLower("AbC-\xC3"), "abc-\xC3");
    std::string out = "old";
    QBXHelper::StringToLower("X", &out);
    EXPECT_EQ(out, "x");
}

TEST(QbxHelperTest, PercentCoding) {
    // Slash and dot stay as they are, while underscore, hyphen and tilde are escaped. A space
    // becomes %20, not a plus sign.
    EXPECT_EQ(QBXHelper::EncodeURL("a/b.c_d"), "a/b.c%5Fd");
    EXPECT_EQ(QBXHelper::EncodeURL(""), "");
    EXPECT_EQ(QBXHelper::EncodeURL(" -~+%\xC3"), "%20%2D%7E%2B%25%C3");
    std::string encoded = "old";
    QBXHelper::EncodeURL("a b", &encoded);
    EXPECT_EQ(encoded, "a%20b");

    struct Case {
        std::string text, decoded;
    };
    // Decoding does not fail on a bad escape. With -1 for a digit that is none, "%G1" gives -1 *
    // 16 + 1 = -15, the byte 0xF1, and "%1G" gives 16 - 1 = 15. An escape cut short by the end of
    // the text is kept as written.
    for (const Case& c : std::vector<Case>{
             {"a+b%20c", "a+b c"},
             {"%41", "A"},
             {"%4a%4A", "JJ"},
             {"%G1", "\xF1"},
             {"%1G", "\x0F"},
             {"%", "%"},
             {"a%4", "a%4"},
             {"%00", std::string(1, '\0')},
         }) {
        EXPECT_EQ(QBXHelper::DecodeURL(c.text), c.decoded) << c.text;
    }
    // Unlike EncodeURL, which replaces its output, DecodeURL appends to it, so a caller that
    // reuses a string must clear it first.
    std::string decoded = "kept:";
    QBXHelper::DecodeURL("%41", &decoded);
    EXPECT_EQ(decoded, "kept:A");
}

TEST(QbxHelperTest, SplitKeepsInnerEmptyPiecesAndDropsOneTrailing) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> pieces;
    };
    // One empty piece at the end is dropped: "," gives the empty piece before the separator and
    // not the one after it. Empty text still gives one empty piece, and an empty separator leaves
    // the text whole.
    for (const Case& c : std::vector<Case>{
             {"a,,b", ",", {"a", "", "b"}},
             {",a", ",", {"", "a"}},
             {"a,b,", ",", {"a", "b"}},
             {",", ",", {""}},
             {"abc", ",", {"abc"}},
             {"", ",", {""}},
             {"a,b", "", {"a,b"}},
             {"https://h:1", "://", {"https", "h:1"}},
             {"a::b", "::", {"a", "b"}},
         }) {
        EXPECT_EQ(SplitPieces(c.text, c.separator), c.pieces) << c.text;
    }
}

TEST(QbxHelperTest, EndpointsGiveSchemeHostAndCheckedPort) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string endpoint;
        Pieces pieces;
    };
    // A missing scheme means http, and a missing or empty port follows the scheme: 443 for https,
    // 80 for http. A single closing slash is tolerated. The scheme is matched in lower case, and
    // "000080" is refused although its value would be in range.
    for (const Case& c : std::vector<Case>{
             {"https://h", {"https", "h", "443"}},
             {"http://h", {"http", "h", "80"}},
             {"h:8080/", {"http", "h", "8080"}},
             {"h", {"http", "h", "80"}},
             {"https://h:", {"https", "h", "443"}},
             {"https://inst.region.example.com:65535", {"https", "inst.region.example.com", "65535"}},
             {"ftp://h", {}},
             {"HTTPS://h", {}},
             {"https://h:1:2", {}},
             {"https://:80", {}},
             {"", {}},
             {"http://", {}},
             // A path, user info or junk in the host, and ports that are no port number.
             {"https://h/path", {}},
             {"https://user@h", {}},
             {"https://h x", {}},
             {"https://h\r\n", {}},
             {"https://h:0", {}},
             {"https://h:65536", {}},
             {"https://h:80x", {}},
             {"https://h:-1", {}},
             {"https://h:+80", {}},
             {"https://h:000080", {}},
         }) {
        EXPECT_EQ(EndpointPieces(c.endpoint), c.pieces) << c.endpoint;
    }
}

TEST(QbxHelperTest, DigestsMatchTheStandardsVectors) {
    std::string digest;
    QBXHelper::MD5String("", &digest);
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
    // The same string is used again, so this also shows that MD5String replaces its output.
    QBXHelper::MD5String("abc", &digest);
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

    struct Case {
        std::string key, data, mac;
    };
    // The 80-byte key is longer than SHA-1's 64-byte block, so HMAC has to hash the key before
    // using it; the two short keys don't reach that step.
    for (const Case& c : std::vector<Case>{
             {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
             {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
             {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
              "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
         }) {
        std::string mac = "old";
        QBXHelper::HmacSha1(c.key, c.data, &mac);
        EXPECT_EQ(Hex(mac), c.mac);
    }
    // A null output is accepted by both digest calls, which have no result to report it with.
    QBXHelper::MD5String("x", nullptr);
    QBXHelper::HmacSha1("k", "x", nullptr);
}

TEST(QbxHelperTest, Base64RoundTripsTheStandardsVectors) {
    struct Case {
        std::string data, text;
    };
    // One, two and three bytes cover both paddings and none. The last row starts with a NUL, so
    // its length is given explicitly; its bits split into 0, 15, 63 and 62, which reaches the last
    // two symbols, "/" and "+".
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {"f", "Zg=="},
             {"fo", "Zm8="},
             {"foo", "Zm9v"},
             {"foob", "Zm9vYg=="},
             {"fooba", "Zm9vYmE="},
             {"foobar", "Zm9vYmFy"},
             {std::string("\x00\xff\xfe", 3), "AP/+"},
         }) {
        std::string text = "old";
        EXPECT_TRUE(QBXHelper::Base64Encode(c.data, &text));
        EXPECT_EQ(text, c.text);
        std::string data = "old";
        EXPECT_TRUE(QBXHelper::Base64Decode(c.text, &data)) << c.text;
        EXPECT_EQ(data, c.data);
    }
    std::string md5;
    QBXHelper::MD5String("", &md5);
    std::string md5Text;
    // The 16 raw digest bytes are encoded, not their hex text, which gives 24 characters.
    ASSERT_TRUE(QBXHelper::Base64Encode(md5, &md5Text));
    EXPECT_EQ(md5Text, "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_FALSE(QBXHelper::Base64Encode("x", nullptr));
    EXPECT_FALSE(QBXHelper::Base64Decode("Zg==", nullptr));
}

TEST(QbxHelperTest, Base64DecodeRefusesBadTextAndNeverCutsALongResult) {
    // The cases cover a wrong length, data after padding, too much padding, blanks and line
    // breaks, the URL alphabet, and a NUL as fourth character, where the length alone looks right.
    for (const std::string& bad :
         {std::string("Zg="), std::string("Zg=A"), std::string("Z==="), std::string("Zm9v\n"), std::string("Zm9\nv"),
          std::string(" Zm9"), std::string("Zm-_"), std::string("Zm9v", 3) + std::string(1, '\0')}) {
        std::string out = "unchanged";
        EXPECT_FALSE(QBXHelper::Base64Decode(bad, &out)) << bad;
        // A refused text leaves the output untouched, so callers must look at the returned flag
        // and not at the string.
        EXPECT_EQ(out, "unchanged");
    }
    // Exactly the limit decodes; one byte more is refused whole, not cut to the limit.
    const std::string atLimit(QBXHelper::kMaxBase64DecodedSize, 'x');
    const std::string overLimit(QBXHelper::kMaxBase64DecodedSize + 1, 'x');
    std::string text;
    ASSERT_TRUE(QBXHelper::Base64Encode(atLimit, &text));
    std::string out;
    EXPECT_TRUE(QBXHelper::Base64Decode(text, &out));
    EXPECT_EQ(out, atLimit);
    // The limit binds decoding alone: encoding the longer data still succeeds.
    ASSERT_TRUE(QBXHelper::Base64Encode(overLimit, &text));
    out = "unchanged";
    EXPECT_FALSE(QBXHelper::Base64Decode(text, &out));
    EXPECT_EQ(out, "unchanged");
}

TEST(QbxHelperTest, NamesOfEnumValues) {
    struct Case {
        std::string name, expected;
    };
    // Values without a name are printed with their number. Tags keep the sign, but a direction of
    // -1 is printed as unsigned 32 bits, 4294967295. CT_NULL is among the unnamed column types,
    // and the variant types have a gap at 4.
    for (const Case& c : std::vector<Case>{
             {QBXHelper::TagTypeToString(1), "TAG_ROW_PK"},
             {QBXHelper::TagTypeToString(8), "TAG_DELETE_ROW_MARKER"},
             {QBXHelper::TagTypeToString(10), "TAG_CELL_CHECKSUM"},
             {QBXHelper::TagTypeToString(0), "UNKNOWN_TAG(0)"},
             {QBXHelper::TagTypeToString(-1), "UNKNOWN_TAG(-1)"},
             {QBXHelper::TagTypeToString(11), "UNKNOWN_TAG(11)"},
             {QBXHelper::VariantTypeToString(0), "VT_INTEGER"},
             {QBXHelper::VariantTypeToString(6), "VT_NULL"},
             {QBXHelper::VariantTypeToString(9), "VT_INF_MIN"},
             {QBXHelper::VariantTypeToString(10), "VT_INF_MAX"},
             {QBXHelper::VariantTypeToString(11), "UNKNOWN_TYPE(11)"},
             {QBXHelper::VariantTypeToString(4), "UNKNOWN_TYPE(4)"},
             {QBXHelper::PrimaryKeyTypeToString(PKT_BINARY), "PKT_BINARY"},
             {QBXHelper::PrimaryKeyTypeToString(static_cast<PrimaryKeyType>(0)), "UNKNOWN_TYPE(0)"},
             {QBXHelper::ColumnTypeToString(CT_DOUBLE), "CT_DOUBLE"},
             {QBXHelper::ColumnTypeToString(CT_NULL), "UNKNOWN_TYPE(5)"},
             {QBXHelper::DirectionToString(RangeRowQueryCriteria::BACKWARD), "BACKWARD"},
             {QBXHelper::DirectionToString(static_cast<RangeRowQueryCriteria::Direction>(-1)),
              "UNKNOWN_TYPE(4294967295)"},
             {QBXHelper::ColumnConditionTypeToString(COMPOSITE_COLUMN_CONDITION), "COMPOSITE_COLUMN_CONDITION"},
             {QBXHelper::LogicOperatorToString(CompositeColumnCondition::OR), "OR"},
             {QBXHelper::LogicOperatorToString(static_cast<CompositeColumnCondition::LogicOperator>(0)),
              "UNKNOWN_TYPE(0)"},
             {QBXHelper::CompareOperatorToString(SingleColumnCondition::GREATER_THAN), "GREATER_THAN"},
             {QBXHelper::CompareOperatorToString(SingleColumnCondition::GREATER_EQUAL), "GREATER_EQUAL"},
             {QBXHelper::CompareOperatorToString(static_cast<SingleColumnCondition::CompareOperator>(0)),
              "UNKNOWN_TYPE(0)"},
         }) {
        EXPECT_EQ(c.name, c.expected);
    }
}
