#include "wirax-cloud/core/signer/WdcSignerUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

// Header names are compared byte by byte: ASCII letters are lowered without consulting the
// locale, as the "C" locale lowers them.
inline char signerLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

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
// one byte so that no pair is split between two of them, and the last word ending where the
// text ends.
bool signerHasDoubleSpace(const char* text, size_t size) {
    auto doubled = [text](size_t at) {
        const uint64_t spaces = signerSpaceBytes(signerLoad8(text + at));
        return (spaces & (spaces >> 8)) != 0;
    };
    if (size < 8) {
        for (size_t i = 0; i + 1 < size; ++i) {
            if (text[i] == ' ' && text[i + 1] == ' ') return true;
        }
        return false;
    }
    size_t i = 0;
    for (; i + 8 < size; i += 7) {
        if (doubled(i)) return true;
    }
    return doubled(size - 8);
}

// Copies `size` bytes from `from` to `to` (places that do not overlap) and tells whether two
// spaces follow each other in them: the check is made on the words the copy reads, so the
// copied bytes are never read back. Every read and write stays within the two ranges; the
// last word of each size class ends where the text ends and may overlap the word before it.
bool signerCopyFindingDoubleSpace(char* to, const char* from, size_t size) {
    if (size >= 16) {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        // One bit per byte of the chunk that is a space.
        auto spacesOf = [&space](__m128i chunk) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, space)));
        };
        unsigned found = 0;
        unsigned carried = 0;  // whether the byte before the chunk is a space
        size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), chunk);
            const unsigned spaces = spacesOf(chunk);
            found |= (spaces & (spaces >> 1)) | (carried & spaces);
            carried = spaces >> 15;
        }
        if (i < size) {
            // The last chunk holds the byte before the first one it adds, so its own pairs
            // cover the pair across.
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), chunk);
            const unsigned spaces = spacesOf(chunk);
            found |= spaces & (spaces >> 1);
        }
        return found != 0;
#else
        std::memcpy(to, from, size);
        return signerHasDoubleSpace(from, size);
#endif
    }
    if (size >= 8) {
        const uint64_t head = signerLoad8(from);
        const uint64_t tail = signerLoad8(from + size - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
        const uint64_t headSpaces = signerSpaceBytes(head);
        const uint64_t tailSpaces = signerSpaceBytes(tail);
        // The words overlap by at least one byte, so every pair lies within one of them.
        return ((headSpaces & (headSpaces >> 8)) | (tailSpaces & (tailSpaces >> 8))) != 0;
    }
    bool found = false;
    for (size_t i = 0; i < size; ++i) {
        to[i] = from[i];
        found |= i > 0 && from[i] == ' ' && from[i - 1] == ' ';
    }
    return found;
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

// The line from `line` to `end` as the service reads it: white space at its ends removed and
// runs of spaces folded into one, in place; returns the line's new end. Called for a line
// that has something to strip.
char* signerStripExcessSpaces(char* line, char* end) {
    char* begin = line;
    while (begin < end && signerSpace(*begin)) ++begin;
    while (end > begin && signerSpace(end[-1])) --end;
    char* to = line;
    for (const char* from = begin; from < end; ++from) {
        if (*from == ' ' && to > line && to[-1] == ' ') continue;
        *to++ = *from;
    }
    return to;
}

}  // namespace

namespace {

// The ASCII capitals of a word of bytes lowered: a byte below 0x80 whose low seven bits lie
// in 'A'..'Z' gets the 0x20 bit; no sum carries into the next byte.
template <typename Word>
inline Word signerLowerWord(Word word) {
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL);
    const Word low = word & static_cast<Word>(kOnes * 0x7f);
    const Word atLeastA = low + static_cast<Word>(kOnes * 0x3f);  // high bit set from 'A' on
    const Word aboveZ = low + static_cast<Word>(kOnes * 0x25);    // high bit set after 'Z'
    const Word upper = (atLeastA ^ aboveZ) & ~word & static_cast<Word>(kOnes * 0x80);
    return word | static_cast<Word>(upper >> 2);
}

template <typename Word>
inline Word signerLoad(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

template <typename Word>
inline void signerStore(char* p, Word word) {
    std::memcpy(p, &word, sizeof(word));
}

}  // namespace

void WdcSignerUtil::lowerAsciiInPlace(char* text, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) signerStore(text + i, signerLowerWord(signerLoad<uint64_t>(text + i)));
    for (; i < size; ++i) text[i] = signerLower(text[i]);
}

