/*
 * Helper functions for object-store requests and answers: hashing and encoding for signatures,
 * time stamps, header and XML fields, object paths, and telling a store's dialect and region from
 * its endpoint host. The hash functions build on one another: a raw digest or MAC comes from
 * WfsDigest or a file reader, then goes through toHEX or Base64 as the caller's format needs.
 * Dates are written and read by hand-coded fast paths, which hand anything unusual to the C
 * library or cctz. Endpoint tests and region lookups share one table of hosts and one set of
 * patterns. Functions that return a string mostly report failure or missing input as an empty
 * string, so callers test for empty rather than null.
 */
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"

#include "wfs-common-nextarch/core/util/WfsDigest.h"

#include <cctz/time_zone.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomXmlField.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

using StringPtr = WfsObjUtils::StringPtr;

// Indexed from 0 for Sunday, as tm_wday is. The English names are fixed here because strftime
// would take them from the current locale, while an HTTP date must be English.
constexpr const char* g_s_wday[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* g_s_mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The precision in "%.2d" pads with zeros, so day 5 prints as "05". Only the slow path of
// getGmtStrTime uses this, and the hand-written path there must keep the same layout.
constexpr const char* gmt_format = "%s, %.2d %s %.4d %.2d:%.2d:%.2d GMT";

// The endpoint hosts and domains that the dialect tests compare against, in one place.
// Domains start with '.' so that a suffix test only matches at a label boundary.
struct ObjEndpointNames {
    static constexpr const char* kGoogle = "storage.googleapis.com";
    static constexpr const char* kAmazonGlobal = "s3.amazonaws.com";
    static constexpr const char* kAmazonUsEastExternal = "s3-external-1.amazonaws.com";
    static constexpr const char* kAmazonGovCloud = "s3-us-gov-west-1.amazonaws.com";
    static constexpr const char* kAmazonFipsGovCloud = "s3-fips-us-gov-west-1.amazonaws.com";
    static constexpr const char* kAmazonFipsGovCloudDualStack = "s3-fips.dualstack.us-gov-west-1.amazonaws.com";
    static constexpr const char* kGovCloudRegion = "us-gov-west-1";
    static constexpr const char* kKvyDomain = ".kvyobj.tavloncloud.com";
    static constexpr const char* kCosDomain = ".myqcloud.com";
    static constexpr const char* kObsDomain = ".myhuaweicloud.com";
};

// Region patterns, matched against the whole host. Dots of the fixed parts are literal.
const boost::regex& objKvyRegionPattern() {
    // Compiled on the first call and then shared by all threads; the language makes the
    // initialization of a local static run once.
    static const boost::regex pattern(R"((.*?)\.kvyobj\.tavloncloud\.com)");
    return pattern;
}
const boost::regex& objCosRegionPattern() {
    static const boost::regex pattern(R"(cos\.(.*?)\.myqcloud\.com)");
    return pattern;
}
const boost::regex& objObsRegionPattern() {
    static const boost::regex pattern(R"(obs\.(.*?)\.myhuaweicloud\.com)");
    return pattern;
}
const boost::regex& objS3LoadBalancerPattern() {
    static const boost::regex pattern(R"(elb.*?\.(amazonaws\.com|amazonaws\.com\.cn))");
    return pattern;
}
const boost::regex& objS3DualStackPattern() {
    // A host of this form also matches the dot pattern below, which would capture
    // "dualstack.eu-west-1" instead of "eu-west-1". getS3RegionFromURL therefore tries this one
    // first.
    static const boost::regex pattern(R"(s3\.dualstack\.(.*?)\.amazonaws\.com)");
    return pattern;
}
const boost::regex& objS3DashPattern() {
    static const boost::regex pattern(R"(s3-(.*?)\.amazonaws\.com)");
    return pattern;
}
const boost::regex& objS3ChinaPattern() {
    static const boost::regex pattern(R"(s3\.(cn.*?)\.amazonaws\.com\.cn)");
    return pattern;
}
const boost::regex& objS3DotPattern() {
    static const boost::regex pattern(R"(s3\.(.*?)\.amazonaws\.com)");
    return pattern;
}

// Returns the first group of a whole-host match in a new string that the caller may change. Null
// means no match, which differs from a match whose group is empty, since "(.*?)" accepts zero
// characters.
StringPtr objCapture(const StringPtr& host, const boost::regex& pattern) {
    boost::smatch match;
    if (host && boost::regex_match(*host, match, pattern)) {
        return std::make_shared<std::string>(match[1].str());
    }
    return nullptr;
}

bool objIsEmpty(const StringPtr& text) { return !text || text->empty(); }

constexpr char kObjLowerHex[] = "0123456789abcdef";

// Returns raw digest bytes, which may include zero bytes, so callers must use the string's size
// and not treat it as C text. An OpenSSL failure gives an empty string.
StringPtr objDigest(WfsDigest::Kind kind, const void* data, size_t count) {
    return std::make_shared<std::string>(
        WfsDigest::digest(kind, std::string_view(static_cast<const char*>(data), count)));
}

// A null text or key counts as empty instead of failing. The result is the raw MAC, empty when the
// computation fails.
StringPtr objHmac(WfsDigest::Kind kind, const StringPtr& data, const StringPtr& key) {
    return std::make_shared<std::string>(WfsDigest::hmac(kind, data ? std::string_view(*data) : std::string_view(),
                                                         key ? std::string_view(*key) : std::string_view()));
}

// The input must not be null. Empty input stays empty, so a failed digest passes through as an
// empty string and does not turn into valid-looking text.
StringPtr objBase64(const StringPtr& bytes) {
    std::string out(static_cast<size_t>(WfsObjUtils::base64EncodeMaxLength(static_cast<int>(bytes->size()))), '\0');
    const int written = WfsObjUtils::base64Encode(reinterpret_cast<const unsigned char*>(bytes->data()),
                                                  static_cast<int>(bytes->size()), out.data());
    out.resize(static_cast<size_t>(written));
    return std::make_shared<std::string>(std::move(out));
}

// Digest of the first n bytes of a local file, read in blocks of at most 1 MiB; empty when
// the file cannot be opened or ends (or fails) early.
StringPtr objFileDigest(const char* name, const EVP_MD* type, const StringPtr& path, long n) {
    // Only a regular file: a FIFO at the path is refused at once instead of blocking.
    const int fd = path ? WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY) : -1;
    if (fd < 0) {
        LOG(WARNING) << name << " cannot find file on local disk";
        return std::make_shared<std::string>();
    }
    constexpr long kBlock = 1024 * 1024;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), type, nullptr) == 1;
    std::vector<char> buffer(static_cast<size_t>(kBlock));
    // A zero or negative n reads nothing, and the result is then the digest of empty input, not an
    // error.
    long remaining = n > 0 ? n : 0;
    long offset = 0;
    while (ok && remaining > 0) {
        // pread may return fewer bytes than asked, so the loop advances by what it got. For n =
        // 2.5 MiB and full reads, it asks for 1 MiB, 1 MiB and 0.5 MiB.
        const ssize_t got = ::pread(fd, buffer.data(), static_cast<size_t>(std::min(remaining, kBlock)), offset);
        // Zero is the end of the file and -1 a read error; both leave remaining above zero, which
        // the check after the loop turns into an empty result.
        if (got <= 0) {
            break;
        }
        ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) == 1;
        remaining -= got;
        offset += got;
    }
    ::close(fd);
    // A digest of fewer bytes than asked would look valid but describe other content, so a short
    // read gives no digest at all.
    if (remaining > 0) {
        LOG(WARNING) << name << " reach end of file, readed: " << offset << " , excepted: " << n;
        return std::make_shared<std::string>();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // ok is tested again here because an update that fails on the last block has already brought
    // remaining to zero and so passes the check above.
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(reinterpret_cast<const char*>(digest), length);
}

