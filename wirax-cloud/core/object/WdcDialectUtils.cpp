/*
 * Builds the texts that request signing needs for both object dialects: digests, MACs, canonical
 * query strings and UTC dates. The digest and header methods mostly turn a null string into an
 * empty view and hand the work to WdcUtils or WfsObjUtils, while the query strings and the common
 * UTC dates are produced here. Query text is written straight into the output string through
 * dialectAppendEncoded, and isSubResources decides which of the two query halves a parameter
 * belongs to. Nothing is shared between calls except constant name sets and strings.
 */
#include "wirax-cloud/core/object/WdcDialectUtils.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-cloud/core/WdcUtils.h"

namespace {

using DialectStringPtr = std::shared_ptr<std::string>;

// Built on the first call, which C++ makes safe across threads, and never changed afterwards. A
// name listed here moves from the subResourcesOnly=false text of buildQueryParams to the true one,
// so editing the list changes both texts.
const std::unordered_set<std::string>& dialectKvySubResources() {
    static const std::unordered_set<std::string> names = {
        "acl", "location", "website", "logging", "uploadId", "uploads", "partNumber", "response-content-type",
        "response-content-language", "response-expires", "response-cache-control", "response-content-disposition",
        "response-content-encoding", "lifecycle", "delete", "versions", "versionId",
        // the Kvy object store's own
        "bucketInfo", "stat", "referer", "cors", "restore", "symlink", "qos", "append", "position", "copy", "live",
        "status", "comp", "vod", "startTime", "endTime", "x-kvy-process", "security-token", "objectMeta", "tagging",
        "continuation-token", "bucketArchiveDirectRead"};
    return names;
}

// Shares the first block of names with the Kvy list but lacks names such as "tagging", "cors" and
// "continuation-token"; for S3 those count as ordinary parameters.
const std::unordered_set<std::string>& dialectS3SubResources() {
    static const std::unordered_set<std::string> names = {
        "acl", "location", "website", "logging", "uploadId", "uploads", "partNumber", "response-content-type",
        "response-content-language", "response-expires", "response-cache-control", "response-content-disposition",
        "response-content-encoding", "lifecycle", "delete", "versions", "versionId",
        // S3 only
        "notification", "policy", "replication", "requestPayment", "torrent", "versioning",
        // a restore is signed with its sub-resource, or S3 stores refuse it
        "restore"};
    return names;
}

// "%Y%m%d" (8 characters) or "%Y%m%dT%H%M%SZ" (16) of a UTC time, by arithmetic: signing
// formats these on every attempt, and the C library's broken-down time and strftime cost
// more than the rest of a date's share of a signature.
size_t dialectUtcFormat(int64_t seconds, bool withTime, char* text) {
    // floor, not a plain cast, keeps times before 1970 right: -1 second falls on day -1 with 86399
    // seconds into it, giving 19691231T235959Z. Truncation towards zero would give day 0 and a
    // negative time of day, which has no valid digits.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    const std::chrono::year_month_day date(days);
    const int64_t inDay = seconds - days.time_since_epoch().count() * 86400;
    // Writes the digits from right to left, so short values get leading zeros: put(4, 2, 3) stores
    // '3' at 5 and '0' at 4. Digits beyond the width are dropped silently, which is why callers
    // keep the year within 0..9999.
    auto put = [text](int at, int width, int64_t value) {
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, 4, static_cast<int>(date.year()));
    put(4, 2, static_cast<unsigned>(date.month()));
    put(6, 2, static_cast<unsigned>(date.day()));
    if (!withTime) return 8;
    text[8] = 'T';
    // For 11045 seconds into the day: 11045 / 3600 = 3, 184 % 60 = 4 and 11045 % 60 = 5, hence
    // "030405".
    put(9, 2, inDay / 3600);
    put(11, 2, inDay / 60 % 60);
    put(13, 2, inDay % 60);
    text[15] = 'Z';
    return 16;
}

DialectStringPtr dialectUtcText(int64_t seconds, bool withTime) {
    // At most 16 characters are written and no terminating zero, so the string takes its length
    // from the returned count. The buffer is filled while the arguments are evaluated, before the
    // string's constructor reads it.
    char text[17];
    return std::make_shared<std::string>(text, dialectUtcFormat(seconds, withTime, text));
}

DialectStringPtr dialectEncode(const DialectStringPtr& text, const char* safe) {
    return WfsObjUtils::urlEncode(text, safe);
}

// WfsObjUtils::urlEncode of the text appended to out: query strings are built from many
// short pieces, and each would otherwise be copied into a string of its own and encoded
// into another.
void dialectAppendEncoded(std::string& out, std::string_view text, std::string_view keep) {
    // Grows out to the worst case, three characters for each byte, encodes in place and cuts off
    // the rest: "a/b" with nothing kept reserves 9 characters and uses 5, "a%2Fb". The text must
    // not be a view into out itself, because the resize can move that buffer.
    const size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* const end = WcomPercentCoding::encode(text, keep, out.data() + start);
    out.resize(static_cast<size_t>(end - out.data()));
}

// The view borrows the string's characters, so it is valid only while the caller's pointer keeps
// that string alive and unchanged.
std::string_view dialectText(const DialectStringPtr& text) {
    return text ? std::string_view(*text) : std::string_view();
}

// Held as std::string because the map's lookups take one; a literal would build a temporary on
// each call.
const std::string kDialectAppend = "append";
const std::string kDialectPosition = "position";

}  // namespace

