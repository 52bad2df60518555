#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

const std::string WfsTavlonSignerV4::_kvy_header_prefix = "x-kvy-";
const std::unordered_set<std::string> WfsTavlonSignerV4::_v4_signed_headers = {"content-type", "content-md5"};

namespace {

using V4StringPtr = std::shared_ptr<std::string>;

V4StringPtr v4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

// The blanks of the "C" locale, tested without consulting the locale: header names and
// values are compared byte by byte.
inline bool v4IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims the text in place; a text without surrounding blanks is left untouched (no copy).
void v4TrimInPlace(std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && v4IsBlank(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && v4IsBlank(text[end - 1])) --end;
    if (end < text.size()) text.resize(end);
    if (begin > 0) text.erase(0, begin);
}

// Trims the text from `from` on and folds runs of spaces into one, as the service does
// before it checks.
void v4StripExcessSpaces(std::string& text, size_t from) {
    const std::string_view line(text.data() + from, text.size() - from);
    // Most lines have nothing to strip: found with a search, not byte by byte.
    if (line.empty() ||
        (!v4IsBlank(line.front()) && !v4IsBlank(line.back()) && line.find("  ") == std::string_view::npos)) {
        return;
    }
    size_t begin = from;
    while (begin < text.size() && v4IsBlank(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && v4IsBlank(text[end - 1])) --end;
    size_t out = from;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == ' ' && out > from && text[out - 1] == ' ') continue;
        text[out++] = text[i];
    }
    text.resize(out);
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

void v4AppendScope(std::string& out, const WfsHttpRequest& request, std::string_view day) {
    const auto& region = request.getRegion();
    const auto& service = request.getService();
    out.append(day).push_back('/');
    if (region) out.append(*region);
    out.push_back('/');
    if (service) out.append(*service);
    out.append("/tavlon_v4_request");
}

std::string v4Scope(const WfsHttpRequest& request, std::string_view day) {
    std::string scope;
    scope.reserve(64);
    v4AppendScope(scope, request, day);
    return scope;
}

void v4AppendHex(std::string& out, const unsigned char* bytes, size_t count) {
    WdcSignerUtil::appendHex(out, bytes, count);
}

// "KVY4-HMAC-SHA256", the time stamp, the scope and the hex SHA-256 of the canonical
// request, one per line, into out; false when the digest fails.
bool v4BuildStringToSign(std::string& out, std::string_view stamp, std::string_view scope, std::string_view canonical) {
    unsigned char digest[WfsDigest::kMaxSize];
    unsigned length = 0;
    if (!WfsDigest::digest(WfsDigest::Kind::SHA256, canonical, digest, &length)) return false;
    out.assign("KVY4-HMAC-SHA256\n").append(stamp).push_back('\n');
    out.append(scope).push_back('\n');
    v4AppendHex(out, digest, length);
    return true;
}

V4StringPtr v4StringToSign(std::string_view stamp, std::string_view scope, const V4StringPtr& canonical) {
    auto toSign = std::make_shared<std::string>();
    // A failed digest signs with an empty hash, as a failed hex digest did.
    if (!v4BuildStringToSign(*toSign, stamp, scope, canonical ? std::string_view(*canonical) : std::string_view())) {
        toSign->assign("KVY4-HMAC-SHA256\n").append(stamp).append("\n").append(scope).append("\n");
    }
    return toSign;
}

std::string_view v4Secret(const WfsHttpRequest& request) {
    const auto& credentials = request.getAuthCredentials();
    return credentials && credentials->accessKeySecret ? std::string_view(*credentials->accessKeySecret)
                                                       : std::string_view();
}

const std::string& v4Key(const WfsHttpRequest& request, std::string_view day) {
    const auto& region = request.getRegion();
    const auto& service = request.getService();
    return WfsDigest::v4SigningKey("tavlon_v4", v4Secret(request), day,
                                   region ? std::string_view(*region) : std::string_view(),
                                   service ? std::string_view(*service) : std::string_view(), "tavlon_v4_request");
}

// One signed header: its lower-cased name (kept in a buffer of names) and its value.
struct V4Header {
    uint64_t order;  // WdcSignerUtil::orderKey of the lower-cased name
    uint32_t nameAt;
    uint32_t nameSize;
    const std::string* value;
};

// The scratch of one signing on this thread: kept between signings so that a signature
// allocates none of it again.
struct V4Scratch {
    std::string names;
    std::vector<V4Header> headers;
    std::string canonical;
    std::string toSign;
};

V4Scratch& v4Scratch() {
    thread_local V4Scratch scratch;
    return scratch;
}

// The canonical header lines appended to out: the signed headers as (lower-cased name,
// value) pairs, sorted by name and then value; one line per name, its values joined with
// ",", its empty values left out. The signed values are trimmed in the request, which
// sends them so.
void v4AppendCanonicalHeaders(std::string& out, WfsHttpRequest& request, V4Scratch& scratch) {
    std::string& names = scratch.names;
    std::vector<V4Header>& headers = scratch.headers;
    names.clear();
    headers.clear();
    constexpr std::string_view kPrefix = "x-kvy-";
    for (auto& [name, value] : request.getHeaders()) {
        const size_t at = names.size();
        names.append(name);
        char* lower = names.data() + at;
        WdcSignerUtil::lowerAsciiInPlace(lower, name.size());
        const std::string_view view(lower, name.size());
        if (!(view.size() >= kPrefix.size() && std::memcmp(lower, kPrefix.data(), kPrefix.size()) == 0) &&
            view != "content-type" && view != "content-md5") {
            names.resize(at);
            continue;
        }
        if (!value) value = v4Str("");
        v4TrimInPlace(*value);
        // Filled in place: a braced temporary is built on the stack and copied in wide words,
        // which the processor cannot forward from the narrow stores that built it.
        V4Header& header = headers.emplace_back();
        header.order = WdcSignerUtil::orderKey(lower, name.size());
        header.nameAt = static_cast<uint32_t>(at);
        header.nameSize = static_cast<uint32_t>(name.size());
        header.value = value.get();
    }
    const char* base = names.data();
    auto nameOf = [base](const V4Header& h) { return std::string_view(base + h.nameAt, h.nameSize); };
    // By name, then value; the first eight bytes of the names decide most comparisons.
    auto before = [&nameOf](const V4Header& a, const V4Header& b) {
        if (a.order != b.order) return a.order < b.order;
        const std::string_view an = nameOf(a);
        const std::string_view bn = nameOf(b);
        return an != bn ? an < bn : *a.value < *b.value;
    };
    WdcSignerUtil::sortFew(headers, before);
    bool firstLine = true;
    for (size_t first = 0; first < headers.size();) {
        const std::string_view name = nameOf(headers[first]);
        if (!firstLine) out.push_back('\n');
        firstLine = false;
        const size_t lineAt = out.size();
        out.append(name).push_back(':');
        bool any = false;
        size_t end = first;
        for (; end < headers.size() && headers[end].order == headers[first].order && nameOf(headers[end]) == name;
             ++end) {
            const std::string& value = *headers[end].value;
            if (value.empty()) continue;
            if (any) out.push_back(',');
            out.append(value);
            any = true;
        }
        v4StripExcessSpaces(out, lineAt);
        first = end;
    }
}

// The canonical request into out: verb, encoded URI "/<instance>/<object>", query,
// canonical headers, two empty lines and the payload hash.
void v4BuildCanonicalRequest(std::string& out, WfsHttpRequest& request, std::string_view query,
                             std::string_view payload, V4Scratch& scratch) {
    out.assign(WfsTavlonSignerV1::verbOf(static_cast<int>(request.getMethod()))).push_back('\n');
    const auto& bucket = request.getBucket();
    const auto& object = request.getObject();
    const size_t bucketSize = bucket ? bucket->size() : 0;
    const size_t objectSize = object ? object->size() : 0;
    const size_t at = out.size();
    out.resize(at + 3 * (2 + bucketSize + objectSize));
    char* p = out.data() + at;
    *p++ = '/';
    if (bucketSize != 0) {
        p = WcomPercentCoding::encode(*bucket, "/", p);
        *p++ = '/';
    }
    if (objectSize != 0) p = WcomPercentCoding::encode(*object, "/", p);
    out.resize(static_cast<size_t>(p - out.data()));
    out.push_back('\n');
    out.append(query).push_back('\n');
    v4AppendCanonicalHeaders(out, request, scratch);
    out.append("\n\n\n").append(payload);
}

}  // namespace

