#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zdqlibs/include/vorbek/utf8.h"
#include "zdqlibs/include/zdq/reflection.h"

// The reflection XML reader: fills a reflected record (zdq/reflection.h) from one XML
// document held in memory, without building a tree. Element names lead straight to the
// members they fill; children may come in any order (a name is hashed into a table made for
// the record when it is compiled, so every order costs the same); elements that are no member are skipped with
// their whole content. It reads elements and their text; it passes over the XML
// declaration, processing instructions, comments, CDATA sections and declarations between
// elements, and attributes (quoted values honoured). Skipped elements may nest up to
// kMaxSkipDepth levels; deeper nesting fails. Every failure is an `xml_error`
// (a std::runtime_error) with a fixed text; nothing is caught inside.
//
// Member kinds and what their element must hold:
//   std::shared_ptr<std::string>  character data exactly as written, with the five
//                                 predefined entity references and numeric character
//                                 references decoded to UTF-8 (a reference to NUL, to a
//                                 surrogate or beyond U+10FFFF, and a raw NUL, fail);
//   std::string_view              the raw character data, a view into the body;
//   long                          an optional '-' and decimal digits (blanks around allowed);
//   bool                          "true" or "false" in any letter case (blanks around allowed);
//   std::optional<R>              a nested record (an empty-element tag leaves it as it was);
//   std::vector<R>                one appended item per element, in document order;
//   a sink (has record_type R and accept(R&))  one record per element, handed to accept;
//   a value sink (has value_type V, one of the value kinds above, and accept(V&))  one value
//                                 per element, read as a V member would be, handed to accept
//                                 (which may throw to refuse it).
//
// Views point into the body: the body must stay alive and unchanged while they are used.
// The reader keeps all its state on the caller's stack; any number of threads may read
// different bodies at once.
namespace vorbek {

class xml_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kEndOfBuffer = "Unexpected end of buffer. Expected:";
inline constexpr const char* kNameEnd = "Expected > or space";
// How deep the elements inside one skipped element may nest. The skip itself keeps no
// stack, but no answer nests this deep, and a body that does is refused like any other
// malformed body.
inline constexpr size_t kMaxSkipDepth = 256;

namespace detail {

[[noreturn]] inline void fail(std::string_view text, std::string_view what = {}) {
    std::string message(text);
    message.append(what);
    throw xml_error(message);
}

inline bool is_blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Word-at-a-time search: eight bytes per step while a whole word lies before `end`; the
// first byte equal to `target`, or `end`.
inline const char* find_byte(const char* p, const char* end, char target) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    const uint64_t pattern = ones * static_cast<unsigned char>(target);
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ pattern;
        const uint64_t found = (x - ones) & ~x & high;
        if (found != 0) return p + (__builtin_ctzll(found) >> 3);
        p += 8;
    }
    while (p < end && *p != target) ++p;
    return p;
}

// Whether n bytes at a and b are the same: names are short, so a few word compares in line
// beat a call.
inline bool same_bytes(const char* a, const char* b, size_t n) {
    const auto word = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    const auto half = [](const char* at) {
        uint32_t w;
        std::memcpy(&w, at, 4);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + n - 8) == word(b + n - 8);
    }
    if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The first '&' or NUL from p, or end.
inline const char* find_reference_or_nul(const char* p, const char* end) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL, amp = ones * '&';
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t y = word ^ amp;
        const uint64_t found = ((y - ones) & ~y & high) | ((word - ones) & ~word & high);
        if (found != 0) return p + (__builtin_ctzll(found) >> 3);
        p += 8;
    }
    while (p < end && *p != '&' && *p != '\0') ++p;
    return p;
}

inline const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_blank(*p)) ++p;
    return p;
}

// The rest of a start tag from the cursor (inside the tag, after the name): attributes are
// passed over with quoted values honoured. Leaves the cursor just past '>' and says whether
// the tag was an empty-element tag.
inline bool finish_start_tag(const char*& p, const char* end) {
    const char* q = p;
    for (;;) {
        while (q < end && *q != '>' && *q != '"' && *q != '\'') ++q;
        if (q == end) fail("Expected: ", ">");
        if (*q == '>') break;
        const char* close = find_byte(q + 1, end, *q);
        if (close == end) fail("Expected: ", ">");
        q = close + 1;
    }
    const bool empty = q > p && q[-1] == '/';
    p = q + 1;
    return empty;
}

// An element name from the cursor: up to a blank, '/' or '>'.
inline std::string_view read_name(const char*& p, const char* end) {
    const char* start = p;
    while (p < end && !is_blank(*p) && *p != '>' && *p != '/') ++p;
    if (p == end) fail(kNameEnd);
    if (p == start) fail("Expected element name");
    return {start, static_cast<size_t>(p - start)};
}

