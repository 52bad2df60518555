#include "wirax-base/core/WcomSecretMask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::string wcomSecretNormalise(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '.' || c == '-' || c == '_') {
            continue;
        }
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

bool wcomSecretEndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool WcomSecretMask::isSecretKey(std::string_view key) {
    const std::string norm = wcomSecretNormalise(key);
    static constexpr std::array<std::string_view, 8> kParts = {
        "secret", "password", "passwd", "token", "accesskey", "privatekey", "signingkey", "apikey",
    };
    for (auto part : kParts) {
        if (norm.find(part) != std::string::npos) {
            return true;
        }
    }
    // "fs.s3.secret.key", "crypto.sse.key": a key whose last word is "key".
    return wcomSecretEndsWith(norm, "key") && !key.empty() &&
           (key.size() == 3 || key[key.size() - 4] == '.' || key[key.size() - 4] == '_' || key[key.size() - 4] == '-');
}

namespace {

// The name-based masks, each given a text whose held values are masked already.
constexpr std::string_view kMasked = WcomSecretMask::kMasked;

std::string wcomMaskUrlByName(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const auto authorityStart = scheme + 3;
    auto authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos) {
        authorityEnd = url.size();
    }
    const auto at = url.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    std::string out(url.substr(0, authorityStart));
    out.append(kMasked);
    out.append(url.substr(authorityStart + at));
    return out;
}

std::string wcomMaskWordByName(std::string_view word) {
    const auto eq = word.find('=');
    if (eq != std::string_view::npos && WcomSecretMask::isSecretKey(word.substr(0, eq))) {
        return std::string(word.substr(0, eq + 1)).append(kMasked);
    }
    return wcomMaskUrlByName(word);
}

std::string wcomSecretLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool wcomSecretQueryKey(std::string_view key) {
    const std::string lower = wcomSecretLower(key);
    return lower.find("signature") != std::string::npos || lower.find("token") != std::string::npos ||
           lower.find("credential") != std::string::npos || WcomSecretMask::isSecretKey(key);
}

}  // namespace

bool WcomSecretMask::isSecretHeader(std::string_view name) {
    // Asked of every answer's header names: compared in place, without a lowered copy.
    const auto endsWith = [name](std::string_view lowerTail) {
        if (name.size() < lowerTail.size()) {
            return false;
        }
        const std::string_view tail = name.substr(name.size() - lowerTail.size());
        for (size_t i = 0; i < tail.size(); ++i) {
            const char c = tail[i];
            if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != lowerTail[i]) {
                return false;
            }
        }
        return true;
    };
    return endsWith("authorization") || endsWith("security-token") || endsWith("block-token");
}

