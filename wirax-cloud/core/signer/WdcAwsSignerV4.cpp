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
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

const std::unordered_set<std::string> WdcAwsSignerV4::_v4_ignored_headers = {"Authorization", "User-Agent",
                                                                             "X-Amzn-Trace-Id"};

namespace {

using AwsV4StringPtr = std::shared_ptr<std::string>;

AwsV4StringPtr awsV4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

std::string awsV4Text(const AwsV4StringPtr& text) { return text ? *text : std::string(); }

std::string awsV4RegionalHost(const std::string& region) {
    if (region.empty()) return WdcEndpointNames::kS3NoRegionHost;
    const bool china = region == "cn-north-1" || region == "cn-northwest-1";
    return "s3." + region + (china ? WdcEndpointNames::kS3ChinaDomain : WdcEndpointNames::kS3Domain);
}

}  // namespace

std::string WdcAwsSignerV4::hostValue(const WdcObjectHttpRequest& request) {
    const std::string bucket = awsV4Text(request.getBucket());
    const std::string signedEndpoint = awsV4Text(request.getS3SldSignedEndpoint());
    if (request.getObjectType() == WDC_OBJECT_TYPE_S3 && request.isSecondLevelDomain() && !signedEndpoint.empty()) {
        return bucket + "." + signedEndpoint;
    }
    // Anything else signs the Host that goes out, so the store verifies what it received.
    const std::string host = awsV4Text(request.getHost());
    if (!host.empty()) return host;
    const std::string endpoint = awsV4Text(request.getEndpoint());
    if (request.isSecondLevelDomain()) {
        return request.getObjectType() == WDC_OBJECT_TYPE_S3
                   ? bucket + "." + awsV4RegionalHost(awsV4Text(request.getRegion()))
                   : endpoint;
    }
    return bucket.empty() ? endpoint : bucket + "." + endpoint;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::buildHashedPayload(const RequestPtr& request, bool unsignedPayload) {
    auto existing = request->getHeader(S3_CONTENT_SHA256);
    if (existing && !existing->empty()) return existing;
    const std::string service = awsV4Text(request->getService());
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
    request->setHeader(request->isChunkedUpload() ? S3_DECODED_CONTENT_LENGTH : S3_CONTENT_LENGTH,
                       awsV4Str(std::to_string(length)));
    if (setHash) {
        request->setHeader(S3_CONTENT_SHA256, hash);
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

// One signed header: its lower-cased name and its name in the request (none for the host
// line, whose value the signer computes).
struct AwsV4Name {
    std::string lower;
    const std::string* original;
};

// The signed headers sorted by lower-cased name, "host" among them.
std::vector<AwsV4Name> awsV4Names(WdcObjectHttpRequest& request, const std::unordered_set<std::string>& ignored) {
    std::vector<AwsV4Name> names;
    names.reserve(request.getHeaders().size() + 1);
    for (const auto& entry : request.getHeaders()) {
        if (ignored.count(entry.first) == 0) names.push_back({WdcSignerUtil::lower(entry.first), &entry.first});
    }
    names.push_back({"host", nullptr});
    std::sort(names.begin(), names.end(), [](const AwsV4Name& a, const AwsV4Name& b) { return a.lower < b.lower; });
    return names;
}

std::string awsV4Block(WdcObjectHttpRequest& request, const std::vector<AwsV4Name>& names) {
    std::string block;
    for (size_t first = 0; first < names.size();) {
        size_t end = first + 1;
        while (end < names.size() && names[end].lower == names[first].lower) ++end;
        WdoStrUtil::StringList values;
        for (size_t i = first; i < end; ++i) {
            const std::string* original = names[i].original;
            values.push_back(original ? WdcSignerUtil::trimHeader(request, *original, request.getHeaders()[*original])
                                      : awsV4Str(WdcAwsSignerV4::hostValue(request)));
        }
        if (values.size() > 1) {
            std::sort(values.begin(), values.end(),
                      [](const AwsV4StringPtr& a, const AwsV4StringPtr& b) { return *a < *b; });
        }
        auto line = awsV4Str(names[first].lower + ":" +
                             (values.size() == 1 ? *values.front() : *WdoStrUtil::joinStrings(values, ",")));
        if (!block.empty()) block.push_back('\n');
        block.append(*WdcS3Utils::stripExcessSpaces(line));
        first = end;
    }
    return block;
}

std::string awsV4List(const std::vector<AwsV4Name>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0 && names[i].lower == names[i - 1].lower) continue;
        if (!list.empty()) list.push_back(';');
        list.append(names[i].lower);
    }
    return list;
}

}  // namespace

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalHeader(const RequestPtr& request) {
    return awsV4Str(awsV4Block(*request, awsV4Names(*request, _v4_ignored_headers)));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSignedHeader(const RequestPtr& request) {
    return awsV4Str(awsV4List(awsV4Names(*request, _v4_ignored_headers)));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalRequest(const RequestPtr& request,
                                                              const StringPtr& canonicalQuery,
                                                              const StringPtr& hashedPayload) {
    auto canonical = awsV4Str(WdoHttpTransportUtil::methodName(request->getMethod()));
    // The URI is the key alone, as for a virtual host; a path-style request signed for the
    // endpoint it goes to has the bucket in its path, and so in its canonical URI.
    canonical->append("\n/");
    if (request->getObjectType() == WDC_OBJECT_TYPE_S3 && request->isSecondLevelDomain() &&
        awsV4Text(request->getS3SldSignedEndpoint()).empty()) {
        canonical->append(awsV4Text(request->getBucket())).append("/");
    }
    canonical->append(awsV4Text(request->getObject())).append("\n");
    canonical->append(awsV4Text(canonicalQuery)).append("\n");
    const auto names = awsV4Names(*request, _v4_ignored_headers);
    canonical->append(awsV4Block(*request, names)).append("\n\n");
    canonical->append(awsV4List(names)).append("\n");
    canonical->append(awsV4Text(hashedPayload));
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

void WdcAwsSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                        bool local) {
    auto payload = buildHashedPayload(request, false);
    auto canonical = getCanonicalRequest(request, canonicalQuery, payload);
    // The day and the scope are formatted once for the string to sign, key and credential.
    auto day = WdcS3Utils::getyyyymmddTime(time, local);
    const std::string scope = awsV4Scope(*request, *day);
    auto toSign = awsV4StringToSign(*WdcS3Utils::getISO8601Time(time, local), scope, canonical);
    auto context = request->getSigningContext();
    context->stringToSign = toSign;
    auto signingKey = awsV4SigningKey(*request, day);
    auto signedHeaders = getSignedHeader(request);
    context->signedHeaders = signedHeaders;
    auto signature = getSignature(signingKey, toSign);
    request->setHeader(S3_AUTHORIZATION,
                       awsV4Str("AWS4-HMAC-SHA256 Credential=" + WdcSignerUtil::accessKeyId(*request) + "/" + scope +
                                ", SignedHeaders=" + *signedHeaders + ", Signature=" + *signature));
}