// An end tag with the name `name`, the cursor on its '<'; blanks before '>' allowed.
inline void end_tag(const char*& p, const char* end, std::string_view name) {
    ++p;
    if (p == end || *p != '/') fail("unclosed tag: ", name);
    ++p;
    if (static_cast<size_t>(end - p) <= name.size() || !same_bytes(p, name.data(), name.size())) {
        fail("unclosed tag: ", name);
    }
    p = skip_blanks(p + name.size(), end);
    if (p == end || *p != '>') fail("Expected these: ", ">");
    ++p;
}

// Passes over "<?...?>", "<!--...-->", "<![CDATA[...]]>" or "<!...>", the cursor on '<'
// of one of them (p[1] is '?' or '!').
inline void skip_markup(const char*& p, const char* end) {
    const char* q;
    if (p[1] == '?') {
        q = p + 2;
        for (;;) {
            q = find_byte(q, end, '>');
            if (q == end) fail("Expected: ", ">");
            if (q - 1 >= p + 2 && q[-1] == '?') break;
            ++q;
        }
    } else if (end - p >= 4 && p[2] == '-' && p[3] == '-') {
        q = p + 4;
        for (;;) {
            q = find_byte(q, end, '>');
            if (q == end) fail("Expected: ", ">");
            if (q - 2 >= p + 4 && q[-1] == '-' && q[-2] == '-') break;
            ++q;
        }
    } else if (end - p >= 3 && p[2] == '[') {
        q = p + 3;
        for (;;) {
            q = find_byte(q, end, ']');
            if (q == end) fail("Expected: ", "]");
            if (end - q >= 3 && q[1] == ']' && q[2] == '>') {
                q += 2;
                break;
            }
            ++q;
        }
    } else {
        q = find_byte(p + 2, end, '>');
        if (q == end) fail("Expected: ", ">");
    }
    p = q + 1;
}

// Skips an element that is no member, the cursor just past its name: nested elements are
// counted, so the element ends at its own end tag; more than kMaxSkipDepth open at once fail.
inline void skip_element(const char*& p, const char* end, std::string_view name) {
    if (finish_start_tag(p, end)) return;
    size_t depth = 1;
    for (;;) {
        p = find_byte(p, end, '<');
        if (end - p < 2) fail("unclosed tag: ", name);
        if (p[1] == '/') {
            p = find_byte(p + 2, end, '>');
            if (p == end) fail("Expected: ", ">");
            ++p;
            if (--depth == 0) return;
        } else if (p[1] == '?' || p[1] == '!') {
            skip_markup(p, end);
        } else {
            ++p;
            read_name(p, end);
            if (!finish_start_tag(p, end) && ++depth > kMaxSkipDepth) fail("Elements nested too deep");
        }
    }
}

// Character data of a value element, the cursor just past the start tag's '>': up to the
// next '<', which must open the element's end tag. Leaves the cursor on that '<'.
inline std::string_view read_text(const char*& p, const char* end) {
    const char* start = p;
    p = find_byte(p, end, '<');
    if (p == end) fail("Expected: ", "<");
    return {start, static_cast<size_t>(p - start)};
}

// Like read_text, and says whether the text holds an '&' or a NUL (so needs decoding or
// refusing): both found in the same pass as the '<'. A plain text is the common case.
inline std::string_view read_text_checked(const char*& p, const char* end, bool& plain) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    constexpr uint64_t lt = ones * '<', amp = ones * '&';
    const char* start = p;
    uint64_t special = 0;  // the bytes seen so far that were '&' or NUL
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ lt, y = word ^ amp;
        const uint64_t found = (x - ones) & ~x & high;
        // The lowest flag of each of these is exact; flags above a found byte may be false.
        const uint64_t odd = ((y - ones) & ~y & high) | ((word - ones) & ~word & high);
        if (found != 0) {
            const uint64_t below = (found & (0 - found)) - 1;  // bytes before the first '<'
            special |= odd & below;
            p += __builtin_ctzll(found) >> 3;
            plain = special == 0;
            return {start, static_cast<size_t>(p - start)};
        }
        special |= odd;
        p += 8;
    }
    for (; p < end && *p != '<'; ++p) {
        if (*p == '&' || *p == '\0') special = 1;
    }
    if (p == end) fail("Expected: ", "<");
    plain = special == 0;
    return {start, static_cast<size_t>(p - start)};
}

inline std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A numeric character reference's value from the digits after "&#" or "&#x"; refuses no
// digit, an overflow, NUL, surrogates and anything beyond U+10FFFF.
inline uint32_t read_char_ref(const char*& p, const char* end) {
    const bool hex = p < end && *p == 'x';
    if (hex) ++p;
    const char* start = p;
    uint32_t value = 0;
    for (; p < end; ++p) {
        unsigned digit;
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) fail("Invalid character reference");
    }
    if (p == end) fail(kEndOfBuffer);
    if (*p != ';') fail("Expected these: ", ";");
    ++p;
    if (p - 1 == start || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) fail("Invalid character reference");
    return value;
}