namespace {

std::string wcomMaskUrlSecretsByName(std::string_view url) {
    std::string base = wcomMaskUrlByName(url);
    const auto question = base.find('?');
    if (question == std::string::npos) {
        return base;
    }
    auto fragment = base.find('#', question);
    if (fragment == std::string::npos) {
        fragment = base.size();
    }
    std::string out = base.substr(0, question + 1);
    std::string_view query(base.data() + question + 1, fragment - question - 1);
    bool first = true;
    while (true) {
        const auto amp = query.find('&');
        const std::string_view param = query.substr(0, amp);
        if (!first) {
            out.push_back('&');
        }
        first = false;
        const auto eq = param.find('=');
        if (eq != std::string_view::npos && wcomSecretQueryKey(param.substr(0, eq))) {
            out.append(param.substr(0, eq + 1)).append(kMasked);
        } else {
            out.append(param);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    out.append(base, fragment, std::string::npos);
    return out;
}

// Elements in which a store answers a refused signature with what it computed: the
// canonical headers in them carry the security token.
constexpr std::array<std::string_view, 5> kWcomEchoElements = {
    "StringToSign", "StringToSignBytes", "CanonicalRequest", "CanonicalRequestBytes", "SignatureProvided",
};

bool wcomAnswerNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Names of answer text that carry credentials. Narrower than the configuration keys:
// an answer's "Key" element or "key=" names an object, not a secret.
bool wcomAnswerSecretName(std::string_view name) {
    const std::string lower = wcomSecretLower(name);
    static constexpr std::array<std::string_view, 5> kParts = {"signature", "token", "credential", "secret",
                                                               "password"};
    for (auto part : kParts) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool wcomAnswerSecretElement(std::string_view name) {
    for (auto element : kWcomEchoElements) {
        if (name == element) {
            return true;
        }
    }
    return wcomAnswerSecretName(name);
}

// The quotes a service puts around a name or a value: plain, escaped inside a JSON string,
// and XML-escaped. The longer spellings come first.
constexpr std::array<std::string_view, 6> kWcomQuotes = {"&quot;", "&apos;", "\\\"", "\\'", "\"", "'"};

std::string_view wcomQuoteAt(std::string_view text, size_t at) {
    const std::string_view rest = text.substr(at);
    for (auto quote : kWcomQuotes) {
        if (rest.starts_with(quote)) return quote;
    }
    return {};
}

std::string_view wcomQuoteEnding(std::string_view text) {
    for (auto quote : kWcomQuotes) {
        if (text.ends_with(quote)) return quote;
    }
    return {};
}

bool wcomAsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const char x = (a[k] >= 'A' && a[k] <= 'Z') ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
        const char y = (b[k] >= 'A' && b[k] <= 'Z') ? static_cast<char>(b[k] - 'A' + 'a') : b[k];
        if (x != y) return false;
    }
    return true;
}

// A separator between a name and its value at `at`: '=' or ':', as they are or
// percent-encoded ("%3D", "%3A"); its length, 0 when none.
size_t wcomSeparatorAt(std::string_view text, size_t at, char& separator, bool& encoded) {
    const char c = text[at];
    if (c == '=' || c == ':') {
        separator = c;
        encoded = false;
        return 1;
    }
    if (c != '%' || at + 2 >= text.size()) return 0;
    const std::string_view code = text.substr(at, 3);
    if (wcomAsciiEqualNoCase(code, "%3d") || wcomAsciiEqualNoCase(code, "%3a")) {
        separator = wcomAsciiEqualNoCase(code, "%3d") ? '=' : ':';
        encoded = true;
        return 3;
    }
    return 0;
}

// Where an unquoted value that starts at `from` ends: at a blank, a quote, one of "&;,<>",
// and in a percent-encoded text also at the encoded forms of those.
size_t wcomWordEnd(std::string_view text, size_t from, bool encoded) {
    for (size_t k = from; k < text.size(); ++k) {
        const char c = text[k];
        if (std::string_view("&;,<>\"' \t\r\n").find(c) != std::string_view::npos) return k;
        if (encoded && c == '%' && k + 2 < text.size()) {
            for (auto code : {"%26", "%3b", "%2c", "%20", "%22", "%27", "%3c"}) {
                if (wcomAsciiEqualNoCase(text.substr(k, 3), code)) return k;
            }
        }
    }
    return text.size();
}

// A walk over the text that copies it to `out` and, at each element of a credential's name
// and at each separator after a credential's name, copies kMasked instead of the value.
std::string wcomMaskAnswerByName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // An element, as it is or XML-escaped inside another text.
        const bool escapedTag = c == '&' && text.substr(i).starts_with("&lt;");
        if (c == '<' || escapedTag) {
            const std::string_view open = escapedTag ? "&lt;" : "<";
            const std::string_view close = escapedTag ? "&gt;" : ">";
            size_t nameEnd = i + open.size();
            while (nameEnd < text.size() && wcomAnswerNameChar(text[nameEnd])) {
                ++nameEnd;
            }
            const std::string_view name = text.substr(i + open.size(), nameEnd - i - open.size());
            const auto tagEnd = text.find(close, nameEnd);
            if (!name.empty() && tagEnd != std::string_view::npos && text[tagEnd - 1] != '/' &&
                wcomAnswerSecretElement(name)) {
                const std::string closing = std::string(open) + "/" + std::string(name) + std::string(close);
                const size_t contentStart = tagEnd + close.size();
                const auto end = text.find(closing, contentStart);
                out.append(text.substr(i, contentStart - i));
                if (end != contentStart) {
                    out.append(kMasked);
                }
                if (end == std::string_view::npos) {
                    return out;
                }
                out.append(closing);
                i = end + closing.size();
                continue;
            }
            out.append(open);
            i += open.size();
            continue;
        }
        char separator = 0;
        bool encoded = false;
        const size_t separatorSize = wcomSeparatorAt(text, i, separator, encoded);
        if (separatorSize == 0) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The name before the separator: blanks and a closing quote may stand between.
        std::string_view before(out);
        while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) {
            before.remove_suffix(1);
        }
        const std::string_view nameQuote = wcomQuoteEnding(before);
        before.remove_suffix(nameQuote.size());
        size_t nameStart = before.size();
        while (nameStart > 0 && wcomAnswerNameChar(before[nameStart - 1])) {
            --nameStart;
        }
        const std::string_view name = before.substr(nameStart);
        const bool secretHeader =
            separator == ':' && !encoded && nameQuote.empty() && WcomSecretMask::isSecretHeader(name);
        const bool secretName = !name.empty() && wcomAnswerSecretName(name);
        const bool quotedName = !nameQuote.empty();
        out.append(text.substr(i, separatorSize));  // `name` and `before` end here
        i += separatorSize;
        if (secretHeader) {
            // A header line that carries credentials: the rest of the line goes.
            auto valueEnd = text.find_first_of("\r\n<", i);
            if (valueEnd == std::string_view::npos) {
                valueEnd = text.size();
            }
            if (valueEnd > i) {
                out.append(kMasked);
            }
            i = valueEnd;
            continue;
        }
        if (!secretName) {
            continue;
        }
        // "name = value", "name: value": the blanks stay.
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || (quotedName && (text[i] == '\n' || text[i] == '\r')))) {
            out.push_back(text[i++]);
        }
        const std::string_view valueQuote = wcomQuoteAt(text, i);
        size_t valueEnd = i;
        if (!valueQuote.empty()) {
            // A quoted value: the quotes stay, what lies between them goes.
            out.append(valueQuote);
            i += valueQuote.size();
            if (valueQuote == "\"") {
                valueEnd = i;
                while (valueEnd < text.size() && text[valueEnd] != '"') {
                    valueEnd += text[valueEnd] == '\\' ? 2 : 1;
                }
                valueEnd = std::min(valueEnd, text.size());
            } else {
                valueEnd = text.find(valueQuote, i);
            }
        } else if (quotedName) {
            // A JSON member of a credential's name whose value is no string: a number, null.
            continue;
        } else {
            valueEnd = wcomWordEnd(text, i, encoded);
        }
        if (valueEnd == std::string_view::npos) {
            valueEnd = text.size();
        }
        if (valueEnd > i) {
            out.append(kMasked);
        }
        i = valueEnd;
    }
    return out;
}

