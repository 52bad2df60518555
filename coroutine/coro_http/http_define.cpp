/*
 * Answers small HTTP questions: what a status means, which length a Content-Length value gives,
 * which text stands for a method or content type, and whether a header field is well formed. It
 * also encodes base64. The functions share no mutable state, only constant tables.
 * is_valid_header_field finishes in has_line_break_or_nul, and http_parser::read_content_length
 * passes each Content-Length value to content_length_of. One namespace-scope object changes the
 * signal setup of the whole process while statics are initialized.
 */
#include "coroutine/coro_http/http_define.h"

#include <signal.h>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlode {

namespace {

constexpr std::string_view kBase64Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writing to a connection the peer closed must give an error, not end the process.
struct IgnoreSigpipeAtStart {
    IgnoreSigpipeAtStart() { ::signal(SIGPIPE, SIG_IGN); }
};
// The setting is process-wide: a SIGPIPE handler installed later replaces it, and programs started
// through exec inherit the ignored state.
const IgnoreSigpipeAtStart kIgnoreSigpipeAtStart;

// The token characters of a header name, looked up for every character of every header
// of every request.
constexpr std::array<bool, 256> kTchars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    // The string_view stops before the literal's terminating NUL. Looping over the bare literal
    // would mark byte 0 as a token character too.
    for (const char c : std::string_view("!#$%&'*+-.^_`|~")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

}  // namespace

status_kind status_kind_of(int status, bool upgrade_asked) {
    // Tested ahead of the 1xx range, which would otherwise class 101 as interim.
    if (status == 101) {
        return upgrade_asked ? status_kind::upgrade : status_kind::protocol_error;
    }
    if (status >= 100 && status <= 199) {
        return status_kind::interim;
    }
    if (status >= 200 && status <= 299) {
        return status_kind::success;
    }
    if (status >= 300 && status <= 599) {
        return status_kind::error;
    }
    return status_kind::protocol_error;
}

std::optional<uint64_t> content_length_of(std::string_view value) {
    // Only the outer blanks go: " 42\t" reads as 42, while "4 2" still fails the digit test below.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    // Staying within the signed range lets read_content_length cast the result to int64_t without
    // it turning negative.
    constexpr uint64_t kLargest = static_cast<uint64_t>(INT64_MAX);
    uint64_t length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checked before multiplying, so length never wraps. At length 922337203685477580 a digit
        // 7 gives a bound of 922337203685477580 and passes; a digit 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (length > (kLargest - digit) / 10) {
            return std::nullopt;
        }
        length = length * 10 + digit;
    }
    return length;
}

std::string_view method_name(http_method method) {
    switch (method) {
        case http_method::GET:
            return "GET";
        case http_method::HEAD:
            return "HEAD";
        case http_method::POST:
            return "POST";
        case http_method::PUT:
            return "PUT";
        case http_method::TRACE:
            return "TRACE";
        case http_method::PATCH:
            return "PATCH";
        case http_method::CONNECT:
            return "CONNECT";
        case http_method::OPTIONS:
            return "OPTIONS";
        case http_method::DELETE:
            return "DELETE";
        default:
            return "NIL";
    }
}

std::string_view content_type_str(req_content_type type) {
    switch (type) {
        case req_content_type::html:
        case req_content_type::html_text:
            return "text/html; charset=UTF-8";
        case req_content_type::json:
            return "application/json; charset=UTF-8";
        case req_content_type::text:
            return "text/plain";
        case req_content_type::multipart:
            // The boundary repeats the header's BOUNDARY constant, leading dashes included, so the
            // two must change together.
            return "multipart/form-data; boundary=--MarlodeBoundary2B8FAF4A80EDB307";
        case req_content_type::form_urlencoded:
            return "application/x-www-form-urlencoded";
        case req_content_type::octet_stream:
            return "application/octet-stream";
        case req_content_type::xml:
            return "application/xml";
        default:
            return {};
    }
}

std::string base64_encode(const std::string& input) {
    std::string out;
    // Every started group of three bytes becomes four characters: 4 input bytes give (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((input.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned cast, a byte from 0x80 up could sign-extend and overwrite the higher
    // bits of v.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(input[k]); };
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    for (; i + 3 <= input.size(); i += 3) {
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kBase64Chars[(v >> 18) & 63];
        out += kBase64Chars[(v >> 12) & 63];
        out += kBase64Chars[(v >> 6) & 63];
        out += kBase64Chars[v & 63];
    }
    std::size_t rest = input.size() - i;
    // Eight bits fill one character and two bits of the next, the rest being zero: "M" gives
    // "TQ==".
    if (rest == 1) {
        uint32_t v = byte(i) << 16;
        out += kBase64Chars[(v >> 18) & 63];
        out += kBase64Chars[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        // Sixteen bits need three characters, the last padded with two zero bits: "Ma" gives
        // "TWE=".
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kBase64Chars[(v >> 18) & 63];
        out += kBase64Chars[(v >> 12) & 63];
        out += kBase64Chars[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool is_valid_header_field(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        // Where char is signed, a byte from 0x80 up would index before the table without the cast.
        if (!kTchars[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return !has_line_break_or_nul(value);
}

bool has_line_break_or_nul(std::string_view text) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they last: every request header value is read here,
    // and signatures and tokens run to a hundred bytes and more.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                           _mm_cmpeq_epi8(chunk, nul));
        // The mask has one bit per byte, so nonzero means at least one match.
        if (_mm_movemask_epi8(found) != 0) {
            return true;
        }
    }
#endif
    // Eight bytes at a time: a word holds one of the three bytes when the word XOR that
    // byte repeated has a zero byte, which (w - 0x01..) & ~w & 0x80.. tells exactly.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    // A borrow starts only at a zero byte, so a falsely flagged byte always has a real zero below
    // it. The yes or no is exact, though the flagged positions need not be.
    const auto hasZeroByte = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof(word));
        if (hasZeroByte(word) || hasZeroByte(word ^ (kOnes * '\r')) || hasZeroByte(word ^ (kOnes * '\n'))) {
            return true;
        }
    }
    // At most seven bytes are left: a 21-byte text leaves five.
    for (; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace marlode
