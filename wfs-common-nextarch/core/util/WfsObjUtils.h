#pragma once

#include "wirax-base/core/WcomHeaderMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// Helpers for object stores and their REST dialects: digests and MACs (OpenSSL EVP), hex
// and Base64 text, URL encoding, request and response time formats, typed response-header
// access, small XML helpers, path-to-key conversion and the classification of endpoint
// hosts with the signing region they imply. All static; any thread. getHeaderStr and
// stripExcessSpaces change the string they are given.
class WfsObjUtils {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = WcomHeaderMap;

    // The HTTP date of a response header, and the same without the weekday (the form parsed).
    static const StringPtr S3_HEAD_MTIME_FORMAT;
    static const StringPtr S3_CCTZ_HEAD_MTIME_FORMAT;

    // Unreserved bytes are copied, every other byte becomes "%XX"; -1 (output cut at
    // maxLength input bytes) when the input is longer. output holds 3 * maxLength + 1 bytes.
    static int urlEncode(char* output, const char* input, int maxLength);
    // The same without a limit; bytes listed in safe are copied as well.
    static StringPtr urlEncode(const StringPtr& text, const char* safe);
    // The object path of a copy source, every reserved byte (the slash too) encoded.
    static StringPtr encodeCopySource(const StringPtr& objectPath);
    static int base64EncodeMaxLength(int count);
    // Standard Base64 with '=' padding; returns the characters written (no terminating zero).
    static int base64Encode(const unsigned char* bytes, int count, char* output);
    static StringPtr toHEX(const StringPtr& bytes, bool upper);

    static StringPtr md5(const unsigned char* bytes, unsigned long count);
    // The raw MD5 of the first n bytes of a local file; empty when it cannot be opened or
    // holds fewer than n bytes.
    static StringPtr md5WithFile(const StringPtr& path, long n);
    static StringPtr contentMd5(const StringPtr& text);
    static StringPtr contentMd5(const StringPtr& path, long n);
    static StringPtr SHA256(const StringPtr& text);
    static StringPtr SHA256_HEX(const StringPtr& text, bool upper);
    static StringPtr SHA256_HEX(const StringPtr& path, long n, bool upper);
    // The first argument is the data, the second the key; empty when the MAC fails.
    static StringPtr HMAC_SHA1(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key, bool upper);

    // "%Y%m%dT%H%M%SZ" and "%Y%m%d", in UTC or local time.
    static StringPtr getISO8601Time(long seconds, bool local);
    // The same text written into text, without an allocation; the view is into text.
    static std::string_view formatISO8601Time(long seconds, bool local, char (&text)[32]);
    static StringPtr getyyyymmddTime(long seconds, bool local);
    // "Thu, 01 Jan 1970 00:00:00 GMT" with English names; 0 means now.
    static StringPtr getGmtStrTime(long seconds);
    // Seconds since the epoch of a UTC time text; 0 (with a warning) when it does not parse.
    static long convertGMTtoTimeStamp(const std::string& time, const std::string& format);

    // The header's value (a quoted value is unquoted in the map itself), or the default.
    static StringPtr getHeaderStr(HeaderMap& headers, const std::string& key, const StringPtr& defaultValue);
    // 0 when absent or not a number.
    static int64_t getHeaderInt64(const HeaderMap& headers, const std::string& key);
    // True when the value contains "true".
    static bool getHeaderBool(const HeaderMap& headers, const std::string& key);
    // Milliseconds of an HTTP date header; 0 when absent.
    static long getHeaderTimeStamp(const HeaderMap& headers, const std::string& key);
    // Trimmed in place; runs of blanks reduced to one (then in a new string).
    static StringPtr stripExcessSpaces(const StringPtr& text);

    // The value of the first child with the name (any first child for a null name).
    static std::string getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name);
    // Appends the "Prefix" of every "CommonPrefixes" child.
    static void getCommonPrefix(rapidxml::xml_node<char>* node, std::shared_ptr<std::vector<StringPtr>>& out);
    static std::string newXmlBuff(rapidxml::xml_document<char>* doc);
    // <RestoreRequest/> for 0 days, else <RestoreRequest><Days>N</Days></RestoreRequest>.
    static std::string buildRestoreObjectXml(int days);

    static StringPtr pathToKvyPath(const StringPtr& path);
    // Without trailing '/'; "/" and texts made only of '/' give "/".
    static StringPtr pathToLegalPath(const StringPtr& path);
    static StringPtr getParent(const StringPtr& path);
    static StringPtr maybeAddTrailingSlash(const StringPtr& path);

    static bool isGoogleEndpoint(const StringPtr& endpoint);
    static bool isAmazonGovCloudEndpoint(const StringPtr& endpoint);
    static bool isAmazonFIPSGovCloudEndpoint(const StringPtr& endpoint);
    static bool isAmazonEndpoint(const StringPtr& endpoint);
    static bool isTavlonKvyEndpoint(const StringPtr& endpoint);
    static bool isTencentCosEndpoint(const StringPtr& endpoint);
    static bool isHuaweiObsEndpoint(const StringPtr& endpoint);
    static StringPtr getS3RegionFromURL(const StringPtr& endpoint);
    static StringPtr getKvyRegionFromURL(const StringPtr& endpoint);
    static StringPtr getCosRegionFromURL(const StringPtr& endpoint);
    static StringPtr getObsRegionFromURL(const StringPtr& endpoint);
    static StringPtr getRegionFromEndpoint(const StringPtr& endpoint);
};