// Every name-based mask runs on the text with the held values masked first: it ends a value
// at bytes ('&', ';', '<', a quote...) that a held value may carry, or takes part of a held
// value for a name, and would leave the rest of the value in a form no later mask knows.
template <class ByName>
std::string wcomHeldFirst(std::string_view text, ByName byName) {
    std::string held;
    return byName(WcomSecretMask::maskHeldInto(text, held) ? std::string_view(held) : text);
}

}  // namespace

std::string WcomSecretMask::maskValue(std::string_view key, std::string_view value) {
    return isSecretKey(key) ? std::string(kMasked) : maskHeld(value);
}

std::string WcomSecretMask::maskWord(std::string_view word) { return wcomHeldFirst(word, wcomMaskWordByName); }

std::string WcomSecretMask::maskUrl(std::string_view url) { return wcomHeldFirst(url, wcomMaskUrlByName); }

std::string WcomSecretMask::maskHeaderValue(std::string_view name, std::string_view value) {
    return isSecretHeader(name) ? std::string(kMasked) : maskHeld(value);
}

std::string WcomSecretMask::maskUrlSecrets(std::string_view url) {
    return wcomHeldFirst(url, wcomMaskUrlSecretsByName);
}

std::string WcomSecretMask::maskAnswer(std::string_view text) { return wcomHeldFirst(text, wcomMaskAnswerByName); }

