#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Percent-encoding of URL parts, query arguments and XML-carried paths, and the hex
// digits it is made of. Header-only, so that the coroutine runtime, which sits below the
// base library, shares it with the libraries above.
//
// Encoding keeps the unreserved bytes (ASCII letters and digits, '-', '.', '_', '~') and the
// bytes listed in `keep`; every other byte, a blank too, becomes '%' and two upper-case hex
// digits. Decoding reads either case and turns '+' into a blank (form encoding).
class WcomPercentCoding {
public:
    static constexpr char kUpperHex[] = "0123456789ABCDEF";

    // The value of one hex digit, -1 for any other character.
    static constexpr int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    static constexpr bool isUnreserved(unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~';
    }

    // Writes text encoded at out, which has room for 3 * text.size() characters, and
    // returns the end of what it wrote (no terminating zero).
    static char* encode(std::string_view text, std::string_view keep, char* out) {
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (isUnreserved(c) || keep.find(ch) != std::string_view::npos) {
                *out++ = ch;
            } else {
                *out++ = '%';
                *out++ = kUpperHex[c >> 4];
                *out++ = kUpperHex[c & 0x0F];
            }
        }
        return out;
    }

    static std::string encode(std::string_view text, std::string_view keep = {}) {
        std::string out(3 * text.size(), '\0');
        out.resize(static_cast<size_t>(encode(text, keep, out.data()) - out.data()));
        return out;
    }

    // Appends text decoded to out. False on a '%' without two hex digits after it; out
    // then holds what was decoded before it.
    static bool decode(std::string_view text, std::string& out) {
        // Decoding never lengthens: the room for the whole text is made once and the bytes are
        // written straight into it (a listing decodes thousands of paths).
        const size_t start = out.size();
        out.resize(start + text.size());
        char* const buffer = out.data();
        char* w = buffer + start;
        const char* p = text.data();
        const char* const end = p + text.size();
        bool ok = true;
        while (p != end) {
            const char ch = *p;
            if (ch == '%') {
                const int high = end - p > 1 ? hexValue(p[1]) : -1;
                const int low = high >= 0 && end - p > 2 ? hexValue(p[2]) : -1;
                if (low < 0) {
                    ok = false;
                    break;
                }
                *w++ = static_cast<char>(high * 16 + low);
                p += 3;
            } else {
                *w++ = ch == '+' ? ' ' : ch;
                ++p;
            }
        }
        out.resize(static_cast<size_t>(w - buffer));
        return ok;
    }
};