// The time in UTC or local time, broken down. A UTC time of the years 1000-9999 (every
// signer's time stamp) is reckoned from its day count, without the C library's time zone
// machinery; only the fields the compact forms below write are set then.
struct tm objBrokenDown(long seconds, bool local) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    constexpr long kYear1000 = -30610224000L;   // 1000-01-01T00:00:00Z
    constexpr long kYear10000 = 253402300800L;  // 10000-01-01T00:00:00Z
    if (local) {
        localtime_r(&t, &parts);
    } else if (seconds >= kYear1000 && seconds < kYear10000) {
        // floor rounds towards the earlier day, also before 1970: -1 second falls on day -1, which
        // leaves 86399 seconds in the day, that is 1969-12-31 23:59:59. Plain division would give
        // day 0 and negative hours.
        const auto days =
            std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
        const std::chrono::year_month_day date(days);
        const long inDay = seconds - static_cast<long>(days.time_since_epoch().count()) * 86400;
        // struct tm counts years from 1900 and months from 0. The weekday and day of the year stay
        // zero on this path, so a new format that needs them cannot rely on it.
        parts.tm_year = static_cast<int>(date.year()) - 1900;
        parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
        parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
        parts.tm_hour = static_cast<int>(inDay / 3600);
        parts.tm_min = static_cast<int>(inDay / 60 % 60);
        parts.tm_sec = static_cast<int>(inDay % 60);
    } else {
        gmtime_r(&t, &parts);
    }
    return parts;
}

