/*
 * Splits a URL text into its parts and renders them back. The constructor runs parseUrl once: a
 * scan over the authority takes off scheme and user info, a backward read from its end finds the
 * port, and the rest becomes the host, from which bucket and endpoint are derived; path and query
 * follow. A failed check clears the valid flag but parsing goes on, so members may be filled from
 * a bad text; the getters and renderers here test the flag first and hide them.
 */
#include "wirax-base/core/WcomFastUrl.h"

#include <array>

namespace {

// Byte classes of the parse, indexed by the byte as a signed char plus 128:
// 0 part of the current component, 1 separator inside the authority (' ', ':', '@'),
// 2 end of the authority (NUL, '#', '/', '?').
constexpr std::array<uint8_t, 256> makeUrlActionMap() {
    // Bytes not set below stay in class 0. Adding 128 moves the signed range -128..127 to 0..255:
    // '@' (64) sits at 192, the byte 0xC3 (-61) at 67.
    std::array<uint8_t, 256> map{};
    auto set = [&map](char c, uint8_t action) { map[static_cast<signed char>(c) + 128] = action; };
    set(' ', 1);
    set(':', 1);
    set('@', 1);
    set('\0', 2);
    set('#', 2);
    set('/', 2);
    set('?', 2);
    return map;
}

constexpr std::array<uint8_t, 256> gUrlParsingFastActionMapRaw = makeUrlActionMap();

inline uint8_t urlActionOf(char c) { return gUrlParsingFastActionMapRaw[static_cast<signed char>(c) + 128]; }

// True when only spaces stand between p and the end of the text.
bool onlySpacesLeft(const char* p) {
    while (*p == ' ') {
        ++p;
    }
    return *p == '\0';
}

constexpr int32_t kMaxUrlPort = 65535;

}  // namespace

WcomFastUrl::WcomFastUrl(const std::string& text) : url(text) { parseUrl(url); }

void WcomFastUrl::parseUrl(const std::string& text) {
    const char* cursor = text.c_str();
    while (*cursor == ' ') {
        ++cursor;
    }
    // Start of the part not yet assigned. It moves past the scheme and the user info, so after the
    // scan host and port lie between it and the cursor.
    const char* start = cursor;
    bool schemePending = true;
    bool userInfoPending = true;

    // Authority scan: ends at the first byte of class 2 or at a space.
    while (true) {
        const char c = *cursor;
        const uint8_t action = urlActionOf(c);
        if (action == 0) {
            ++cursor;
            continue;
        }
        if (action == 2) {
            break;
        }
        if (c == ':') {
            // cursor[2] is read only after cursor[1] proved to be '/', so a ':' at the end of the
            // text does not lead past the NUL. Any other ':' is stepped over, as it belongs to the
            // user info or the port.
            if (schemePending && cursor[1] == '/' && cursor[2] == '/') {
                scheme.assign(start, cursor);
                cursor += 3;
                start = cursor;
                schemePending = false;
            } else {
                ++cursor;
            }
        } else if (c == '@') {
            if (userInfoPending) {
                // An earlier ':' was stepped over, so "a:b@h" gives the user info "a:b". A later
                // '@' stays in the host.
                userInfo.assign(start, cursor);
                ++cursor;
                start = cursor;
                userInfoPending = false;
            } else {
                ++cursor;
            }
        } else {  // a space ends the authority; only spaces may follow it
            if (!onlySpacesLeft(cursor)) {
                valid = false;
            }
            break;
        }
    }
    const char* const terminator = cursor;

    // Port: digits read backwards from the end of the authority up to a ':'. A value
    // beyond the largest TCP port makes the URL invalid instead of wrapping.
    const char* hostEnd = terminator;
    if (terminator - start >= 2) {
        int64_t value = 0;
        int64_t scale = 1;
        bool tooLarge = false;
        for (const char* q = terminator - 1; q > start; --q) {
            if (*q >= '0' && *q <= '9') {
                // The scale reaches 100000 after five digits, which keeps the value below that.
                // Digits further left must be 0: "00000080" gives 80, "100080" is too large.
                if (scale > kMaxUrlPort) {
                    tooLarge = tooLarge || *q != '0';
                } else {
                    value += (*q - '0') * scale;
                    scale *= 10;
                }
                if (value > kMaxUrlPort) {
                    tooLarge = true;
                }
                continue;
            }
            if (*q == ':') {
                hostEnd = q;
                if (tooLarge) {
                    valid = false;
                } else {
                    port = static_cast<int32_t>(value);
                }
            }
            break;
        }
    }

    host.assign(start, hostEnd);
    const auto dot = host.find('.');
    // "b.x.y" gives bucket "b" and endpoint "x.y"; a host without a dot, or under "s3", is all
    // bucket and leaves the endpoint empty.
    if (dot != std::string::npos && scheme != "s3") {
        bucket = host.substr(0, dot);
        endpoint = host.substr(dot + 1);
    } else {
        bucket = host;
    }

    // Path and query.
    const char* queryStart = nullptr;
    if (*terminator == '/') {
        const bool httpScheme = scheme.size() >= 4 && scheme.compare(0, 4, "http") == 0;
        const char* end = terminator + 1;
        while (*end != '\0' && !(httpScheme && *end == '?')) {
            ++end;
        }
        path.assign(terminator, end);
        if (*end == '?') {
            queryStart = end + 1;
        }
    } else if (*terminator == '?') {
        queryStart = terminator + 1;
    }
    if (queryStart != nullptr) {
        const char* end = queryStart;
        while (*end != '\0' && *end != ' ') {
            ++end;
        }
        query.assign(queryStart, end);
        if (!onlySpacesLeft(end)) {
            valid = false;
        }
    }

    if (scheme.empty() || (host.empty() && scheme != "local" && scheme != "wirax")) {
        valid = false;
    }
    if (path.empty()) {
        path = "/";
    }
}

std::string WcomFastUrl::getScheme() const { return valid ? scheme : std::string(); }
std::string WcomFastUrl::getUserInfo() const { return valid ? userInfo : std::string(); }
std::string WcomFastUrl::getHost() const { return valid ? host : std::string(); }
std::string WcomFastUrl::getRawPath() const { return valid ? path : std::string(); }
std::string WcomFastUrl::getQuery() const { return valid ? query : std::string(); }
std::string WcomFastUrl::getBucket() const { return valid ? bucket : std::string(); }
std::string WcomFastUrl::getEndpoint() const { return valid ? endpoint : std::string(); }
int32_t WcomFastUrl::getPort() const { return valid ? port : -1; }

std::string WcomFastUrl::getPath() const {
    if (!valid) {
        return {};
    }
    if (path.size() > 1 && path.back() == '/') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string WcomFastUrl::getAuthority() const {
    if (!valid) {
        return {};
    }
    std::string out;
    if (!userInfo.empty()) {
        out.append(userInfo).append("@");
    }
    out.append(host);
    if (port != -1) {
        out.append(":").append(std::to_string(port));
    }
    return out;
}

std::string WcomFastUrl::getRoot() const {
    if (!valid) {
        return {};
    }
    return scheme + "://" + getAuthority();
}

std::string WcomFastUrl::toString() const {
    if (!valid) {
        return {};
    }
    return getRoot() + path;
}
