/*
 * Checks the helpers that build and read requests for the two object-store dialects, Kvy and S3:
 * digests, Base64, percent-encoding, query strings, header values, dates, storage classes and
 * endpoint names. Most tests walk a table and compare exact strings or return codes, and many give
 * one input to both WdcKvyUtils and WdcS3Utils to fix where the two agree and where they differ.
 * Expected values are literals or come from a second implementation, OpenSSL for digests and the C
 * library for signing dates. The tests share only the small builders at the top, so they do not
 * depend on their order; scratch files and captured logs are local to the test that uses them.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "testing/cpp/ScratchDir.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
// Each call makes a new string, so a test that compares pointers, to see whether a helper returned
// its argument itself, has to keep the pointer it passed in.
StringPtr utStr(const std::string& text) { return std::make_shared<std::string>(text); }

// Independent model of the digests: OpenSSL's one-shot EVP calls on the same bytes.
std::string utEvpHex(const EVP_MD* md, const std::string& bytes) {
    // EVP_MAX_MD_SIZE holds the longest digest OpenSSL has; n receives the real length, 16 for MD5
    // and 32 for SHA-256, and bounds the loop below.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        // The high half goes first: byte 0xaf gives digits[10] and then digits[15], "af". The
        // bytes are unsigned, so the shift cannot produce a negative index.
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

// Builds a parameter map whose values are all non-null: "" becomes a pointer to an empty string.
// Tests that need a null value set it by hand. A name given twice would keep the last value.
WdcKvyUtils::QueryMap utQuery(std::initializer_list<std::pair<const char*, const char*>> items) {
    WdcKvyUtils::QueryMap map;
    for (const auto& [name, value] : items) map[name] = utStr(value);
    return map;
}

}  // namespace

TEST(WdcDialectUtilsTest, Base64AndContentMd5MatchTheStandardValues) {
    struct Case {
        std::string input, base64;
    };
    // The inputs cover no bytes and each possible remainder of the three-byte groups: one byte
    // left over gives two "=", two give one, and a full group gives none.
    for (const Case& c : std::vector<Case>{{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}}) {
        char out[16] = {};
        // The return value is the number of characters produced, padding included, so "a" returns
        // 4.
        EXPECT_EQ(WdcKvyUtils::base64Encode(reinterpret_cast<const unsigned char*>(c.input.data()),
                                            static_cast<int>(c.input.size()), out),
                  static_cast<int>(c.base64.size()));
        // The text is cut to the expected length, so the check does not ask for a terminator.
        EXPECT_EQ(std::string(out, c.base64.size()), c.base64);
        // Despite its name the maximum is exact here: every started group of three bytes takes
        // four characters, so 0 bytes need 0 and 1 to 3 bytes need 4. A terminator is not counted.
        EXPECT_EQ(WdcKvyUtils::base64EncodeMaxLength(static_cast<int>(c.input.size())),
                  static_cast<int>(c.base64.size()));
    }
    EXPECT_EQ(WdcS3Utils::base64EncodeMaxLength(6), 8);
    // RFC 1864 values of "" and "hello".
    EXPECT_EQ(*WdcKvyUtils::contentMd5(std::string_view()), "1B2M2Y8AsgTpgAmY7PhCfg==");
    // The value is the Base64 of the 16 raw digest bytes, 24 characters, and not of the 32 hex
    // digits.
    EXPECT_EQ(*WdcS3Utils::contentMd5(utStr("hello")), "XUFAKrxLKna5cZ2REBfFkg==");
    // The digest comes back as raw bytes; code that wants text has to pass it through toHEX or
    // Base64.
    EXPECT_EQ(WdcUtils::md5(reinterpret_cast<const unsigned char*>("x"), 1)->size(), 16u);
}

// The return value is the decoded length or a negative code: -1 for null arguments, -2 for
// malformed text, -3 for an output size that is too small.
TEST(WdcDialectUtilsTest, Base64DecodeFollowsItsBufferRules) {
    struct Case {
        std::string text;
        int outputSize;
        int result;
    };
    // A size of 0 turns the bound check off. Any other size must be greater than the decoded
    // length, not just equal: "YWI=" holds 2 bytes, so size 3 passes and size 2 gives -3. Lengths
    // that are no multiple of four and characters outside the alphabet give -2. Decoding ends at
    // the first padding, so "YQ==YWJj" yields only the 1 byte of its first group.
    for (const Case& c : std::vector<Case>{{"YWI=", 0, 2},
                                           {"YWI=", 3, 2},
                                           {"YWI=", 2, -3},
                                           {"YWJj", 3, -3},
                                           {"YWJj", 4, 3},
                                           {"YWJ", 0, -2},
                                           {"YWJjY", 0, -2},
                                           {"YQ==YWJj", 0, 1},
                                           {"Y!Jj", 0, -2}}) {
        // Rows with size 0 have no bound check, so the buffer itself must be large enough; the
        // longest text has 8 characters and could decode to 6 bytes at most.
        unsigned char out[16];
        const int size = c.outputSize == 0 ? 0 : c.outputSize;
        EXPECT_EQ(WdcKvyUtils::base64Decode(out, c.text.c_str(), static_cast<int>(c.text.size()), size), c.result)
            << c.text << " into " << c.outputSize;
    }
    EXPECT_EQ(WdcKvyUtils::base64Decode(nullptr, nullptr, 0, 0), -1);
}

TEST(WdcDialectUtilsTest, HexShaAndHmacAgreeWithOpenSsl) {
    // The last argument selects the case of the digits: false gives lower case, true upper case.
    EXPECT_EQ(*WdcKvyUtils::toHEX(utStr(std::string("\x0a\xff", 2)), false), "0aff");
    EXPECT_EQ(*WdcS3Utils::toHEX(utStr(std::string("\x0a\xff", 2)), true), "0AFF");
    // Ties the constant to the digest it stands for, the lower-case SHA-256 of an empty body, so
    // neither can change alone.
    EXPECT_EQ(*WdcKvyUtils::SHA256_HEX(utStr(""), false), *KVY_EMPTY_PAYLOAD);
    // Two routes to one value: the string_view overload that returns hex, and the raw digest
    // converted afterwards.
    EXPECT_EQ(*WdcS3Utils::SHA256_HEX(std::string_view("abc"), true).get(),
              *WdcKvyUtils::toHEX(WdcKvyUtils::SHA256(utStr("abc")), true));
    EXPECT_EQ(*WdcS3Utils::SHA256_HEX(utStr("payload"), false), utEvpHex(EVP_sha256(), "payload"));
    // RFC 4231 test case 2: key "Jefe".
    EXPECT_EQ(*WdcKvyUtils::HMAC_SHA256_HEX(utStr("what do ya want for nothing?"), utStr("Jefe"), false),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 2202 test case 2, in Base64.
    EXPECT_EQ(*WdcS3Utils::HMAC_SHA1(utStr("what do ya want for nothing?"), utStr("Jefe")),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_EQ(WdcKvyUtils::HMAC_SHA256(utStr("data"), utStr(""))->size(), 32u);  // an empty key is a key
    // The message is the first argument and the key the second. HMAC is not symmetric, so this
    // fails if an implementation ignores one of them or treats both alike.
    EXPECT_NE(*WdcKvyUtils::HMAC_SHA256(utStr("a"), utStr("b")), *WdcKvyUtils::HMAC_SHA256(utStr("b"), utStr("a")));
}

TEST(WdcDialectUtilsTest, FileDigestsReadExactlyTheRangeOfARegularFile) {
    wirax::testing::ScratchDir dir;
    std::string content(3 * 1024 * 1024, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 4096 makes each 4 KiB block differ from the
    // next, so a read that is off by one block changes the digest.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
    auto path = utStr(dir.write("body", content));

    const int64_t length = 5 * 512 * 1024;  // 2.5 MiB: two whole chunks and a half one
    // The offset is the last argument, after the letter case. Starting at 100 keeps the reads off
    // chunk boundaries, and 100 bytes plus 2.5 MiB still end inside the 3 MiB file.
    EXPECT_EQ(*WdcS3Utils::SHA256_HEX(path, length, false, 100),
              utEvpHex(EVP_sha256(), content.substr(100, static_cast<size_t>(length))));
    // Here the order is length 10, then offset 7, while substr takes the offset first. Swapping
    // the two would hash other bytes without any error.
    EXPECT_EQ(*WdcKvyUtils::toHEX(WdcKvyUtils::md5WithFile(path, 10, 7), false),
              utEvpHex(EVP_md5(), content.substr(7, 10)));
    // A length of zero is valid and gives the MD5 of no bytes. That is 16 bytes long, so it cannot
    // be mistaken for the empty string that reports a failure.
    EXPECT_EQ(*WdcKvyUtils::md5WithFile(path, 0), *WdcUtils::md5(nullptr, 0));

    LogCapture log;
    // One byte more than the file holds. The digest of the shorter data must not be returned: the
    // result is an empty, non-null string, and the log tells how many bytes were read.
    EXPECT_TRUE(WdcKvyUtils::md5WithFile(path, static_cast<int64_t>(content.size()) + 1)->empty());
    EXPECT_TRUE(log.contains("md5WithFile reach end of file, readed: " + std::to_string(content.size())));
    EXPECT_TRUE(WdcS3Utils::contentMd5(utStr(dir / "missing"), 1)->empty());
    EXPECT_TRUE(log.contains("md5WithFile cannot find file on local disk"));

    // A FIFO is no body: refused at once instead of blocking for a writer.
    const std::string fifo = dir / "fifo";
    // Fatal, because without the FIFO the checks below would look at a path that does not exist
    // and could pass for the wrong reason.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing in the test opens the other end, so a plain blocking open would hang here instead of
    // failing.
    EXPECT_TRUE(WdcS3Utils::SHA256_HEX(utStr(fifo), 1, false)->empty());
    EXPECT_FALSE(WdcUtils::isReadableFileRange(utStr(fifo), 1, 0));
    // The arguments are length and then offset. Ten bytes from size - 10 end exactly at the end of
    // the file and are accepted; eleven go one past it and are refused.
    EXPECT_TRUE(WdcUtils::isReadableFileRange(path, 10, content.size() - 10));
    EXPECT_FALSE(WdcUtils::isReadableFileRange(path, 11, content.size() - 10));
}

TEST(WdcDialectUtilsTest, PercentEncodingAndDecoding) {
    // The second argument lists characters to leave as they are: "/" becomes %2F here but survives
    // in the next check, which passes "/". A space becomes %20, never "+".
    EXPECT_EQ(*WdcKvyUtils::urlEncode(utStr("a b+c/d~"), ""), "a%20b%2Bc%2Fd~");
    EXPECT_EQ(*WdcS3Utils::urlEncode(utStr("a b+c/d~"), "/"), "a%20b%2Bc/d~");
    // Encoding works on bytes, so the two UTF-8 bytes of one letter become two escapes, with
    // upper-case hex digits.
    EXPECT_EQ(*WdcS3Utils::urlEncode(utStr("\xc3\xa9"), ""), "%C3%A9");
    // The slashes of a copy source and of a symlink target are encoded too, unlike in a path
    // encoded with "/" left out.
    EXPECT_EQ(*WdcKvyUtils::encodeCopySource(utStr("bucket/dir/a b")), "bucket%2Fdir%2Fa%20b");
    EXPECT_EQ(*WdcKvyUtils::encodeSymlinkTarget(utStr("dir/a b.txt")), "dir%2Fa%20b.txt");

    struct Case {
        const char* input;
        int result;
        const char* decoded;
    };
    // The buffer form returns the decoded length, or -1 for an escape that is cut short or not
    // hex. What came before the bad escape stays written, so "100%" returns -1 and leaves "100". A
    // "+" decodes to a space although the encoder writes %20.
    for (const Case& c : std::vector<Case>{{"a%2Fb+c", 5, "a/b c"},
                                           {"100%", -1, "100"},
                                           {"%2", -1, ""},
                                           {"%zz", -1, ""},
                                           {"%41%62", 2, "Ab"},
                                           {"", 0, ""}}) {
        char out[32];
        EXPECT_EQ(WdcUtils::urlDecode(c.input, out), c.result) << c.input;
        // out is not initialised, so this also requires a terminator after a failure: "%zz" has to
        // leave an empty string, not old stack bytes.
        EXPECT_STREQ(out, c.decoded) << c.input;
    }
    // The string form follows other rules: it returns 0 on success instead of a length, and a
    // failed decode leaves the output untouched, with no partial text.
    auto output = utStr("kept");
    EXPECT_EQ(WdcUtils::urlDecode(utStr("%zz"), output), -1);
    EXPECT_EQ(*output, "kept");
    EXPECT_EQ(WdcUtils::urlDecode(utStr("a%20b"), output), 0);
    EXPECT_EQ(*output, "a b");
}

TEST(WdcDialectUtilsTest, QueryStringsOfBothDialects) {
    // The flag chooses which half of the parameters is written: true takes the sub-resources,
    // false the rest. "uploads" is a sub-resource, so with false nothing remains and even the "?"
    // is left out.
    EXPECT_EQ(*WdcS3Utils::buildQueryParams(utQuery({{"uploads", ""}}), true, '?'), "?uploads");
    EXPECT_EQ(*WdcS3Utils::buildQueryParams(utQuery({{"uploads", ""}}), false, '?'), "");
    // S3 sorts by name, so partNumber comes first although the map was given uploadId first.
    EXPECT_EQ(*WdcS3Utils::buildQueryParams(utQuery({{"uploadId", "abc"}, {"partNumber", "1"}}), true, '?'),
              "?partNumber=1&uploadId=abc");
    // "acl" is a sub-resource and is dropped here. The separator passed in only starts the text;
    // between parameters it is "&" in any case.
    EXPECT_EQ(*WdcS3Utils::buildQueryParams(utQuery({{"max-keys", "100"}, {"prefix", "a/b"}, {"acl", ""}}), false, '&'),
              "&max-keys=100&prefix=a%2Fb");
    // The Kvy helper follows the map's own order, so both orders are right and neither may be
    // relied on.
    auto kvyTwo = *WdcKvyUtils::buildQueryParams(utQuery({{"uploadId", "abc"}, {"partNumber", "1"}}), true, '?');
    EXPECT_TRUE(kvyTwo == "?partNumber=1&uploadId=abc" || kvyTwo == "?uploadId=abc&partNumber=1") << kvyTwo;
    // "append" together with "position" is a form of its own: the two are written in this order
    // and "acl" is left out. With false, Kvy writes neither of them.
    EXPECT_EQ(*WdcKvyUtils::buildQueryParams(utQuery({{"append", ""}, {"position", "100"}, {"acl", ""}}), true, '?'),
              "?append&position=100");
    EXPECT_EQ(*WdcKvyUtils::buildQueryParams(utQuery({{"append", ""}, {"position", "100"}}), false, '?'), "");
    // Names match case-sensitively, and each dialect has its own list: "tagging" is a sub-resource
    // for Kvy but not for S3.
    EXPECT_FALSE(WdcKvyUtils::isSubResources("ACL"));
    EXPECT_FALSE(WdcS3Utils::isSubResources("UploadId"));
    EXPECT_TRUE(WdcKvyUtils::isSubResources("tagging"));
    EXPECT_FALSE(WdcS3Utils::isSubResources("tagging"));
    EXPECT_TRUE(WdcS3Utils::isSubResources("versioning"));
    EXPECT_TRUE(WdcS3Utils::isSubResources("restore"));

    auto v4 = utQuery({{"prefix", "a/b"}, {"delimiter", "/"}, {"uploads", ""}});
    EXPECT_EQ(*WdcKvyUtils::buildQueryParamsV4(v4), "delimiter=%2F&prefix=a%2Fb&uploads");
    EXPECT_EQ(*WdcS3Utils::buildQueryParamsV4(v4), "delimiter=%2F&prefix=a%2Fb&uploads=");
    // Only the name keeps its slash in Kvy; the prefix value above shows "/" encoded as %2F in
    // values by both dialects.
    EXPECT_EQ(*WdcKvyUtils::buildQueryParamsV4(utQuery({{"x/y", "1"}})), "x/y=1");
    EXPECT_EQ(*WdcS3Utils::buildQueryParamsV4(utQuery({{"x/y", "1"}})), "x%2Fy=1");
    EXPECT_EQ(*WdcS3Utils::buildQueryParamsV4({}), "");
}

// The query strings of both dialects, with names and values that need encoding: only
// letters, digits and "-._~" stay as they are. Kvy parameters go in the map's order, so
// its texts are compared as sets of "&"-joined pieces.
TEST(WdcDialectUtilsTest, QueryStringsEncodeNamesAndValues) {
    // A null value is a separate case from an empty one; both have to come out as the bare name.
    WdcKvyUtils::QueryMap nullValue;
    nullValue["n"] = nullptr;
    struct Case {
        WdcKvyUtils::QueryMap params;
        bool subResourcesOnly;
        char separator;
        const char* s3;
        std::vector<std::string> kvy;  // the pieces after the separator; empty: ""
    };
    // The uploadId and max-keys pair appears twice with the flag turned, and each parameter shows
    // up in exactly one of the two results. In the last row S3 treats append and position as
    // ordinary parameters and encodes "1 /" as 1%20%2F, while Kvy writes nothing.
    const Case cases[] = {
        {{}, false, '?', "", {}},
        {{}, true, '?', "", {}},
        {utQuery({{"max-keys", "100"}}), false, '?', "?max-keys=100", {"max-keys=100"}},
        {utQuery({{"prefix", "a b/c~d+e*f"}}),
         false,
         '?',
         "?prefix=a%20b%2Fc~d%2Be%2Af",
         {"prefix=a%20b%2Fc~d%2Be%2Af"}},
        {utQuery({{"x y/z~+*", "1"}}), false, '&', "&x%20y%2Fz~%2B%2A=1", {"x%20y%2Fz~%2B%2A=1"}},
        {utQuery({{"k", "\xc3\xa9\xe6\x97\xa5"}}), false, '?', "?k=%C3%A9%E6%97%A5", {"k=%C3%A9%E6%97%A5"}},
        {utQuery({{"k", "100%"}}), false, '?', "?k=100%25", {"k=100%25"}},
        {utQuery({{"empty", ""}}), false, '?', "?empty", {"empty"}},
        {nullValue, false, '?', "?n", {"n"}},
        {utQuery({{"c", "3"}, {"a", "1"}, {"b", ""}}), false, '&', "&a=1&b&c=3", {"a=1", "b", "c=3"}},
        {utQuery({{"uploadId", "a/b c"}, {"max-keys", "1"}}), true, '?', "?uploadId=a%2Fb%20c", {"uploadId=a%2Fb%20c"}},
        {utQuery({{"uploadId", "a/b c"}, {"max-keys", "1"}}), false, '&', "&max-keys=1", {"max-keys=1"}},
        // The append form: the position goes in as given, whatever the dialect.
        {utQuery({{"append", ""}, {"position", "1 /"}}), true, '?', "?append&position=1 /", {"append", "position=1 /"}},
        {utQuery({{"append", ""}, {"position", "1 /"}}), false, '?', "?append&position=1%20%2F", {}},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.s3) + (c.subResourcesOnly ? " (sub-resources)" : "");
        EXPECT_EQ(*WdcS3Utils::buildQueryParams(c.params, c.subResourcesOnly, c.separator), c.s3) << where;
        const std::string kvy = *WdcKvyUtils::buildQueryParams(c.params, c.subResourcesOnly, c.separator);
        if (c.kvy.empty()) {
            EXPECT_EQ(kvy, "") << where;
            continue;
        }
        // Fatal, since the first character is read next. It ends the whole test, so later rows are
        // not checked after such a failure.
        ASSERT_FALSE(kvy.empty()) << where;
        EXPECT_EQ(kvy[0], c.separator) << where;
        std::vector<std::string> pieces;
        // Splits after the separator. For "?a=1&b", start 1 finds "&" at 4 and takes "a=1"; start
        // 5 finds none, so min gives the size, 6, and takes "b"; start 7 ends the loop. The "<="
        // lets a stray "&" at the end show up as an empty piece instead of going unnoticed.
        for (size_t start = 1; start <= kvy.size();) {
            const size_t amp = std::min(kvy.find('&', start), kvy.size());
            pieces.push_back(kvy.substr(start, amp - start));
            start = amp + 1;
        }
        // Only the found pieces are sorted, so each row must list its expected pieces in sorted
        // order already.
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces, c.kvy) << kvy;
    }
}

// Appending to a text that holds a URL already: the parameters go after it with the
// separator asked for, and nothing is added for an empty map.
TEST(WdcDialectUtilsTest, QueryParametersAppendAfterAPrefix) {
    struct Case {
        const char* prefix;
        WdcKvyUtils::QueryMap params;
        bool subResourcesOnly;
        char separator;
        const char* expected;
    };
    // In the "acl" row the map is not empty, but the flag filters its one parameter out; the
    // separator must then be left out as well, so it cannot be written before the filter has run.
    const Case cases[] = {
        {"https://h/k?uploads", utQuery({{"max-keys", "10"}}), false, '&', "https://h/k?uploads&max-keys=10"},
        {"https://h/k", utQuery({{"uploadId", "u/1"}}), true, '?', "https://h/k?uploadId=u%2F1"},
        {"https://h/k?x", {}, false, '&', "https://h/k?x"},
        {"https://h/k?x", utQuery({{"acl", ""}}), false, '&', "https://h/k?x"},
        {"https://h/k", utQuery({{"append", ""}, {"position", "7"}}), true, '?', "https://h/k?append&position=7"},
        // The first separator is the one asked for even after a text with a query.
        {"a?b=1", utQuery({{"c d", "\xc3\xa9"}}), false, '?', "a?b=1?c%20d=%C3%A9"},
    };
    for (const auto& c : cases) {
        // The call changes the string in place, so each dialect starts from its own copy of the
        // prefix.
        std::string kvy = c.prefix;
        WdcKvyUtils::appendQueryParams(kvy, c.params, c.subResourcesOnly, c.separator);
        EXPECT_EQ(kvy, c.expected);
        std::string s3 = c.prefix;
        WdcS3Utils::appendQueryParams(s3, c.params, c.subResourcesOnly, c.separator);
        EXPECT_EQ(s3, c.expected);
    }
    // Several ordinary parameters are checked for S3 only, because the order of the Kvy text is
    // not fixed.
    std::string s3 = "u";
    WdcS3Utils::appendQueryParams(s3, utQuery({{"b", "2"}, {"a", ""}, {"c", "3"}}), false, '?');
    EXPECT_EQ(s3, "u?a&b=2&c=3");
}

// The version-4 canonical query: Kvy sorts by the encoded names (which keep "/"), S3 by the
// names as given; Kvy leaves "=" out of an empty value, S3 does not.
TEST(WdcDialectUtilsTest, VersionFourQueriesSortBytewise) {
    WdcKvyUtils::QueryMap nullValue;
    nullValue["n"] = nullptr;
    struct Case {
        WdcKvyUtils::QueryMap params;
        const char* kvy;
        const char* s3;
    };
    // The order is that of the names, not of the finished "name=value" texts: "a" comes before
    // "a-b", though "a=" would sort after "a-b" because "-" is below "=". Bytes compare as
    // unsigned, so S3 puts the name starting with 0xC3 after "z"; a signed comparison would put it
    // first.
    const Case cases[] = {
        {{}, "", ""},
        {nullValue, "n", "n="},
        {utQuery({{"a", ""}, {"a-b", "2 2"}, {"aB", "/"}, {"A", "4"}}), "A=4&a&a-b=2%202&aB=%2F",
         "A=4&a=&a-b=2%202&aB=%2F"},
        {utQuery({{"ab", "1"}, {"a", "2"}, {"b", "3"}, {"B", "4"}}), "B=4&a=2&ab=1&b=3", "B=4&a=2&ab=1&b=3"},
        // Encoded, ";" and a non-ASCII name sort before "." (a '%' is below it): Kvy only.
        {utQuery({{".", "3"}, {";", "1"}, {"\xc3\xa9", "2"}, {"z", "4"}}), "%3B=1&%C3%A9=2&.=3&z=4",
         ".=3&%3B=1&z=4&%C3%A9=2"},
        {utQuery({{"a/b", "c/d"}, {"a b", "~*+"}}), "a%20b=~%2A%2B&a/b=c%2Fd", "a%20b=~%2A%2B&a%2Fb=c%2Fd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(*WdcKvyUtils::buildQueryParamsV4(c.params), c.kvy);
        EXPECT_EQ(*WdcS3Utils::buildQueryParamsV4(c.params), c.s3);
    }
}

TEST(WdcDialectUtilsTest, StripExcessSpacesTrimsInPlaceAndCollapsesBlanksOnly) {
    // One call has two effects: the argument itself loses its outer blanks, and the returned
    // string also has its inner runs collapsed. A caller that still needs the original text must
    // copy it first.
    auto text = utStr("  a   b  ");
    EXPECT_EQ(*WdcKvyUtils::stripExcessSpaces(text), "a b");
    EXPECT_EQ(*text, "a   b");
    auto tabs = utStr("a\t\tb");
    // With nothing to collapse the argument itself comes back, not a copy, so a later change
    // through one pointer shows through the other.
    EXPECT_EQ(WdcS3Utils::stripExcessSpaces(tabs), tabs);
    // A tab is not a blank here. It ends the run before it, so the two blanks on each side shrink
    // to one and the tab stays.
    EXPECT_EQ(*WdcS3Utils::stripExcessSpaces(utStr("a  \t  b")), "a \t b");
    auto blanks = utStr("   ");
    // Trimming a text of blanks only leaves it empty, and that same emptied object is returned.
    EXPECT_EQ(WdcKvyUtils::stripExcessSpaces(blanks), blanks);
    EXPECT_TRUE(blanks->empty());
}

TEST(WdcDialectUtilsTest, ResponseHeadersAndTimes) {
    WdcUtils::HeaderMap headers = {{"etag", utStr("\"d41d8\"")}, {"two", utStr("\"\"")},
                                   {"open", utStr("\"abc")},     {"n", utStr("12")},
                                   {"bad", utStr("abc")},        {"partial", utStr("12abc")},
                                   {"t", utStr("true")},         {"T", utStr("True")},
                                   {"u", utStr("untrue")},       {"date", utStr("Tue, 02 Jan 2024 03:04:05 GMT")}};
    auto etag = headers["etag"];
    EXPECT_EQ(*WdcKvyUtils::getHeaderStr(headers, "etag", nullptr), "d41d8");
    EXPECT_EQ(*etag, "\"d41d8\"");  // the response's own value is not rewritten
    // A value that consists of the two quotes alone is kept; the pair is cut only when there is
    // something between them.
    EXPECT_EQ(*WdcS3Utils::getHeaderStr(headers, "two", nullptr), "\"\"");
    EXPECT_EQ(*WdcS3Utils::getHeaderStr(headers, "open", nullptr), "\"abc");  // no pair, nothing cut
    auto fallback = utStr("x");
    // The fallback is returned as the same pointer, so the caller shares it.
    EXPECT_EQ(WdcKvyUtils::getHeaderStr(headers, "absent", fallback), fallback);

    LogCapture log;
    EXPECT_EQ(WdcKvyUtils::getHeaderInt64(headers, "n"), 12);
    EXPECT_EQ(WdcKvyUtils::getHeaderInt64(headers, "absent"), 0);
    // This must come before the bad values below: an absent header gives 0 without a log line,
    // while an unparsable one gives 0 and logs.
    EXPECT_FALSE(log.contains("parse header value failed"));
    EXPECT_EQ(WdcS3Utils::getHeaderInt64(headers, "bad"), 0);
    EXPECT_EQ(WdcS3Utils::getHeaderInt64(headers, "partial"), 0);  // refused, never read as 12
    EXPECT_TRUE(log.contains("parse header value failed 12abc"));
    EXPECT_TRUE(WdcKvyUtils::getHeaderBool(headers, "t"));
    // Field names are case-insensitive: a peer may spell any of them in capitals.
    EXPECT_TRUE(WdcKvyUtils::getHeaderBool(headers, "T"));
    // "untrue" contains "true", so a search inside the value would wrongly accept it.
    EXPECT_FALSE(WdcS3Utils::getHeaderBool(headers, "u"));

    const int64_t instant = 1704164645;  // 2024-01-02 03:04:05 UTC
    // The header reader returns milliseconds, while convertGMTtoTimeStamp below returns seconds;
    // mixing them up is an error by a factor of 1000.
    EXPECT_EQ(WdcKvyUtils::getHeaderTimeStamp(headers, "date"), instant * 1000);
    EXPECT_EQ(WdcUtils::convertGMTtoTimeStamp("02 Jan 2024 03:04:05 GMT", *S3_HEAD_MTIME_FORMAT), instant);
    // The fraction .678 is read but dropped, so the result is the whole second.
    EXPECT_EQ(WdcS3Utils::convertGMTtoTimeStamp("2024-01-02T03:04:05.678Z", "%Y-%m-%dT%H:%M:%E*SZ"), instant);
    // A failed parse returns 0, which is also the epoch; only the log tells the two apart.
    EXPECT_EQ(WdcKvyUtils::convertGMTtoTimeStamp(",Tue 02 Jan", *KVY_HEAD_MTIME_FORMAT), 0);
    EXPECT_TRUE(log.contains("Failed to parse time ,Tue 02 Jan format"));
    EXPECT_EQ(*WdcKvyUtils::getGmtStrTime(instant), "Tue, 02 Jan 2024 03:04:05 GMT");
    EXPECT_EQ(*WdcS3Utils::getISO8601Time(instant, false), "20240102T030405Z");
    EXPECT_EQ(*WdcKvyUtils::getyyyymmddTime(instant, false), "20240102");
}

// The instants sit on the edges of calendar arithmetic: the epoch, the first and last second of 29
// February 2000, both sides of a new year, and the last second of 9999. -1 is 1969-12-31 23:59:59,
// which division truncating toward zero would place on the wrong day.
TEST(WdcDialectUtilsTest, SigningDatesAgreeWithTheCLibrary) {
    // The signing dates are formatted by arithmetic; the C library is the model.
    for (int64_t t : {int64_t(0), int64_t(-1), int64_t(951782400), int64_t(951868799), int64_t(1704067199),
                      int64_t(1704067200), int64_t(4102444799), int64_t(-2208988800), int64_t(253402300799)}) {
        const time_t seconds = static_cast<time_t>(t);
        struct tm parts {};
        // gmtime_r converts to UTC, so the time zone of the machine does not change the expected
        // text.
        gmtime_r(&seconds, &parts);
        char expected[32];
        std::strftime(expected, sizeof expected, "%Y%m%dT%H%M%SZ", &parts);
        EXPECT_EQ(*WdcS3Utils::getISO8601Time(t, false), expected) << t;
        std::strftime(expected, sizeof expected, "%Y%m%d", &parts);
        EXPECT_EQ(*WdcKvyUtils::getyyyymmddTime(t, false), expected) << t;
    }
}

TEST(WdcDialectUtilsTest, RestoreNamesAndStorageClassRanks) {
    EXPECT_EQ(*WdcKvyUtils::getRestoreStatusString(1), "WDO_RESTORE_STATUS_RESTORING");
    EXPECT_EQ(*WdcKvyUtils::getRestoreStatusString(2), "WDO_RESTORE_STATUS_COMPLETED");
    for (int code : {0, 3, -1}) EXPECT_EQ(*WdcKvyUtils::getRestoreStatusString(code), "WDO_RESTORE_STATUS_UNKNOWN");
    // A known status passes through, and an unknown code such as 7 becomes 0, which the names
    // above report as unknown.
    EXPECT_EQ(WdcUtils::kvyConvert2RestoreStatus(2), 2);
    EXPECT_EQ(WdcUtils::kvyConvert2RestoreStatus(7), 0);
    // Ranks rise from 0 for standard to 4 for deep cold archive, and -1 means not recognised.
    // Matching is exact: lower-case "archive", the S3 name of the standard class, an empty name
    // and a null one all give -1.
    const std::vector<std::pair<StringPtr, int>> ranks = {{STORAGE_CLASS_STANDARD, 0},
                                                          {STORAGE_CLASS_IA, 1},
                                                          {STORAGE_CLASS_ARCHIVE, 2},
                                                          {STORAGE_CLASS_COLD_ARCHIVE, 3},
                                                          {STORAGE_CLASS_DEEP_COLD_ARCHIVE, 4},
                                                          {utStr("archive"), -1},
                                                          {S3_STORAGE_CLASS_STANDARD, -1},
                                                          {utStr(""), -1},
                                                          {nullptr, -1}};
    for (const auto& [name, rank] : ranks) {
        // The last row has a null name, so the message must test it before dereferencing.
        EXPECT_EQ(WdcUtils::getStorageClass(name), rank) << (name ? *name : "<null>");
    }
}

TEST(WdcDialectUtilsTest, EndpointVendorsAndRegions) {
    struct Kvy {
        const char* endpoint;
        const char* region;
    };
    // The region is what remains when the "kvy-" part and anything before it, and endings such as
    // "-internal", are taken off: "vpc100-kvy-cn-east" gives "cn-east". A bare domain, an address
    // with a port and an empty text give "", not an error.
    for (const Kvy& c : std::vector<Kvy>{{"kvy-cn-beijing-internal.kvyobj.tavloncloud.com", "cn-beijing"},
                                         {"kvy-cn-beijing-zmf.kvyobj.tavloncloud.com", "cn-beijing"},
                                         {"kvy-cn-shanghai.kvyobj.tavloncloud.com", "cn-shanghai"},
                                         {"kvy-cn-wuhan-tqr.kvy-internal.tavloncloud-inc.com", "cn-wuhan"},
                                         {"cn-beijing.kvy.kvyobj.tavloncloud.com", "cn-beijing"},
                                         {"cn-north.kvy-pub.tavloncloud-inc.com", "cn-north"},
                                         {"vpc100-kvy-cn-east.kvyobj.tavloncloud.com", "cn-east"},
                                         {"kvyobj.tavloncloud.com", ""},
                                         {"127.0.0.1:8080", ""},
                                         {"", ""}}) {
        EXPECT_EQ(*WdcKvyUtils::getRegionFromEndpoint(utStr(c.endpoint)), c.region) << c.endpoint;
    }
    // The S3 rule drops "-internal" but keeps "kvy-", so the two helpers are not interchangeable
    // for a Kvy host.
    EXPECT_EQ(*WdcS3Utils::getRegionFromEndpoint(utStr("kvy-cn-beijing-internal.kvyobj.tavloncloud.com")),
              "kvy-cn-beijing");
    // The "dualstack" label is skipped in the search for the region.
    EXPECT_EQ(*WdcS3Utils::getRegionFromEndpoint(utStr("s3.dualstack.us-east-2.amazonaws.com")), "us-east-2");
    EXPECT_EQ(*WdcS3Utils::getRegionFromEndpoint(utStr("s3.cn-north-1.amazonaws.com.cn")), "cn-north-1");
    EXPECT_EQ(*WdcS3Utils::getRegionFromEndpoint(utStr("cos.ap-beijing.myqcloud.com")), "ap-beijing");
    // The region is found only in a bare endpoint; with a bucket in front the result is empty.
    EXPECT_EQ(*WdcS3Utils::getRegionFromEndpoint(utStr("b.cos.ap-beijing.myqcloud.com")), "");
    // The functions share a name but not a rule: the WdcUtils one needs a bucket before the
    // domain, while the S3 one accepts the bare endpoint.
    EXPECT_FALSE(WdcUtils::isGoogleEndpoint(utStr("storage.googleapis.com")));
    EXPECT_TRUE(WdcUtils::isGoogleEndpoint(utStr("b.storage.googleapis.com")));
    EXPECT_TRUE(WdcS3Utils::isGoogleEndpoint(utStr("storage.googleapis.com")));
    EXPECT_TRUE(WdcUtils::isTavlonKvyEndpoint(utStr("x.kvy.tavloncloud-inc.com:80")));
    EXPECT_FALSE(WdcS3Utils::isTavlonKvyEndpoint(utStr("x.kvy.tavloncloud-inc.com")));
    EXPECT_FALSE(WdcS3Utils::isAmazonEndpoint(utStr("elb-1.us-east-1.amazonaws.com")));
    // The size and two positions are fixed, so an entry added, removed or moved across index 16 is
    // noticed here. The entries start with a dot.
    EXPECT_EQ(WOBJ_S3_ENDPOINT_LIST.size(), 32u);
    EXPECT_EQ(WOBJ_S3_ENDPOINT_LIST.front(), ".s3.us-east-2.amazonaws.com");
    EXPECT_EQ(WOBJ_S3_ENDPOINT_LIST[16], ".s3.cn-north-1.amazonaws.com.cn");
}

// Which vendor a host belongs to and how its authority splits: suffixes need a character
// before them and match case-sensitively; the internal Kvy domain may appear anywhere. An
// authority of no vendor is the bucket itself, shared, with an empty endpoint; absent and
// empty arguments to fill give the same split.
TEST(WdcDialectUtilsTest, EndpointPredicatesAndAuthoritySplitTable) {
    // One row gives a host, the expected answer of each vendor predicate, and its split at the
    // first dot: "b.kvyobj.tavloncloud.com" gives "b" and the rest, with a port staying in the
    // endpoint. A vendor host that starts with a dot has no bucket before it, so the bucket is the
    // whole text while the endpoint is still filled. The "elb-1" row shows that being an Amazon
    // host is not enough to be split.
    struct Row {
        const char* host;
        bool kvy, cos, obs, google, amazon;
        const char* bucket;
        const char* endpoint;
    } rows[] = {
        {"b.kvyobj.tavloncloud.com", true, false, false, false, false, "b", "kvyobj.tavloncloud.com"},
        {".kvyobj.tavloncloud.com", false, false, false, false, false, ".kvyobj.tavloncloud.com", ""},
        {".x.kvyobj.tavloncloud.com", true, false, false, false, false, ".x.kvyobj.tavloncloud.com",
         "x.kvyobj.tavloncloud.com"},
        {"B.KVYOBJ.TAVLONCLOUD.COM", false, false, false, false, false, "B.KVYOBJ.TAVLONCLOUD.COM", ""},
        {"b.kvyobj.tavloncloud.com.x", false, false, false, false, false, "b.kvyobj.tavloncloud.com.x", ""},
        {"x.kvy.tavloncloud-inc.com:80", true, false, false, false, false, "x", "kvy.tavloncloud-inc.com:80"},
        {".tavloncloud-inc.com", true, false, false, false, false, ".tavloncloud-inc.com", "tavloncloud-inc.com"},
        {"b.cos.ap-beijing.myqcloud.com", false, true, false, false, false, "b", "cos.ap-beijing.myqcloud.com"},
        {".myqcloud.com", false, false, false, false, false, ".myqcloud.com", ""},
        {"b.obs.cn-north-4.myhuaweicloud.com", false, false, true, false, false, "b",
         "obs.cn-north-4.myhuaweicloud.com"},
        {"b.storage.googleapis.com", false, false, false, true, false, "b", "storage.googleapis.com"},
        {"storage.googleapis.com", false, false, false, false, false, "storage.googleapis.com", ""},
        {"b.s3.us-east-2.amazonaws.com", false, false, false, false, true, "b", "s3.us-east-2.amazonaws.com"},
        {"elb-1.us-east-1.amazonaws.com", false, false, false, false, true, "elb-1.us-east-1.amazonaws.com", ""},
        {".amazonaws.com", false, false, false, false, false, ".amazonaws.com", ""},
        {"127.0.0.1:8080", false, false, false, false, false, "127.0.0.1:8080", ""},
        {"", false, false, false, false, false, "", ""},
    };
    for (const Row& row : rows) {
        const auto host = utStr(row.host);
        EXPECT_EQ(WdcUtils::isTavlonKvyEndpoint(host), row.kvy) << row.host;
        EXPECT_EQ(WdcUtils::isTencentCosEndpoint(host), row.cos) << row.host;
        EXPECT_EQ(WdcUtils::isHuaweiObsEndpoint(host), row.obs) << row.host;
        EXPECT_EQ(WdcUtils::isGoogleEndpoint(host), row.google) << row.host;
        EXPECT_EQ(WdcUtils::isAmazonEndpoint(host), row.amazon) << row.host;
        std::shared_ptr<std::string> bucket;
        std::shared_ptr<std::string> endpoint;
        // Both output pointers are null here, so the function has to create the strings itself.
        WdcUtils::parseAuthority(host, bucket, endpoint);
        ASSERT_TRUE(bucket && endpoint) << row.host;
        EXPECT_EQ(*bucket, row.bucket) << row.host;
        EXPECT_EQ(*endpoint, row.endpoint) << row.host;
        if (*bucket == row.host) {
            // This compares pointers, not text: an authority that was not split is returned as the
            // caller's own object.
            EXPECT_EQ(bucket, host) << row.host;
        }
        // The second pass hands in strings that exist but are empty. Only the contents are
        // compared, so the test leaves open whether they are filled in place or replaced.
        auto filledBucket = utStr("");
        auto filledEndpoint = utStr("");
        WdcUtils::parseAuthority(host, filledBucket, filledEndpoint);
        EXPECT_EQ(*filledBucket, row.bucket) << row.host;
        EXPECT_EQ(*filledEndpoint, row.endpoint) << row.host;
    }
    EXPECT_FALSE(WdcUtils::isTavlonKvyEndpoint(nullptr));
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> endpoint;
    // A null authority still has to produce two non-null strings, so callers can dereference both.
    WdcUtils::parseAuthority(nullptr, bucket, endpoint);
    ASSERT_TRUE(bucket && endpoint);
    EXPECT_EQ(*bucket, "");
    EXPECT_EQ(*endpoint, "");
}

TEST(WdcDialectUtilsTest, ControlCharactersOfPeerTextAreEscaped) {
    // ESC, CR, LF and DEL each become a visible "\x" with two lower-case hex digits, so text from
    // a peer stays on one line and cannot drive a terminal. Printable characters such as "[2J" are
    // unchanged.
    EXPECT_EQ(WdcUtils::escapeControl("ok\x1b[2J\r\nline\x7f"), "ok\\x1b[2J\\x0d\\x0aline\\x7f");
    // Both bytes of the letter are above 0x7f. As signed chars they would be negative, and a plain
    // "less than 0x20" test would escape them.
    EXPECT_EQ(WdcUtils::escapeControl("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 passes
}
