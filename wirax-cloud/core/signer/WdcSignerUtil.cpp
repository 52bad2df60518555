#include "wirax-cloud/core/signer/WdcSignerUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

// Header names are compared byte by byte: ASCII letters are lowered without consulting the
// locale, as the "C" locale lowers them.
inline char signerLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr uint64_t kSignerHigh = 0x8080808080808080ULL;
constexpr uint64_t kSignerLow7 = 0x7f7f7f7f7f7f7f7fULL;

inline uint64_t signerLoad8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// isspace of the "C" locale, without consulting the locale.
inline bool signerSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The high bit of every byte of word that is a space, exactly (no borrow between bytes).
inline uint64_t signerSpaceBytes(uint64_t word) {
    const uint64_t diff = word ^ 0x2020202020202020ULL;
    return ~(((diff & kSignerLow7) + kSignerLow7) | diff | kSignerLow7);
}

// Whether the text has two spaces in a row: eight bytes at a time, the words overlapping by
// one byte so that no pair is split between two of them.
bool signerHasDoubleSpace(const char* text, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 7) {
        const uint64_t spaces = signerSpaceBytes(signerLoad8(text + i));
        if ((spaces & (spaces >> 8)) != 0) return true;
    }
    for (; i + 1 < size; ++i) {
        if (text[i] == ' ' && text[i + 1] == ' ') return true;
    }
    return false;
}

// One signed header of a signature: its lower-cased name (in the scratch's name buffer) and
// its value, and the name's first eight bytes as a big-endian number (zero-padded), which
// orders two names as their bytes do wherever those bytes differ.
struct SignerV4Header {
    uint64_t order;
    uint32_t nameAt;
    uint32_t nameSize;
    const std::string* original;               // the name as set; none for the computed host
    const std::shared_ptr<std::string>* slot;  // its value in the request; none for the host
    const std::string* value;
};

struct SignerV4Scratch {
    std::string names;
    std::vector<SignerV4Header> headers;
};

SignerV4Scratch& signerV4Scratch() {
    thread_local SignerV4Scratch scratch;
    return scratch;
}

const std::string& signerEmpty() {
    static const std::string empty;
    return empty;
}

// The line from `at` to the end of out as the service reads it: white space at its ends
// removed and runs of spaces folded into one.
void signerStripExcessSpaces(std::string& out, size_t at) {
    const std::string_view line(out.data() + at, out.size() - at);
    // Most lines have nothing to strip.
    if (line.empty() ||
        (!signerSpace(line.front()) && !signerSpace(line.back()) && !signerHasDoubleSpace(line.data(), line.size()))) {
        return;
    }
    size_t begin = at;
    while (begin < out.size() && signerSpace(out[begin])) ++begin;
    size_t end = out.size();
    while (end > begin && signerSpace(out[end - 1])) --end;
    size_t to = at;
    for (size_t i = begin; i < end; ++i) {
        if (out[i] == ' ' && to > at && out[to - 1] == ' ') continue;
        out[to++] = out[i];
    }
    out.resize(to);
}

}  // namespace

// The text lowered in place, eight bytes at a time: a byte below 0x80 whose low seven bits
// lie in 'A'..'Z' gets the 0x20 bit; no sum carries into the next byte.
void WdcSignerUtil::lowerAsciiInPlace(char* text, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word = signerLoad8(text + i);
        const uint64_t low = word & kSignerLow7;
        const uint64_t atLeastA = low + 0x3f3f3f3f3f3f3f3fULL;  // high bit set from 'A' on
        const uint64_t aboveZ = low + 0x2525252525252525ULL;    // high bit set after 'Z'
        const uint64_t upper = (atLeastA ^ aboveZ) & ~word & kSignerHigh;
        word |= upper >> 2;
        std::memcpy(text + i, &word, sizeof(word));
    }
    for (; i < size; ++i) text[i] = signerLower(text[i]);
}

uint64_t WdcSignerUtil::orderKey(const char* name, size_t size) {
    uint64_t word = 0;
    if (size >= sizeof(word)) {
        std::memcpy(&word, name, sizeof(word));
    } else {
        std::memcpy(&word, name, size);  // the missing bytes stay zero
    }
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

std::string WdcSignerUtil::lower(const std::string& name) {
    std::string out = name;
    lowerAsciiInPlace(out.data(), out.size());
    return out;
}

namespace {

// The two lower-case hex digits of every byte value, in byte order.
struct SignerHexPairs {
    char digits[512];
    constexpr SignerHexPairs() : digits() {
        constexpr char kDigits[] = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            digits[2 * i] = kDigits[i >> 4];
            digits[2 * i + 1] = kDigits[i & 0x0F];
        }
    }
};

constexpr SignerHexPairs kSignerHexPairs;

}  // namespace

void WdcSignerUtil::appendHex(std::string& out, const unsigned char* bytes, size_t count) {
    const size_t at = out.size();
    out.resize(at + 2 * count);
    char* to = out.data() + at;
    for (size_t i = 0; i < count; ++i) std::memcpy(to + 2 * i, kSignerHexPairs.digits + 2 * bytes[i], 2);
}