// "%Y%m%d", then "T%H%M%SZ" when asked, written digit by digit: the signers format a time
// stamp per request, and strftime consults the locale for every field. Years outside
// 1000-9999 (which "%Y" writes with another number of digits) are left to strftime.
size_t objCompactTime(const struct tm& parts, bool withTime, char* text, size_t room) {
    // Returns the number of characters written. The hand-written path adds no terminating zero, so
    // callers must go by the returned length. For example, 5 March 2024, 07:08:09 gives
    // "20240305T070809Z" and 16, or "20240305" and 8 without the time.
    const int year = parts.tm_year + 1900;
    // 17 is the 16 characters of the long form plus the zero that strftime would write. A smaller
    // buffer goes to strftime, which checks the room itself and returns 0 when the text does not
    // fit.
    if (year < 1000 || year > 9999 || room < 17) {
        return std::strftime(text, room, withTime ? "%Y%m%dT%H%M%SZ" : "%Y%m%d", &parts);
    }
    auto two = [](char* at, int value) {
        at[0] = static_cast<char>('0' + value / 10 % 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    two(text, year / 100);
    two(text + 2, year % 100);
    two(text + 4, parts.tm_mon + 1);
    two(text + 6, parts.tm_mday);
    if (!withTime) return 8;
    text[8] = 'T';
    two(text + 9, parts.tm_hour);
    two(text + 11, parts.tm_min);
    two(text + 13, parts.tm_sec);
    text[15] = 'Z';
    return 16;
}

}  // namespace

// The form of an HTTP date with its weekday; "%h" is the short month name. convertGMTtoTimeStamp
// recognizes this value by comparing texts and then switches to the form below, which has no
// weekday.
const StringPtr WfsObjUtils::S3_HEAD_MTIME_FORMAT = std::make_shared<std::string>("%a, %d %h %Y %H:%M:%S GMT");
const StringPtr WfsObjUtils::S3_CCTZ_HEAD_MTIME_FORMAT = std::make_shared<std::string>("%d %h %Y %H:%M:%S GMT");

int WfsObjUtils::urlEncode(char* output, const char* input, int maxLength) {
    return WfsUtil::encode(output, input, maxLength);
}

StringPtr WfsObjUtils::urlEncode(const StringPtr& text, const char* safe) { return WfsUtil::urlEncode(text, safe); }

// Encodes the source path of a copy request, with null giving an empty string. Paths of up to 1024
// bytes are encoded in a stack buffer, and longer ones take the allocating urlEncode.
StringPtr WfsObjUtils::encodeCopySource(const StringPtr& objectPath) {
    constexpr int kMaxSource = 1024;
    if (!objectPath) {
        return std::make_shared<std::string>();
    }
    if (objectPath->size() > static_cast<size_t>(kMaxSource)) {
        // A cut name would copy another object: longer sources are encoded whole.
        return urlEncode(objectPath, "");
    }
    // Percent-encoding turns one byte into at most three characters ("%2F"), so 1024 bytes need at
    // most 3072 characters plus the terminating zero. Raising kMaxSource grows this stack buffer
    // threefold.
    char work[3 * kMaxSource + 1];
    urlEncode(work, objectPath->c_str(), kMaxSource);
    return std::make_shared<std::string>(work);
}

// Each group of three bytes, also a partial last one, becomes four characters, without room for a
// terminating zero. A 16-byte MD5 gives 4 * (18 / 3) = 24, and a 20-byte SHA-1 gives 4 * (22 / 3)
// = 28.
int WfsObjUtils::base64EncodeMaxLength(int count) { return 4 * ((count + 2) / 3); }

// Returns the number of characters written, and output must have room for
// base64EncodeMaxLength(count) of them. No zero is added, so the returned count is the only mark
// of the end.
int WfsObjUtils::base64Encode(const unsigned char* bytes, int count, char* output) {
    if (count <= 0) {
        return 0;
    }
    // EVP_EncodeBlock writes a terminating zero; encode into a scratch buffer to keep the
    // caller's buffer to exactly the characters.
    std::string scratch(static_cast<size_t>(base64EncodeMaxLength(count)) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(scratch.data()), bytes, count);
    std::copy(scratch.data(), scratch.data() + written, output);
    return written;
}

StringPtr WfsObjUtils::toHEX(const StringPtr& bytes, bool upper) {
    auto result = std::make_shared<std::string>();
    if (!bytes) {
        return result;
    }
    const char* digits = upper ? WcomPercentCoding::kUpperHex : kObjLowerHex;
    result->reserve(bytes->size() * 2);
    for (const char ch : *bytes) {
        // Where char is signed, a byte such as 0xAB is negative, and shifting it would give a
        // negative index into digits. As unsigned char it splits into 10 and 11, written as "ab"
        // or "AB".
        const auto c = static_cast<unsigned char>(ch);
        result->push_back(digits[c >> 4]);
        result->push_back(digits[c & 0x0F]);
    }
    return result;
}

StringPtr WfsObjUtils::md5(const unsigned char* bytes, unsigned long count) {
    return objDigest(WfsDigest::Kind::MD5, bytes, count);
}

StringPtr WfsObjUtils::md5WithFile(const StringPtr& path, long n) {
    return objFileDigest("md5WithFile", WfsDigest::algorithm(WfsDigest::Kind::MD5), path, n);
}

// Base64 of the 16 raw digest bytes, not of their hex form, as the Content-MD5 header requires.
// Null text is hashed as empty text, so it still gives a full 24-character value.
StringPtr WfsObjUtils::contentMd5(const StringPtr& text) {
    const std::string empty;
    const std::string& data = text ? *text : empty;
    return objBase64(md5(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
}

// Covers the first n bytes of a file, unlike the overload above, which hashes the text it is
// given. An empty result means that the file could not be read that far or that hashing failed.
StringPtr WfsObjUtils::contentMd5(const StringPtr& path, long n) {
    auto digest = md5WithFile(path, n);
    if (digest->empty()) {
        return digest;
    }
    return objBase64(digest);
}

StringPtr WfsObjUtils::SHA256(const StringPtr& text) {
    const std::string empty;
    const std::string& data = text ? *text : empty;
    return objDigest(WfsDigest::Kind::SHA256, data.data(), data.size());
}

StringPtr WfsObjUtils::SHA256_HEX(const StringPtr& text, bool upper) { return toHEX(SHA256(text), upper); }

// Hashes the first n bytes of the file at path, while the overload with two arguments hashes the
// text itself. The two differ only in n, so leaving it out would hash the file's name.
StringPtr WfsObjUtils::SHA256_HEX(const StringPtr& path, long n, bool upper) {
    auto digest = objFileDigest("SHA256_HEX", WfsDigest::algorithm(WfsDigest::Kind::SHA256), path, n);
    if (digest->empty()) {
        return digest;
    }
    return toHEX(digest, upper);
}

// The result is Base64, while HMAC_SHA256 below returns raw bytes and HMAC_SHA256_HEX returns hex.
// The data comes before the key in all three.
StringPtr WfsObjUtils::HMAC_SHA1(const StringPtr& data, const StringPtr& key) {
    auto mac = objHmac(WfsDigest::Kind::SHA1, data, key);
    if (mac->empty()) {
        return mac;
    }
    return objBase64(mac);
}

// The raw bytes can serve directly as the key of another HMAC, as chained key derivation needs; a
// hex form would give a different key.
StringPtr WfsObjUtils::HMAC_SHA256(const StringPtr& data, const StringPtr& key) {
    return objHmac(WfsDigest::Kind::SHA256, data, key);
}

StringPtr WfsObjUtils::HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key, bool upper) {
    auto mac = objHmac(WfsDigest::Kind::SHA256, data, key);
    if (mac->empty()) {
        return mac;
    }
    return toHEX(mac, upper);
}

// The returned view points into the caller's buffer, so it is valid only as long as that buffer is
// and must not be used as a C string.
std::string_view WfsObjUtils::formatISO8601Time(long seconds, bool local, char (&text)[32]) {
    return {text, objCompactTime(objBrokenDown(seconds, local), true, text, sizeof(text))};
}

StringPtr WfsObjUtils::getISO8601Time(long seconds, bool local) {
    char text[32];
    return std::make_shared<std::string>(formatISO8601Time(seconds, local, text));
}

StringPtr WfsObjUtils::getyyyymmddTime(long seconds, bool local) {
    char text[32];
    return std::make_shared<std::string>(text,
                                         objCompactTime(objBrokenDown(seconds, local), false, text, sizeof(text)));
}

StringPtr WfsObjUtils::getGmtStrTime(long seconds) {
    time_t t = static_cast<time_t>(seconds);
    // Zero stands for the current time, so the epoch itself cannot be formatted through this
    // function.
    if (t == 0) {
        t = std::time(nullptr);
    }
    // A request's Date is formatted per request: the years 1970-9999 are written field by
    // field from the day count, without the C library's time zone machinery and printf.
    if (t >= 0 && t < 253402300800L) {
        const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(t)));
        const std::chrono::year_month_day date(days);
        const long count = static_cast<long>(days.time_since_epoch().count());
        const long inDay = static_cast<long>(t) - count * 86400;
        char text[29];
        // Writes the digits from right to left and pads with zeros: put(5, 2, 7) sets positions 5
        // and 6 to "07". Digits beyond the width would be dropped, so the year must stay below
        // 10000.
        auto put = [&text](int at, int width, long value) {
            for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
        };
        // Day 0 gives index 4, "Thu", and day 3 gives 7 % 7 = 0, "Sun". The count is never
        // negative here because the branch requires t >= 0, so the index stays within the table.
        std::memcpy(text, g_s_wday[(count + 4) % 7], 3);  // 1970-01-01 was a Thursday
        text[3] = ',';
        text[4] = ' ';
        put(5, 2, static_cast<long>(static_cast<unsigned>(date.day())));
        text[7] = ' ';
        std::memcpy(text + 8, g_s_mon[static_cast<unsigned>(date.month()) - 1], 3);
        text[11] = ' ';
        put(12, 4, static_cast<int>(date.year()));
        text[16] = ' ';
        put(17, 2, inDay / 3600);
        text[19] = ':';
        put(20, 2, inDay / 60 % 60);
        text[22] = ':';
        put(23, 2, inDay % 60);
        std::memcpy(text + 25, " GMT", 4);
        return std::make_shared<std::string>(text, sizeof(text));
    }
    // Reached for times before 1970 and from the year 10000 on, where the fixed 29-character
    // layout or the weekday formula above does not hold.
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    const int length =
        std::snprintf(text, sizeof(text), gmt_format, g_s_wday[parts.tm_wday], parts.tm_mday, g_s_mon[parts.tm_mon],
                      parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return std::make_shared<std::string>(text, static_cast<size_t>(std::max(length, 0)));
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
long objDaysFromCivil(long year, unsigned month, unsigned day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    year -= month <= 2;
    // An era is 400 years, after which the calendar repeats, and it always has 146097 days.
    // Subtracting 399 first makes the division round down for negative years.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is
    // 4 and doe is 135080, so 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The common form of an HTTP date after its weekday, "DD Mon YYYY HH:MM:SS GMT", read by
// hand: every HEAD answer carries one, and the general parser costs more than the rest of
// reading the answer. Anything else (other spacing, letter case, out-of-range fields) is
// left to the general parser, so the results never differ.
bool objParseHttpDate(std::string_view text, long* seconds) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    text.remove_prefix(at);
    // The size is tested first, which keeps the fixed offsets below in range. In "02 Jan 1970
    // 00:00:01 GMT" the day is at 0, the month at 3, the year at 7 and the time at 12, and the
    // result is 86401.
    if (text.size() != 24 || text[2] != ' ' || text[6] != ' ' || text[11] != ' ' || text[14] != ':' ||
        text[17] != ':' || text.substr(20) != " GMT") {
        return false;
    }
    const auto number = [&text](size_t from, size_t count, unsigned* out) {
        unsigned value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        *out = value;
        return true;
    };
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const size_t monthAt = kMonths.find(text.substr(3, 3));
    unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // A find can also hit across two names: "anF" is found at 1. Only multiples of 3 are the start
    // of a month, so "Mar" at 6 becomes month 3.
    if (monthAt == std::string_view::npos || monthAt % 3 != 0 || !number(0, 2, &day) || !number(7, 4, &year) ||
        !number(12, 2, &hour) || !number(15, 2, &minute) || !number(18, 2, &second)) {
        return false;
    }
    const auto month = static_cast<unsigned>(monthAt / 3 + 1);
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table holds 29 for February, and only a common year lowers it to 28. 1900 is a common
    // year and 2000 a leap year, by the century rules in leap.
    const unsigned daysInMonth = month == 2 && !leap ? 28 : kDays[month - 1];
    if (day < 1 || day > daysInMonth || hour > 23 || minute > 59 || second > 59) return false;
    *seconds = objDaysFromCivil(year, month, day) * 86400 + hour * 3600L + minute * 60L + second;
    return true;
}

}  // namespace

// Returns seconds since the epoch in UTC, or 0 with a log line when the text cannot be parsed. A
// caller cannot tell that 0 from the epoch itself.
long WfsObjUtils::convertGMTtoTimeStamp(const std::string& time, const std::string& format) {
    static const cctz::time_zone utc = cctz::utc_time_zone();
    // Read in place: every HEAD answer's date comes through here, and only the general
    // parser needs texts of its own.
    std::string_view input = time;
    const std::string* used = &format;
    // Only the standard header format gets this treatment. A date with a weekday loses it, and one
    // without a comma is read by the form that has none. A comma at either end leaves text and
    // format as they are for the general parser.
    if (format == *S3_HEAD_MTIME_FORMAT && !time.empty()) {
        const size_t comma = time.find(',');
        if (comma == std::string::npos) {
            used = S3_CCTZ_HEAD_MTIME_FORMAT.get();
        } else if (comma != 0 && comma != time.size() - 1) {
            // The weekday is never parsed.
            input.remove_prefix(comma + 1);
            used = S3_CCTZ_HEAD_MTIME_FORMAT.get();
        }
    }
    long seconds = 0;
    // Also taken when the caller passes the form without a weekday directly. A false result leaves
    // seconds unused, and the same input goes on to cctz.
    if (*used == *S3_CCTZ_HEAD_MTIME_FORMAT && objParseHttpDate(input, &seconds)) {
        return seconds;
    }
    cctz::time_point<cctz::seconds> point;
    if (!cctz::parse(*used, std::string(input), utc, &point)) {
        LOG(WARNING) << "Failed to parse time " << time << " format " << format;
        return 0;
    }
    return static_cast<long>(point.time_since_epoch().count());
}

// The default is returned only when the header is absent; a header stored with a null value gives
// null.
StringPtr WfsObjUtils::getHeaderStr(HeaderMap& headers, const std::string& key, const StringPtr& defaultValue) {
    auto it = headers.find(key);
    if (it == headers.end()) {
        return defaultValue;
    }
    auto& value = it->second;
    // An ETag usually comes in quotes. They are removed in the map's own string, so later readers
    // of the header see it without them too, and the returned pointer shares that string. A bare
    // pair of quotes, of size 2, is left alone.
    if (value && value->size() > 2 && value->front() == '"') {
        *value = value->substr(1, value->size() - 2);
    }
    return value;
}

int64_t WfsObjUtils::getHeaderInt64(const HeaderMap& headers, const std::string& key) {
    auto it = headers.find(key);
    if (it == headers.end()) {
        return 0;
    }
    // The whole value must be a number: "12abc" is refused rather than read as 12.
    int64_t value = 0;
    // A null value becomes empty text, which has no first character and so ends in the logged
    // failure below. An absent header returned 0 above without a log line.
    const std::string text = it->second ? *it->second : std::string();
    // from_chars does not skip leading blanks, and trailing ones would fail the whole-value test,
    // so both ends are trimmed first: " 42 " is read as 42.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    bool ok = first != std::string::npos;
    if (ok) {
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        // A number too large for 64 bits sets ec and is refused, as is a leading '+', which
        // from_chars does not accept.
        ok = ec == std::errc() && ptr == end;
    }
    if (!ok) {
        LOG(ERROR) << "parse header value failed " << wcomOrNull(it->second);
        return 0;
    }
    return value;
}

// Looks for "true" anywhere in the value, so a header such as ongoing-request="true" counts as
// well. The case matters: "True" gives false.
bool WfsObjUtils::getHeaderBool(const HeaderMap& headers, const std::string& key) {
    auto it = headers.find(key);
    return it != headers.end() && it->second && it->second->find("true") != std::string::npos;
}

long WfsObjUtils::getHeaderTimeStamp(const HeaderMap& headers, const std::string& key) {
    auto it = headers.find(key);
    if (it == headers.end() || !it->second) {
        return 0;
    }
    // The result is in milliseconds, while convertGMTtoTimeStamp returns seconds. An absent or
    // unreadable date gives 0.
    return convertGMTtoTimeStamp(*it->second, *S3_HEAD_MTIME_FORMAT) * 1000;
}

// Trims both ends and reduces inner runs of spaces to one, as canonical header values need: "a
// b" becomes "a b". The end is trimmed in the caller's own string, even though the pointer is
// const. The same pointer comes back unless an inner run forces a new string.
StringPtr WfsObjUtils::stripExcessSpaces(const StringPtr& text) {
    if (objIsEmpty(text)) {
        return text;
    }
    WdoStrUtil::ltrim(text);
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) {
        text->pop_back();
    }
    if (text->find("  ") == std::string::npos) {
        return text;
    }
    auto result = std::make_shared<std::string>();
    result->reserve(text->size());
    for (const char c : *text) {
        // Only the space character is merged; tabs inside the text stay as they are.
        if (c == ' ' && !result->empty() && result->back() == ' ') {
            continue;
        }
        result->push_back(c);
    }
    return result;
}

