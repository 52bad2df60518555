/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, the decoder
 * using a table derived from the encoder's alphabet. With a positive capacity the decoder checks
 * space group by group, counting the closing zero byte. The encoder takes no capacity, so its
 * caller must size the buffer first, with base64EncodeMaxLength.
 */
#include "wirax-base/core/WcomBase64Util.h"

#include <array>
#include <cstring>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kBase64Invalid = 255;

// Inverts the alphabet at compile time. Characters outside it, '=' included, keep 255, which no
// 6-bit value reaches.
constexpr std::array<unsigned char, 128> makeBase64Val() {
    std::array<unsigned char, 128> t{};
    for (auto& v : t) {
        v = kBase64Invalid;
    }
    for (int i = 0; i < 64; ++i) {
        t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<unsigned char>(i);
    }
    return t;
}

constexpr std::array<unsigned char, 128> base64val = makeBase64Val();

// The 6-bit value of a text character, or kBase64Invalid.
inline unsigned char base64Value(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 128 ? kBase64Invalid : base64val[u];
}

// Clears only the first byte; output of earlier groups may remain behind it.
inline int base64Fail(unsigned char* out, int code) {
    out[0] = 0;
    return code;
}

}  // namespace

// Rounds up to whole groups: for n = 4, 6 / 3 = 2 groups give 8 characters, and the extra one
// makes 9.
int WcomBase64Util::base64EncodeMaxLength(int n) { return (n + 2) / 3 * 4 + 1; }

int WcomBase64Util::base64Encode(const unsigned char* data, int n, char* out) {
    int written = 0;
    int i = 0;
    for (; n - i >= 3; i += 3) {
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out[written++] = kBase64Alphabet[(v >> 18) & 63];
        out[written++] = kBase64Alphabet[(v >> 12) & 63];
        out[written++] = kBase64Alphabet[(v >> 6) & 63];
        out[written++] = kBase64Alphabet[v & 63];
    }
    // A lone byte fills one character and the top 2 bits of the next: 0x4D gives the values 19 and
    // 16, so "TQ==".
    if (n - i == 1) {
        const unsigned v = unsigned{data[i]} << 16;
        out[written++] = kBase64Alphabet[(v >> 18) & 63];
        out[written++] = kBase64Alphabet[(v >> 12) & 63];
        out[written++] = '=';
        out[written++] = '=';
    } else if (n - i == 2) {
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8);
        out[written++] = kBase64Alphabet[(v >> 18) & 63];
        out[written++] = kBase64Alphabet[(v >> 12) & 63];
        out[written++] = kBase64Alphabet[(v >> 6) & 63];
        out[written++] = '=';
    }
    return written;
}

int WcomBase64Util::base64Decode(unsigned char* out, const char* text, int n, int capacity) {
    if (capacity > 0) {
        std::memset(out, 0, static_cast<size_t>(capacity));
    }
    if (text == nullptr) {
        return -1;
    }
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    if (n < 4) {
        return base64Fail(out, -2);
    }
    // The loop writes a group's first byte and the zero after it without a check; this test covers
    // the first group, the one on o + 4 the later groups.
    if (capacity == 1) {
        return base64Fail(out, -3);
    }
    const bool limited = capacity > 0;
    int pos = 0;
    int o = 0;  // 3k: where this group's bytes go
    for (;;) {
        const unsigned char v0 = base64Value(text[pos]);
        const unsigned char v1 = base64Value(text[pos + 1]);
        if (v0 == kBase64Invalid || v1 == kBase64Invalid) {
            return base64Fail(out, -2);
        }
        out[o] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        if (text[pos + 2] == '=') {
            out[o + 1] = 0;
            return o + 1;
        }
        const unsigned char v2 = base64Value(text[pos + 2]);
        if (v2 == kBase64Invalid) {
            return base64Fail(out, -2);
        }
        // Two bytes and the zero need o + 3 places. With capacity 3, "TWE=" fits at o = 0, while a
        // full group fails the next test, 3 >= 3.
        if (limited && o + 2 >= capacity) {
            return base64Fail(out, -3);
        }
        out[o + 1] = static_cast<unsigned char>(((v1 & 0x0F) << 4) | (v2 >> 2));
        if (text[pos + 3] == '=') {
            out[o + 2] = 0;
            return o + 2;
        }
        const unsigned char v3 = base64Value(text[pos + 3]);
        if (v3 == kBase64Invalid) {
            return base64Fail(out, -2);
        }
        if (limited && o + 3 >= capacity) {
            return base64Fail(out, -3);
        }
        out[o + 2] = static_cast<unsigned char>(((v2 & 0x03) << 6) | v3);
        pos += 4;
        const int remaining = n - pos;
        // Tested before the next round reads four characters, so no read passes n: 6 characters
        // leave 2 after the first group, which gives -2.
        if (remaining > 0 && remaining < 4) {
            return base64Fail(out, -2);
        }
        if (remaining == 0) {
            out[o + 3] = 0;
            return o + 3;
        }
        if (limited && o + 4 >= capacity) {
            return base64Fail(out, -3);
        }
        o += 3;
    }
}
