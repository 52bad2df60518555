#include "wirax-cloud/core/signer/WdcAwsSignerV4.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "wirax-cloud/core/WdcEndpointNames.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/WdoStrUtil.h"

const std::unordered_set<std::string> WdcAwsSignerV4::_v4_ignored_headers = {"Authorization", "User-Agent",
                                                                             "X-Amzn-Trace-Id"};

namespace {

using AwsV4StringPtr = std::shared_ptr<std::string>;

AwsV4StringPtr awsV4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

AwsV4StringPtr awsV4OrEmpty(const AwsV4StringPtr& text) { return text ? text : awsV4Str(""); }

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
        hash = WdcS3Utils::SHA256_HEX(request->getBodyWithLocalFile(), length, false,
                                      request->getOffsetWithLocalFile());
    } else if (request->getBodyBytes().empty()) {
        hash = S3_EMPTY_PAYLOAD;
    } else {
        length = static_cast<int64_t>(request->getBodyBytes().size());
        hash = WdcS3Utils::SHA256_HEX(request->getBodyBytes(), false);
    }
    request->setHeader(S3_CONTENT_LENGTH, awsV4Str(std::to_string(length)));
    if (setHash) {
        request->setHeader(S3_CONTENT_SHA256, hash);
    } else if (request->enableMd5() &&
               (request->getOperation() == WDC_OP_PUT_OBJECT || request->getOperation() == WDC_OP_UPLOAD_PART)) {
        request->setHeader(S3_CONTENT_MD5,
                           request->isBodyWithLocalFile()
                               ? WdcS3Utils::contentMd5(request->getBodyWithLocalFile(), length,
                                                        request->getOffsetWithLocalFile())
                               : WdcS3Utils::contentMd5(request->getBodyBytes()));
    }
    return hash;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalHeader(const RequestPtr& request) {
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& [name, value] : request->getHeaders()) {
        if (_v4_ignored_headers.count(name) != 0) continue;
        names[WdcSignerUtil::lower(name)].push_back(name);
    }
    names.try_emplace("host");
    auto block = awsV4Str("");
    for (const auto& [lower, originals] : names) {
        WdoStrUtil::StringList values;
        for (const auto& original : originals) {
            values.push_back(WdcSignerUtil::trimHeader(*request, original, request->getHeaders()[original]));
        }
        if (lower == "host") values.push_back(awsV4Str(hostValue(*request)));
        std::sort(values.begin(), values.end(), [](const StringPtr& a, const StringPtr& b) { return *a < *b; });
        auto line = WdcS3Utils::stripExcessSpaces(awsV4Str(lower + ":" + *WdoStrUtil::joinStrings(values, ",")));
        if (!block->empty()) block->push_back('\n');
        block->append(*line);
    }
    return block;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSignedHeader(const RequestPtr& request) {
    std::set<std::string> names = {"host"};
    for (const auto& [name, value] : request->getHeaders()) {
        if (_v4_ignored_headers.count(name) == 0) names.insert(WdcSignerUtil::lower(name));
    }
    auto list = awsV4Str("");
    for (const auto& name : names) {
        if (!list->empty()) list->push_back(';');
        list->append(name);
    }
    return list;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCanonicalRequest(const RequestPtr& request,
                                                              const StringPtr& canonicalQuery,
                                                              const StringPtr& hashedPayload) {
    auto canonical = awsV4Str(WdcSignerUtil::verbOf(request->getMethod()));
    // The URI is the key alone, as for a virtual host; a path-style request signed for the
    // endpoint it goes to has the bucket in its path, and so in its canonical URI.
    canonical->append("\n/");
    if (request->getObjectType() == WDC_OBJECT_TYPE_S3 && request->isSecondLevelDomain() &&
        awsV4Text(request->getS3SldSignedEndpoint()).empty()) {
        canonical->append(awsV4Text(request->getBucket())).append("/");
    }
    canonical->append(awsV4Text(request->getObject())).append("\n");
    canonical->append(awsV4Text(canonicalQuery)).append("\n");
    canonical->append(*getCanonicalHeader(request)).append("\n\n");
    canonical->append(*getSignedHeader(request)).append("\n");
    canonical->append(awsV4Text(hashedPayload));
    return canonical;
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getScope(const RequestPtr& request, int64_t time, bool local) {
    return awsV4Str(*WdcS3Utils::getyyyymmddTime(time, local) + "/" + awsV4Text(request->getRegion()) + "/" +
                    awsV4Text(request->getService()) + "/aws4_request");
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getStringToSign(const RequestPtr& request, int64_t time, bool local,
                                                          const StringPtr& canonicalRequest) {
    return awsV4Str("AWS4-HMAC-SHA256\n" + *WdcS3Utils::getISO8601Time(time, local) + "\n" +
                    *getScope(request, time, local) + "\n" + *WdcS3Utils::SHA256_HEX(canonicalRequest, false));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getCredential(const RequestPtr& request, int64_t time, bool local) {
    return awsV4Str(WdcSignerUtil::accessKeyId(*request) + "/" + *getScope(request, time, local));
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSigningKey(const RequestPtr& request, int64_t time, bool local) {
    auto key = WdcS3Utils::HMAC_SHA256(WdcS3Utils::getyyyymmddTime(time, local),
                                       awsV4Str("AWS4" + WdcSignerUtil::accessKeySecret(*request)));
    key = WdcS3Utils::HMAC_SHA256(awsV4OrEmpty(request->getRegion()), key);
    key = WdcS3Utils::HMAC_SHA256(awsV4OrEmpty(request->getService()), key);
    return WdcS3Utils::HMAC_SHA256(awsV4Str("aws4_request"), key);
}

WdcAwsSignerV4::StringPtr WdcAwsSignerV4::getSignature(const StringPtr& signingKey, const StringPtr& stringToSign) {
    return WdcS3Utils::HMAC_SHA256_HEX(stringToSign, signingKey, false);
}

void WdcAwsSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                        bool local) {
    auto payload = buildHashedPayload(request, false);
    auto canonical = getCanonicalRequest(request, canonicalQuery, payload);
    auto toSign = getStringToSign(request, time, local, canonical);
    auto context = request->getSigningContext();
    context->stringToSign = toSign;
    auto signingKey = getSigningKey(request, time, local);
    auto credential = getCredential(request, time, local);
    auto signedHeaders = getSignedHeader(request);
    context->signedHeaders = signedHeaders;
    auto signature = getSignature(signingKey, toSign);
    request->setHeader(S3_AUTHORIZATION, awsV4Str("AWS4-HMAC-SHA256 Credential=" + *credential +
                                                  ", SignedHeaders=" + *signedHeaders + ", Signature=" + *signature));
}