namespace {

struct WcomHeldSnapshot {
    std::vector<std::string> values;   // in the order they were held, oldest first
    std::vector<std::string> longest;  // the same, longest first: a value inside another loses
    // By first byte, the values (indices into `longest`, longest first) that begin with it.
    std::array<std::vector<size_t>, 256> byFirst;
    std::array<bool, 256> starts{};         // the bytes at which a form of some value may begin
    std::vector<unsigned char> startBytes;  // the same bytes, each once
};

// Writers change the snapshot under the mutex, then the generation (0 while nothing is
// held). Readers compare the generation with the one their thread last saw and take the
// snapshot again only when it moved, so that masking a line costs one atomic load and no
// shared write.
std::mutex wcomHeldMutex;
std::atomic<std::shared_ptr<const WcomHeldSnapshot>> wcomHeld;
std::atomic<uint64_t> wcomHeldGeneration{0};
uint64_t wcomHeldChanges = 0;  // under the mutex

struct WcomHeldCache {
    uint64_t generation = 0;
    std::shared_ptr<const WcomHeldSnapshot> snapshot;
};
// Trivially destructible, so still readable while the thread's other thread-local objects
// are destroyed (which may log); the owner frees the cache and marks it gone.
thread_local WcomHeldCache* wcomThreadHeldCache = nullptr;
thread_local bool wcomThreadHeldCacheGone = false;
struct WcomHeldCacheOwner {
    void touch() {}
    ~WcomHeldCacheOwner() {
        WcomHeldCache* cache = wcomThreadHeldCache;
        wcomThreadHeldCache = nullptr;
        wcomThreadHeldCacheGone = true;
        delete cache;
    }
};
thread_local WcomHeldCacheOwner wcomHeldCacheOwner;

// The snapshot to mask with, null when nothing is held; `keep` holds it when the thread has
// no cache any more.
const WcomHeldSnapshot* wcomCurrentHeld(std::shared_ptr<const WcomHeldSnapshot>& keep) {
    const uint64_t generation = wcomHeldGeneration.load(std::memory_order_acquire);
    if (generation == 0) return nullptr;
    WcomHeldCache* cache = wcomThreadHeldCache;
    if (cache == nullptr) {
        if (wcomThreadHeldCacheGone) {
            keep = wcomHeld.load(std::memory_order_acquire);
            return keep.get();
        }
        wcomHeldCacheOwner.touch();  // registers the cache's destruction at thread exit
        cache = wcomThreadHeldCache = new WcomHeldCache();
    }
    if (cache->generation != generation) {
        cache->snapshot = wcomHeld.load(std::memory_order_acquire);
        cache->generation = generation;
    }
    return cache->snapshot.get();
}

// A few small items, each once. Readings of one place number a handful (one as it is, one per
// escape that begins there, a few more under two layers); past the bound, which no text a
// service writes reaches, more are left out.
template <class T, size_t N>
class WcomSmallSet {
public:
    void add(const T& item) {
        for (size_t k = 0; k < size_; ++k) {
            if (items_[k] == item) return;
        }
        if (size_ < N) items_[size_++] = item;
    }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    bool empty() const { return size_ == 0; }

private:
    std::array<T, N> items_{};
    size_t size_ = 0;
};

// One way of reading the text at a place as one byte: the byte and where its spelling ends.
struct WcomRead {
    unsigned char byte = 0;
    size_t end = 0;
    bool operator==(const WcomRead&) const = default;
};
using WcomReads = WcomSmallSet<WcomRead, 32>;
using WcomPlaces = WcomSmallSet<size_t, 32>;

// A value is found escaped once in any of the ways a service escapes text (percent-encoded,
// JSON-, XML-escaped), or escaped twice (percent-encoded twice, JSON inside a JSON string,
// an XML-escaped text inside an XML field, or any mix).
constexpr int kWcomEscapeLayers = 2;

bool wcomEscapeStart(unsigned char c) { return c == '%' || c == '\\' || c == '&'; }

int wcomHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void wcomReadsAt(std::string_view text, size_t at, int layers, WcomReads& out);

// An escape read so far: where its text goes on, and the number its digits make.
struct WcomPartial {
    size_t at = 0;
    int value = 0;
    bool operator==(const WcomPartial&) const = default;
};
using WcomPartials = WcomSmallSet<WcomPartial, 32>;

// Every partial escape taken one byte further, that byte read through `layers`; `next` gives
// the number with the byte taken, or -1 when the escape cannot go on with it.
template <class Next>
WcomPartials wcomStep(std::string_view text, const WcomPartials& from, int layers, Next next) {
    WcomPartials out;
    for (const WcomPartial& partial : from) {
        if (partial.at >= text.size()) continue;
        WcomReads reads;
        wcomReadsAt(text, partial.at, layers, reads);
        for (const WcomRead& read : reads) {
            if (const int value = next(read.byte, partial.value); value >= 0) out.add({read.end, value});
        }
    }
    return out;
}

WcomPartials wcomStepByte(std::string_view text, const WcomPartials& from, int layers, unsigned char wanted) {
    return wcomStep(text, from, layers,
                    [wanted](unsigned char byte, int value) { return byte == wanted ? value : -1; });
}

WcomPartials wcomStepDigit(std::string_view text, const WcomPartials& from, int layers, int base) {
    return wcomStep(text, from, layers, [base](unsigned char byte, int value) {
        const int digit = base == 16 ? wcomHexDigit(byte) : (byte >= '0' && byte <= '9' ? byte - '0' : -1);
        return digit < 0 || value > 0xff ? -1 : value * base + digit;
    });
}

void wcomAddBytes(const WcomPartials& done, WcomReads& out) {
    for (const WcomPartial& partial : done) {
        if (partial.value <= 0xff) out.add({static_cast<unsigned char>(partial.value), partial.at});
    }
}

// The bytes written by the escape that `intro` ('%', '\\' or '&') opens and whose rest begins
// at `from`, each byte of the rest read through `layers`: "%XX"; JSON's "\/", "\"", "\\",
// "\'" and "\u00XX"; XML's five named entities, "&#NN;" and "&#xHH;".
void wcomEscapeReads(std::string_view text, size_t from, unsigned char intro, int layers, WcomReads& out) {
    WcomPartials start;
    start.add({from, 0});
    if (intro == '%') {
        wcomAddBytes(wcomStepDigit(text, wcomStepDigit(text, start, layers, 16), layers, 16), out);
    } else if (intro == '\\') {
        wcomAddBytes(wcomStep(text, start, layers,
                              [](unsigned char byte, int) {
                                  return byte == '/' || byte == '"' || byte == '\\' || byte == '\'' ? int{byte} : -1;
                              }),
                     out);
        WcomPartials digits = wcomStepByte(text, start, layers, 'u');
        for (int k = 0; k < 4 && !digits.empty(); ++k) digits = wcomStepDigit(text, digits, layers, 16);
        wcomAddBytes(digits, out);
    } else if (intro == '&') {
        static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {{
            {"amp;", '&'},
            {"lt;", '<'},
            {"gt;", '>'},
            {"quot;", '"'},
            {"apos;", '\''},
        }};
        for (const auto& [name, byte] : kNamed) {
            WcomPartials named = start;
            for (size_t k = 0; k < name.size() && !named.empty(); ++k) {
                named = wcomStepByte(text, named, layers, static_cast<unsigned char>(name[k]));
            }
            for (const WcomPartial& partial : named) out.add({static_cast<unsigned char>(byte), partial.at});
        }
        const WcomPartials hash = wcomStepByte(text, start, layers, '#');
        if (hash.empty()) return;
        const WcomPartials hexMark =
            wcomStep(text, hash, layers, [](unsigned char byte, int) { return byte == 'x' || byte == 'X' ? 0 : -1; });
        for (const auto& [digits, base] : {std::pair{hash, 10}, std::pair{hexMark, 16}}) {
            WcomPartials number = digits;
            for (int k = 0; k < 4 && !number.empty(); ++k) {
                number = wcomStepDigit(text, number, layers, base);
                wcomAddBytes(wcomStepByte(text, number, layers, ';'), out);
            }
        }
    }
}

// Every byte the text at `at` can be read as through at most `layers` of escaping, with the
// end of each spelling: the byte as it is, and each escape that begins there.
void wcomReadsAt(std::string_view text, size_t at, int layers, WcomReads& out) {
    const auto raw = static_cast<unsigned char>(text[at]);
    out.add({raw, at + 1});
    if (layers == 0 || !wcomEscapeStart(raw)) return;
    WcomReads intros;
    wcomReadsAt(text, at, layers - 1, intros);
    for (const WcomRead& intro : intros) {
        out.add(intro);
        if (wcomEscapeStart(intro.byte) && intro.end < text.size()) {
            wcomEscapeReads(text, intro.end, intro.byte, layers - 1, out);
        }
    }
}

// The end of the longest spelling of `rest` that begins at one of `places`, or 0 when none
// does. Each byte may be spelled in every way that reads as it, and every way is followed, so
// that a value carrying "%41" is found as it is as well as percent-encoded.
size_t wcomHeldMatch(std::string_view text, WcomPlaces places, std::string_view rest) {
    for (const char c : rest) {
        const auto wanted = static_cast<unsigned char>(c);
        WcomPlaces next;
        for (const size_t at : places) {
            if (at >= text.size()) continue;
            const auto raw = static_cast<unsigned char>(text[at]);
            if (!wcomEscapeStart(raw)) {
                if (raw == wanted) next.add(at + 1);
                continue;
            }
            WcomReads reads;
            wcomReadsAt(text, at, kWcomEscapeLayers, reads);
            for (const WcomRead& read : reads) {
                if (read.byte == wanted) next.add(read.end);
            }
        }
        if (next.empty()) return 0;
        places = next;
    }
    return *std::max_element(places.begin(), places.end());
}

std::shared_ptr<const WcomHeldSnapshot> wcomMakeSnapshot(std::vector<std::string> values) {
    auto snapshot = std::make_shared<WcomHeldSnapshot>();
    snapshot->values = std::move(values);
    snapshot->longest = snapshot->values;
    std::stable_sort(snapshot->longest.begin(), snapshot->longest.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (size_t k = 0; k < snapshot->longest.size(); ++k) {
        const auto first = static_cast<unsigned char>(snapshot->longest[k][0]);
        snapshot->byFirst[first].push_back(k);
        snapshot->starts[first] = true;
    }
    if (!snapshot->values.empty()) {
        snapshot->starts['%'] = snapshot->starts['\\'] = snapshot->starts['&'] = true;
    }
    for (size_t b = 0; b < snapshot->starts.size(); ++b) {
        if (snapshot->starts[b]) snapshot->startBytes.push_back(static_cast<unsigned char>(b));
    }
    return snapshot;
}

}  // namespace

void WcomSecretMask::holdSecret(std::string_view value) {
    if (value.size() < kMinHeldLength) return;
    const auto held = [value](const std::shared_ptr<const WcomHeldSnapshot>& snapshot) {
        return snapshot && std::find(snapshot->values.begin(), snapshot->values.end(), value) != snapshot->values.end();
    };
    // Credentials are built far more often than they change: a value already held costs
    // no lock.
    if (held(wcomHeld.load(std::memory_order_acquire))) return;
    std::lock_guard<std::mutex> lock(wcomHeldMutex);
    const auto current = wcomHeld.load(std::memory_order_acquire);
    if (held(current)) return;
    std::vector<std::string> values = current ? current->values : std::vector<std::string>();
    values.emplace_back(value);
    if (values.size() > kMaxHeld) values.erase(values.begin());
    wcomHeld.store(wcomMakeSnapshot(std::move(values)), std::memory_order_release);
    wcomHeldGeneration.store(++wcomHeldChanges, std::memory_order_release);
}

void WcomSecretMask::forgetHeldSecrets() {
    std::lock_guard<std::mutex> lock(wcomHeldMutex);
    wcomHeld.store(nullptr, std::memory_order_release);
    ++wcomHeldChanges;
    wcomHeldGeneration.store(0, std::memory_order_release);
}

namespace {

// At most this many distinct bytes at which a held value may begin are looked for with
// memchr, each once per stretch of text; with more, every byte is looked up in the table.
constexpr size_t kWcomSearchedStartBytes = 8;

// The end of the longest held value that begins at `at` (as it is or escaped), or 0 when none
// does.
size_t wcomHeldMatchAt(const WcomHeldSnapshot& snapshot, std::string_view text, size_t at) {
    const auto raw = static_cast<unsigned char>(text[at]);
    size_t best = 0;
    if (!wcomEscapeStart(raw)) {
        WcomPlaces after;
        after.add(at + 1);
        for (const size_t k : snapshot.byFirst[raw]) {
            best = std::max(best, wcomHeldMatch(text, after, std::string_view(snapshot.longest[k]).substr(1)));
        }
        return best;
    }
    WcomReads reads;
    wcomReadsAt(text, at, kWcomEscapeLayers, reads);
    for (const WcomRead& first : reads) {
        if (snapshot.byFirst[first.byte].empty()) continue;
        WcomPlaces after;  // every spelling of this first byte
        for (const WcomRead& read : reads) {
            if (read.byte == first.byte) after.add(read.end);
        }
        for (const size_t k : snapshot.byFirst[first.byte]) {
            best = std::max(best, wcomHeldMatch(text, after, std::string_view(snapshot.longest[k]).substr(1)));
        }
    }
    return best;
}

size_t wcomFindByte(std::string_view text, unsigned char byte, size_t from) {
    if (from >= text.size()) return text.size();
    const void* found = std::memchr(text.data() + from, byte, text.size() - from);
    return found == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

bool WcomSecretMask::maskHeldInto(std::string_view text, std::string& masked) {
    if (text.empty()) return false;
    std::shared_ptr<const WcomHeldSnapshot> keep;
    const WcomHeldSnapshot* snapshot = wcomCurrentHeld(keep);
    if (snapshot == nullptr) return false;
    const auto& bytes = snapshot->startBytes;
    const bool searched = bytes.size() <= kWcomSearchedStartBytes;
    std::array<size_t, kWcomSearchedStartBytes> next{};  // each start byte's next place at or after i
    if (searched) {
        for (size_t b = 0; b < bytes.size(); ++b) next[b] = wcomFindByte(text, bytes[b], 0);
    }
    bool found = false;
    size_t copied = 0;  // text before this is in `masked` already
    size_t i = 0;
    while (true) {
        if (searched) {
            i = text.size();
            for (size_t b = 0; b < bytes.size(); ++b) i = std::min(i, next[b]);
        } else {
            while (i < text.size() && !snapshot->starts[static_cast<unsigned char>(text[i])]) ++i;
        }
        if (i >= text.size()) break;
        const size_t end = wcomHeldMatchAt(*snapshot, text, i);
        if (end == 0) {
            ++i;
        } else {
            if (!found) {
                masked.clear();
                masked.reserve(text.size());
                found = true;
            }
            masked.append(text.substr(copied, i - copied)).append(kMasked);
            copied = end;
            i = end;
        }
        if (searched) {
            for (size_t b = 0; b < bytes.size(); ++b) {
                if (next[b] < i) next[b] = wcomFindByte(text, bytes[b], i);
            }
        }
    }
    if (found) masked.append(text.substr(copied));
    return found;
}

std::string WcomSecretMask::maskHeld(std::string_view text) {
    std::string masked;
    return maskHeldInto(text, masked) ? masked : std::string(text);
}

std::shared_ptr<std::string> WcomSecretMask::maskHeld(const std::shared_ptr<std::string>& text) {
    std::string masked;
    if (!text || !maskHeldInto(*text, masked)) return text;
    return std::make_shared<std::string>(std::move(masked));
}