// Eight bytes at a time, and the bytes past the last whole word as the word that ends the
// text: it overlaps bytes the other words write, with the same bytes. That word is written
// first, so that a word read back from the start finds it written whole by the latest write.
// A text of four to seven bytes is two such words of four.
void WdcSignerUtil::copyLowerAscii(char* to, const char* from, size_t size) {
    if (size >= 8) {
        signerStore(to + size - 8, signerLowerWord(signerLoad<uint64_t>(from + size - 8)));
        for (size_t i = 0; i + 8 <= size; i += 8) signerStore(to + i, signerLowerWord(signerLoad<uint64_t>(from + i)));
    } else if (size >= 4) {
        signerStore(to + size - 4, signerLowerWord(signerLoad<uint32_t>(from + size - 4)));
        signerStore(to, signerLowerWord(signerLoad<uint32_t>(from)));
    } else {
        for (size_t i = 0; i < size; ++i) to[i] = signerLower(from[i]);
    }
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

void WdcSignerUtil::writeHex(char* to, const unsigned char* bytes, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: their nibbles interleaved high first, each made a digit by
    // adding '0', and the gap from '9' + 1 to 'a' for those above nine.
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i gap = _mm_set1_epi8('a' - '0' - 10);
    auto digits = [&](__m128i values) {
        return _mm_add_epi8(_mm_add_epi8(values, zero), _mm_and_si128(_mm_cmpgt_epi8(values, nine), gap));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(value, 4), nibble);
        const __m128i low = _mm_and_si128(value, nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), digits(_mm_unpacklo_epi8(high, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i + 16), digits(_mm_unpackhi_epi8(high, low)));
    }
#endif
    for (; i < count; ++i) std::memcpy(to + 2 * i, kSignerHexPairs.digits + 2 * bytes[i], 2);
}

void WdcSignerUtil::appendHex(std::string& out, const unsigned char* bytes, size_t count) {
    out.resize_and_overwrite(out.size() + 2 * count, [bytes, count, at = out.size()](char* text, size_t) {
        writeHex(text + at, bytes, count);
        return at + 2 * count;
    });
}

void WdcSignerUtil::appendBase64(std::string& out, const unsigned char* bytes, size_t count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t size = out.size() + 4 * ((count + 2) / 3);
    out.resize_and_overwrite(size, [bytes, count, size, at = out.size()](char* text, size_t) {
        char* to = text + at;
        size_t i = 0;
        for (; i + 3 <= count; i += 3, to += 4) {
            const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
            to[0] = kAlphabet[group >> 18];
            to[1] = kAlphabet[(group >> 12) & 0x3f];
            to[2] = kAlphabet[(group >> 6) & 0x3f];
            to[3] = kAlphabet[group & 0x3f];
        }
        // One or two bytes left make two or three characters and the '=' padding.
        if (i < count) {
            const bool two = count - i == 2;
            const uint32_t group = uint32_t{bytes[i]} << 16 | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
            to[0] = kAlphabet[group >> 18];
            to[1] = kAlphabet[(group >> 12) & 0x3f];
            to[2] = two ? kAlphabet[(group >> 6) & 0x3f] : '=';
            to[3] = '=';
        }
        return size;
    });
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
    // Written through a pointer into room made for every header at its full length.
    size_t room = 0;
    if (fixed) room += fixed[0].size() + fixed[1].size() + fixed[2].size() + 3;
    for (const auto& header : selected) {
        room += header.entry->first.size() + 2 + (header.entry->second ? header.entry->second->size() : 0);
    }
    // The callback returns the length it wrote, not the length it is given: this library
    // passes the capacity it grew the text to.
    out.resize_and_overwrite(out.size() + room, [fixed, at = out.size()](char* text, size_t) {
        char* to = text + at;
        auto put = [&to](std::string_view part) {
            if (!part.empty()) std::memcpy(to, part.data(), part.size());  // a default view's data is null
            to += part.size();
        };
        if (fixed) {
            for (int i = 0; i < 3; ++i) {
                put(fixed[i]);
                *to++ = '\n';
            }
        }
        for (const auto& header : selected) {
            put(header.entry->first);
            *to++ = ':';
            if (header.entry->second) put(WdcSignerUtil::v1SignedValue(*header.entry->second));
            *to++ = '\n';
        }
        return static_cast<size_t>(to - text);
    });
}

}  // namespace

