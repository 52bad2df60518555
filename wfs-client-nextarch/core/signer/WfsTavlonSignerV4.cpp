#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"

#include <algorithm>
#include <cctype>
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

// Trims the line and folds runs of spaces into one, as the service does before it checks.
void v4StripExcessSpaces(std::string& line) {
    v4TrimInPlace(line);
    if (line.find("  ") == std::string::npos) return;
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' && out > 0 && line[out - 1] == ' ') continue;
        line[out++] = line[i];
    }
    line.resize(out);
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

std::string v4Scope(const std::shared_ptr<WfsHttpRequest>& request, const std::string& day) {
    auto region = request->getRegion();
    auto service = request->getService();
    return day + "/" + (region ? *region : std::string()) + "/" + (service ? *service : std::string()) +
           "/tavlon_v4_request";
}

V4StringPtr v4StringToSign(const std::string& stamp, const std::string& scope, const V4StringPtr& canonical) {
    return v4Str("KVY4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + *WfsHttpUtils::SHA256_HEX(canonical, false));
}

V4StringPtr v4Secret(const std::shared_ptr<WfsHttpRequest>& request) {
    auto credentials = request->getAuthCredentials();
    return credentials && credentials->accessKeySecret ? credentials->accessKeySecret : v4Str("");
}

V4StringPtr v4Key(const std::shared_ptr<WfsHttpRequest>& request, const std::string& day) {
    auto region = request->getRegion();
    auto service = request->getService();
    return v4Str(WfsDigest::v4SigningKey("tavlon_v4", *v4Secret(request), day, region ? *region : std::string(),
                                         service ? *service : std::string(), "tavlon_v4_request"));
}

}  // namespace

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    auto payload = v4Str("UNSIGNED-PAYLOAD");
    request->setHeader(v4Str("X-Kvy-Content-Sha256"), payload);
    return payload;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCanonicalHeader(const RequestPtr& request) {
    // The signed headers as (lower-cased name, value) pairs, sorted by name and then value:
    // one line per name, its values joined with ",".
    std::vector<std::pair<std::string, const std::string*>> signedHeaders;
    for (auto& [name, value] : request->getHeaders()) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (_v4_signed_headers.count(lower) == 0 && lower.rfind(_kvy_header_prefix, 0) != 0) continue;
        if (!value) value = v4Str("");
        v4TrimInPlace(*value);  // the request sends the trimmed value
        signedHeaders.emplace_back(std::move(lower), value.get());
    }
    std::sort(signedHeaders.begin(), signedHeaders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    // One line per name; its empty values are left out of the list.
    auto result = v4Str("");
    std::string line;
    for (size_t first = 0; first < signedHeaders.size();) {
        size_t end = first;
        line.assign(signedHeaders[first].first).push_back(':');
        bool any = false;
        for (; end < signedHeaders.size() && signedHeaders[end].first == signedHeaders[first].first; ++end) {
            const std::string& value = *signedHeaders[end].second;
            if (value.empty()) continue;
            if (any) line.push_back(',');
            line.append(value);
            any = true;
        }
        v4StripExcessSpaces(line);
        if (!result->empty()) result->push_back('\n');
        result->append(line);
        first = end;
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
    return v4Str(v4Scope(request, *WfsHttpUtils::getyyyymmddTime(time, local)));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getStringToSign(const RequestPtr& request, long time, bool local,
                                                                const StringPtr& canonical) {
    return v4StringToSign(*WfsHttpUtils::getISO8601Time(time, local), *getScope(request, time, local), canonical);
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSigningKey(const RequestPtr& request, long time, bool local) {
    return v4Key(request, *WfsHttpUtils::getyyyymmddTime(time, local));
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
    // The time stamp is formatted once; its first eight characters are the day of the scope
    // and of the signing key.
    const std::string stamp = *WfsHttpUtils::getISO8601Time(time, local);
    const std::string day = stamp.substr(0, 8);
    const std::string scope = v4Scope(request, day);
    auto toSign = v4StringToSign(stamp, scope, canonical);
    auto key = v4Key(request, day);
    auto credentials = request->getAuthCredentials();
    auto credential =
        v4Str((credentials && credentials->accessKeyId ? *credentials->accessKeyId : std::string()) + "/" + scope);
    auto signature = WfsHttpUtils::HMAC_SHA256_HEX(toSign, key, false);
    request->setHeader(v4Str("Authorization"),
                       v4Str("KVY4-HMAC-SHA256 Credential=" + *credential + ",Signature=" + *signature));
    if (VLOG_IS_ON(99)) {
        LOG(INFO) << "stringToSign " << *toSign;
        LOG(INFO) << "canonicalRequest " << v4Loggable(*canonical);
    }
}
