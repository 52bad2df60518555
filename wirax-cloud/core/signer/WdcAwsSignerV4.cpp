#include "wirax-cloud/core/signer/WdcAwsSignerV4.h"

#include <algorithm>
#include <map>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/WdcEndpointNames.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

const std::unordered_set<std::string> WdcAwsSignerV4::_v4_ignored_headers = {"Authorization", "User-Agent",
                                                                             "X-Amzn-Trace-Id"};

namespace {

using AwsV4StringPtr = std::shared_ptr<std::string>;

AwsV4StringPtr awsV4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

std::string awsV4Text(const AwsV4StringPtr& text) { return text ? *text : std::string(); }

std::string_view awsV4View(const AwsV4StringPtr& text) { return text ? std::string_view(*text) : std::string_view(); }

std::string awsV4RegionalHost(const std::string& region) {
    if (region.empty()) return WdcEndpointNames::kS3NoRegionHost;
    const bool china = region == "cn-north-1" || region == "cn-northwest-1";
    return "s3." + region + (china ? WdcEndpointNames::kS3ChinaDomain : WdcEndpointNames::kS3Domain);
}

// The Host that is signed, appended to out.
void awsV4AppendHostValue(std::string& out, const WdcObjectHttpRequest& request) {
    const std::string_view bucket = awsV4View(request.getBucket());
    const auto signedEndpoint = request.getS3SldSignedEndpoint();
    if (request.getObjectType() == WDC_OBJECT_TYPE_S3 && request.isSecondLevelDomain() && signedEndpoint &&
        !signedEndpoint->empty()) {
        out.append(bucket).append(".", 1).append(*signedEndpoint);
        return;
    }
    // Anything else signs the Host that goes out, so the store verifies what it received.
    if (const auto host = request.getHost(); host && !host->empty()) {
        out.append(*host);
        return;
    }
    const auto endpoint = request.getEndpoint();
    if (request.isSecondLevelDomain()) {
        if (request.getObjectType() == WDC_OBJECT_TYPE_S3) {
            out.append(bucket).append(".", 1).append(awsV4RegionalHost(awsV4Text(request.getRegion())));
        } else {
            out.append(awsV4View(endpoint));
        }
        return;
    }
    if (!bucket.empty()) out.append(bucket).append(".", 1);
    out.append(awsV4View(endpoint));
}

}  // namespace

std::string WdcAwsSignerV4::hostValue(const WdcObjectHttpRequest& request) {
    std::string host;
    awsV4AppendHostValue(host, request);
    return host;
}

namespace {

// The length of an empty body, one text for every request: header values are never written
// once set (a trimmed value is a new text), so requests may share it.
const AwsV4StringPtr& awsV4ZeroLength() {
    static const AwsV4StringPtr kZero = awsV4Str("0");
    return kZero;
}

}  // namespace

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::buildHashedPayload(const RequestPtr& request, bool unsignedPayload) {
    // Looked up in place: a fresh request has no hash yet, and getHeader would make an empty
    // text to say so.
    const auto& headers = request->getHeaders();
    if (const auto found = headers.find(*S3_CONTENT_SHA256);
        found != headers.end() && found->second && !found->second->empty()) {
        return found->second;
    }
    const auto& serviceText = request->getService();
    const std::string_view service = awsV4View(serviceText);
    const bool setHash = unsignedPayload || service == "s3" || service == "s3-object-lambda" || service == "glacier";
    if (unsignedPayload) {
        request->setHeader(S3_CONTENT_SHA256, S3_UNSIGNED_PAYLOAD);
        return S3_UNSIGNED_PAYLOAD;
    }
    StringPtr hash;
    int64_t length = 0;
    if (request->isBodyWithLocalFile()) {
        length = request->getBodySizeWithLocalFile();
        hash =
            WdcS3Utils::SHA256_HEX(request->getBodyWithLocalFile(), length, false, request->getOffsetWithLocalFile());
    } else if (request->getBodyBytes().empty()) {
        hash = S3_EMPTY_PAYLOAD;
    } else {
        length = static_cast<int64_t>(request->getBodyBytes().size());
        hash = WdcS3Utils::SHA256_HEX(request->getBodyBytes(), false);
    }
    // A chunked body frames itself: it goes without Content-Length, and the length of the
    // bytes it carries is signed in the dialect's decoded-length header instead.
    WdcSignerUtil::putHeader(*request, request->isChunkedUpload() ? *S3_DECODED_CONTENT_LENGTH : *S3_CONTENT_LENGTH,
                             length == 0 ? awsV4ZeroLength() : awsV4Str(std::to_string(length)));
    if (setHash) {
        WdcSignerUtil::putHeader(*request, *S3_CONTENT_SHA256, hash);
    } else if (request->enableMd5() &&
               (request->getOperation() == WDC_OP_PUT_OBJECT || request->getOperation() == WDC_OP_UPLOAD_PART)) {
        request->setHeader(S3_CONTENT_MD5, request->isBodyWithLocalFile()
                                               ? WdcS3Utils::contentMd5(request->getBodyWithLocalFile(), length,
                                                                        request->getOffsetWithLocalFile())
                                               : WdcS3Utils::contentMd5(request->getBodyBytes()));
    }
    return hash;
}