std::string WfsObjUtils::getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name) {
    rapidxml::xml_node<char>* child = WcomXmlField::child(node, name);
    // The value is copied by its size because rapidxml can be told not to end values with a zero.
    // A missing child and an empty one both give an empty string.
    return child != nullptr ? std::string(child->value(), child->value_size()) : std::string();
}

// Appends to out without clearing it, so prefixes from several result pages can be gathered in one
// list. The list must already exist. An entry without a Prefix child is skipped.
void WfsObjUtils::getCommonPrefix(rapidxml::xml_node<char>* node, std::shared_ptr<std::vector<StringPtr>>& out) {
    if (node == nullptr) {
        return;
    }
    for (auto* prefixes = node->first_node("CommonPrefixes", 0, true); prefixes != nullptr;
         prefixes = prefixes->next_sibling("CommonPrefixes", 0, true)) {
        if (auto* prefix = prefixes->first_node("Prefix", 0, true)) {
            out->push_back(std::make_shared<std::string>(prefix->value(), prefix->value_size()));
        }
    }
}

std::string WfsObjUtils::newXmlBuff(rapidxml::xml_document<char>* doc) {
    std::string text;
    if (doc != nullptr) {
        // Printing without indentation keeps line breaks and tabs between the elements out of the
        // request body.
        rapidxml::print(std::back_inserter(text), *doc, rapidxml::print_no_indenting);
    }
    return text;
}