// The header's name and value are never written (a value without surrounding blanks is
// left as it is when signed): one text of each serves every request.
WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    static const auto kName = v4Str("X-Kvy-Content-Sha256");
    static const auto kPayload = v4Str("UNSIGNED-PAYLOAD");
    request->setHeader(kName, kPayload);
    return kPayload;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCanonicalHeader(const RequestPtr& request) {
    auto result = v4Str("");
    v4AppendCanonicalHeaders(*result, *request, v4Scratch());
    return result;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCanonicalRequest(const RequestPtr& request, const StringPtr& query,
                                                                    const StringPtr& payload) {
    auto canonical = v4Str("");
    v4BuildCanonicalRequest(*canonical, *request, query ? std::string_view(*query) : std::string_view(),
                            payload ? std::string_view(*payload) : std::string_view(), v4Scratch());
    return canonical;
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getScope(const RequestPtr& request, long time, bool local) {
    return v4Str(v4Scope(*request, *WfsHttpUtils::getyyyymmddTime(time, local)));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getStringToSign(const RequestPtr& request, long time, bool local,
                                                                const StringPtr& canonical) {
    return v4StringToSign(*WfsHttpUtils::getISO8601Time(time, local), *getScope(request, time, local), canonical);
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSigningKey(const RequestPtr& request, long time, bool local) {
    return v4Str(v4Key(*request, *WfsHttpUtils::getyyyymmddTime(time, local)));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getCredential(const RequestPtr& request, long time, bool local) {
    const auto& credentials = request->getAuthCredentials();
    std::string id = credentials && credentials->accessKeyId ? *credentials->accessKeyId : std::string();
    return v4Str(id + "/" + *getScope(request, time, local));
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSignature(const StringPtr& signingKey,
                                                             const StringPtr& stringToSign) {
    return WfsHttpUtils::HMAC_SHA256_HEX(stringToSign, signingKey, false);
}

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::getSignedHeader(const RequestPtr&) { return v4Str(""); }

// The whole signature in the thread's scratch texts: a signing allocates only the headers it
// sets on the request.
void WfsTavlonSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& query, long time, bool local) {
    auto payload = buildHashedPayload(request);
    V4Scratch& scratch = v4Scratch();
    std::string& canonical = scratch.canonical;
    v4BuildCanonicalRequest(canonical, *request, query ? std::string_view(*query) : std::string_view(), *payload,
                            scratch);
    // The time stamp is formatted once; its first eight characters are the day of the scope
    // and of the signing key.
    char stampText[32];
    const std::string_view stamp = WfsHttpUtils::formatISO8601Time(time, local, stampText);
    const std::string_view day = stamp.substr(0, 8);
    std::string& toSign = scratch.toSign;
    const auto& credentials = request->getAuthCredentials();
    // "KVY4-HMAC-SHA256 Credential=<id>/<scope>,Signature=<hex>": the scope is written once,
    // into the header, and the string to sign takes it from there.
    std::string authorization;
    authorization.reserve(160);
    authorization.append("KVY4-HMAC-SHA256 Credential=");
    if (credentials && credentials->accessKeyId) authorization.append(*credentials->accessKeyId);
    authorization.push_back('/');
    const size_t scopeAt = authorization.size();
    v4AppendScope(authorization, *request, day);
    const std::string_view scope(authorization.data() + scopeAt, authorization.size() - scopeAt);
    if (!v4BuildStringToSign(toSign, stamp, scope, canonical)) {
        toSign.assign("KVY4-HMAC-SHA256\n").append(stamp).append("\n").append(scope).append("\n");
    }
    const std::string& key = v4Key(*request, day);
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    authorization.append(",Signature=");
    if (WfsDigest::hmac(WfsDigest::Kind::SHA256, toSign, key, mac, &macLength)) {
        v4AppendHex(authorization, mac, macLength);
    }
    static const auto kAuthorizationName = v4Str("Authorization");
    request->setHeader(kAuthorizationName, v4Str(std::move(authorization)));
    if (VLOG_IS_ON(99)) {
        LOG(INFO) << "stringToSign " << toSign;
        LOG(INFO) << "canonicalRequest " << v4Loggable(canonical);
    }
}
