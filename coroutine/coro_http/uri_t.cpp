/*
 * A single cursor walks the null-terminated URL through scheme, authority, path, query and
 * fragment, in that order, and a compile-time byte table decides which characters a part may hold.
 * A part that is absent leaves its field as it was, so a record that already has a scheme can take
 * a reference without one and keep its scheme and secure flag. The two accessors at the end work
 * only on the stored views, so they belong after a successful parse.
 */
#include "coroutine/coro_http/uri_t.h"

#include <array>
#include <cstddef>

namespace marlode {

namespace {

constexpr bool uriIsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool uriIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool uriIsUnreserved(unsigned char c) {
    return uriIsAlpha(c) || uriIsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// Sub-delims, and '|' which is accepted wherever they are.
constexpr bool uriIsSubDelim(unsigned char c) {
    return c != '\0' && std::string_view("!$&'()*+,;=|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The byte classes below, one table look-up per byte of every URL (the classes are built
// from the rules above once, at compile time).
enum : unsigned char { kUriAuthority = 1, kUriHost = 2, kUriPath = 4, kUriQuery = 8 };

// Each entry is a bit set: a letter gets all four classes (15), '@' gets authority, path and query
// (1 + 4 + 8 = 13), and '?' gets query alone (8). Bytes from 0x80 up match no rule and stay 0, so
// non-ASCII text must arrive percent-encoded. A '%' passes on its own; the two digits after it are
// not checked.
constexpr std::array<unsigned char, 256> kUriClasses = [] {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        const bool common = uriIsUnreserved(c) || uriIsSubDelim(c) || c == '%' || c == ':';
        unsigned char classes = 0;
        if (common || c == '@' || c == '[' || c == ']') {
            classes |= kUriAuthority;
        }
        if (common) {
            classes |= kUriHost;
        }
        if (common || c == '/' || c == '@') {
            classes |= kUriPath | kUriQuery;
        }
        if (c == '?') {
            classes |= kUriQuery;
        }
        table[static_cast<std::size_t>(i)] = classes;
    }
    return table;
}();

// The parameter is unsigned so that it indexes 0 to 255; callers cast from char, which may be
// negative.
bool uriIsAuthorityByte(unsigned char c) { return (kUriClasses[c] & kUriAuthority) != 0; }
// The bytes of a host part before a user-info '@'.
bool uriIsHostByte(unsigned char c) { return (kUriClasses[c] & kUriHost) != 0; }
bool uriIsPathByte(unsigned char c) { return (kUriClasses[c] & kUriPath) != 0; }
bool uriIsQueryByte(unsigned char c) { return (kUriClasses[c] & kUriQuery) != 0; }

}  // namespace

bool uri_t::parse_from(const char* url) {
    const char* p = url;
    // Scheme: a ':' before the first '/' or the end.
    const char* colon = nullptr;
    // Stopping at '/' keeps a colon inside a path, as in "/a:b", from being taken for the end of a
    // scheme.
    for (const char* q = p; *q != '\0' && *q != '/'; ++q) {
        if (*q == ':') {
            colon = q;
            break;
        }
    }
    if (colon == nullptr) {
        // Without a colon the URL is relative, which is acceptable only if an earlier value of
        // scheme can stand in.
        if (scheme.empty()) {
            return false;
        }
    } else {
        if (!uriIsAlpha(static_cast<unsigned char>(*p))) {
            return false;
        }
        // A colon was found and the first byte is a letter, so p[1] is at worst that colon. A
        // one-letter scheme needs no further byte check and cannot be one of the secure ones.
        if (p[1] == ':') {
            scheme = std::string_view(p, 1);
            secure = false;
        } else {
            for (const char* q = p; q < colon; ++q) {
                auto c = static_cast<unsigned char>(*q);
                if (!uriIsAlpha(c) && !uriIsDigit(c) && c != '+' && c != '-' && c != '.') {
                    return false;
                }
            }
            scheme = std::string_view(p, static_cast<std::size_t>(colon - p));
            secure = scheme == "https" || scheme == "wss";
        }
        p = colon + 1;
    }

    bool had_authority = false;
    // p[1] is read only when p[0] is '/', so the test never looks past the terminator.
    if (p[0] == '/' && p[1] == '/') {
        had_authority = true;
        p += 2;
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '?' && *p != '#') {
            if (!uriIsAuthorityByte(static_cast<unsigned char>(*p))) {
                return false;
            }
            ++p;
        }
        const char* stop = p;
        if (stop != start) {
            const char* host_end = stop;
            const char* d = stop;
            // The port is found from the right, so colons inside a bracketed IPv6 host do not
            // confuse it. For "[::1]:80" d stops at the '8' after the last colon, giving port "80"
            // and host "[::1]"; "[::1]" alone ends in ']' and has no port.
            while (d > start && uriIsDigit(static_cast<unsigned char>(d[-1]))) {
                --d;
            }
            if (d > start && d[-1] == ':') {
                port = std::string_view(d, static_cast<std::size_t>(stop - d));
                host_end = d - 1;
            }
            const char* host_start = start;
            const char* u = start;
            // '@' is not a host byte, so the scan halts at the first one and what precedes it is
            // the user info. Reaching host_end or a '[' first means there is none.
            while (u < host_end) {
                auto c = static_cast<unsigned char>(*u);
                if (!uriIsHostByte(c)) {
                    break;
                }
                ++u;
            }
            if (u < host_end && *u == '@') {
                user_info = std::string_view(start, static_cast<std::size_t>(u - start));
                host_start = u + 1;
            }
            host = std::string_view(host_start, static_cast<std::size_t>(host_end - host_start));
        }
    }

    // After an authority a path has to begin with '/'. Without one it may begin with another path
    // byte, as "b/c" does.
    if (*p == '/' || (!had_authority && *p != '\0' && uriIsPathByte(static_cast<unsigned char>(*p)))) {
        const char* start = p;
        while (*p != '\0' && *p != '?' && *p != '#') {
            if (!uriIsPathByte(static_cast<unsigned char>(*p))) {
                return false;
            }
            ++p;
        }
        path = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    if (*p == '?') {
        ++p;
        const char* start = p;
        while (*p != '\0' && *p != '#') {
            if (!uriIsQueryByte(static_cast<unsigned char>(*p))) {
                return false;
            }
            ++p;
        }
        query = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    if (*p == '#') {
        ++p;
        const char* start = p;
        while (*p != '\0') {
            // The query class serves here too: '?' is allowed in a fragment, while a second '#' is
            // refused.
            if (!uriIsQueryByte(static_cast<unsigned char>(*p))) {
                return false;
            }
            ++p;
        }
        fragment = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    // Text can be left over when no stage accepted the current byte, as with a space right after
    // the scheme's colon; that makes the URL invalid.
    return *p == '\0';
}

std::string uri_t::get_port() const {
    // "host:" yields an empty port, which falls back to the default just as a missing one does.
    if (!port.empty()) {
        return std::string(port);
    }
    return secure ? "443" : "80";
}

std::string_view uri_t::bare_host() const {
    // The size test comes first because front() and back() need a non-empty view. "[::1]" has 5
    // bytes, so 3 are kept: "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

}  // namespace marlode
