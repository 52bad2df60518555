#include "wirax-cloud/core/signer/WdcTavlonSignerV4.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

const std::string WdcTavlonSignerV4::_kvy_header_prefix = "x-kvy-";
const std::unordered_set<std::string> WdcTavlonSignerV4::_v4_signed_headers = {"content-type", "content-md5"};

namespace {

using KvyV4StringPtr = std::shared_ptr<std::string>;

KvyV4StringPtr kvyV4Str(std::string text) { return std::make_shared<std::string>(std::move(text)); }

KvyV4StringPtr kvyV4OrEmpty(const KvyV4StringPtr& text) { return text ? text : kvyV4Str(""); }

}  // namespace

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    WdcSignerUtil::putHeader(*request, *KVY_CONTENT_SHA256, KVY_UNSIGNED_PAYLOAD);
    return KVY_UNSIGNED_PAYLOAD;
}

namespace {

bool kvyV4Signs(std::string_view lower, const std::string&) {
    return (lower.size() >= 6 && std::memcmp(lower.data(), "x-kvy-", 6) == 0) || lower == "content-type" ||
           lower == "content-md5";
}

// The bytes a canonical URI keeps as they are: the unreserved ones (ASCII letters and digits,
// '-', '.', '_', '~') and '/'; every other byte is written as '%' and two upper-case digits.
struct KvyV4UriBytes {
    bool kept[256];
    constexpr KvyV4UriBytes() : kept() {
        for (int c = 0; c < 256; ++c) {
            kept[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
        }
    }
};

constexpr KvyV4UriBytes kKvyV4UriBytes;

#if defined(__SSE2__)
// Whether every byte of the chunk is one the URI keeps: '-' to '9' (which holds '.', '/' and
// the digits), the letters, '_' and '~'. Bytes from 0x80 on compare as negative and are kept
// by none of the ranges.
inline bool kvyV4AllKept(__m128i chunk) {
    auto within = [chunk](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(chunk, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('_')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('~')));
    const __m128i kept =
        _mm_or_si128(_mm_or_si128(within('-', '9'), within('A', 'Z')), _mm_or_si128(within('a', 'z'), marks));
    return _mm_movemask_epi8(kept) == 0xffff;
}
#endif

// Writes text encoded at out, which has room for three bytes per byte of text, and returns
// the end of what it wrote. Names and keys are mostly bytes kept as they are: sixteen of them
// are copied at once while they are.
char* kvyV4EncodeUri(std::string_view text, char* out) {
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16, out += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        if (!kvyV4AllKept(chunk)) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    }
#endif
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (kKvyV4UriBytes.kept[c]) {
            *out++ = ch;
        } else {
            out[0] = '%';
            out[1] = kUpperHex[c >> 4];
            out[2] = kUpperHex[c & 0x0F];
            out += 3;
        }
    }
    return out;
}

// The canonical request into out: verb, the encoded "/bucket/key", the query, the canonical
// headers, two empty lines and the payload hash.
void kvyV4AppendCanonicalRequest(std::string& out, WdcObjectHttpRequest& request, std::string_view query,
                                 std::string_view payload) {
    out.append(WdoHttpTransportUtil::methodName(request.getMethod())).push_back('\n');
    const auto bucket = request.getBucket();
    const auto key = request.getObject();
    const size_t bucketSize = bucket ? bucket->size() : 0;
    const size_t keySize = key ? key->size() : 0;
    // Written into room for the most the encoding can take, left unfilled until written; the
    // callback returns the length written.
    out.resize_and_overwrite(out.size() + 3 * (2 + bucketSize + keySize) + 2 + query.size(),
                             [&, at = out.size()](char* text, size_t) {
                                 char* p = text + at;
                                 *p++ = '/';
                                 if (bucketSize != 0) {
                                     p = kvyV4EncodeUri(*bucket, p);
                                     *p++ = '/';
                                 }
                                 if (keySize != 0) p = kvyV4EncodeUri(*key, p);
                                 *p++ = '\n';
                                 if (!query.empty()) std::memcpy(p, query.data(), query.size());
                                 p += query.size();
                                 *p++ = '\n';
                                 return static_cast<size_t>(p - text);
                             });
    WdcSignerUtil::appendV4CanonicalHeaders(request, kvyV4Signs, nullptr, out, nullptr);
    out.append("\n\n\n", 3).append(payload);
}

}  // namespace

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getCanonicalHeader(const RequestPtr& request) {
    auto block = kvyV4Str("");
    WdcSignerUtil::appendV4CanonicalHeaders(*request, kvyV4Signs, nullptr, *block, nullptr);
    return block;
}

WdcTavlonSignerV4::StringPtr WdcTavlonSignerV4::getCanonicalRequest(const RequestPtr& request,
                                                                    const StringPtr& canonicalQuery,
                                                                    const StringPtr& hashedPayload) {
    auto canonical = kvyV4Str("");
    kvyV4AppendCanonicalRequest(*canonical, *request, canonicalQuery ? std::string_view(*canonicalQuery) : "",
                                hashedPayload ? std::string_view(*hashedPayload) : "");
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

// The canonical request is built in the thread's scratch text, the digests go straight into
// the texts that keep them: a signature allocates the string to sign it leaves in the
// signing context and the header it sets.
void WdcTavlonSignerV4::setAuthorizeHeader(const RequestPtr& request, const StringPtr& canonicalQuery, int64_t time,
                                           bool local) {
    WdcSignerUtil::putHeader(*request, *KVY_CONTENT_SHA256, KVY_UNSIGNED_PAYLOAD);
    thread_local std::string canonical;
    canonical.clear();
    kvyV4AppendCanonicalRequest(canonical, *request, canonicalQuery ? std::string_view(*canonicalQuery) : "",
                                *KVY_UNSIGNED_PAYLOAD);
    // What comes before the stamp's 'T' is the day of the scope and of the signing key.
    char stampText[32];
    const std::string_view stamp = WdcSignerUtil::v4Stamp(time, local, stampText);
    const std::string_view day = stamp.substr(0, stamp.find('T'));
    const auto& credentials = request->getAuthCredentials();
    // "KVY4-HMAC-SHA256 Credential=<id>/<scope>,Signature=<hex>": the scope is written once,
    // into the header, and the string to sign takes it from there.
    std::string authorization;
    authorization.reserve(192);
    authorization.append("KVY4-HMAC-SHA256 Credential=");
    if (credentials && credentials->accessKeyId) authorization.append(*credentials->accessKeyId);
    authorization.push_back('/');
    const auto& region = request->getRegion();
    const auto& service = request->getService();
    const std::string_view scope =
        WdcSignerUtil::appendV4Scope(authorization, day, region, service, "tavlon_v4_request");
    auto toSign = WdcSignerUtil::v4StringToSign("KVY4-HMAC-SHA256", stamp, scope, canonical);
    const std::string_view secret = credentials && credentials->accessKeySecret
                                        ? std::string_view(*credentials->accessKeySecret)
                                        : std::string_view();
    const std::string& key = WfsDigest::v4SigningKey("tavlon_v4", secret, day, region ? std::string_view(*region) : "",
                                                     service ? std::string_view(*service) : "", "tavlon_v4_request");
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    authorization.append(",Signature=");
    if (WfsDigest::hmac(WfsDigest::Kind::SHA256, *toSign, key, mac, &macLength)) {
        WdcSignerUtil::appendHex(authorization, mac, macLength);
    }
    request->getSigningContext()->stringToSign = std::move(toSign);
    WdcSignerUtil::putHeader(*request, *KVY_AUTHORIZATION, kvyV4Str(std::move(authorization)));
}
