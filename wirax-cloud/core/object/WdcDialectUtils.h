#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wirax-base/core/WcomHeaderMap.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"

// The helpers that the two dialect classes WdcKvyUtils and WdcS3Utils both carry: digests
// and encodings, percent-encoding and the canonical query strings, header-value
// normalisation, typed response headers and the time formats of signing. Where the
// dialects differ (sub-resource lists, parameter order, the version-4 query) the dialect
// parameter selects the rule. All static and stateless; any thread.
template <WdcObjectType Dialect>
class WdcDialectUtils {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using QueryMap = std::unordered_map<std::string, StringPtr>;
    using HeaderMap = WcomHeaderMap;

    // Digests and encodings.
    static int base64EncodeMaxLength(int n);
    // Writes 4 * ceil(n / 3) characters, no terminating zero; returns their number.
    static int base64Encode(const unsigned char* bytes, int n, char* output);
    static StringPtr md5(const unsigned char* bytes, size_t count);
    // The raw MD5 of `length` bytes of a regular local file from `offset`; empty on failure.
    static StringPtr md5WithFile(const StringPtr& path, int64_t length, uint64_t offset = 0);
    // The Content-MD5 text (Base64 of the MD5, 24 characters) of a body.
    static StringPtr contentMd5(std::string_view body);
    static StringPtr contentMd5(const StringPtr& body);
    // ... of a local file range; empty when the file cannot be digested.
    static StringPtr contentMd5(const StringPtr& path, int64_t length, uint64_t offset = 0);
    static StringPtr SHA256(const StringPtr& text);
    static StringPtr toHEX(const StringPtr& bytes, bool upper);
    static StringPtr SHA256_HEX(std::string_view bytes, bool upper);
    static StringPtr SHA256_HEX(const StringPtr& text, bool upper);
    // ... of a local file range; empty when the file cannot be digested.
    static StringPtr SHA256_HEX(const StringPtr& path, int64_t length, bool upper, uint64_t offset = 0);
    // The message comes first, the key second. Base64 text of the 20-byte MAC.
    static StringPtr HMAC_SHA1(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key, bool upper);

    // Percent-encoding: letters, digits and "-._~" stay, and so do the bytes in `safe`;
    // every other byte becomes "%XX" (upper-case hex).
    static StringPtr urlEncode(const StringPtr& text, const char* safe);
    static StringPtr encodeCopySource(const StringPtr& text);
    // Exact, case-sensitive membership in the dialect's list of sub-resources.
    static bool isSubResources(const std::string& name);
    // The sub-resources (flag true) or the other parameters (flag false) as
    // separator + name[=value] joined by "&"; empty when none is selected.
    static StringPtr buildQueryParams(const QueryMap& params, bool subResourcesOnly, char firstSeparator);
    // The same text appended to `out` (its first separator is firstSeparator whatever `out`
    // holds already).
    static void appendQueryParams(std::string& out, const QueryMap& params, bool subResourcesOnly, char firstSeparator);
    // The canonical query of the version-4 signatures, every parameter, sorted.
    static StringPtr buildQueryParamsV4(const QueryMap& params);
    // Trims the given string in place and collapses runs of blanks (then into a new string).
    static StringPtr stripExcessSpaces(const StringPtr& text);

    // Response headers and times.
    static StringPtr getHeaderStr(const HeaderMap& headers, const std::string& name, const StringPtr& defaultValue);
    static int64_t getHeaderInt64(const HeaderMap& headers, const std::string& name);
    static bool getHeaderBool(const HeaderMap& headers, const std::string& name);
    static int64_t getHeaderTimeStamp(const HeaderMap& headers, const std::string& name);
    static int64_t convertGMTtoTimeStamp(const std::string& text, const std::string& format);
    // "%Y%m%dT%H%M%SZ" and "%Y%m%d" of a time in seconds, UTC unless `local`.
    static StringPtr getISO8601Time(int64_t seconds, bool local);
    // getISO8601Time written into text, without allocating; the text's part that holds it.
    static std::string_view formatISO8601Time(int64_t seconds, bool local, char (&text)[32]);
    static StringPtr getyyyymmddTime(int64_t seconds, bool local);
    // "Tue, 02 Jan 2024 03:04:05 GMT"; 0 means now.
    static StringPtr getGmtStrTime(int64_t seconds);
};

extern template class WdcDialectUtils<WDC_OBJECT_TYPE_KVY>;
extern template class WdcDialectUtils<WDC_OBJECT_TYPE_S3>;