std::string WfsObjUtils::buildRestoreObjectXml(int days) {
    rapidxml::xml_document<char> doc;
    auto* request = doc.allocate_node(rapidxml::node_element, "RestoreRequest");
    doc.append_node(request);
    // Zero days leaves the element out, giving an empty RestoreRequest; 7 gives
    // <RestoreRequest><Days>7</Days></RestoreRequest>.
    if (days != 0) {
        const std::string daysText = std::to_string(days);
        // rapidxml nodes keep pointers and do not copy text. daysText ends with this block, but
        // the document is printed after it, so the digits are copied into the document's own pool.
        auto* daysNode =
            doc.allocate_node(rapidxml::node_element, "Days",
                              doc.allocate_string(daysText.c_str(), daysText.size() + 1), 0, daysText.size());
        request->append_node(daysNode);
    }
    return newXmlBuff(&doc);
}

// Turns an absolute path into an object key by dropping one leading slash: "/a/b" becomes "a/b",
// and "//a" becomes "/a". The root and a null path give an empty key.
StringPtr WfsObjUtils::pathToKvyPath(const StringPtr& path) {
    if (!path || *path == "/") {
        return std::make_shared<std::string>();
    }
    if (!path->empty() && path->front() == '/') {
        return std::make_shared<std::string>(path->substr(1));
    }
    return std::make_shared<std::string>(*path);
}

