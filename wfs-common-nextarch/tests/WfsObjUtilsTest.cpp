/*
 * Pins the results of the static WfsObjUtils helpers for object storage work: encoding, digests,
 * time texts, header readers, XML, paths and endpoint hosts. Strings mostly go in and out as
 * shared pointers, which ouStr builds and the tests dereference to compare. Expected values are
 * either literals or come from a second source, such as strftime, snprintf or cctz, so that
 * hand-written formatting and parsing is held against a library. Many cases fix what bad input
 * gives, often an empty string, 0 or the caller's default, and callers can depend on those values.
 */
#include <cctz/time_zone.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <rapidxml/rapidxml.hpp>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"

namespace {

using StringPtr = WfsObjUtils::StringPtr;

// Makes a new string on each call, so a helper that edits its argument in place cannot disturb
// another check.
StringPtr ouStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::string ouHex(const StringPtr& bytes) { return *WfsObjUtils::toHEX(bytes, false); }

// A temporary file with fixed contents, removed at the end of the test.
class ObjUtilsTempFile {
public:
    // mkstemp replaces the X's in the array itself, so name must be writable and path_ is copied
    // from it after the call. The write is checked with EXPECT, because a fatal ASSERT cannot be
    // used in a constructor.
    explicit ObjUtilsTempFile(const std::string& contents) {
        char name[] = "/tmp/wfs-objutils-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        close(fd);
    }
    ~ObjUtilsTempFile() { std::remove(path_.c_str()); }
    StringPtr path() const { return ouStr(path_); }

private:
    std::string path_;
};

TEST(WfsObjUtilsEncoding, UrlEncode) {
    // The second argument names characters to leave as they are: with "/" the slash survives,
    // otherwise it becomes %2F. Bytes above ASCII are escaped one by one, and ~ is kept.
    EXPECT_EQ(*WfsObjUtils::urlEncode(ouStr("a/b c~\xC8"), ""), "a%2Fb%20c~%C8");
    EXPECT_EQ(*WfsObjUtils::urlEncode(ouStr("a/b c~"), "/"), "a/b%20c~");

    char buffer[16];
    // The limit counts source characters, not output: with 3, "ab " is written as the five
    // characters ab%20 and -1 reports that the c did not fit. The buffer is terminated in that
    // case too. It needs room for three characters per source byte plus the terminator, here 13 of
    // 16.
    EXPECT_EQ(WfsObjUtils::urlEncode(buffer, "ab c", 3), -1);
    EXPECT_STREQ(buffer, "ab%20");
    EXPECT_EQ(WfsObjUtils::urlEncode(buffer, "ab c", 4), 0);
    EXPECT_STREQ(buffer, "ab%20c");

    EXPECT_EQ(*WfsObjUtils::encodeCopySource(ouStr("/bkt/a b")), "%2Fbkt%2Fa%20b");
    // Sources beyond the work area are encoded whole, never cut.
    const std::string longName(1500, 'k');
    EXPECT_EQ(*WfsObjUtils::encodeCopySource(ouStr("/" + longName)), "%2F" + longName);
}

TEST(WfsObjUtilsEncoding, Base64AndHex) {
    // Base64 turns each started group of three bytes into four characters, so 1 to 3 bytes need 4
    // and the fourth byte raises it to 8.
    const int expected[] = {0, 4, 4, 4, 8};
    for (int n = 0; n <= 4; ++n) {
        EXPECT_EQ(WfsObjUtils::base64EncodeMaxLength(n), expected[n]);
    }
    // The x filling shows how far the encoder writes: after "TQ==" the fifth character is still x,
    // so no terminator is added and callers must use the returned length.
    char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const unsigned char one[] = {'M'};
    EXPECT_EQ(WfsObjUtils::base64Encode(one, 1, out), 4);
    EXPECT_EQ(std::string(out, 5), "TQ==x");
    EXPECT_EQ(WfsObjUtils::base64Encode(one, 0, out), 0);

    EXPECT_EQ(*WfsObjUtils::toHEX(ouStr("\x0A\xFF"), false), "0aff");
    EXPECT_EQ(*WfsObjUtils::toHEX(ouStr("\x0A\xFF"), true), "0AFF");
    EXPECT_EQ(*WfsObjUtils::toHEX(ouStr(""), true), "");
}

TEST(WfsObjUtilsDigest, KnownVectors) {
    EXPECT_EQ(ouHex(WfsObjUtils::md5(reinterpret_cast<const unsigned char*>(""), 0)),
              "d41d8cd98f00b204e9800998ecf8427e");
    // contentMd5 gives the Base64 text of the digest, while md5 gives its raw bytes, which ouHex
    // makes readable.
    EXPECT_EQ(*WfsObjUtils::contentMd5(ouStr("")), "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(*WfsObjUtils::SHA256_HEX(ouStr("abc"), false),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(WfsObjUtils::SHA256(ouStr("abc"))->size(), 32u);
    // The data comes first and the key second; swapped, the digests would differ. HMAC_SHA1
    // returns Base64, the _HEX form returns hex in the chosen case, and HMAC_SHA256 returns the 32
    // raw bytes.
    const auto data = ouStr("what do ya want for nothing?");
    const auto key = ouStr("Jefe");
    EXPECT_EQ(*WfsObjUtils::HMAC_SHA1(data, key), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_EQ(*WfsObjUtils::HMAC_SHA256_HEX(data, key, false),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(*WfsObjUtils::HMAC_SHA256_HEX(data, key, true),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
    EXPECT_EQ(WfsObjUtils::HMAC_SHA256(data, key)->size(), 32u);
}

TEST(WfsObjUtilsDigest, FilePrefixes) {
    ObjUtilsTempFile file("0123456789");
    // The number is how many bytes to digest from the start, here "0123".
    EXPECT_EQ(ouHex(WfsObjUtils::md5WithFile(file.path(), 4)), "eb62f6b9306db575c2d596b1279627a4");
    // Asking for 20 bytes of a ten-byte file gives an empty string and not the digest of what is
    // there. Zero bytes is a valid request and gives the digest of empty input, so the two
    // outcomes can be told apart.
    EXPECT_EQ(*WfsObjUtils::md5WithFile(file.path(), 20), "");
    EXPECT_EQ(*WfsObjUtils::contentMd5(file.path(), 20), "");
    EXPECT_EQ(ouHex(WfsObjUtils::md5WithFile(file.path(), 0)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(*WfsObjUtils::SHA256_HEX(file.path(), 10, false),
              "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882");
    // A file that cannot be opened gives the same empty string as one that is too short.
    EXPECT_EQ(*WfsObjUtils::SHA256_HEX(ouStr("/nonexistent/wfs-objutils"), 10, false), "");
}

// A FIFO at the path gives the empty digest at once; the digests run in a child with a time
// limit, so an open that waits for a writer fails the test instead of hanging it.
TEST(WfsObjUtilsDigest, AFifoIsNotWaitedOn) {
    char dir[] = "/tmp/wfs-objutils-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would never return.
    const std::string fifo = std::string(dir) + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it does not go on to run the remaining tests or the
    // parent's exit handlers. Its exit code is the only thing it reports.
    if (child == 0) {
        ::alarm(10);
        const bool empty = WfsObjUtils::md5WithFile(ouStr(fifo), 4)->empty() &&
                           WfsObjUtils::SHA256_HEX(ouStr(fifo), 4, false)->empty();
        ::_exit(empty ? 0 : 1);
    }
    // The parent waits before it removes the FIFO, so the path exists for as long as the child is
    // using it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(fifo.c_str());
    ::rmdir(dir);
    // If the alarm ends the child, it dies from a signal and WIFEXITED is false, so a hang and a
    // wrong digest both fail here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST(WfsObjUtilsDigest, LargeFileIsReadInBlocks) {
    // The odd size means that no buffer of even size divides it, so the last read is a partial
    // one. The digest of the same bytes in memory is the reference.
    const std::string contents(3 * 1024 * 1024 + 7, 'z');
    ObjUtilsTempFile file(contents);
    EXPECT_EQ(*WfsObjUtils::SHA256_HEX(file.path(), static_cast<long>(contents.size()), false),
              *WfsObjUtils::SHA256_HEX(ouStr(contents), false));
}

// The signers' time stamps are written digit by digit: the same texts as strftime gives, in
// UTC and in local time, from the first second to the end of year 9999, and past it (where
// the year has another number of digits).
TEST(WfsObjUtilsTime, StampsAsStrftimeWritesThem) {
    // The values sit on edges: 1709251199 is the last second of 29 February 2024, 1767225599 the
    // last of 2025, 253402300800 the first of year 10000 and -30610224001 the last of year 999.
    const long times[] = {0,
                          59,
                          951782400 /* 2000-02-29 */,
                          1767312245,
                          1767225599,
                          1709251199,
                          253402300799 /* 9999-12-31 23:59:59 */,
                          253402300800,
                          -1,
                          -30610224000 /* 1000-01-01 */,
                          -30610224001,
                          -62135596800};
    for (const long t : times) {
        for (const bool local : {false, true}) {
            const time_t seconds = static_cast<time_t>(t);
            struct tm parts {};
            if (local) {
                localtime_r(&seconds, &parts);
            } else {
                gmtime_r(&seconds, &parts);
            }
            char stamp[64];
            char day[64];
            // strftime runs while the constructor's arguments are evaluated, so stamp is filled
            // before it is read, and the returned length sets the size. The Z in the pattern is a
            // literal and appears for local time too.
            const std::string wantStamp(stamp, std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &parts));
            const std::string wantDay(day, std::strftime(day, sizeof(day), "%Y%m%d", &parts));
            EXPECT_EQ(*WfsObjUtils::getISO8601Time(t, local), wantStamp) << t << " local " << local;
            EXPECT_EQ(*WfsObjUtils::getyyyymmddTime(t, local), wantDay) << t << " local " << local;
            // This form works in a buffer of the caller's and must give the same text as the one
            // that returns a shared string.
            char text[32];
            EXPECT_EQ(WfsObjUtils::formatISO8601Time(t, local, text), wantStamp) << t << " local " << local;
        }
    }
    EXPECT_EQ(*WfsObjUtils::getISO8601Time(1767312245, false), "20260102T000405Z");
}

// A request's Date is written field by field: it must be the C library's text for every
// instant, weekday included, on both sides of the years it writes itself.
TEST(WfsObjUtilsTime, HttpDateIsTheCLibrarysText) {
    // 4107542399 is the last second of 28 February 2100, a year divisible by four that has no leap
    // day, so the next second is already 1 March.
    std::vector<long> times = {1,
                               59,
                               86399,
                               86400,
                               951782400 /* 2000-02-29 */,
                               951868799,
                               1709251199,
                               1767312245,
                               4107542399,
                               253402300799 /* 9999-12-31 */,
                               253402300800,
                               -1,
                               -86401};
    // The step of 37 days and 3607 seconds moves the weekday on by two and shifts the time of day
    // as well, so the samples up to 2100 do not keep hitting the same fields.
    for (long t = 1; t < 4102444800L; t += 86400L * 37 + 3607) times.push_back(t);
    // The names are spelled out because strftime's %a and %b follow the locale, while an HTTP date
    // is always in English.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const long t : times) {
        const time_t seconds = static_cast<time_t>(t);
        struct tm parts {};
        gmtime_r(&seconds, &parts);
        char want[64];
        std::snprintf(want, sizeof(want), "%s, %.2d %s %.4d %.2d:%.2d:%.2d GMT", kDays[parts.tm_wday], parts.tm_mday,
                      kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
        ASSERT_EQ(*WfsObjUtils::getGmtStrTime(t), want) << t;
    }
}

TEST(WfsObjUtilsTime, Formats) {
    EXPECT_EQ(*WfsObjUtils::getISO8601Time(0, false), "19700101T000000Z");
    EXPECT_EQ(*WfsObjUtils::getyyyymmddTime(0, false), "19700101");
    EXPECT_EQ(*WfsObjUtils::getGmtStrTime(86400), "Fri, 02 Jan 1970 00:00:00 GMT");
    // For zero only the length is pinned, the 29 characters of a date with a four-digit year.
    EXPECT_EQ(WfsObjUtils::getGmtStrTime(0)->size(), 29u);

    const std::string& head = *WfsObjUtils::S3_HEAD_MTIME_FORMAT;
    EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp("Thu, 01 Jan 1970 00:01:00 GMT", head), 60);
    // The weekday is never read, so a wrong one does not matter.
    EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp("Mon, 02 Jan 1970 00:00:00 GMT", head), 86400);
    // The weekday may also be missing altogether.
    EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp("02 Jan 1970 00:00:00 GMT", head), 86400);
    // Unreadable text gives 0, the same value as the epoch itself, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp("not a date", head), 0);
    EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp("2026-12-16T10:00:00Z", "%Y-%m-%dT%H:%M:%SZ"), 1797415200);
}

// HTTP dates of answers are read by a hand-written reader with the general time parser
// behind it: both must give the same instant for every text, and a date written by the
// formatter must read back as the instant it was written from.
TEST(WfsObjUtilsTime, HttpDatesReadLikeTheGeneralParser) {
    const std::string& head = *WfsObjUtils::S3_HEAD_MTIME_FORMAT;
    // Round trips from 1900 up to 2100, so instants before 1970 must read back as negative
    // numbers.
    for (long t = -2208988800L; t < 4102444800L; t += 86400L * 13 + 3607) {
        ASSERT_EQ(WfsObjUtils::convertGMTtoTimeStamp(*WfsObjUtils::getGmtStrTime(t), head), t)
            << *WfsObjUtils::getGmtStrTime(t);
    }
    for (long t : {951782400L, 951868799L, 1709164800L, 1709251199L, 4107542399L}) {  // around leap days
        EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp(*WfsObjUtils::getGmtStrTime(t), head), t);
    }
    // Returns 0 when parsing fails, as the converter does, so that a text both refuse compares
    // equal.
    const auto general = [](const std::string& text) -> long {
        cctz::time_point<cctz::seconds> point;
        if (!cctz::parse(*WfsObjUtils::S3_CCTZ_HEAD_MTIME_FORMAT, text, cctz::utc_time_zone(), &point)) return 0;
        return static_cast<long>(point.time_since_epoch().count());
    };
    // No expected value is written beside these texts: whether such a date is accepted or refused,
    // the general parser's answer is the right one.
    const char* odd[] = {
        "29 Feb 2024 12:00:00 GMT",
        "29 Feb 2023 12:00:00 GMT",
        "31 Apr 2024 00:00:00 GMT",
        "00 Jan 2024 00:00:00 GMT",
        "01 jan 2024 00:00:00 GMT",
        "01 JAN 2024 00:00:00 GMT",
        "1 Jan 2024 00:00:00 GMT",
        "01  Jan 2024 00:00:00 GMT",
        "01 Jan 2024 24:00:00 GMT",
        "01 Jan 2024 23:60:00 GMT",
        "01 Jan 2024 23:59:60 GMT",
        "01 Jan 0999 00:00:00 GMT",
        "01 Jan 2024 00:00:00 UTC",
        "01 Jan 2024 00:00:00 GMT ",
        "01 Jan 2024 00:00:00GMT",
        "01 Jab 2024 00:00:00 GMT",
        "01 Jan 2024 0a:00:00 GMT",
        "   01 Jan 2024 00:00:00 GMT",
        "",
        "01 Jan 20240 00:00:00 GMT",
    };
    for (const char* text : odd) {
        // The converter gets the text behind "Mon,", with no space added, and the general parser
        // gets it bare, since its pattern has no weekday.
        EXPECT_EQ(WfsObjUtils::convertGMTtoTimeStamp(std::string("Mon,") + text, head), general(text)) << text;
    }
}

TEST(WfsObjUtilsHeaders, Readers) {
    WfsObjUtils::HeaderMap headers = {
        {"etag", ouStr("\"x\"")},
        {"quotes", ouStr("\"\"")},
        {"len", ouStr(" 123 ")},
        {"bad", ouStr("123abc")},
        {"flag", ouStr("untrue")},
        {"Flag", ouStr("True")},
        {"mtime", ouStr("Thu, 01 Jan 1970 00:01:00 GMT")},
        {"huge", ouStr("99999999999999999999")},
    };
    auto dflt = ouStr("default");
    // Surrounding quotes are removed in the map's own string too, so the next lookup of etag sees
    // x. A value of two quotes and nothing between them keeps both.
    EXPECT_EQ(*WfsObjUtils::getHeaderStr(headers, "etag", dflt), "x");
    EXPECT_EQ(*headers["etag"], "x");
    EXPECT_EQ(*WfsObjUtils::getHeaderStr(headers, "quotes", dflt), "\"\"");
    // For an absent field the very pointer passed as default comes back, not a copy.
    EXPECT_EQ(WfsObjUtils::getHeaderStr(headers, "absent", dflt), dflt);
    // Spaces around a number are ignored, but trailing letters or a value too large for 64 bits
    // give 0, just as an absent field does.
    EXPECT_EQ(WfsObjUtils::getHeaderInt64(headers, "len"), 123);
    EXPECT_EQ(WfsObjUtils::getHeaderInt64(headers, "bad"), 0);
    EXPECT_EQ(WfsObjUtils::getHeaderInt64(headers, "absent"), 0);
    EXPECT_EQ(WfsObjUtils::getHeaderInt64(headers, "huge"), 0);
    EXPECT_TRUE(WfsObjUtils::getHeaderBool(headers, "flag"));
    // Field names are case-insensitive: a peer may spell any of them in capitals.
    EXPECT_TRUE(WfsObjUtils::getHeaderBool(headers, "Flag"));
    EXPECT_FALSE(WfsObjUtils::getHeaderBool(headers, "absent"));
    // The result is in milliseconds: one minute past the epoch is 60 seconds, hence 60000.
    EXPECT_EQ(WfsObjUtils::getHeaderTimeStamp(headers, "mtime"), 60000);
    EXPECT_EQ(WfsObjUtils::getHeaderTimeStamp(headers, "absent"), 0);
}

TEST(WfsObjUtilsHeaders, StripExcessSpaces) {
    auto text = ouStr("  a   b\t");
    EXPECT_EQ(*WfsObjUtils::stripExcessSpaces(text), "a b");
    // With no run of spaces inside, the string is trimmed in place and the same pointer comes
    // back, so the caller's own string changes.
    auto single = ouStr(" a b ");
    EXPECT_EQ(WfsObjUtils::stripExcessSpaces(single), single);
    EXPECT_EQ(*single, "a b");
    EXPECT_EQ(WfsObjUtils::stripExcessSpaces(nullptr), nullptr);
}

TEST(WfsObjUtilsXml, ValuesPrefixesAndRestoreBody) {
    // rapidxml parses in place: it writes into this buffer and its nodes point into it, so the
    // string must be modifiable and must outlive doc.
    std::string xml =
        "<R><Name>n</Name><CommonPrefixes><Prefix>a/</Prefix></CommonPrefixes>"
        "<CommonPrefixes></CommonPrefixes><CommonPrefixes><Prefix>b/</Prefix></CommonPrefixes></R>";
    rapidxml::xml_document<char> doc;
    doc.parse<0>(xml.data());
    auto* root = doc.first_node();
    EXPECT_EQ(WfsObjUtils::getXmlNodeValue(root, "Name"), "n");
    // A null name takes the first child, here Name. Element names are case-sensitive, and a
    // missing child or a null node gives an empty string.
    EXPECT_EQ(WfsObjUtils::getXmlNodeValue(root, nullptr), "n");
    EXPECT_EQ(WfsObjUtils::getXmlNodeValue(root, "name"), "");
    EXPECT_EQ(WfsObjUtils::getXmlNodeValue(nullptr, "Name"), "");
    auto prefixes = std::make_shared<std::vector<StringPtr>>();
    WfsObjUtils::getCommonPrefix(root, prefixes);
    // The second CommonPrefixes has no Prefix inside and is skipped, so b/ ends up at index 1 and
    // not 2.
    ASSERT_EQ(prefixes->size(), 2u);
    EXPECT_EQ(*(*prefixes)[1], "b/");

    // Zero days leaves the Days element out, while a negative count is written as it is.
    EXPECT_EQ(WfsObjUtils::buildRestoreObjectXml(0), "<RestoreRequest/>");
    EXPECT_EQ(WfsObjUtils::buildRestoreObjectXml(3), "<RestoreRequest><Days>3</Days></RestoreRequest>");
    EXPECT_EQ(WfsObjUtils::buildRestoreObjectXml(-2), "<RestoreRequest><Days>-2</Days></RestoreRequest>");
    EXPECT_EQ(WfsObjUtils::newXmlBuff(nullptr), "");
}

TEST(WfsObjUtilsPaths, Shapes) {
    struct Row {
        const char* path;
        const char* kvy;
        const char* legal;
        const char* parent;
        const char* slash;
    };
    // The columns differ in how they treat slashes. For "/a/b//", kvy drops one leading slash,
    // legal drops the trailing ones but never reduces "//" below "/", parent is taken from the
    // legal form, and slash adds nothing because one is already there.
    const Row rows[] = {
        {"/", "", "/", "/", "/"},
        {"/a/b//", "a/b//", "/a/b", "/a", "/a/b//"},
        {"/a/b/", "a/b/", "/a/b", "/a", "/a/b/"},
        {"/a", "a", "/a", "/", "/a/"},
        {"a/b", "a/b", "a/b", "a", "a/b/"},
        {"a", "a", "a", "/", "a/"},
        {"", "", "", "/", ""},
        {"//", "/", "/", "/", "//"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(*WfsObjUtils::pathToKvyPath(ouStr(row.path)), row.kvy);
        EXPECT_EQ(*WfsObjUtils::pathToLegalPath(ouStr(row.path)), row.legal);
        EXPECT_EQ(*WfsObjUtils::getParent(ouStr(row.path)), row.parent);
        EXPECT_EQ(*WfsObjUtils::maybeAddTrailingSlash(ouStr(row.path)), row.slash);
    }
    EXPECT_EQ(*WfsObjUtils::pathToKvyPath(nullptr), "");
}

TEST(WfsObjUtilsEndpoints, ClassificationAndRegions) {
    // An empty region means that none could be read from the host.
    struct Row {
        const char* host;
        bool amazon;
        const char* region;
    };
    // The rows fix where a match must sit. The dots are literal, so X in their place does not
    // match; cos has to open the host, so a bucket in front yields no region; and kvyobj needs a
    // dot before it. There, everything ahead of the suffix is taken, bucket included, minus a
    // trailing -internal.
    const Row rows[] = {
        {"s3.amazonaws.com", true, ""},
        {"s3-external-1.amazonaws.com", true, ""},
        {"s3-us-gov-west-1.amazonaws.com", true, "us-gov-west-1"},
        {"s3-fips-us-gov-west-1.amazonaws.com", true, "us-gov-west-1"},
        {"s3-fips.dualstack.us-gov-west-1.amazonaws.com", true, "us-gov-west-1"},
        {"s3.dualstack.eu-west-1.amazonaws.com", true, "eu-west-1"},
        {"s3-ap-south-1.amazonaws.com", true, "ap-south-1"},
        {"s3.us-west-2.amazonaws.com", true, "us-west-2"},
        {"s3.cn-north-1.amazonaws.com.cn", true, "cn-north-1"},
        {"elb-1.us-east-1.amazonaws.com", false, ""},
        {"s3XusXwestX2Xamazonaws.com", false, ""},
        {"cn-north-1.kvyobj.tavloncloud.com", false, "cn-north-1"},
        {"cn-north-1-internal.kvyobj.tavloncloud.com", false, "cn-north-1"},
        {"bkt.cn-north-1.kvyobj.tavloncloud.com", false, "bkt.cn-north-1"},
        {"evilkvyobj.tavloncloud.com", false, ""},
        {"cos.ap-guangzhou.myqcloud.com", false, "ap-guangzhou"},
        {"bkt.cos.ap-guangzhou.myqcloud.com", false, ""},
        {"obs.cn-east-3.myhuaweicloud.com", false, "cn-east-3"},
        {"storage.googleapis.com", false, ""},
        {"", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(WfsObjUtils::isAmazonEndpoint(ouStr(row.host)), row.amazon);
        EXPECT_EQ(*WfsObjUtils::getRegionFromEndpoint(ouStr(row.host)), row.region);
    }
    // Each classifier has its own rule: a government host without fips in its name is not a FIPS
    // one, and a host that is nothing but the dotted suffix is refused. Null is accepted and gives
    // false, or an empty region.
    EXPECT_TRUE(WfsObjUtils::isGoogleEndpoint(ouStr("storage.googleapis.com")));
    EXPECT_TRUE(WfsObjUtils::isAmazonGovCloudEndpoint(ouStr("s3-fips-us-gov-west-1.amazonaws.com")));
    EXPECT_FALSE(WfsObjUtils::isAmazonFIPSGovCloudEndpoint(ouStr("s3-us-gov-west-1.amazonaws.com")));
    EXPECT_TRUE(WfsObjUtils::isTavlonKvyEndpoint(ouStr("x.kvyobj.tavloncloud.com")));
    EXPECT_FALSE(WfsObjUtils::isTavlonKvyEndpoint(ouStr(".kvyobj.tavloncloud.com")));
    EXPECT_FALSE(WfsObjUtils::isTencentCosEndpoint(nullptr));
    EXPECT_TRUE(WfsObjUtils::isHuaweiObsEndpoint(ouStr("obs.x.myhuaweicloud.com")));
    EXPECT_EQ(*WfsObjUtils::getRegionFromEndpoint(nullptr), "");
}

}  // namespace
