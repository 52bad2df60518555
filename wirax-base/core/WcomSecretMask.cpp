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
    // Where the next '>' (and "&gt;") at or after a place lies, kept from the last search: a
    // text of many openings and no close would otherwise be searched to its end at each one.
    std::array<size_t, 2> closeAt{0, 0};
    std::array<bool, 2> closeKnown{false, false};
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
            const size_t form = escapedTag ? 1 : 0;
            if (!closeKnown[form] || closeAt[form] < nameEnd) {
                closeAt[form] = text.find(close, nameEnd);
                closeKnown[form] = true;
            }
            const auto tagEnd = closeAt[form];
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

std::string WcomSecretMask::maskAnswerPrefix(std::string_view text, size_t bound, size_t& read) {
    return wcomMaskAnswerByName(maskHeldPrefix(text, bound, read));
}

namespace {

struct WcomHeldSnapshot {
    std::vector<std::string> values;   // in the order they were held, oldest first
    std::vector<std::string> longest;  // the same, longest first: a value inside another loses
    // By first byte, the values (indices into `longest`, longest first) that begin with it.
    std::array<std::vector<size_t>, 256> byFirst;
    std::array<bool, 256> starts{};         // the bytes at which a form of some value may begin
    std::vector<unsigned char> startBytes;  // the same bytes, each once
};

// A held value and who holds it. A value held through a shared string is in use while one of
// those strings lives; a value held as a view has no holder to watch and stays in use.
struct WcomHeldEntry {
    std::string value;
    bool pinned = false;
    std::vector<std::weak_ptr<const std::string>> holders;

    bool inUse() const {
        return pinned || std::any_of(holders.begin(), holders.end(), [](const auto& h) { return !h.expired(); });
    }
};

// Writers change the entries and the snapshot under the mutex, then the generation (0 while
// nothing is held). Readers compare the generation with the one their thread last saw and copy
// the snapshot's pointer under the mutex only when it moved, so that masking a line costs one
// atomic load and no shared write.
std::mutex wcomHeldMutex;
std::vector<WcomHeldEntry> wcomHeldEntries;        // under the mutex, oldest first
std::shared_ptr<const WcomHeldSnapshot> wcomHeld;  // under the mutex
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
            std::lock_guard<std::mutex> lock(wcomHeldMutex);
            keep = wcomHeld;
            return keep.get();
        }
        wcomHeldCacheOwner.touch();  // registers the cache's destruction at thread exit
        cache = wcomThreadHeldCache = new WcomHeldCache();
    }
    if (cache->generation != generation) {
        std::lock_guard<std::mutex> lock(wcomHeldMutex);
        cache->snapshot = wcomHeld;
        cache->generation = wcomHeldGeneration.load(std::memory_order_relaxed);
    }
    return cache->snapshot.get();
}

// How a service escapes text: percent-encoding ("%XX"), JSON ("\/", "\"", "\\", "\'",
// "\uXXXX") and XML (the five named entities, "&#N;" and "&#xH;"). A value is found escaped
// once, or escaped twice (percent-encoded twice, JSON inside a JSON string, an XML-escaped
// text inside an XML field, or any mix), and in any mix from byte to byte: the characters of
// an escape may themselves be escaped once.
//
// The reader below is written for speed: each place is read once per way it can be read,
// with no set built for a place that cannot begin an escape. Its readings are those of the
// plain reading of every layer in turn, which the tests keep and compare it with.
bool wcomEscapeStart(unsigned char c) { return c == '%' || c == '\\' || c == '&'; }

int wcomHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A numeric XML reference has at most this many digits: leading zeros included, as a service
// pads them ("&#00083;"), and enough for every character. The bound keeps a spelling short.
constexpr int kWcomMaxReferenceDigits = 8;

// One way of reading the text at a place: the bytes it stands for (one, or the UTF-8 of one
// character) and where its spelling ends.
// Left uninitialised when made: readings are made at every escape of a text, and only those
// added are read.
struct WcomRead {
    std::array<unsigned char, 4> bytes;
    uint8_t size;
    size_t end;
};