// Drops all trailing slashes: "/a/b//" becomes "/a/b". A path made only of slashes is the root and
// stays "/", while an empty or null path stays empty.
StringPtr WfsObjUtils::pathToLegalPath(const StringPtr& path) {
    if (objIsEmpty(path)) {
        return std::make_shared<std::string>();
    }
    const size_t last = path->find_last_not_of('/');
    if (last == std::string::npos) {
        return std::make_shared<std::string>("/");
    }
    return std::make_shared<std::string>(path->substr(0, last + 1));
}

StringPtr WfsObjUtils::getParent(const StringPtr& path) {
    if (path && *path == "/") {
        return std::make_shared<std::string>("/");
    }
    // Trailing slashes go first so that "/a/b/" has the parent "/a" and not "/a/b". A top-level
    // name, a name without a slash and an empty path all have the parent "/".
    auto legal = pathToLegalPath(path);
    const size_t slash = legal->rfind('/');
    if (legal->empty() || slash == std::string::npos || slash == 0) {
        return std::make_shared<std::string>("/");
    }
    return std::make_shared<std::string>(legal->substr(0, slash));
}

// An empty path stays empty and does not become "/", which would name the root. The caller's
// string is left unchanged.
StringPtr WfsObjUtils::maybeAddTrailingSlash(const StringPtr& path) {
    if (objIsEmpty(path)) {
        return std::make_shared<std::string>();
    }
    auto result = std::make_shared<std::string>(*path);
    if (result->back() != '/') {
        result->push_back('/');
    }
    return result;
}

