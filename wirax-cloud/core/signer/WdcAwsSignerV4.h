#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

class WdcObjectHttpRequest;

// AWS Signature Version 4 in its header form ("AWS4-HMAC-SHA256", scope ending in
// "aws4_request"). Every header is signed except Authorization, User-Agent and
// X-Amzn-Trace-Id (exact names), plus "host"; the canonical URI is "/" and the key as
// stored; the payload hash is the SHA-256 of the body (a local file range is streamed).
// The host signed is the Host the request is sent with, except for a path-style S3
// request with a configured signed endpoint, which signs bucket + "." + that endpoint.
// Stateless; signed header values with surrounding white space are sent trimmed.
class WdcAwsSignerV4 {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using RequestPtr = std::shared_ptr<WdcObjectHttpRequest>;

    static void setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                   bool local);
    static StringPtr buildHashedPayload(const RequestPtr& request, bool unsignedPayload);
    static StringPtr getCanonicalRequest(const RequestPtr& request, const StringPtr& canonicalQuery,
                                         const StringPtr& hashedPayload);
    static StringPtr getCanonicalHeader(const RequestPtr& request);
    static StringPtr getSignedHeader(const RequestPtr& request);
    static StringPtr getScope(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getStringToSign(const RequestPtr& request, int64_t time, bool local,
                                     const StringPtr& canonicalRequest);
    static StringPtr getCredential(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getSigningKey(const RequestPtr& request, int64_t time, bool local);
    static StringPtr getSignature(const StringPtr& signingKey, const StringPtr& stringToSign);
    // The value of the canonical "host" line.
    static std::string hostValue(const WdcObjectHttpRequest& request);

private:
    static const std::unordered_set<std::string> _v4_ignored_headers;
};