// The readings of one place. A place has a handful (as it is, one escape, a few more under
// two layers); past the bound, which no text reaches, more are left out.
struct WcomReads {
    std::array<WcomRead, 24> items;
    size_t size = 0;
    void add(const WcomRead& read) {
        if (size < items.size()) items[size++] = read;
    }
    void addByte(unsigned char byte, size_t end) {
        WcomRead read{};
        read.bytes[0] = byte;
        read.size = 1;
        read.end = end;
        add(read);
    }
    // A character an escape names: a byte for the first 128; for the next 128 the byte of that
    // number too, as the escapings of single bytes write it; UTF-8 for every character.
    void addCharacter(uint32_t code, size_t end) {
        if (code < 0x80) {
            addByte(static_cast<unsigned char>(code), end);
            return;
        }
        if (code <= 0xFF) addByte(static_cast<unsigned char>(code), end);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return;
        WcomRead read{};
        read.end = end;
        if (code < 0x800) {
            read.bytes = {static_cast<unsigned char>(0xC0 | (code >> 6)),
                          static_cast<unsigned char>(0x80 | (code & 0x3F))};
            read.size = 2;
        } else if (code < 0x10000) {
            read.bytes = {static_cast<unsigned char>(0xE0 | (code >> 12)),
                          static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<unsigned char>(0x80 | (code & 0x3F))};
            read.size = 3;
        } else {
            read.bytes = {static_cast<unsigned char>(0xF0 | (code >> 18)),
                          static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)),
                          static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<unsigned char>(0x80 | (code & 0x3F))};
            read.size = 4;
        }
        add(read);
    }
};

// One character of an escape's spelling: the ASCII byte read and where its spelling ends.
struct WcomChar {
    unsigned char byte = 0;
    size_t end = 0;
};

template <int Layers>
class WcomEscapeReader;

// The ASCII bytes the text at `at` reads as through `Layers` layers of escaping: the byte as
// it is and, under one layer, the escape that begins there when it names one ASCII byte. At
// most two: an escape's characters are ASCII, and a place begins at most one escape.
template <int Layers>
size_t wcomCharsAt(std::string_view text, size_t at, std::array<WcomChar, 2>& out);

// The escape that `intro` opens, its characters from `from` on each read through `Layers`
// layers; each reading is added to `out`.
template <int Layers>
class WcomEscapeReader {
public:
    WcomEscapeReader(std::string_view text, WcomReads& out) : text_(text), out_(out) {}

    void read(size_t from, unsigned char intro) {
        if (intro == '%') {
            hex(from, 2, 0,
                [this](uint32_t value, size_t end) { out_.addByte(static_cast<unsigned char>(value), end); });
        } else if (intro == '\\') {
            forChars(from, [this](const WcomChar& c) {
                if (c.byte == '/' || c.byte == '"' || c.byte == '\\' || c.byte == '\'') {
                    out_.addByte(c.byte, c.end);
                } else if (c.byte == 'u') {
                    hex(c.end, 4, 0, [this](uint32_t value, size_t end) {
                        if (value >= 0xD800 && value <= 0xDBFF) {
                            lowSurrogate(end, value);
                        } else {
                            out_.addCharacter(value, end);
                        }
                    });
                }
            });
        } else if (intro == '&') {
            forChars(from, [this](const WcomChar& c) {
                switch (c.byte) {
                    case 'a':
                        named(c.end, "mp;", '&');
                        named(c.end, "pos;", '\'');
                        break;
                    case 'l':
                        named(c.end, "t;", '<');
                        break;
                    case 'g':
                        named(c.end, "t;", '>');
                        break;
                    case 'q':
                        named(c.end, "uot;", '"');
                        break;
                    case '#':
                        forChars(c.end, [this](const WcomChar& d) {
                            if (d.byte == 'x' || d.byte == 'X') {
                                reference(d.end, 16, 0, 0);
                            } else if (d.byte >= '0' && d.byte <= '9') {
                                reference(d.end, 10, 1, static_cast<uint32_t>(d.byte - '0'));
                            }
                        });
                        break;
                    default:
                        break;
                }
            });
        }
    }

private:
    template <class F>
    void forChars(size_t at, F f) {
        std::array<WcomChar, 2> chars;
        const size_t n = wcomCharsAt<Layers>(text_, at, chars);
        for (size_t k = 0; k < n; ++k) f(chars[k]);
    }