bool WfsObjUtils::isGoogleEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) && *endpoint == ObjEndpointNames::kGoogle;
}

bool WfsObjUtils::isAmazonFIPSGovCloudEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) && (*endpoint == ObjEndpointNames::kAmazonFipsGovCloud ||
                                     *endpoint == ObjEndpointNames::kAmazonFipsGovCloudDualStack);
}

// Includes the FIPS hosts, so a caller that treats those differently has to ask
// isAmazonFIPSGovCloudEndpoint first.
bool WfsObjUtils::isAmazonGovCloudEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) &&
           (*endpoint == ObjEndpointNames::kAmazonGovCloud || isAmazonFIPSGovCloudEndpoint(endpoint));
}

bool WfsObjUtils::isTavlonKvyEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, ObjEndpointNames::kKvyDomain);
}

bool WfsObjUtils::isTencentCosEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, ObjEndpointNames::kCosDomain);
}

bool WfsObjUtils::isHuaweiObsEndpoint(const StringPtr& endpoint) {
    return !objIsEmpty(endpoint) && WdoStrUtil::isEndWith(*endpoint, ObjEndpointNames::kObsDomain);
}

bool WfsObjUtils::isAmazonEndpoint(const StringPtr& endpoint) {
    if (objIsEmpty(endpoint)) {
        return false;
    }
    // The two hosts named here yield no region, so they are compared directly. For other hosts,
    // finding a region is the test itself, so a change to the region patterns also changes which
    // hosts count as Amazon.
    return *endpoint == ObjEndpointNames::kAmazonGlobal || *endpoint == ObjEndpointNames::kAmazonUsEastExternal ||
           !getS3RegionFromURL(endpoint)->empty();
}

