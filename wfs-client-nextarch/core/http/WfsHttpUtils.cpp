/*
 * Builds the query text of request URLs and signatures and extracts the region from an endpoint's
 * host name. Encoding, time, digest and space-stripping calls are thin forwards to WfsObjUtils and
 * WfsUtil. buildQueryParams selects keys through isSubResources and encodes them under a length
 * limit, while buildQueryParamsV4 takes every key, has no such limit and sorts. The calls share
 * only constants, so they need no particular order.
 */
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

const std::string WfsHttpUtils::DATA_LAKE_ENDPOINT_DOMAIN = "dls.tavlonkvy.com";

namespace {

// Membership decides which selection of buildQueryParams a key falls into: adding a name moves
// that parameter from the text built with subResourcesOnly false to the one built with true.
constexpr const char* kSubResources[] = {
    "acl",
    "location",
    "bucketInfo",
    "stat",
    "referer",
    "cors",
    "website",
    "restore",
    "logging",
    "symlink",
    "qos",
    "uploadId",
    "uploads",
    "partNumber",
    "response-content-type",
    "response-content-language",
    "response-expires",
    "response-cache-control",
    "response-content-disposition",
    "response-content-encoding",
    "append",
    "position",
    "lifecycle",
    "delete",
    "copy",
    "live",
    "status",
    "comp",
    "vod",
    "startTime",
    "endTime",
    "x-kvy-process",
    "security-token",
    "objectMeta",
    "versions",
    "versionId",
    "dfs",
    "dfssecurity",
    "dfsadmin",
};

constexpr int kQueryArgLimit = 1024;

// Encodes text into out with the limit of the query builder; false when it is too long.
bool httpEncodeArg(const std::string& text, std::string& out) {
    if (text.size() > static_cast<size_t>(kQueryArgLimit)) return false;
    // Percent-encoding turns a byte into at most three characters, so 1024 bytes need up to 3072
    // plus the terminator; the array holds 3088.
    char buffer[3 * kQueryArgLimit + 16];
    if (WfsUtil::encode(buffer, text.c_str(), kQueryArgLimit) != 0) return false;
    out.assign(buffer);
    return true;
}

}  // namespace

int WfsHttpUtils::urlEncode(char* out, const char* in, int len) { return WfsObjUtils::urlEncode(out, in, len); }

WfsHttpUtils::StringPtr WfsHttpUtils::urlEncode(const StringPtr& text, const char* safe) {
    return WfsObjUtils::urlEncode(text, safe);
}

int WfsHttpUtils::urlDecode(const char* in, char* out) {
    // Null input decodes to an empty string with result 0, so out needs room for at least the
    // terminator.
    if (in == nullptr) {
        out[0] = '\0';
        return 0;
    }
    return WfsUtil::decode(in, out);
}

// Compares the whole key, case included: "uploadId" matches, "uploadid" does not.
bool WfsHttpUtils::isSubResources(const std::string& key) {
    return std::any_of(std::begin(kSubResources), std::end(kSubResources),
                       [&key](const char* name) { return key == name; });
}

WfsHttpUtils::StringPtr WfsHttpUtils::getISO8601Time(long seconds, bool local) {
    return WfsObjUtils::getISO8601Time(seconds, local);
}

std::string_view WfsHttpUtils::formatISO8601Time(long seconds, bool local, char (&text)[32]) {
    return WfsObjUtils::formatISO8601Time(seconds, local, text);
}

WfsHttpUtils::StringPtr WfsHttpUtils::getyyyymmddTime(long seconds, bool local) {
    return WfsObjUtils::getyyyymmddTime(seconds, local);
}

WfsHttpUtils::StringPtr WfsHttpUtils::getGmtStrTime() { return WfsObjUtils::getGmtStrTime(0); }

WfsHttpUtils::StringPtr WfsHttpUtils::SHA256(const StringPtr& text) { return WfsObjUtils::SHA256(text); }

WfsHttpUtils::StringPtr WfsHttpUtils::toHEX(const StringPtr& bytes, bool upper) {
    return WfsObjUtils::toHEX(bytes, upper);
}

WfsHttpUtils::StringPtr WfsHttpUtils::SHA256_HEX(std::string_view text, bool upper) {
    return WfsObjUtils::SHA256_HEX(std::make_shared<std::string>(text), upper);
}

WfsHttpUtils::StringPtr WfsHttpUtils::SHA256_HEX(const StringPtr& text, bool upper) {
    // A null text is hashed as an empty one instead of being passed on as null.
    return WfsObjUtils::SHA256_HEX(text ? text : std::make_shared<std::string>(), upper);
}

