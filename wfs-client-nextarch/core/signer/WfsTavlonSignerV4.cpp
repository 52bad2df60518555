#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The text without its surrounding blanks, as a view of the text itself.
inline std::string_view v4Trimmed(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && v4IsBlank(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && v4IsBlank(text[end - 1])) --end;
    return std::string_view(text).substr(begin, end - begin);
}

// Whether the text has two spaces in a row: sixteen bytes at a time where the processor
// compares them at once, else eight; the blocks overlap by one byte so that no pair is split
// between two of them.
inline bool v4HasDoubleSpace(const char* text, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i spaces16 = _mm_set1_epi8(' ');
    for (; i + 16 <= size; i += 15) {
        const auto block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, spaces16)));
        if ((spaces & (spaces >> 1)) != 0) return true;
    }
#endif
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    for (; i + 8 <= size; i += 7) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof(word));
        const uint64_t diff = word ^ 0x2020202020202020ULL;
        // The high bit of each byte that is a space, exactly (no borrow between bytes).
        const uint64_t spaces = ~(((diff & kLow7) + kLow7) | diff | kLow7);
        if ((spaces & (spaces >> 8)) != 0) return true;
    }
    for (; i + 1 < size; ++i) {
        if (text[i] == ' ' && text[i + 1] == ' ') return true;
    }
    return false;
}

