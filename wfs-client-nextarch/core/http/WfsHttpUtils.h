#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Stateless helpers that address and sign namespace requests: percent-encoding, the
// sub-resource query keys, the signature time formats, SHA-256 and HMAC digests, header
// value clean-up, the two query builders and the region of an endpoint. Any thread; only
// stripExcessSpaces changes its argument.
class WfsHttpUtils {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using QueryMap = std::unordered_map<std::string, StringPtr>;

    // Buffer form: out holds 3 * len + 1 bytes; -1 when in is longer than len bytes.
    static int urlEncode(char* out, const char* in, int len);
    // Unreserved bytes and those in safe stay; every other byte becomes "%XX".
    static StringPtr urlEncode(const StringPtr& text, const char* safe);
    static int urlDecode(const char* in, char* out);
    static bool isSubResources(const std::string& key);

    static StringPtr getISO8601Time(long seconds, bool local);
    // "YYYYMMDDTHHMMSSZ" written into text (no allocation); the view is into text.
    static std::string_view formatISO8601Time(long seconds, bool local, char (&text)[32]);
    static StringPtr getyyyymmddTime(long seconds, bool local);
    static StringPtr getGmtStrTime();

    static StringPtr SHA256(const StringPtr& text);
    static StringPtr toHEX(const StringPtr& bytes, bool upper);
    static StringPtr SHA256_HEX(std::string_view text, bool upper);
    static StringPtr SHA256_HEX(const StringPtr& text, bool upper);
    // data first, key second; empty when the digest fails.
    static StringPtr HMAC_SHA1(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256(const StringPtr& data, const StringPtr& key);
    static StringPtr HMAC_SHA256_HEX(const StringPtr& data, const StringPtr& key, bool upper);

    // Trims the caller's string in place; runs of blanks inside become one (in a new string).
    static StringPtr stripExcessSpaces(const StringPtr& text);

    // The query text of the URL and of the V1 signature, in the map's order; empty (with a
    // warning) when a key or value is longer than 1024 bytes.
    static StringPtr buildQueryParams(const QueryMap& params, bool subResourcesOnly, char firstSeparator);
    // The canonical query of V4: encoded keys in byte order, "k" or "k=v", joined by "&".
    static StringPtr buildQueryParamsV4(const QueryMap& params);

    // The region of an endpoint "<region>.<data-lake domain>"; empty when it does not match.
    static StringPtr getKvyRegionFromURL(const StringPtr& endpoint);
    static StringPtr getRegionFromEndpoint(const StringPtr& endpoint);
    // The data-lake service's endpoint domain the region is taken from.
    static const std::string DATA_LAKE_ENDPOINT_DOMAIN;
};
