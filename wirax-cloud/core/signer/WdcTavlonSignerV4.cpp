#include "wirax-cloud/core/signer/WdcTavlonSignerV4.h"

#include <algorithm>
#include <map>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

const std::string WdcTavlonSignerV4::_kvy_header_prefix = "x-kvy-";
const std::unordered_set<std::string> WdcTavlonSignerV4::_v4_signed_headers = {"content-type", "content-md5"};

namespace {

using KvyV4StringPtr = std::shared_ptr<std::string>;

KvyV4StringPtr kvyV4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

KvyV4StringPtr kvyV4OrEmpty(const KvyV4StringPtr& text) { return text ? text : kvyV4Str(""); }

}  // namespace

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    request->setHeader(KVY_CONTENT_SHA256, KVY_UNSIGNED_PAYLOAD);
    return KVY_UNSIGNED_PAYLOAD;
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getCanonicalHeader(const RequestPtr& request) {
    // Collect first: trimming may replace a header's value in the map.
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& [name, value] : request->getHeaders()) {
        const std::string lower = WdcSignerUtil::lower(name);
        if (_v4_signed_headers.count(lower) == 0 &&
            !WdoStrUtil::startsWith(lower.c_str(), _kvy_header_prefix.c_str())) {
            continue;
        }
        names[lower].push_back(name);
    }
    auto block = kvyV4Str("");
    for (const auto& [lower, originals] : names) {
        WdoStrUtil::StringList values;
        for (const auto& original : originals) {
            values.push_back(WdcSignerUtil::trimHeader(*request, original, request->getHeaders()[original]));
        }
        std::sort(values.begin(), values.end(), [](const StringPtr& a, const StringPtr& b) { return *a < *b; });
        auto line = kvyV4Str(lower + ":" + *WdoStrUtil::joinStrings(values, ","));
        line = WdcKvyUtils::stripExcessSpaces(line);
        if (!block->empty()) block->push_back('\n');
        block->append(*line);
    }
    return block;
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getCanonicalRequest(const RequestPtr& request,
                                                                    const StringPtr& canonicalQuery,
                                                                    const StringPtr& hashedPayload) {
    std::string resource = "/";
    auto bucket = request->getBucket();
    auto key = request->getObject();
    if (bucket && !bucket->empty()) resource += *bucket + "/";
    if (key && !key->empty()) resource += *key;
    auto canonical = kvyV4Str(WdoHttpTransportUtil::methodName(request->getMethod()));
    canonical->append("\n").append(*WdcKvyUtils::urlEncode(kvyV4Str(resource), "/")).append("\n");
    canonical->append(canonicalQuery ? *canonicalQuery : std::string()).append("\n");
    canonical->append(*getCanonicalHeader(request)).append("\n\n\n");
    canonical->append(hashedPayload ? *hashedPayload : std::string());
    return canonical;
}

namespace {

std::string kvyV4Scope(const WdcObjectHttpRequest& request, const std::string& day) {
    return day + "/" + *kvyV4OrEmpty(request.getRegion()) + "/" + *kvyV4OrEmpty(request.getService()) +
           "/tavlon_v4_request";
}

KvyV4StringPtr kvyV4StringToSign(const std::string& stamp, const std::string& scope, const KvyV4StringPtr& canonical) {
    return kvyV4Str("KVY4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + *WdcKvyUtils::SHA256_HEX(canonical, false));
}

KvyV4StringPtr kvyV4SigningKey(const WdcObjectHttpRequest& request, const KvyV4StringPtr& day) {
    return kvyV4Str(WfsDigest::v4SigningKey("tavlon_v4", WdcSignerUtil::accessKeySecret(request), day ? *day : "",
                                            *kvyV4OrEmpty(request.getRegion()), *kvyV4OrEmpty(request.getService()),
                                            "tavlon_v4_request"));
}

}  // namespace

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getScope(const RequestPtr& request, int64_t time, bool local) {
    return kvyV4Str(kvyV4Scope(*request, *WdcKvyUtils::getyyyymmddTime(time, local)));
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getStringToSign(const RequestPtr& request, int64_t time, bool local,
                                                                const StringPtr& canonicalRequest) {
    return kvyV4StringToSign(*WdcKvyUtils::getISO8601Time(time, local), *getScope(request, time, local),
                             canonicalRequest);
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getCredential(const RequestPtr& request, int64_t time, bool local) {
    return kvyV4Str(WdcSignerUtil::accessKeyId(*request) + "/" + *getScope(request, time, local));
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getSigningKey(const RequestPtr& request, int64_t time, bool local) {
    return kvyV4SigningKey(*request, WdcKvyUtils::getyyyymmddTime(time, local));
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getSignature(const StringPtr& signingKey,
                                                             const StringPtr& stringToSign) {
    return WdcKvyUtils::HMAC_SHA256_HEX(stringToSign, signingKey, false);
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getSignedHeader(const RequestPtr&) { return kvyV4Str(""); }

void WdcTavlonSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                           bool local) {
    auto payload = buildHashedPayload(request, false);
    auto canonical = getCanonicalRequest(request, canonicalQuery, payload);
    // The day and the scope are formatted once for the string to sign, key and credential.
    auto day = WdcKvyUtils::getyyyymmddTime(time, local);
    const std::string scope = kvyV4Scope(*request, *day);
    auto toSign = kvyV4StringToSign(*WdcKvyUtils::getISO8601Time(time, local), scope, canonical);
    request->getSigningContext()->stringToSign = toSign;
    auto signingKey = kvyV4SigningKey(*request, day);
    auto signature = getSignature(signingKey, toSign);
    request->setHeader(KVY_AUTHORIZATION,
                       kvyV4Str("KVY4-HMAC-SHA256 Credential=" + WdcSignerUtil::accessKeyId(*request) + "/" + scope +
                                ",Signature=" + *signature));
}