// Trims the line [begin, end) in place and folds its runs of spaces into one, as the service
// does before it checks; returns the line's new end.
char* v4FoldLine(char* begin, char* end) {
    const char* from = begin;
    while (from < end && v4IsBlank(*from)) ++from;
    while (end > from && v4IsBlank(end[-1])) --end;
    char* out = begin;
    for (; from < end; ++from) {
        if (*from == ' ' && out > begin && out[-1] == ' ') continue;
        *out++ = *from;
    }
    return out;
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

// The text copied to p; returns its end.
inline char* v4Put(char* p, std::string_view text) {
    if (!text.empty()) std::memcpy(p, text.data(), text.size());  // a default view's data is null
    return p + text.size();
}

// "KVY4-HMAC-SHA256", the time stamp, the scope and the hex SHA-256 of the canonical
// request, one per line, into out; false when the digest fails.
bool v4BuildStringToSign(std::string& out, std::string_view stamp, std::string_view scope, std::string_view canonical) {
    unsigned char digest[WfsDigest::kMaxSize];
    unsigned length = 0;
    if (!WfsDigest::digest(WfsDigest::Kind::SHA256, canonical, digest, &length)) return false;
    constexpr std::string_view kAlgorithm = "KVY4-HMAC-SHA256\n";
    // The length written is returned, not the size handed in: this standard library hands the
    // callback the capacity it grew the text to, which can be more.
    const size_t written = kAlgorithm.size() + stamp.size() + scope.size() + 2 + 2 * length;
    out.resize_and_overwrite(written, [&](char* p, size_t) {
        p = v4Put(p, kAlgorithm);
        p = v4Put(p, stamp);
        *p++ = '\n';
        p = v4Put(p, scope);
        *p++ = '\n';
        WdcSignerUtil::writeHex(p, digest, length);
        return written;
    });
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

// One signed header: its name as set, the first sixteen bytes of the name lowered as two
// numbers (v4Word) and its value.
struct V4Header {
    uint64_t order;   // bytes 0-7 of the lowered name
    uint64_t order2;  // bytes 8-15
    const std::string* name;
    const std::string* value;
};

// The scratch of one signing on this thread: kept between signings so that a signature
// allocates none of it again.
struct V4Scratch {
    std::vector<V4Header> headers;
    std::string canonical;
    std::string toSign;
};

V4Scratch& v4Scratch() {
    thread_local V4Scratch scratch;
    return scratch;
}

constexpr uint64_t kV4Low7 = 0x7f7f7f7f7f7f7f7fULL;

inline uint64_t v4Load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// The eight bytes with the ASCII capitals lowered, as the "C" locale lowers them.
inline uint64_t v4LowerWord(uint64_t word) {
    const uint64_t low = word & kV4Low7;
    const uint64_t atLeastA = low + 0x3f3f3f3f3f3f3f3fULL;  // high bit set from 'A' on
    const uint64_t aboveZ = low + 0x2525252525252525ULL;    // high bit set after 'Z'
    return word | ((atLeastA ^ aboveZ) & ~word & ~kV4Low7) >> 2;
}

inline char v4LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Bytes at..at+7 of the name, lowered, as a big-endian number, zero-padded: two names whose
// numbers differ there sort as the numbers do; equal numbers leave the order to the rest. A
// short rest is read as the last eight bytes of the name, shifted: a load of the exact size
// would be built on the stack from narrower loads and read back as one word, which the
// processor cannot forward.
inline uint64_t v4Word(const std::string& name, size_t at) {
    const size_t size = name.size();
    uint64_t word = 0;
    size_t unused = 0;  // the bytes of the word before `at`
    if (size >= at + sizeof(word)) {
        word = v4Load8(name.data() + at);
    } else if (size >= sizeof(word) && size > at) {
        word = v4Load8(name.data() + size - sizeof(word));
        unused = at + sizeof(word) - size;
    } else if (size > at) {
        std::memcpy(&word, name.data() + at, size - at);
    }
    word = v4LowerWord(word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return unused == 0 ? word : word << (8 * unused);
}

// A lower-case pattern of a word's size as memory holds it, or (caseBits) with the case bit of each
// of its letters.
template <typename Word>
constexpr Word v4Pattern(std::string_view lower, bool caseBits) {
    std::array<unsigned char, sizeof(Word)> bytes{};
    for (size_t i = 0; i < sizeof(Word); ++i) {
        const bool letter = lower[i] >= 'a' && lower[i] <= 'z';
        bytes[i] = caseBits ? (letter ? 0x20 : 0) : static_cast<unsigned char>(lower[i]);
    }
    return std::bit_cast<Word>(bytes);
}

// A lower-case pattern and the case bits of its letters, made when compiled.
template <typename Word>
struct V4Pattern {
    Word bytes;
    Word caseBits;
    constexpr explicit V4Pattern(std::string_view lower)
        : bytes(v4Pattern<Word>(lower, false)), caseBits(v4Pattern<Word>(lower, true)) {}
};

// Whether the bytes of text, lowered as the "C" locale lowers, are the pattern (as many bytes
// as Word has): a letter's place takes the byte with its case bit set, which only the
// letter's two cases give; any other place takes the byte itself.
template <typename Word>
inline bool v4LowersTo(const char* text, const V4Pattern<Word>& pattern) {
    Word word;
    std::memcpy(&word, text, sizeof(word));
    return static_cast<Word>(word | pattern.caseBits) == pattern.bytes;
}

// The signed names: "x-kvy-..." and content-type and content-md5, in any case. Told from
// the name as set, so that the names left out are not lowered.
inline bool v4Signs(const std::string& name) {
    static constexpr V4Pattern<uint32_t> kKvyHead("x-kv");
    static constexpr V4Pattern<uint16_t> kKvyTail("y-");
    static constexpr V4Pattern<uint64_t> kContent("content-");
    static constexpr V4Pattern<uint32_t> kType("type");
    static constexpr V4Pattern<uint32_t> kMd5("-md5");
    const size_t size = name.size();
    const char* text = name.data();
    if (size >= 6 && v4LowersTo(text, kKvyHead) && v4LowersTo(text + 4, kKvyTail)) return true;
    if (size == 12) return v4LowersTo(text, kContent) && v4LowersTo(text + 8, kType);
    if (size == 11) return v4LowersTo(text, kContent) && v4LowersTo(text + 7, kMd5);
    return false;
}

// The lowered names compared from byte 16 on, where their numbers left off.
int v4CompareLoweredTails(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 16; i < common; ++i) {
        const char x = v4LowerByte(a[i]);
        const char y = v4LowerByte(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The name lowered into `to`.
inline void v4WriteLowered(char* to, const std::string& name) {
    const size_t size = name.size();
    const char* from = name.data();
    if (size < 8) {
        for (size_t i = 0; i < size; ++i) to[i] = v4LowerByte(from[i]);
        return;
    }
    // Eight bytes at a time, the last word ending with the name (lowering twice is lowering).
    for (size_t i = 0;; i += 8) {
        const size_t at = std::min(i, size - 8);
        const uint64_t word = v4LowerWord(v4Load8(from + at));
        std::memcpy(to + at, &word, sizeof(word));
        if (at == size - 8) break;
    }
}

// The canonical header lines appended to out: the signed headers as (lower-cased name,
// value) pairs, sorted by name and then value; one line per name, its values joined with
// ",", its empty values left out. The request sends a signed value trimmed, as it was signed:
// a value with blanks around it is replaced in this request's own headers by a trimmed copy.
// The value's text itself is never changed, since the credentials' security token and the
// configured user headers are shared by every request made from them, on any thread.
void v4AppendCanonicalHeaders(std::string& out, WfsHttpRequest& request, V4Scratch& scratch) {
    std::vector<V4Header>& headers = scratch.headers;
    headers.clear();
    for (auto& [name, value] : request.getHeaders()) {
        if (!v4Signs(name)) continue;
        if (!value) value = v4Str("");
        const std::string_view trimmed = v4Trimmed(*value);
        if (trimmed.size() != value->size()) value = v4Str(std::string(trimmed));
        // Filled in place: a braced temporary is built on the stack and copied in wide words,
        // which the processor cannot forward from the narrow stores that built it.
        V4Header& header = headers.emplace_back();
        header.order = v4Word(name, 0);
        header.order2 = v4Word(name, 8);
        header.name = &name;
        header.value = value.get();
    }
    // The names share "x-kvy-", so their first sixteen bytes decide almost every comparison.
    auto sameName = [](const V4Header& a, const V4Header& b) {
        return a.order == b.order && a.order2 == b.order2 &&
               (a.name->size() <= 16 ? a.name->size() == b.name->size() : v4CompareLoweredTails(*a.name, *b.name) == 0);
    };
    auto before = [](const V4Header& a, const V4Header& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.order2 != b.order2) return a.order2 < b.order2;
        const int names = v4CompareLoweredTails(*a.name, *b.name);
        return names != 0 ? names < 0 : *a.value < *b.value;
    };
    WdcSignerUtil::sortFew(headers, before);
    // The lines written straight into out: at most a name, a value and two separators per
    // header.
    size_t room = 0;
    for (const V4Header& header : headers) room += header.name->size() + header.value->size() + 2;
    const size_t at = out.size();
    out.resize_and_overwrite(at + room, [&](char* text, size_t) {
        char* p = text + at;
        for (size_t first = 0; first < headers.size();) {
            if (first != 0) *p++ = '\n';
            char* const line = p;
            const std::string& name = *headers[first].name;
            v4WriteLowered(p, name);
            p += name.size();
            *p++ = ':';
            // Most lines have nothing to strip. That is told from the name and the values, not
            // from the line just written, which the processor would read back from its stores:
            // the ':' and ',' between them are no blanks, so a run of spaces lies within one
            // of them, and the line begins with the name and ends with the last value (or ':').
            bool strip = v4IsBlank(name.front()) || v4HasDoubleSpace(name.data(), name.size());
            const std::string* last = nullptr;
            size_t end = first;
            for (; end < headers.size() && (end == first || sameName(headers[end], headers[first])); ++end) {
                const std::string& value = *headers[end].value;
                if (value.empty()) continue;
                if (last) *p++ = ',';
                std::memcpy(p, value.data(), value.size());
                p += value.size();
                strip = strip || v4HasDoubleSpace(value.data(), value.size());
                last = &value;
            }
            if (strip || (last && v4IsBlank(last->back()))) p = v4FoldLine(line, p);
            first = end;
        }
        return static_cast<size_t>(p - text);
    });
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

// The header's name and value are never written (a value without surrounding blanks is
// left as it is when signed): one text of each serves every request.
const V4StringPtr& v4SetPayloadHeader(WfsHttpRequest& request) {
    static const std::string kName = "X-Kvy-Content-Sha256";
    static const auto kPayload = v4Str("UNSIGNED-PAYLOAD");
    request.getHeaders()[kName] = kPayload;
    return kPayload;
}

}  // namespace

WfsTavlonSignerV4::StringPtr WfsTavlonSignerV4::buildHashedPayload(const RequestPtr& request, bool) {
    return v4SetPayloadHeader(*request);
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
    const std::string& payload = *v4SetPayloadHeader(*request);
    V4Scratch& scratch = v4Scratch();
    std::string& canonical = scratch.canonical;
    v4BuildCanonicalRequest(canonical, *request, query ? std::string_view(*query) : std::string_view(), payload,
                            scratch);
    // The time stamp is formatted once; its first eight characters are the day of the scope
    // and of the signing key.
    char stampText[32];
    const std::string_view stamp = WdcSignerUtil::v4Stamp(time, local, stampText);
    const std::string_view day = stamp.substr(0, 8);
    std::string& toSign = scratch.toSign;
    const auto& credentials = request->getAuthCredentials();
    const auto& region = request->getRegion();
    const auto& service = request->getService();
    const std::string_view id =
        credentials && credentials->accessKeyId ? std::string_view(*credentials->accessKeyId) : std::string_view();
    const std::string_view regionText = region ? std::string_view(*region) : std::string_view();
    const std::string_view serviceText = service ? std::string_view(*service) : std::string_view();
    // "KVY4-HMAC-SHA256 Credential=<id>/<scope>,Signature=<hex>", the scope being
    // "<day>/<region>/<service>/tavlon_v4_request": written once, into the header, and the
    // string to sign takes it from there. One allocation, of the header's whole size.
    constexpr std::string_view kCredential = "KVY4-HMAC-SHA256 Credential=";
    constexpr std::string_view kTerminal = "/tavlon_v4_request";
    constexpr std::string_view kSignature = ",Signature=";
    const size_t scopeAt = kCredential.size() + id.size() + 1;
    const size_t scopeSize = day.size() + 1 + regionText.size() + 1 + serviceText.size() + kTerminal.size();
    std::string authorization;
    authorization.reserve(scopeAt + scopeSize + kSignature.size() + 2 * WfsDigest::kMaxSize);
    const size_t headSize = scopeAt + scopeSize + kSignature.size();
    authorization.resize_and_overwrite(headSize, [&](char* p, size_t) {
        p = v4Put(p, kCredential);
        p = v4Put(p, id);
        *p++ = '/';
        p = v4Put(p, day);
        *p++ = '/';
        p = v4Put(p, regionText);
        *p++ = '/';
        p = v4Put(p, serviceText);
        p = v4Put(p, kTerminal);
        v4Put(p, kSignature);
        return headSize;
    });
    const std::string_view scope(authorization.data() + scopeAt, scopeSize);
    if (!v4BuildStringToSign(toSign, stamp, scope, canonical)) {
        toSign.assign("KVY4-HMAC-SHA256\n").append(stamp).append("\n").append(scope).append("\n");
    }
    const std::string& key = v4Key(*request, day);
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    if (WfsDigest::hmac(WfsDigest::Kind::SHA256, toSign, key, mac, &macLength)) {
        v4AppendHex(authorization, mac, macLength);
    }
    static const std::string kAuthorizationName = "Authorization";
    request->getHeaders()[kAuthorizationName] = v4Str(std::move(authorization));
    if (VLOG_IS_ON(99)) {
        LOG(INFO) << "stringToSign " << toSign;
        LOG(INFO) << "canonicalRequest " << v4Loggable(canonical);
    }
}