    // Exactly `count` more hex digits.
    template <class Done>
    void hex(size_t at, int count, uint32_t value, Done done) {
        if (count == 0) {
            done(value, at);
            return;
        }
        forChars(at, [&](const WcomChar& c) {
            const int digit = wcomHexDigit(c.byte);
            if (digit >= 0) hex(c.end, count - 1, value * 16 + static_cast<uint32_t>(digit), done);
        });
    }

    // JSON writes a character past U+FFFF as two escapes, "\ud83d\ude00": the second, after
    // the first's `high` half, completes the character.
    void lowSurrogate(size_t at, uint32_t high) {
        forChars(at, [&](const WcomChar& slash) {
            if (slash.byte != '\\') return;
            forChars(slash.end, [&](const WcomChar& u) {
                if (u.byte != 'u') return;
                hex(u.end, 4, 0, [&](uint32_t low, size_t end) {
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        out_.addCharacter(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), end);
                    }
                });
            });
        });
    }

    void named(size_t at, std::string_view rest, unsigned char byte) {
        if (rest.empty()) {
            out_.addByte(byte, at);
            return;
        }
        forChars(at, [&](const WcomChar& c) {
            if (c.byte == static_cast<unsigned char>(rest[0])) named(c.end, rest.substr(1), byte);
        });
    }

    // The digits of "&#N;" or "&#xH;" after the `digits` read so far, and its ';'.
    void reference(size_t at, uint32_t base, int digits, uint32_t value) {
        forChars(at, [&](const WcomChar& c) {
            if (c.byte == ';') {
                if (digits > 0) out_.addCharacter(value, c.end);
                return;
            }
            const int digit = base == 16 ? wcomHexDigit(c.byte) : (c.byte >= '0' && c.byte <= '9' ? c.byte - '0' : -1);
            if (digit >= 0 && digits < kWcomMaxReferenceDigits) {
                reference(c.end, base, digits + 1, value * base + static_cast<uint32_t>(digit));
            }
        });
    }

    std::string_view text_;
    WcomReads& out_;
};