// Appends `text` to `out` with entity and character references decoded, in one pass; an
// '&' that starts no reference stays as it is. A raw NUL fails.
inline void append_decoded(std::string& out, std::string_view text) {
    if (text.empty()) return;
    if (find_reference_or_nul(text.data(), text.data() + text.size()) == text.data() + text.size()) {
        out.append(text);  // the common case: nothing to decode, found in one pass
        return;
    }
    if (std::memchr(text.data(), 0, text.size()) != nullptr) fail("Invalid character reference");
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        const char* amp = find_byte(p, end, '&');
        out.append(p, amp);
        if (amp == end) return;
        p = amp + 1;
        const auto rest = static_cast<size_t>(end - p);
        auto named = [&](std::string_view name, char c) {
            if (rest >= name.size() && std::memcmp(p, name.data(), name.size()) == 0) {
                out.push_back(c);
                p += name.size();
                return true;
            }
            return false;
        };
        if (rest > 0 && *p == '#') {
            ++p;
            encode_utf8(out, read_char_ref(p, end));
        } else if (!(named("lt;", '<') || named("gt;", '>') || named("amp;", '&') || named("apos;", '\'') ||
                     named("quot;", '"'))) {
            out.push_back('&');
        }
    }
}

inline long parse_long(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) fail("Failed to parse number");
    uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') fail("Failed to parse number");
        const auto digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) fail("Failed to parse number");
        magnitude = magnitude * 10 + digit;
    }
    const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    if (magnitude > limit) fail("Failed to parse number");
    return negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
}

inline bool equals_ignore_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

inline bool parse_flag(std::string_view text) {
    text = trim_blanks(text);
    if (equals_ignore_case(text, "true")) return true;
    if (equals_ignore_case(text, "false")) return false;
    fail("Expected true or false");
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
concept sink = requires(T& s, typename T::record_type& r) {
    s.accept(r);
};
template <class T>
concept value_sink = requires(T& s, typename T::value_type& v) {
    s.accept(v);
};

template <class Record>
void read_record(Record& record, const char*& p, const char* end, std::string_view name);

// The member of a child name in one probe: a table made when the record type is compiled,
// indexed by a hash of the name's length and first, middle and last bytes, with a
// multiplier chosen so that no two member names share a slot. A record whose names no
// multiplier separates falls back to the sorted name table.
template <class Record>
struct name_index {
    using map = zdq::reflection::name_map<Record>;
    static constexpr size_t count = zdq::reflection::member_count<Record>;
    static constexpr unsigned bits = [] {
        unsigned b = 3;
        while ((size_t{1} << b) < 4 * count) ++b;
        return b;
    }();

    static constexpr size_t hash(std::string_view n, uint32_t multiplier) {
        const auto byte = [&n](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(n[i])); };
        const uint32_t key =
            (byte(0) << 24) ^ (byte(n.size() - 1) << 16) ^ (byte(n.size() / 2) << 8) ^ static_cast<uint32_t>(n.size());
        return static_cast<uint32_t>(key * multiplier) >> (32 - bits);
    }

    static constexpr uint32_t multiplier = [] {
        for (uint32_t m = 0x9E3779B1u, tries = 0; tries < 4096; ++tries, m += 0x3C6EF372u) {
            bool clash = false;
            std::array<bool, (size_t{1} << bits)> used{};
            for (size_t i = 0; i < count && !clash; ++i) {
                const size_t h = hash(map::names[i], m);
                clash = used[h];
                used[h] = true;
            }
            if (!clash) return m | 1u;
        }
        return 0u;
    }();

    // The member names, each in a buffer of one width a whole number of words long, so that
    // comparing one with a word-wide read never reads past its buffer.
    static constexpr size_t width = [] {
        size_t longest = 0;
        for (size_t i = 0; i < count; ++i) longest = std::max(longest, map::names[i].size());
        return (longest + 7) / 8 * 8;
    }();
    static constexpr std::array<std::array<char, width>, count> padded = [] {
        std::array<std::array<char, width>, count> table{};
        for (size_t i = 0; i < count; ++i) {
            for (size_t j = 0; j < map::names[i].size(); ++j) table[i][j] = map::names[i][j];
        }
        return table;
    }();

    static constexpr std::array<size_t, (size_t{1} << bits)> slots = [] {
        std::array<size_t, (size_t{1} << bits)> table{};
        table.fill(zdq::reflection::npos);
        if (multiplier != 0) {
            for (size_t i = 0; i < count; ++i) table[hash(map::names[i], multiplier)] = i;
        }
        return table;
    }();

    // The member named `child` (never empty), or npos.
    static size_t find(std::string_view child) {
        if constexpr (multiplier == 0) {
            return map::find(child);
        } else {
            const size_t index = slots[hash(child, multiplier)];
            if (index == zdq::reflection::npos || map::names[index].size() != child.size())
                return zdq::reflection::npos;
            return same_bytes(padded[index].data(), child.data(), child.size()) ? index : zdq::reflection::npos;
        }
    }
};

