#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

class WdcObjectHttpRequest;

// The Kvy dialect's default signature, "KVY4-HMAC-SHA256": a canonical request (verb, the
// encoded "/bucket/key", the canonical query, the lower-cased content-type, content-md5 and
// "x-kvy-" headers, UNSIGNED-PAYLOAD) hashed into a string to sign and signed with a key
// derived from "tavlon_v4" + secret, the day, the region and the service. Stateless; signed
// header values with surrounding white space are sent trimmed (as new strings).
class WdcTavlonSignerV4 {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using RequestPtr = std::shared_ptr<WdcObjectHttpRequest>;

    static void setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                   bool local);
    // Sets X-Kvy-Content-Sha256 to UNSIGNED-PAYLOAD and returns it; the body is never hashed.
    static StringPtr buildHashedPayload(const RequestPtr& request, bool unused);
    static StringPtr getCanonicalRequest(const RequestPtr& request, const StringPtr& canonicalQuery,
                                         const StringPtr& hashedPayload);
    static StringPtr getCanonicalHeader(const RequestPtr& request);
    static StringPtr getStringToSign(const RequestPtr& request, int64_t time, bool local,
                                     const StringPtr& canonicalRequest);
    static StringPtr getScope(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getCredential(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getSigningKey(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getSignature(const StringPtr& signingKey, const StringPtr& stringToSign);
    // Always empty: the scheme has no list of additional signed headers.
    static StringPtr getSignedHeader(const RequestPtr& request);

private:
    static const std::string _kvy_header_prefix;
    static const std::unordered_set<std::string> _v4_signed_headers;
};