// The ASCII byte that the escape written as it is at `at` stands for, if there is one. The
// same readings as WcomEscapeReader<0> gives, for ASCII bytes only, without building them.
bool wcomAsciiEscapeAt(std::string_view text, size_t at, WcomChar& out) {
    const auto byteAt = [text](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    const unsigned char intro = byteAt(at);
    const unsigned char first = byteAt(at + 1);
    if (intro == '%') {
        const int high = wcomHexDigit(first);
        const int low = wcomHexDigit(byteAt(at + 2));
        if (high < 0 || low < 0 || high >= 8) return false;
        out = {static_cast<unsigned char>(high * 16 + low), at + 3};
        return true;
    }
    if (intro == '\\') {
        if (first == '/' || first == '"' || first == '\\' || first == '\'') {
            out = {first, at + 2};
            return true;
        }
        if (first != 'u') return false;
        uint32_t value = 0;
        for (size_t k = at + 2; k < at + 6; ++k) {
            const int digit = wcomHexDigit(byteAt(k));
            if (digit < 0) return false;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        if (value >= 0x80) return false;
        out = {static_cast<unsigned char>(value), at + 6};
        return true;
    }
    if (intro != '&') return false;
    if (first == '#') {
        size_t k = at + 2;
        const bool hexDigits = byteAt(k) == 'x' || byteAt(k) == 'X';
        if (hexDigits) ++k;
        const size_t digitsFrom = k;
        uint32_t value = 0;
        for (; k < digitsFrom + kWcomMaxReferenceDigits; ++k) {
            const unsigned char c = byteAt(k);
            const int digit = hexDigits ? wcomHexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0) break;
            value = value * (hexDigits ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        if (k == digitsFrom || byteAt(k) != ';' || value >= 0x80) return false;
        out = {static_cast<unsigned char>(value), k + 1};
        return true;
    }
    // The named entities, compared byte by byte: this runs at every '&' of a text.
    const auto follows = [&](std::string_view rest) {
        for (size_t k = 0; k < rest.size(); ++k) {
            if (byteAt(at + 2 + k) != static_cast<unsigned char>(rest[k])) return false;
        }
        return true;
    };
    const auto named = [&](std::string_view rest, char byte) {
        out = {static_cast<unsigned char>(byte), at + 2 + rest.size()};
        return true;
    };
    switch (first) {
        case 'a':
            if (follows("mp;")) return named("mp;", '&');
            if (follows("pos;")) return named("pos;", '\'');
            return false;
        case 'l':
            return follows("t;") && named("t;", '<');
        case 'g':
            return follows("t;") && named("t;", '>');
        case 'q':
            return follows("uot;") && named("uot;", '"');
        default:
            return false;
    }
}

template <int Layers>
size_t wcomCharsAt(std::string_view text, size_t at, std::array<WcomChar, 2>& out) {
    if (at >= text.size()) return 0;
    const auto raw = static_cast<unsigned char>(text[at]);
    out[0] = {raw, at + 1};
    if constexpr (Layers > 0) {
        if (wcomEscapeStart(raw) && wcomAsciiEscapeAt(text, at, out[1])) return 2;
    }
    return 1;
}

// Every way the text at `at` reads, through at most two layers of escaping: the byte as it
// is, each escape that begins there, and each escape whose opening byte and characters are
// each spelled as they are or escaped once.
void wcomReadsAt(std::string_view text, size_t at, WcomReads& out) {
    const auto raw = static_cast<unsigned char>(text[at]);
    out.addByte(raw, at + 1);
    if (!wcomEscapeStart(raw)) return;
    std::array<WcomChar, 2> intros;
    const size_t n = wcomCharsAt<1>(text, at, intros);
    for (size_t k = 0; k < n; ++k) {
        if (k > 0) out.addByte(intros[k].byte, intros[k].end);  // an escaped opening byte is a reading too
        if (wcomEscapeStart(intros[k].byte) && intros[k].end < text.size()) {
            WcomEscapeReader<1>(text, out).read(intros[k].end, intros[k].byte);
        }
    }
}

// A few places in the text, each once.
struct WcomPlaces {
    std::array<size_t, 24> items;
    size_t size = 0;
    void add(size_t at) {
        for (size_t k = 0; k < size; ++k) {
            if (items[k] == at) return;
        }
        if (size < items.size()) items[size++] = at;
    }
};

// The end of the longest spelling of `value` whose first byte or character is one of the
// `first` readings, or 0 when none. Each byte may be spelled in every way that reads as it,
// and every way is followed, so that a value carrying "%41" is found as it is as well as
// percent-encoded. Places are kept by how many bytes of the value they have read, in a ring
// as long as the longest reading.
size_t wcomHeldMatch(std::string_view text, const WcomReads& first, std::string_view value) {
    constexpr size_t kRing = 5;
    std::array<WcomPlaces, kRing> ring;
    size_t best = 0;
    const auto take = [&](const WcomRead& read, size_t offset) {
        if (read.size > value.size() - offset) return;
        if (std::memcmp(read.bytes.data(), value.data() + offset, read.size) != 0) return;
        if (offset + read.size == value.size()) {
            best = std::max(best, read.end);
        } else {
            ring[(offset + read.size) % kRing].add(read.end);
        }
    };
    for (size_t k = 0; k < first.size; ++k) take(first.items[k], 0);
    const auto pending = [&ring] {
        return std::any_of(ring.begin(), ring.end(), [](const WcomPlaces& places) { return places.size > 0; });
    };
    for (size_t offset = 1; offset < value.size() && pending(); ++offset) {
        const WcomPlaces places = ring[offset % kRing];
        ring[offset % kRing].size = 0;
        for (size_t p = 0; p < places.size; ++p) {
            const size_t at = places.items[p];
            if (at >= text.size()) continue;
            const auto raw = static_cast<unsigned char>(text[at]);
            if (!wcomEscapeStart(raw)) {
                if (raw != static_cast<unsigned char>(value[offset])) continue;
                WcomRead read;
                read.bytes[0] = raw;
                read.size = 1;
                read.end = at + 1;
                take(read, offset);
                continue;
            }
            WcomReads reads;
            wcomReadsAt(text, at, reads);
            for (size_t r = 0; r < reads.size; ++r) take(reads.items[r], offset);
        }
    }
    return best;
}

std::shared_ptr<const WcomHeldSnapshot> wcomMakeSnapshot(const std::vector<WcomHeldEntry>& entries) {
    if (entries.empty()) return nullptr;
    auto snapshot = std::make_shared<WcomHeldSnapshot>();
    for (const auto& entry : entries) snapshot->values.push_back(entry.value);
    snapshot->longest = snapshot->values;
    std::stable_sort(snapshot->longest.begin(), snapshot->longest.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (size_t k = 0; k < snapshot->longest.size(); ++k) {
        const auto first = static_cast<unsigned char>(snapshot->longest[k][0]);
        snapshot->byFirst[first].push_back(k);
        snapshot->starts[first] = true;
    }
    snapshot->starts['%'] = snapshot->starts['\\'] = snapshot->starts['&'] = true;
    for (size_t b = 0; b < snapshot->starts.size(); ++b) {
        if (snapshot->starts[b]) snapshot->startBytes.push_back(static_cast<unsigned char>(b));
    }
    return snapshot;
}

// Under the mutex: the value held, by `holder` when given; past the bound, the oldest values
// no longer in use are dropped. A value still in use is never dropped, however many are held.
void wcomHoldLocked(std::string_view value, const std::shared_ptr<const std::string>& holder) {
    auto found = std::find_if(wcomHeldEntries.begin(), wcomHeldEntries.end(),
                              [value](const WcomHeldEntry& entry) { return entry.value == value; });
    if (found != wcomHeldEntries.end()) {
        if (!holder) {
            found->pinned = true;
            return;
        }
        auto& holders = found->holders;
        holders.erase(std::remove_if(holders.begin(), holders.end(), [](const auto& h) { return h.expired(); }),
                      holders.end());
        const bool known = std::any_of(holders.begin(), holders.end(), [&holder](const auto& h) {
            return !h.owner_before(holder) && !holder.owner_before(h);
        });
        if (!known) holders.emplace_back(holder);
        return;
    }
    WcomHeldEntry entry;
    entry.value = std::string(value);
    entry.pinned = !holder;
    if (holder) entry.holders.emplace_back(holder);
    wcomHeldEntries.push_back(std::move(entry));
    for (auto it = wcomHeldEntries.begin();
         wcomHeldEntries.size() > WcomSecretMask::kMaxHeld && it != wcomHeldEntries.end() - 1;) {
        it = it->inUse() ? it + 1 : wcomHeldEntries.erase(it);
    }
    wcomHeld = wcomMakeSnapshot(wcomHeldEntries);
    wcomHeldGeneration.store(++wcomHeldChanges, std::memory_order_release);
}

}  // namespace

void WcomSecretMask::holdSecret(std::string_view value) {
    if (value.size() < kMinHeldLength) return;
    std::lock_guard<std::mutex> lock(wcomHeldMutex);
    wcomHoldLocked(value, nullptr);
}

void WcomSecretMask::holdSecret(const std::shared_ptr<std::string>& value) {
    if (!value || value->size() < kMinHeldLength) return;
    std::lock_guard<std::mutex> lock(wcomHeldMutex);
    wcomHoldLocked(*value, value);
}

void WcomSecretMask::forgetHeldSecrets() {
    std::lock_guard<std::mutex> lock(wcomHeldMutex);
    wcomHeldEntries.clear();
    wcomHeld = nullptr;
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
    WcomReads reads;
    if (!wcomEscapeStart(raw)) {
        if (snapshot.byFirst[raw].empty()) return 0;
        reads.addByte(raw, at + 1);
    } else {
        wcomReadsAt(text, at, reads);
    }
    size_t best = 0;
    for (size_t r = 0; r < reads.size; ++r) {
        // Each first byte's values are matched once, with every reading.
        const unsigned char first = reads.items[r].bytes[0];
        bool tried = false;
        for (size_t q = 0; q < r && !tried; ++q) tried = reads.items[q].bytes[0] == first;
        if (tried) continue;
        for (const size_t k : snapshot.byFirst[first]) {
            best = std::max(best, wcomHeldMatch(text, reads, snapshot.longest[k]));
        }
    }
    return best;
}

size_t wcomFindByte(std::string_view text, unsigned char byte, size_t from) {
    if (from >= text.size()) return text.size();
    const void* found = std::memchr(text.data() + from, byte, text.size() - from);
    return found == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

// Masks `text` into `masked` until the masked text would reach `bound` bytes: a value that
// begins before that place is masked whole. `read` is how much of `text` the result stands
// for. False, with `masked` untouched, when no value was found in what was read.
bool wcomMaskHeldUpTo(std::string_view text, size_t bound, std::string& masked, size_t& read) {
    read = text.size();
    if (text.empty()) return false;
    std::shared_ptr<const WcomHeldSnapshot> keep;
    const WcomHeldSnapshot* snapshot = wcomCurrentHeld(keep);
    if (snapshot == nullptr) {
        read = std::min(text.size(), bound);
        return false;
    }
    const auto& bytes = snapshot->startBytes;
    const bool searched = bytes.size() <= kWcomSearchedStartBytes;
    std::array<size_t, kWcomSearchedStartBytes> next{};  // each start byte's next place at or after i
    // Where the text stops being read: the place whose masked form would begin at `bound`.
    size_t stop = std::min(text.size(), bound);
    const std::string_view seen = text.substr(0, stop);
    if (searched) {
        for (size_t b = 0; b < bytes.size(); ++b) next[b] = wcomFindByte(seen, bytes[b], 0);
    }
    bool found = false;
    size_t shown = 0;   // bytes of the masked text before `copied`
    size_t copied = 0;  // text before this is in `masked` already
    size_t i = 0;
    while (i < stop) {
        // A start byte where the last place ends (a text thick with escapes) is taken at once;
        // otherwise the next one is searched for.
        if (!snapshot->starts[static_cast<unsigned char>(text[i])]) {
            if (searched) {
                const std::string_view searchedText = text.substr(0, stop);
                size_t first = stop;
                for (size_t b = 0; b < bytes.size(); ++b) {
                    if (next[b] < i) next[b] = wcomFindByte(searchedText, bytes[b], i);
                    first = std::min(first, next[b]);
                }
                i = first;
            } else {
                while (i < stop && !snapshot->starts[static_cast<unsigned char>(text[i])]) ++i;
            }
            if (i >= stop) break;
        }
        const size_t end = wcomHeldMatchAt(*snapshot, text, i);
        if (end == 0) {
            ++i;
            continue;
        }
        if (!found) {
            masked.clear();
            masked.reserve(std::min(text.size(), bound));
            found = true;
        }
        masked.append(text.substr(copied, i - copied)).append(kMasked);
        shown += i - copied + kMasked.size();
        copied = end;
        i = end;
        // The masked text is shorter than the text: more of it fits before the bound.
        const size_t before = stop;
        if (shown >= bound) {
            stop = end;
        } else {
            stop = bound - shown >= text.size() - end ? text.size() : end + (bound - shown);
        }
        if (searched && stop > before) {
            // A byte none of was found before the old stop is looked for in what was added.
            for (size_t b = 0; b < bytes.size(); ++b) {
                if (next[b] >= before) next[b] = wcomFindByte(text.substr(0, stop), bytes[b], std::max(i, before));
            }
        }
    }
    read = std::max(stop, copied);
    if (found) masked.append(text.substr(copied, read - copied));
    return found;
}

}  // namespace

bool WcomSecretMask::maskHeldInto(std::string_view text, std::string& masked) {
    size_t read = 0;
    return wcomMaskHeldUpTo(text, std::string_view::npos, masked, read);
}

std::string WcomSecretMask::maskHeldPrefix(std::string_view text, size_t bound, size_t& read) {
    std::string masked;
    if (wcomMaskHeldUpTo(text, bound, masked, read)) return masked;
    return std::string(text.substr(0, read));
}

size_t WcomSecretMask::longestHeldSpelling() {
    // One character's longest escape is a numeric reference of eight hex digits ("&#x" ...
    // ";"); under a second layer each of its twelve characters is spelled so again.
    constexpr size_t kLongestEscape = 3 + kWcomMaxReferenceDigits + 1;
    std::shared_ptr<const WcomHeldSnapshot> keep;
    const WcomHeldSnapshot* snapshot = wcomCurrentHeld(keep);
    if (snapshot == nullptr || snapshot->longest.empty()) return 0;
    return snapshot->longest.front().size() * kLongestEscape * kLongestEscape;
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