// Reads one member's element: the cursor just past the element's name in its start tag;
// leaves the cursor just past the element's end tag (or its empty-element tag).
template <class Member>
void read_value(Member& member, const char*& p, const char* end, std::string_view name) {
    if constexpr (value_sink<Member>) {
        typename Member::value_type value{};
        read_value(value, p, end, name);
        member.accept(value);
    } else {
        const bool empty = finish_start_tag(p, end);
        if constexpr (std::is_same_v<Member, std::shared_ptr<std::string>>) {
            if (empty) {
                member = std::make_shared<std::string>();
                return;
            }
            bool plain = false;
            const std::string_view text = read_text_checked(p, end, plain);
            if (plain) {
                member = std::make_shared<std::string>(text);
            } else {
                member = std::make_shared<std::string>();
                append_decoded(*member, text);
            }
            end_tag(p, end, name);
        } else if constexpr (std::is_same_v<Member, std::string_view>) {
            if (empty) {
                member = {};
                return;
            }
            member = read_text(p, end);
            end_tag(p, end, name);
        } else if constexpr (std::is_same_v<Member, long>) {
            if (empty) fail("Failed to parse number");
            member = parse_long(read_text(p, end));
            end_tag(p, end, name);
        } else if constexpr (std::is_same_v<Member, bool>) {
            if (empty) fail("Expected true or false");
            member = parse_flag(read_text(p, end));
            end_tag(p, end, name);
        } else if constexpr (is_optional<Member>::value) {
            if (empty) return;
            member.emplace();
            read_record(*member, p, end, name);
        } else if constexpr (is_vector<Member>::value) {
            member.emplace_back();
            if (!empty) read_record(member.back(), p, end, name);
        } else if constexpr (sink<Member>) {
            typename Member::record_type item{};
            if (!empty) read_record(item, p, end, name);
            member.accept(item);
        } else {
            static_assert(sizeof(Member) == 0, "member kind not readable");
        }
    }
}

// The generic child loop of a record element, the cursor just past the '>' of its start
// tag; ends just past its end tag, which must bear `name`.
template <class Record>
void read_record(Record& record, const char*& p, const char* end, std::string_view name) {
    for (;;) {
        p = skip_blanks(p, end);
        if (p == end) fail(kEndOfBuffer);
        if (*p != '<') fail("Expected these: ", "<");
        if (end - p < 2) fail(kNameEnd);
        const char c = p[1];
        if (c == '/') {
            end_tag(p, end, name);
            return;
        }
        if (c == '?' || c == '!') {
            skip_markup(p, end);
            continue;
        }
        ++p;
        const std::string_view child = read_name(p, end);
        const size_t index = name_index<Record>::find(child);
        if (index == zdq::reflection::npos) {
            skip_element(p, end, child);
            continue;
        }
        zdq::reflection::visit_member(record, index,
                                      [&](auto& member, std::string_view) { read_value(member, p, end, child); });
    }
}

}  // namespace detail

// Reads a whole document into `record`. The root element must bear `rootName` (any name
// when it is empty); only blanks, comments and processing instructions may follow it. A
// leading UTF-8 byte-order mark is passed over.
template <class Record>
void read_document(Record& record, std::string_view body, std::string_view rootName) {
    using namespace detail;
    const char* p = body.data();
    const char* end = p + body.size();
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    if (p == end) fail(kNameEnd);
    for (;;) {
        p = skip_blanks(p, end);
        if (p == end) fail(kEndOfBuffer);
        if (*p != '<') fail("Expected these: ", "<");
        if (end - p < 2) fail(kNameEnd);
        if (p[1] != '?' && p[1] != '!') break;
        skip_markup(p, end);
        if (p == end) fail(kNameEnd);
    }
    ++p;
    const std::string_view root = read_name(p, end);
    if (!rootName.empty() && root != rootName) fail("Unexpected root element: ", root);
    if (!finish_start_tag(p, end)) read_record(record, p, end, root);
    for (;;) {
        p = skip_blanks(p, end);
        if (p == end) return;
        if (end - p < 2 || p[0] != '<' || (p[1] != '?' && p[1] != '!'))
            fail("Unexpected content after the root element");
        skip_markup(p, end);
    }
}

}  // namespace vorbek