void WdcSignerUtil::appendBase64(std::string& out, const unsigned char* bytes, size_t count) {
    if (count == 0) return;
    const size_t at = out.size();
    // EVP_EncodeBlock writes a terminating zero after the characters: room for it, then cut.
    out.resize(at + 4 * ((count + 2) / 3) + 1);
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), bytes, static_cast<int>(count));
    out.resize(at + static_cast<size_t>(written > 0 ? written : 0));
}

namespace {

// One "x-kvy-" header of a V1 signature, with the eight bytes of its name after the prefix
// as a number (the key of most comparisons, as in SignerV4Header).
struct SignerV1Header {
    uint64_t order;
    const WdoHttpRequest::HeaderMap::value_type* entry;
};

// The "x-kvy-" headers of `headers` (exact-case prefix) appended to out as "name:value\n"
// lines by name; with `fixed`, the values of Content-MD5, Content-Type and Date (exact
// names) are taken from the same pass into fixed[0..2].
void signerAppendKvyV1(std::string& out, const WdoHttpRequest::HeaderMap& headers, std::string_view* fixed) {
    thread_local std::vector<SignerV1Header> selected;
    selected.clear();
    for (const auto& entry : headers) {
        const std::string& name = entry.first;
        if (name.size() >= 6 && std::memcmp(name.data(), "x-kvy-", 6) == 0) {
            selected.push_back({WdcSignerUtil::orderKey(name.data() + 6, name.size() - 6), &entry});
        } else if (fixed && entry.second) {
            WdcSignerUtil::takeV1FixedField(name, *entry.second, fixed);
        }
    }
    // The names share their first six bytes, so the next eight decide unless they are equal too.
    auto before = [](const SignerV1Header& a, const SignerV1Header& b) {
        return a.order != b.order ? a.order < b.order : a.entry->first < b.entry->first;
    };
    WdcSignerUtil::sortFew(selected, before);
    if (fixed) {
        for (int i = 0; i < 3; ++i) out.append(fixed[i]).push_back('\n');
    }
    for (const auto& header : selected) {
        out.append(header.entry->first).push_back(':');
        if (header.entry->second) out.append(*header.entry->second);
        out.push_back('\n');
    }
}

}  // namespace

void WdcSignerUtil::takeV1FixedField(const std::string& name, const std::string& value, std::string_view* fixed) {
    const std::string_view text(name);
    if (text == "Content-MD5") {
        fixed[0] = value;
    } else if (text == "Content-Type") {
        fixed[1] = value;
    } else if (text == "Date") {
        fixed[2] = value;
    }
}

void WdcSignerUtil::appendKvyV1Headers(std::string& out, const WdoHttpRequest::HeaderMap& headers) {
    signerAppendKvyV1(out, headers, nullptr);
}

void WdcSignerUtil::appendKvyV1Fields(std::string& out, const WdoHttpRequest::HeaderMap& headers) {
    std::string_view fixed[3];
    signerAppendKvyV1(out, headers, fixed);
}

std::string WdcSignerUtil::hmacSha1Authorization(std::string_view scheme,
                                                 const std::shared_ptr<WdoAuthCredentials>& credentials,
                                                 std::string_view toSign) {
    const std::shared_ptr<std::string> noId;
    const auto& id = credentials ? credentials->accessKeyId : noId;
    std::string authorization;
    // One allocation: the Base64 of a SHA-1 MAC is 28 characters.
    authorization.reserve(scheme.size() + 2 + (id ? id->size() : 0) + 28);
    authorization.append(scheme).push_back(' ');
    if (id) authorization.append(*id);
    authorization.push_back(':');
    const std::string_view secret = credentials && credentials->accessKeySecret
                                        ? std::string_view(*credentials->accessKeySecret)
                                        : std::string_view();
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    if (WfsDigest::hmac(WfsDigest::Kind::SHA1, toSign, secret, mac, &macLength)) {
        appendBase64(authorization, mac, macLength);
    }
    return authorization;
}

std::string_view WdcSignerUtil::appendV4Scope(std::string& out, std::string_view day,
                                              const std::shared_ptr<std::string>& region,
                                              const std::shared_ptr<std::string>& service, std::string_view terminal) {
    const size_t at = out.size();
    out.append(day).push_back('/');
    if (region) out.append(*region);
    out.push_back('/');
    if (service) out.append(*service);
    out.push_back('/');
    out.append(terminal);
    return std::string_view(out.data() + at, out.size() - at);
}

std::shared_ptr<std::string> WdcSignerUtil::v4StringToSign(std::string_view algorithm, std::string_view stamp,
                                                           std::string_view scope, std::string_view canonical) {
    auto toSign = std::make_shared<std::string>();
    toSign->reserve(algorithm.size() + stamp.size() + scope.size() + 3 + 64);
    toSign->append(algorithm).append("\n").append(stamp).append("\n").append(scope).append("\n");
    unsigned char digest[WfsDigest::kMaxSize];
    unsigned digestLength = 0;
    if (WfsDigest::digest(WfsDigest::Kind::SHA256, canonical, digest, &digestLength)) {
        appendHex(*toSign, digest, digestLength);
    }
    return toSign;
}

