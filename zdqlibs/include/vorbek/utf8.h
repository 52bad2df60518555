#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

// UTF-8 for the reflection library: a lenient encoder of one code point and a strict
// decoder of one sequence (exactly the well-formed sequences of RFC 3629). Both are
// stateless and read only constant data, so any thread may call them.
namespace vorbek {

namespace detail {
// Class of a byte. Continuation bytes carry one-bit flags (0x10: 80-8F, 0x40: 90-9F,
// 0x20: A0-BF) so that one AND with a mask tests a set of ranges; lead bytes carry the
// small number that selects how many continuation bytes follow and which mask the first
// of them must meet (0xFF >> class is the mask of the lead byte's payload bits).
inline constexpr uint8_t kUtf8Class[256] = {
    // 00-7F: single bytes (never looked up)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    // 80-8F, 90-9F, A0-BF
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,  //
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  //
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  //
    // C0-C1 never valid, C2-DF two-byte leads
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  //
    // E0, E1-EC, ED, EE-EF
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3,  //
    // F0, F1-F3, F4, F5-FF
    11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  //
};
}  // namespace detail

inline uint8_t GetRange(uint8_t byte) { return detail::kUtf8Class[byte]; }

// Appends the UTF-8 form of `c` to `text`. Checks nothing: surrogates take the three-byte
// form and every value from 0x10000 up the four-byte form; callers that take code points
// from outside check the range first.
inline void encode_utf8(std::string& text, uint32_t c) {
    if (c <= 0x7F) {
        text.push_back(static_cast<char>(c));
    } else if (c <= 0x7FF) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>((0xF0 | (c >> 18)) & 0xFF));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one sequence at `cursor` (which must be before `end`) and moves the cursor past
// the bytes the lead byte calls for, never to or past `end`. True with a Unicode scalar
// value in `codePoint`; false for a malformed or cut-short sequence (`codePoint` is then
// 0 when the first byte cannot start a sequence, otherwise the bits gathered so far).
template <class Iterator>
bool decode_utf8(Iterator& cursor, std::type_identity_t<Iterator> end, uint32_t& codePoint) {
    const auto lead = static_cast<uint8_t>(*cursor);
    ++cursor;
    if (lead < 0x80) {
        codePoint = lead;
        return true;
    }
    const uint8_t cls = GetRange(lead);
    if (cls >= 32) {
        codePoint = 0;
        return false;
    }
    // Per lead class: how many continuation bytes follow, and the mask the first one meets.
    static constexpr uint8_t count[16] = {0, 0, 1, 2, 2, 3, 3, 0, 0, 0, 2, 3, 0, 0, 0, 0};
    static constexpr uint8_t firstMask[16] = {0, 0, 0x70, 0x70, 0x50, 0x10, 0x70, 0, 0, 0, 0x20, 0x60, 0, 0, 0, 0};
    codePoint = lead & (0xFFu >> cls);
    const int n = count[cls & 15];
    if (n == 0) {
        codePoint = 0;
        return false;
    }
    if (end - cursor >= n) {
        // Every byte the lead calls for is there: no end test per byte.
        const auto b1 = static_cast<uint8_t>(cursor[0]);
        bool ok = (GetRange(b1) & firstMask[cls & 15]) != 0;
        codePoint = (codePoint << 6) | (b1 & 0x3F);
        for (int i = 1; i < n; ++i) {
            const auto b = static_cast<uint8_t>(cursor[i]);
            ok &= (GetRange(b) & 0x70) != 0;
            codePoint = (codePoint << 6) | (b & 0x3F);
        }
        cursor += n;
        return ok;
    }
    // Cut short by the end: consume what is there, and fail.
    while (cursor != end) {
        codePoint = (codePoint << 6) | (static_cast<uint8_t>(*cursor) & 0x3F);
        ++cursor;
    }
    return false;
}

}  // namespace vorbek