WfsHttpUtils::StringPtr WfsHttpUtils::HMAC_SHA1(const StringPtr& data, const StringPtr& key) {
    return WfsObjUtils::HMAC_SHA1(data, key);
}

WfsHttpUtils::StringPtr WfsHttpUtils::HMAC_SHA256(const StringPtr& data, const StringPtr& key) {
    return WfsObjUtils::HMAC_SHA256(data, key);
}

WfsHttpUtils::StringPtr WfsHttpUtils::HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key, bool upper) {
    return WfsObjUtils::HMAC_SHA256_HEX(data, key, upper);
}

WfsHttpUtils::StringPtr WfsHttpUtils::stripExcessSpaces(const StringPtr& text) {
    return WfsObjUtils::stripExcessSpaces(text);
}

// One call writes either the sub-resource keys or the others. With '?' as firstSeparator and the
// keys "acl" (no value) and "a" = "1", true gives "?acl" and false gives "?a=1". When no key
// qualifies the result is empty, without a separator.
WfsHttpUtils::StringPtr WfsHttpUtils::buildQueryParams(const QueryMap& params, bool subResourcesOnly,
                                                       char firstSeparator) {
    auto result = std::make_shared<std::string>();
    // The two keys together take a fixed form, such as "?append&position=42", that does not depend
    // on the order of the unordered map. Other parameters are left out of this result.
    if (subResourcesOnly && params.count("append") != 0 && params.count("position") != 0) {
        const auto& position = params.at("position");
        result->push_back(firstSeparator);
        result->append("append&position=");
        if (position) result->append(*position);
        return result;
    }
    char separator = firstSeparator;
    for (const auto& [key, value] : params) {
        if (isSubResources(key) != subResourcesOnly) continue;
        std::string encodedKey;
        if (!httpEncodeArg(key, encodedKey)) {
            LOG(WARNING) << "query params args too big, value: " << key;
            // The text gathered so far is dropped, so no truncated query is returned. An empty
            // result can also mean that no key qualified; only the warning tells the two apart.
            return std::make_shared<std::string>();
        }
        result->push_back(separator);
        result->append(encodedKey);
        if (value && !value->empty()) {
            std::string encodedValue;
            if (!httpEncodeArg(*value, encodedValue)) {
                LOG(WARNING) << "query params args too big, value: " << *value;
                return std::make_shared<std::string>();
            }
            result->push_back('=');
            result->append(encodedValue);
        }
        // Switched only after a key was written, so skipped keys do not use up firstSeparator.
        separator = '&';
    }
    return result;
}

WfsHttpUtils::StringPtr WfsHttpUtils::buildQueryParamsV4(const QueryMap& params) {
    // Sorted by encoded key, since encoding can change the order: "a{" sorts after "ab", but its
    // encoded form "a%7B" sorts before it.
    std::map<std::string, std::string> sorted;
    for (const auto& [key, value] : params) {
        // A slash stays in a key but becomes "%2F" in a value. A null value counts as empty and
        // leaves the bare key.
        auto encodedKey = urlEncode(std::make_shared<std::string>(key), "/");
        auto encodedValue = urlEncode(value ? value : std::make_shared<std::string>(), "");
        sorted.emplace(*encodedKey, *encodedValue);
    }
    auto result = std::make_shared<std::string>();
    for (const auto& [key, value] : sorted) {
        if (!result->empty()) result->push_back('&');
        result->append(key);
        if (!value.empty()) {
            result->push_back('=');
            result->append(value);
        }
    }
    return result;
}

WfsHttpUtils::StringPtr WfsHttpUtils::getKvyRegionFromURL(const StringPtr& endpoint) {
    if (!endpoint || endpoint->empty()) return std::make_shared<std::string>();
    // The domain's dots are matched literally, so a look-alike host yields no region.
    std::string domain;
    for (char c : DATA_LAKE_ENDPOINT_DOMAIN) {
        if (c == '.') domain += '\\';
        domain += c;
    }
    // Compiled once, on the first call. The whole endpoint must match, so a port or path after the
    // domain gives an empty region. The capture takes everything before the domain, dots included:
    // "a.b" in front of it yields "a.b".
    static const std::regex pattern("^(.*?)\\." + domain + "$");
    std::smatch match;
    if (std::regex_match(*endpoint, match, pattern)) return std::make_shared<std::string>(match[1].str());
    return std::make_shared<std::string>();
}

WfsHttpUtils::StringPtr WfsHttpUtils::getRegionFromEndpoint(const StringPtr& endpoint) {
    return getKvyRegionFromURL(endpoint);
}