void WdcSignerUtil::appendV4CanonicalHeaders(WdoHttpRequest& request, V4HeaderFilter signs, const std::string* host,
                                             std::string& block, std::string* list) {
    SignerV4Scratch& scratch = signerV4Scratch();
    std::string& names = scratch.names;
    std::vector<SignerV4Header>& headers = scratch.headers;
    names.clear();
    headers.clear();
    auto& map = request.getHeaders();
    for (const auto& entry : map) {
        const std::string& name = entry.first;
        const size_t at = names.size();
        names.append(name);
        char* lowered = names.data() + at;
        WdcSignerUtil::lowerAsciiInPlace(lowered, name.size());
        if (!signs(std::string_view(lowered, name.size()), name)) {
            names.resize(at);
            continue;
        }
        // Filled in place: a braced temporary is built on the stack and copied in wide words,
        // which the processor cannot forward from the narrow stores that built it.
        SignerV4Header& header = headers.emplace_back();
        header.order = WdcSignerUtil::orderKey(lowered, name.size());
        header.nameAt = static_cast<uint32_t>(at);
        header.nameSize = static_cast<uint32_t>(name.size());
        header.original = &name;
        header.slot = &entry.second;
    }
    if (host) {
        const size_t at = names.size();
        names.append("host");
        headers.push_back({WdcSignerUtil::orderKey("host", 4), static_cast<uint32_t>(at), 4, nullptr, nullptr, host});
    }
    // Trimming replaces the value of an existing name only: the map's nodes, and so the
    // values' places, stay where they are.
    for (auto& header : headers) {
        if (header.value) continue;
        const auto& value = *header.slot;
        if (!value) {
            header.value = &signerEmpty();
        } else if (!value->empty() && (signerSpace(value->front()) || signerSpace(value->back()))) {
            header.value = trimHeader(request, *header.original, value).get();
        } else {
            header.value = value.get();
        }
    }
    const char* base = names.data();
    auto nameOf = [base](const SignerV4Header& h) { return std::string_view(base + h.nameAt, h.nameSize); };
    auto sameName = [&nameOf](const SignerV4Header& a, const SignerV4Header& b) {
        return a.order == b.order && nameOf(a) == nameOf(b);
    };
    // By name, then value; the first eight bytes of the names decide most comparisons.
    auto before = [&nameOf](const SignerV4Header& a, const SignerV4Header& b) {
        if (a.order != b.order) return a.order < b.order;
        const std::string_view an = nameOf(a);
        const std::string_view bn = nameOf(b);
        return an != bn ? an < bn : *a.value < *b.value;
    };
    WdcSignerUtil::sortFew(headers, before);
    for (size_t first = 0; first < headers.size();) {
        const std::string_view name = nameOf(headers[first]);
        if (first > 0) block.push_back('\n');
        if (list) {
            if (first > 0) list->push_back(';');
            list->append(name);
        }
        const size_t lineAt = block.size();
        block.append(name).push_back(':');
        block.append(*headers[first].value);
        size_t end = first + 1;
        for (; end < headers.size() && sameName(headers[end], headers[first]); ++end) {
            block.push_back(',');
            block.append(*headers[end].value);
        }
        signerStripExcessSpaces(block, lineAt);
        first = end;
    }
}

std::string WdcSignerUtil::accessKeyId(const WdcObjectHttpRequest& request) {
    auto credentials = request.getAuthCredentials();
    return credentials && credentials->accessKeyId ? *credentials->accessKeyId : std::string();
}

std::string WdcSignerUtil::accessKeySecret(const WdcObjectHttpRequest& request) {
    auto credentials = request.getAuthCredentials();
    return credentials && credentials->accessKeySecret ? *credentials->accessKeySecret : std::string();
}

std::string WdcSignerUtil::loggable(const WdcObjectHttpRequest& request, const std::string& stringToSign) {
    auto credentials = request.getAuthCredentials();
    if (!credentials || !credentials->securityToken || credentials->securityToken->empty()) return stringToSign;
    const std::string& token = *credentials->securityToken;
    const std::string masked = WdcSigningContext::maskToken(token);
    std::string out = stringToSign;
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + masked.size())) {
        out.replace(at, token.size(), masked);
    }
    return out;
}

std::shared_ptr<std::string> WdcSignerUtil::trimHeader(WdoHttpRequest& request, const std::string& name,
                                                       const std::shared_ptr<std::string>& value) {
    if (!value) return std::make_shared<std::string>();
    const std::string& text = *value;
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == 0 && end == text.size()) return value;
    auto trimmed = std::make_shared<std::string>(text.substr(begin, end - begin));
    request.getHeaders()[name] = trimmed;
    return trimmed;
}