template <WdcObjectType D>
int WdcDialectUtils<D>::base64EncodeMaxLength(int n) {
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8, and
    // 0 bytes give 0. A terminating zero is not counted.
    return (n + 2) / 3 * 4;
}

template <WdcObjectType D>
int WdcDialectUtils<D>::base64Encode(const unsigned char* bytes, int n, char* output) {
    return WfsObjUtils::base64Encode(bytes, n, output);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::md5(const unsigned char* bytes, size_t count) {
    return WdcUtils::md5(bytes, count);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::md5WithFile(const StringPtr& path, int64_t length,
                                                                       uint64_t offset) {
    return WdcUtils::digestFile(WdcUtils::Digest::MD5, "md5WithFile", path, length, offset);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::contentMd5(std::string_view body) {
    auto digest = WdcUtils::digest(WdcUtils::Digest::MD5, body);
    // Encodes the 16 raw digest bytes, as Content-MD5 requires, not their hex text.
    return std::make_shared<std::string>(WdcUtils::base64(*digest));
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::contentMd5(const StringPtr& body) {
    return contentMd5(body ? std::string_view(*body) : std::string_view());
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::contentMd5(const StringPtr& path, int64_t length,
                                                                      uint64_t offset) {
    // A failed digest is an empty string and its Base64 is empty too, so failure stays distinct
    // from an empty body, whose MD5 still gives 24 characters.
    return std::make_shared<std::string>(WdcUtils::base64(*md5WithFile(path, length, offset)));
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::SHA256(const StringPtr& text) {
    // The result is the 32 raw bytes. A null text is hashed like an empty one and so yields the
    // digest of zero bytes, not an empty string.
    return WdcUtils::digest(WdcUtils::Digest::SHA256, text ? std::string_view(*text) : std::string_view());
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::toHEX(const StringPtr& bytes, bool upper) {
    return WdcUtils::toHex(bytes ? std::string_view(*bytes) : std::string_view(), upper);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::SHA256_HEX(std::string_view bytes, bool upper) {
    return WdcUtils::toHex(*WdcUtils::digest(WdcUtils::Digest::SHA256, bytes), upper);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::SHA256_HEX(const StringPtr& text, bool upper) {
    return SHA256_HEX(text ? std::string_view(*text) : std::string_view(), upper);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::SHA256_HEX(const StringPtr& path, int64_t length, bool upper,
                                                                      uint64_t offset) {
    auto digest = WdcUtils::digestFile(WdcUtils::Digest::SHA256, "SHA256_HEX", path, length, offset);
    return WdcUtils::toHex(*digest, upper);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::HMAC_SHA1(const StringPtr& data, const StringPtr& key) {
    // The flag picks the hash: false for SHA-1 here, true for SHA-256 in HMAC_SHA256.
    auto mac = WdcUtils::hmac(false, data ? std::string_view(*data) : std::string_view(),
                              key ? std::string_view(*key) : std::string_view());
    // An empty MAC is passed on as it is; a 20-byte one becomes 28 characters.
    return mac->empty() ? mac : std::make_shared<std::string>(WdcUtils::base64(*mac));
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::HMAC_SHA256(const StringPtr& data, const StringPtr& key) {
    // Stays raw bytes, unlike HMAC_SHA1's Base64, so that the result can serve as the key of the
    // next HMAC, as version-4 key derivation does. Encoding it here would change each later key in
    // that chain.
    return WdcUtils::hmac(true, data ? std::string_view(*data) : std::string_view(),
                          key ? std::string_view(*key) : std::string_view());
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key,
                                                                           bool upper) {
    return WdcUtils::toHex(*HMAC_SHA256(data, key), upper);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::urlEncode(const StringPtr& text, const char* safe) {
    return dialectEncode(text, safe);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::encodeCopySource(const StringPtr& text) {
    // With no byte kept, the slashes are encoded as well: "dir/a b" becomes "dir%2Fa%20b".
    return dialectEncode(text, "");
}

template <WdcObjectType D>
bool WdcDialectUtils<D>::isSubResources(const std::string& name) {
    // D is fixed at compile time, so each instantiation consults one list only.
    const auto& names = D == WDC_OBJECT_TYPE_KVY ? dialectKvySubResources() : dialectS3SubResources();
    return names.count(name) != 0;
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::buildQueryParams(const QueryMap& params,
                                                                            bool subResourcesOnly,
                                                                            char firstSeparator) {
    auto result = std::make_shared<std::string>();
    appendQueryParams(*result, params, subResourcesOnly, firstSeparator);
    return result;
}

template <WdcObjectType D>
void WdcDialectUtils<D>::appendQueryParams(std::string& out, const QueryMap& params, bool subResourcesOnly,
                                           char firstSeparator) {
    if (params.empty()) return;
    // This form needs both names and then replaces the whole selection: with append, position "5"
    // and acl present, and '?' as separator, the text is "?append&position=5" and acl is not
    // written. With append alone, the general rules below apply.
    if (subResourcesOnly && params.count(kDialectAppend) != 0) {
        if (const auto position = params.find(kDialectPosition); position != params.end()) {
            // The append form keeps the position exactly as it was given.
            out.push_back(firstSeparator);
            out.append("append&position=").append(dialectText(position->second));
            return;
        }
    }
    bool first = true;
    // A null and an empty value both give the bare name, without "=". The separator depends on the
    // flag and not on out being empty, since out may already hold the text before the query.
    const auto put = [&](const typename QueryMap::value_type& entry) {
        out.push_back(first ? firstSeparator : '&');
        first = false;
        dialectAppendEncoded(out, entry.first, "");
        if (entry.second && !entry.second->empty()) {
            out.push_back('=');
            dialectAppendEncoded(out, *entry.second, "");
        }
    };
    if (D == WDC_OBJECT_TYPE_S3) {
        // Holds pointers into params, which stays unchanged during the call, so no name or value
        // is copied for sorting.
        std::vector<const typename QueryMap::value_type*> selected;
        for (const auto& entry : params) {
            // The equality serves both halves: true picks the listed names, false picks the
            // others, so a parameter lands in exactly one of the two texts.
            if (isSubResources(entry.first) == subResourcesOnly) selected.push_back(&entry);
        }
        // Orders by byte value. For example, uploadId "a/b" and partNumber "2" with '?' as
        // separator give "?partNumber=2&uploadId=a%2Fb".
        std::sort(selected.begin(), selected.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : selected) put(*entry);
        return;
    }
    // Kvy parameters go in the map's order: nothing to collect.
    for (const auto& entry : params) {
        // The order is that of an unordered_map, so two maps with equal pairs can yield different
        // texts.
        if (isSubResources(entry.first) == subResourcesOnly) put(entry);
    }
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::buildQueryParamsV4(const QueryMap& params) {
    auto result = std::make_shared<std::string>();
    if (params.empty()) return result;
    if (D == WDC_OBJECT_TYPE_KVY) {
        // Sorted by the encoded names. Encoding is one to one ('%' itself is always
        // encoded), so no two parameters share an encoded name.
        std::vector<std::pair<std::string, const StringPtr*>> sorted;
        sorted.reserve(params.size());
        for (const auto& [name, value] : params) {
            // Encoding can change the order, so it has to come before the sort: "ab" sorts before
            // "a{" as given, but "a%7B" sorts before "ab" once encoded.
            std::string encoded;
            // A "/" in a name is kept, while in a value it becomes "%2F" below.
            dialectAppendEncoded(encoded, name, "/");
            // The loop binds by reference, so this address points at the map's own entry and
            // outlives the iteration. Binding by value would leave a dangling pointer.
            sorted.emplace_back(std::move(encoded), &value);
        }
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, value] : sorted) {
            if (!result->empty()) result->push_back('&');
            result->append(name);
            // Kvy leaves out the "=" when there is no value: a null "uploads" gives "uploads" here
            // and "uploads=" in the S3 form.
            if (*value && !(*value)->empty()) {
                result->push_back('=');
                dialectAppendEncoded(*result, **value, "");
            }
        }
        return result;
    }
    std::vector<const QueryMap::value_type*> sorted;
    for (const auto& entry : params) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : sorted) {
        if (!result->empty()) result->push_back('&');
        dialectAppendEncoded(*result, entry->first, "");
        // Written even for a null or empty value, because the version-4 canonical query of S3
        // requires the "=" after each name.
        result->push_back('=');
        if (entry->second && !entry->second->empty()) dialectAppendEncoded(*result, *entry->second, "");
    }
    return result;
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::stripExcessSpaces(const StringPtr& text) {
    return WfsObjUtils::stripExcessSpaces(text);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::getHeaderStr(const HeaderMap& headers,
                                                                        const std::string& name,
                                                                        const StringPtr& defaultValue) {
    return WdcUtils::getHeaderStr(headers, name, defaultValue);
}

template <WdcObjectType D>
int64_t WdcDialectUtils<D>::getHeaderInt64(const HeaderMap& headers, const std::string& name) {
    return WdcUtils::getHeaderInt64(headers, name);
}

template <WdcObjectType D>
bool WdcDialectUtils<D>::getHeaderBool(const HeaderMap& headers, const std::string& name) {
    return WdcUtils::getHeaderBool(headers, name);
}

template <WdcObjectType D>
int64_t WdcDialectUtils<D>::getHeaderTimeStamp(const HeaderMap& headers, const std::string& name) {
    return WdcUtils::getHeaderTimeStamp(headers, name);
}

template <WdcObjectType D>
int64_t WdcDialectUtils<D>::convertGMTtoTimeStamp(const std::string& text, const std::string& format) {
    return WdcUtils::convertGMTtoTimeStamp(text, format);
}

// The lower bound is the first second of year 0 and is included; the upper one is the first second
// of year 10000 and is not. So 253402300799 is the last time formatted here, "99991231T235959Z";
// one second more would need a fifth year digit.
template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::getISO8601Time(int64_t seconds, bool local) {
    // Years outside 0..9999 (and local time) go through the C library.
    if (local || seconds < -62167219200LL || seconds >= 253402300800LL) {
        return WfsObjUtils::getISO8601Time(static_cast<long>(seconds), local);
    }
    return dialectUtcText(seconds, true);
}

template <WdcObjectType D>
std::string_view WdcDialectUtils<D>::formatISO8601Time(int64_t seconds, bool local, char (&text)[32]) {
    // Must keep the same bounds as getISO8601Time, so that both methods give the same text for the
    // same time.
    if (local || seconds < -62167219200LL || seconds >= 253402300800LL) {
        return WfsObjUtils::formatISO8601Time(static_cast<long>(seconds), local, text);
    }
    // The view covers 16 characters of the caller's array, without a terminating zero, and is
    // valid only as long as that array is alive and not overwritten.
    return {text, dialectUtcFormat(seconds, true, text)};
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::getyyyymmddTime(int64_t seconds, bool local) {
    // For a UTC time this is the first 8 characters of getISO8601Time's text: 1704164645 gives
    // "20240102" and "20240102T030405Z". A signature that uses both must take them from one
    // seconds value, or they can disagree around midnight.
    if (local || seconds < -62167219200LL || seconds >= 253402300800LL) {
        return WfsObjUtils::getyyyymmddTime(static_cast<long>(seconds), local);
    }
    return dialectUtcText(seconds, false);
}

template <WdcObjectType D>
typename WdcDialectUtils<D>::StringPtr WdcDialectUtils<D>::getGmtStrTime(int64_t seconds) {
    return WfsObjUtils::getGmtStrTime(static_cast<long>(seconds));
}

// The member bodies exist only in this source and the header declares both instantiations extern,
// so these lines supply the code other sources link to. Another dialect would need its line here
// and in the header.
template class WdcDialectUtils<WDC_OBJECT_TYPE_KVY>;
template class WdcDialectUtils<WDC_OBJECT_TYPE_S3>;