void WdcSignerUtil::takeV1FixedField(const std::string& name, const std::string& value, std::string_view* fixed) {
    const std::string_view text(name);
    if (text == "Content-MD5") {
        fixed[0] = v1SignedValue(value);
    } else if (text == "Content-Type") {
        fixed[1] = v1SignedValue(value);
    } else if (text == "Date") {
        fixed[2] = v1SignedValue(value);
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
    std::string authorization;
    appendHmacSha1Authorization(authorization, scheme, credentials, toSign);
    return authorization;
}

void WdcSignerUtil::appendHmacSha1Authorization(std::string& out, std::string_view scheme,
                                                const std::shared_ptr<WdoAuthCredentials>& credentials,
                                                std::string_view toSign) {
    const std::shared_ptr<std::string> noId;
    const auto& id = credentials ? credentials->accessKeyId : noId;
    // One allocation: the Base64 of a SHA-1 MAC is 28 characters.
    out.reserve(out.size() + scheme.size() + 2 + (id ? id->size() : 0) + 28);
    out.append(scheme).push_back(' ');
    if (id) out.append(*id);
    out.push_back(':');
    const std::string_view secret = credentials && credentials->accessKeySecret
                                        ? std::string_view(*credentials->accessKeySecret)
                                        : std::string_view();
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    if (WfsDigest::hmac(WfsDigest::Kind::SHA1, toSign, secret, mac, &macLength)) {
        appendBase64(out, mac, macLength);
    }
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
    unsigned char digest[WfsDigest::kMaxSize];
    unsigned digestLength = 0;
    if (!WfsDigest::digest(WfsDigest::Kind::SHA256, canonical, digest, &digestLength)) digestLength = 0;
    // Made at its length and written in place.
    auto toSign = std::make_shared<std::string>();
    const size_t size = algorithm.size() + stamp.size() + scope.size() + 3 + 2 * size_t{digestLength};
    toSign->resize_and_overwrite(size, [&](char* text, size_t) {
        char* to = text;
        for (const std::string_view part : {algorithm, stamp, scope}) {
            if (!part.empty()) std::memcpy(to, part.data(), part.size());
            to += part.size();
            *to++ = '\n';
        }
        writeHex(to, digest, digestLength);
        return size;
    });
    return toSign;
}

std::string_view WdcSignerUtil::v4Stamp(int64_t time, bool local, char (&text)[32]) {
    if (local) return WdcKvyUtils::formatISO8601Time(time, true, text);
    thread_local int64_t stampedTime = 0;
    thread_local char stamp[32];
    thread_local size_t stampSize = 0;
    if (stampSize == 0 || stampedTime != time) {
        stampSize = WdcKvyUtils::formatISO8601Time(time, false, stamp).size();
        stampedTime = time;
    }
    return {stamp, stampSize};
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
        // Lowered as it is copied: the words are read from the name, not back from bytes just
        // written.
        const size_t at = names.size();
        names.resize_and_overwrite(at + name.size(), [&name, at](char* text, size_t) {
            WdcSignerUtil::copyLowerAscii(text + at, name.data(), name.size());
            return at + name.size();  // not the length given, which may be the grown capacity
        });
        char* lowered = names.data() + at;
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
    // The lines are written through a pointer into room made once for the most they can take
    // (a name, its separator and its value, and a line break, for every header), left
    // unfilled until written; the callback returns the length written.
    size_t room = 0;
    for (const auto& header : headers) room += header.nameSize + header.value->size() + 2;
    block.resize_and_overwrite(block.size() + room, [&, blockAt = block.size()](char* text, size_t) {
        char* out = text + blockAt;
        auto put = [&out](std::string_view part) {
            if (!part.empty()) std::memcpy(out, part.data(), part.size());
            out += part.size();
        };
        for (size_t first = 0; first < headers.size();) {
            const std::string_view name = nameOf(headers[first]);
            if (first > 0) *out++ = '\n';
            if (list) {
                if (first > 0) list->push_back(';');
                list->append(name);
            }
            // Most lines have nothing to strip. The line's first byte is the name's, its last the
            // last value's, and ':' and ',' are no spaces, so a run of two spaces lies within the
            // name or a value: the values are looked at as they are copied.
            char* const line = out;
            put(name);
            *out++ = ':';
            bool doubled = signerHasDoubleSpace(name.data(), name.size());
            auto putValue = [&out, &doubled](const std::string& value) {
                doubled |= signerCopyFindingDoubleSpace(out, value.data(), value.size());
                out += value.size();
            };
            // Empty values add neither text nor ',': a name whose values are all empty keeps
            // its line, "name:".
            bool joined = false;
            size_t end = first;
            for (; end < headers.size() && (end == first || sameName(headers[end], headers[first])); ++end) {
                const std::string& value = *headers[end].value;
                if (value.empty()) continue;
                if (joined) *out++ = ',';
                putValue(value);
                joined = true;
            }
            const std::string& last = *headers[end - 1].value;
            if (doubled || (!name.empty() && signerSpace(name.front())) ||
                (!last.empty() && signerSpace(last.back()))) {
                out = signerStripExcessSpaces(line, out);
            }
            first = end;
        }
        return static_cast<size_t>(out - text);
    });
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
