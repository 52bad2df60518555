#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

const std::string WfsTavlonSignerV4::_kvy_header_prefix = "x-kvy-";
const std::unordered_set<std::string> WfsTavlonSignerV4::_v4_signed_headers = {"content-type", "content-md5"};

namespace {

using V4StringPtr = std::shared_ptr<std::string>;

V4StringPtr v4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

void v4TrimInPlace(std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    text = text.substr(begin, end - begin);
}

std::string v4Loggable(const std::string& canonical) {
    std::string shown;
    size_t start = 0;
    for (;;) {
        size_t end = canonical.find('\n', start);
        std::string line = canonical.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("x-kvy-security-token:", 0) == 0) line = "x-kvy-security-token:";
        shown += line;
        if (end == std::string::npos) break;
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

V4StringPtr v4Secret(const std::shared_ptr<WfsHttpRequest>& request) {
    auto credentials = request->getAuthCredentials();
    return credentials && credentials->accessKeySecret ? credentials->accessKeySecret : v4Str("");
}

}  // namespace

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    auto payload = v4Str("UNSIGNED-PAYLOAD");
    request->setHeader(v4Str("X-Kvy-Content-Sha256"), payload);
    return payload;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCanonicalHeader(const RequestPtr& request) {
    std::map<std::string, std::vector<StringPtr>> groups;
    for (auto& [name, value] : request->getHeaders()) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (_v4_signed_headers.count(lower) == 0 && lower.rfind(_kvy_header_prefix, 0) != 0) continue;
        if (!value) value = v4Str("");
        groups[lower].push_back(value);
    }
    std::vector<std::string> lines;
    for (auto& [name, values] : groups) {
        for (auto& value : values) v4TrimInPlace(*value);  // the request sends the trimmed value
        std::vector<StringPtr> sorted = values;
        std::sort(sorted.begin(), sorted.end(), [](const StringPtr& a, const StringPtr& b) { return *a < *b; });
        auto joined = WdoStrUtil::joinStrings(sorted, ",");
        lines.push_back(*WfsHttpUtils::stripExcessSpaces(v4Str(name + ":" + *joined)));
    }
    auto result = v4Str("");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) result->push_back('\n');
        result->append(lines[i]);
    }
    return result;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCanonicalRequest(const RequestPtr& request, const StringPtr& query,
                                                                    const StringPtr& payload) {
    std::string uri = "/";
    auto bucket = request->getBucket();
    auto object = request->getObject();
    if (bucket && !bucket->empty()) uri += *bucket + "/";
    if (object && !object->empty()) uri += *object;
    auto canonical = v4Str(std::string(WfsTavlonSignerV1::verbOf(static_cast<int>(request->getMethod()))) + "\n");
    canonical->append(*WfsHttpUtils::urlEncode(v4Str(uri), "/")).append("\n");
    canonical->append(query ? *query : std::string()).append("\n");
    canonical->append(*getCanonicalHeader(request)).append("\n\n\n");
    canonical->append(*payload);
    return canonical;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getScope(const RequestPtr& request, long time, bool local) {
    auto region = request->getRegion();
    auto service = request->getService();
    return v4Str(*WfsHttpUtils::getyyyymmddTime(time, local) + "/" + (region ? *region : std::string()) + "/" +
                 (service ? *service : std::string()) + "/tavlon_v4_request");
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getStringToSign(const RequestPtr& request, long time, bool local,
                                                                const StringPtr& canonical) {
    return v4Str("KVY4-HMAC-SHA256\n" + *WfsHttpUtils::getISO8601Time(time, local) + "\n" +
                 *getScope(request, time, local) + "\n" + *WfsHttpUtils::SHA256_HEX(canonical, false));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSigningKey(const RequestPtr& request, long time, bool local) {
    auto region = request->getRegion();
    auto service = request->getService();
    return v4Str(WfsDigest::v4SigningKey("tavlon_v4", *v4Secret(request), *WfsHttpUtils::getyyyymmddTime(time, local),
                                         region ? *region : std::string(), service ? *service : std::string(),
                                         "tavlon_v4_request"));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCredential(const RequestPtr& request, long time, bool local) {
    auto credentials = request->getAuthCredentials();
    std::string id = credentials && credentials->accessKeyId ? *credentials->accessKeyId : std::string();
    return v4Str(id + "/" + *getScope(request, time, local));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSignature(const StringPtr& signingKey,
                                                             const StringPtr& stringToSign) {
    return WfsHttpUtils::HMAC_SHA256_HEX(stringToSign, signingKey, false);
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSignedHeader(const RequestPtr&) { return v4Str(""); }

void WfsTavlonSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& query, long time, bool local) {
    auto payload = buildHashedPayload(request);
    auto canonical = getCanonicalRequest(request, query, payload);
    auto toSign = getStringToSign(request, time, local, canonical);
    auto key = getSigningKey(request, time, local);
    auto credential = getCredential(request, time, local);
    auto signature = WfsHttpUtils::HMAC_SHA256_HEX(toSign, key, false);
    request->setHeader(v4Str("Authorization"),
                       v4Str("KVY4-HMAC-SHA256 Credential=" + *credential + ",Signature=" + *signature));
    if (VLOG_IS_ON(99)) {
        LOG(INFO) << "stringToSign " << *toSign;
        LOG(INFO) << "canonicalRequest " << v4Loggable(*canonical);
    }
}
