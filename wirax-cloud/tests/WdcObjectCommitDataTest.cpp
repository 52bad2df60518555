// The pending-commit record: its JSON text byte for byte, the escaping of every string and
// the refusal of ill-formed UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcObjectCommitData.h"

namespace {

// Fills WdcObjectCommitData records through their setters, turns them into JSON with toJson and
// compares the whole text or the fragment a case is about. toJson gives either a text or an error,
// so has_value is checked before the result is used. The date in the text depends on the process
// time zone, so the tests that compare a whole record keep a CommitUtcZone alive from before touch
// until the end.
std::shared_ptr<std::string> commitText(const std::string& text) { return std::make_shared<std::string>(text); }

// Runs the body with the process time zone set to UTC, then puts the old one back.
struct CommitUtcZone {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. tzset
    // then makes the C library take up the new zone.
    CommitUtcZone() {
        const char* tz = std::getenv("TZ");
        had = tz != nullptr;
        if (had) old = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Runs on leaving the scope, so the zone is also restored when a fatal assertion ends the test
    // early.
    ~CommitUtcZone() {
        if (had) {
            setenv("TZ", old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Tells an unset TZ from an empty one, which old alone can't do.
    bool had = false;
    std::string old;
};

}  // namespace

TEST(WdcObjectCommitDataTest, AFreshTouchedRecordIsTheFixedTextWithoutWhitespace) {
    CommitUtcZone utc;
    WdcObjectCommitData record;
    // The time is in milliseconds: 1500 fills both created and saved, and the date shows whole
    // seconds, 00:00:01.
    record.touch(1500);
    auto json = record.toJson();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json,
              R"({"VERSION":2,"serialVersionUID":65538,"version":2,"filename":"","uri":"","uploadId":"","bucket":"",)"
              R"("destinationKey":"","created":1500,"saved":1500,"date":"1970-01-01 00:00:01","jobId":"","taskId":"",)"
              R"("text":"","etags":[],"checksum":"","extraData":{},"length":0})");
}

TEST(WdcObjectCommitDataTest, AFilledRecordKeepsOrderAndStripsTheUserInfo) {
    CommitUtcZone utc;
    WdcObjectCommitData record;
    // Before the epoch the seconds are cut toward zero: -1500 ms becomes -1 s, hence 23:59:59 and
    // not 23:59:58.
    record.touch(-1500);
    record.setUri(commitText("kvy://id:secret:token@bucket.endpoint/dest/file?x=1"));
    record.setUploadId(commitText("up-1"));
    record.setBucket(commitText("bucket"));
    record.setDestinationKey(commitText("dest/file"));
    record.setChecksum(commitText("18446744073709551615"));
    for (const char* etag : {"a", "b", "\"c\""}) record.addEtag(commitText(etag));
    // Null arguments are ignored: the list keeps its three etags and the bucket set earlier stays.
    record.addEtag(nullptr);
    record.setBucket(nullptr);
    // Lengths add up with no lower limit: 10 - 25 gives the -15 in the text.
    record.addLength(10);
    record.addLength(-25);
    // Given as z, a but written as a, z: the output is ordered by key, not by insertion.
    record.extraData = {{"z", "1"}, {"a", "2"}};
    auto json = record.toJson();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, R"({"VERSION":2,"serialVersionUID":65538,"version":2,"filename":"",)"
                     R"("uri":"kvy://bucket.endpoint/dest/file?x=1","uploadId":"up-1","bucket":"bucket",)"
                     R"("destinationKey":"dest/file","created":-1500,"saved":-1500,"date":"1969-12-31 23:59:59",)"
                     R"("jobId":"","taskId":"","text":"","etags":["a","b","\"c\""],"checksum":"18446744073709551615",)"
                     R"("extraData":{"a":"2","z":"1"},"length":-15})");
    EXPECT_EQ(json->find("secret"), std::string::npos);
}

// The cut falls after the last @ of the authority, the part between the scheme and the next slash:
// a@b@host/k@v becomes host/k@v. An @ in the path stays, and a text without a scheme is left as it
// is.
TEST(WdcObjectCommitDataTest, UriTextsLoseOnlyTheirUserInfo) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"kvy://id:secret:token@b/k", "kvy://b/k"},
        {"kvy://a@b@host/k@v", "kvy://host/k@v"},
        {"kvy://host/key@with-at", "kvy://host/key@with-at"},
        {"kvy://host", "kvy://host"},
        {"no scheme@here", "no scheme@here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WdcObjectCommitData::withoutUserInfo(c.in), c.out) << c.in;
}

// Control characters without a short escape and characters beyond ASCII become four-digit escapes
// in upper-case hex, as a surrogate pair where one unit is not enough; a slash and 0x7F pass
// unchanged. Overlong forms, encoded surrogates, values above U+10FFFF and cut-off sequences are
// refused.
TEST(WdcObjectCommitDataTest, StringsAreEscapedAndIllFormedUtf8IsRefused) {
    struct Case {
        std::string in;
        std::string out;  // empty: refused
    } cases[] = {
        {"\xC3\xA9", R"("\u00E9")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
        {"\x01", R"("\u0001")"},
        {"\x1F", R"("\u001F")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\"\\", R"("\"\\")"},
        {"\xEF\xBF\xBF", R"("\uFFFF")"},
        {"\xF4\x8F\xBF\xBF", R"("\uDBFF\uDFFF")"},
        {"\xED\xA0\x80", ""},
        {"\xC0\x80", ""},
        {"\xF5\x80\x80\x80", ""},
        {"\xE0\x80\x80", ""},
        {"\xF4\x90\x80\x80", ""},
        {"\xC3", ""},
        {"\x80", ""},
        {"ok\xE2\x82", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // The same text is tried as an array element, as a map key and as a plain field, each in a
        // new record so that nothing else can cause the result.
        for (int where = 0; where < 3; ++where) {
            WdcObjectCommitData record;
            if (where == 0) record.addEtag(commitText(c.in));
            if (where == 1) record.extraData[c.in] = "v";
            if (where == 2) record.setDestinationKey(commitText(c.in));
            auto json = record.toJson();
            // An accepted text has at least its two quotes, so an empty out can't be mistaken for
            // one.
            if (c.out.empty()) {
                ASSERT_FALSE(json.has_value()) << where;
                EXPECT_EQ(json.error(), "illegal unicode character");
                continue;
            }
            ASSERT_TRUE(json.has_value()) << where;
            // The brackets, braces and commas around the text make the match cover the whole
            // value, not just a part of it.
            const std::string expected = where == 0   ? "\"etags\":[" + c.out + "]"
                                         : where == 1 ? "\"extraData\":{" + c.out + ":\"v\"}"
                                                      : "\"destinationKey\":" + c.out + ",";
            EXPECT_NE(json->find(expected), std::string::npos) << where << " " << *json;
        }
    }
}