namespace {

// Every header is signed but those a proxy or the client library may change on the way.
bool awsV4Signs(std::string_view, const std::string& name) {
    const std::string_view text(name);  // compared by length first
    return text != "Authorization" && text != "User-Agent" && text != "X-Amzn-Trace-Id";
}

// The canonical request into out: verb, the URI, the query, the canonical headers, an empty
// line, the signed header names and the payload hash; the signed header names also into list.
void awsV4AppendCanonicalRequest(std::string& out, std::string& list, WdcObjectHttpRequest& request,
                                 std::string_view query, std::string_view payload) {
    out.append(WdoHttpTransportUtil::methodName(request.getMethod()));
    // The URI is the key alone, as for a virtual host; a path-style request signed for the
    // endpoint it goes to has the bucket in its path, and so in its canonical URI.
    out.append("\n/");
    const auto& signedEndpoint = request.getS3SldSignedEndpoint();
    if (request.getObjectType() == WDC_OBJECT_TYPE_S3 && request.isSecondLevelDomain() &&
        (!signedEndpoint || signedEndpoint->empty())) {
        if (const auto& bucket = request.getBucket()) out.append(*bucket);
        out.push_back('/');
    }
    if (const auto& key = request.getObject()) out.append(*key);
    out.push_back('\n');
    out.append(query).push_back('\n');
    // The host is made in the thread's scratch text: a name longer than a short string's room
    // would otherwise allocate at every signature.
    thread_local std::string host;
    host.clear();
    awsV4AppendHostValue(host, request);
    WdcSignerUtil::appendV4CanonicalHeaders(request, awsV4Signs, &host, out, &list);
    out.append("\n\n").append(list).push_back('\n');
    out.append(payload);
}

}  // namespace

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalHeader(const RequestPtr& request) {
    auto block = awsV4Str("");
    const std::string host = hostValue(*request);
    WdcSignerUtil::appendV4CanonicalHeaders(*request, awsV4Signs, &host, *block, nullptr);
    return block;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSignedHeader(const RequestPtr& request) {
    std::string block;
    auto list = awsV4Str("");
    const std::string host = hostValue(*request);
    WdcSignerUtil::appendV4CanonicalHeaders(*request, awsV4Signs, &host, block, list.get());
    return list;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalRequest(const RequestPtr& request,
                                                              const StringPtr& canonicalQuery,
                                                              const StringPtr& hashedPayload) {
    auto canonical = awsV4Str("");
    std::string list;
    awsV4AppendCanonicalRequest(*canonical, list, *request, canonicalQuery ? std::string_view(*canonicalQuery) : "",
                                hashedPayload ? std::string_view(*hashedPayload) : "");
    return canonical;
}

namespace {

std::string awsV4Scope(const WdcObjectHttpRequest& request, const std::string& day) {
    return day + "/" + awsV4Text(request.getRegion()) + "/" + awsV4Text(request.getService()) + "/aws4_request";
}

AwsV4StringPtr awsV4StringToSign(const std::string& stamp, const std::string& scope, const AwsV4StringPtr& canonical) {
    return awsV4Str("AWS4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + *WdcS3Utils::SHA256_HEX(canonical, false));
}

AwsV4StringPtr awsV4SigningKey(const WdcObjectHttpRequest& request, const AwsV4StringPtr& day) {
    return awsV4Str(WfsDigest::v4SigningKey("AWS4", WdcSignerUtil::accessKeySecret(request), awsV4Text(day),
                                            awsV4Text(request.getRegion()), awsV4Text(request.getService()),
                                            "aws4_request"));
}

}  // namespace

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getScope(const RequestPtr& request, int64_t time, bool local) {
    return awsV4Str(awsV4Scope(*request, *WdcS3Utils::getyyyymmddTime(time, local)));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getStringToSign(const RequestPtr& request, int64_t time, bool local,
                                                          const StringPtr& canonicalRequest) {
    return awsV4StringToSign(*WdcS3Utils::getISO8601Time(time, local), *getScope(request, time, local),
                             canonicalRequest);
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCredential(const RequestPtr& request, int64_t time, bool local) {
    return awsV4Str(WdcSignerUtil::accessKeyId(*request) + "/" + *getScope(request, time, local));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSigningKey(const RequestPtr& request, int64_t time, bool local) {
    return awsV4SigningKey(*request, WdcS3Utils::getyyyymmddTime(time, local));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSignature(const StringPtr& signingKey, const StringPtr& stringToSign) {
    return WdcS3Utils::HMAC_SHA256_HEX(stringToSign, signingKey, false);
}

// The canonical request is built in the thread's scratch text, the digests go straight into
// the texts that keep them: a signature allocates the texts it leaves in the signing context
// and the header it sets.
void WdcAwsSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                        bool local) {
    const auto payload = buildHashedPayload(request, false);
    thread_local std::string canonical;
    canonical.clear();
    auto signedHeaders = std::make_shared<std::string>();
    signedHeaders->reserve(160);
    awsV4AppendCanonicalRequest(canonical, *signedHeaders, *request,
                                canonicalQuery ? std::string_view(*canonicalQuery) : "",
                                payload ? std::string_view(*payload) : "");
    // What comes before the stamp's 'T' is the day of the scope and of the signing key.
    char stampText[32];
    const std::string_view stamp = WdcSignerUtil::v4Stamp(time, local, stampText);
    const std::string_view day = stamp.substr(0, stamp.find('T'));
    const auto& credentials = request->getAuthCredentials();
    // "AWS4-HMAC-SHA256 Credential=<id>/<scope>, SignedHeaders=<names>, Signature=<hex>": the
    // scope is written once, into the header, and the string to sign takes it from there.
    std::string authorization;
    authorization.reserve(224 + signedHeaders->size());
    authorization.append("AWS4-HMAC-SHA256 Credential=");
    if (credentials && credentials->accessKeyId) authorization.append(*credentials->accessKeyId);
    authorization.push_back('/');
    const auto& region = request->getRegion();
    const auto& service = request->getService();
    const std::string_view scope = WdcSignerUtil::appendV4Scope(authorization, day, region, service, "aws4_request");
    auto toSign = WdcSignerUtil::v4StringToSign("AWS4-HMAC-SHA256", stamp, scope, canonical);
    const std::string_view secret = credentials && credentials->accessKeySecret
                                        ? std::string_view(*credentials->accessKeySecret)
                                        : std::string_view();
    const std::string& key = WfsDigest::v4SigningKey("AWS4", secret, day, region ? std::string_view(*region) : "",
                                                     service ? std::string_view(*service) : "", "aws4_request");
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    authorization.append(", SignedHeaders=").append(*signedHeaders).append(", Signature=");
    if (WfsDigest::hmac(WfsDigest::Kind::SHA256, *toSign, key, mac, &macLength)) {
        WdcSignerUtil::appendHex(authorization, mac, macLength);
    }
    const auto& context = request->getSigningContext();
    context->stringToSign = std::move(toSign);
    context->signedHeaders = std::move(signedHeaders);
    WdcSignerUtil::putHeader(*request, *S3_AUTHORIZATION, awsV4Str(std::move(authorization)));
}
