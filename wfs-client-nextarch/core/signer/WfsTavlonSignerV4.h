#pragma once

#include <memory>
#include <string>
#include <unordered_set>

class WfsHttpRequest;

// Version 4 header signature of namespace requests, "KVY4-HMAC-SHA256": a canonical request
// (verb, URI "/<instance>/", canonical query, the lower-cased content-type, content-md5 and
// "x-kvy-" headers, UNSIGNED-PAYLOAD) hashed into a string to sign, signed with a key derived
// from the secret, the day, the region and the service. Stateless; signing never changes the
// text of a header value, which other requests may share: a signed value with blanks around
// it is replaced in the request by a trimmed copy.
class WfsTavlonSignerV4 {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using RequestPtr = std::shared_ptr<WfsHttpRequest>;

    static void setAuthorizeHeader(const RequestPtr& request, const StringPtr& query, long time, bool local);
    static StringPtr buildHashedPayload(const RequestPtr& request, bool unused = false);
    static StringPtr getCanonicalRequest(const RequestPtr& request, const StringPtr& query, const StringPtr& payload);
    static StringPtr getCanonicalHeader(const RequestPtr& request);
    static StringPtr getScope(const RequestPtr& request, long time, bool local);
    static StringPtr getStringToSign(const RequestPtr& request, long time, bool local, const StringPtr& canonical);
    static StringPtr getSigningKey(const RequestPtr& request, long time, bool local);
    static StringPtr getCredential(const RequestPtr& request, long time, bool local);
    static StringPtr getSignature(const StringPtr& signingKey, const StringPtr& stringToSign);
    static StringPtr getSignedHeader(const RequestPtr& request);

private:
    static const std::string _kvy_header_prefix;
    static const std::unordered_set<std::string> _v4_signed_headers;
};
