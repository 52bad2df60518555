#include "wirax-cloud/core/signer/WdcSignerUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

// Header names are compared byte by byte: ASCII letters are lowered without consulting the
// locale, as the "C" locale lowers them.
inline char signerLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The text lowered in place.
void signerLowerInPlace(char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) text[i] = signerLower(text[i]);
}

inline bool signerSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One signed header of a signature: its lower-cased name (in the scratch's name buffer) and
// its value.
struct SignerV4Header {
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
    // Most lines have nothing to strip: found with a search, not byte by byte.
    if (line.empty() ||
        (!signerSpace(line.front()) && !signerSpace(line.back()) && line.find("  ") == std::string_view::npos)) {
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

std::string WdcSignerUtil::lower(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = signerLower(c);
    return out;
}

void WdcSignerUtil::appendHex(std::string& out, const unsigned char* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[128];
    while (count > 0) {
        const size_t step = std::min(count, sizeof(text) / 2);
        for (size_t i = 0; i < step; ++i) {
            text[2 * i] = kDigits[bytes[i] >> 4];
            text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
        }
        out.append(text, 2 * step);
        bytes += step;
        count -= step;
    }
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

void WdcSignerUtil::appendKvyV1Headers(std::string& out, const WdoHttpRequest::HeaderMap& headers) {
    thread_local std::vector<const WdoHttpRequest::HeaderMap::value_type*> selected;
    selected.clear();
    for (const auto& entry : headers) {
        if (entry.first.compare(0, 6, "x-kvy-") == 0) selected.push_back(&entry);
    }
    std::sort(selected.begin(), selected.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : selected) {
        out.append(entry->first).push_back(':');
        if (entry->second) out.append(*entry->second);
        out.push_back('\n');
    }
}

std::string WdcSignerUtil::hmacSha1Authorization(std::string_view scheme,
                                                 const std::shared_ptr<WdoAuthCredentials>& credentials,
                                                 std::string_view toSign) {
    std::string authorization(scheme);
    authorization.push_back(' ');
    if (credentials && credentials->accessKeyId) authorization.append(*credentials->accessKeyId);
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
        signerLowerInPlace(names.data() + at, name.size());
        if (!signs(std::string_view(names.data() + at, name.size()), name)) {
            names.resize(at);
            continue;
        }
        headers.push_back(
            {static_cast<uint32_t>(at), static_cast<uint32_t>(name.size()), &name, &entry.second, nullptr});
    }
    if (host) {
        const size_t at = names.size();
        names.append("host");
        headers.push_back({static_cast<uint32_t>(at), 4, nullptr, nullptr, host});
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
    std::sort(headers.begin(), headers.end(), [&nameOf](const SignerV4Header& a, const SignerV4Header& b) {
        const std::string_view an = nameOf(a);
        const std::string_view bn = nameOf(b);
        return an != bn ? an < bn : *a.value < *b.value;
    });
    for (size_t first = 0; first < headers.size();) {
        const std::string_view name = nameOf(headers[first]);
        if (first > 0) block.push_back('\n');
        if (list) {
            if (first > 0) list->push_back(';');
            list->append(name);
        }
        const size_t lineAt = block.size();
        block.append(name).push_back(':');
        size_t end = first;
        for (; end < headers.size() && nameOf(headers[end]) == name; ++end) {
            if (end > first) block.push_back(',');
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