StringPtr WfsObjUtils::getS3RegionFromURL(const StringPtr& endpoint) {
    // The dash pattern would take "external-1" from this host as its region, so it is excluded
    // before the patterns run.
    if (objIsEmpty(endpoint) || *endpoint == ObjEndpointNames::kAmazonUsEastExternal) {
        return std::make_shared<std::string>();
    }
    // These hosts are settled before the patterns because the dash pattern would capture
    // "gov-west-1" with a prefix of its own, such as "fips-us-gov-west-1".
    if (*endpoint == ObjEndpointNames::kAmazonGovCloud || isAmazonFIPSGovCloudEndpoint(endpoint)) {
        return std::make_shared<std::string>(ObjEndpointNames::kGovCloudRegion);
    }
    // A load balancer host gives an empty region, and isAmazonEndpoint is therefore false for it.
    if (boost::regex_match(*endpoint, objS3LoadBalancerPattern())) {
        return std::make_shared<std::string>();
    }
    for (const boost::regex* pattern :
         {&objS3DualStackPattern(), &objS3DashPattern(), &objS3ChinaPattern(), &objS3DotPattern()}) {
        if (auto region = objCapture(endpoint, *pattern)) {
            return region;
        }
    }
    return std::make_shared<std::string>();
}

StringPtr WfsObjUtils::getKvyRegionFromURL(const StringPtr& endpoint) {
    static const std::string kInternal = "-internal";
    auto region = objCapture(endpoint, objKvyRegionPattern());
    if (!region) {
        return std::make_shared<std::string>();
    }
    // Internal hosts carry the suffix in the region label: "x-internal" gives "x", the same region
    // as the public host. The captured string is a fresh copy, so cutting it changes nothing else.
    if (WdoStrUtil::isEndWith(*region, kInternal)) {
        region->resize(region->size() - kInternal.size());
    }
    return region;
}

// The pattern needs the host to start with "cos.". A host with a bucket name in front still passes
// isTencentCosEndpoint but gives an empty region here.
StringPtr WfsObjUtils::getCosRegionFromURL(const StringPtr& endpoint) {
    auto region = objCapture(endpoint, objCosRegionPattern());
    return region ? region : std::make_shared<std::string>();
}

StringPtr WfsObjUtils::getObsRegionFromURL(const StringPtr& endpoint) {
    auto region = objCapture(endpoint, objObsRegionPattern());
    return region ? region : std::make_shared<std::string>();
}

// Picks the extractor by the kind of endpoint. An empty result covers an unknown or null host as
// well as a known one whose name holds no region, such as the global Amazon host.
StringPtr WfsObjUtils::getRegionFromEndpoint(const StringPtr& endpoint) {
    if (isAmazonEndpoint(endpoint)) {
        return getS3RegionFromURL(endpoint);
    }
    if (isTavlonKvyEndpoint(endpoint)) {
        return getKvyRegionFromURL(endpoint);
    }
    if (isHuaweiObsEndpoint(endpoint)) {
        return getObsRegionFromURL(endpoint);
    }
    if (isTencentCosEndpoint(endpoint)) {
        return getCosRegionFromURL(endpoint);
    }
    return std::make_shared<std::string>();
}
