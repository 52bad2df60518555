#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "coroutine/coro_http/http_parser.h"

// Method and content-type codes, a request's context, an exchange's result and the
// library's fixed texts.

namespace marlode {

enum class http_method : int32_t { NIL = 0, GET, HEAD, POST, PUT, TRACE, PATCH, CONNECT, OPTIONS, DELETE };

enum class req_content_type : int32_t {
    html = 0,
    json,
    text,
    html_text,
    multipart,
    omitted,
    form_urlencoded,
    octet_stream,
    xml,
    none
};

inline constexpr std::string_view CRCF = "\r\n";
inline constexpr std::string_view TWO_CRCF = "\r\n\r\n";
inline constexpr std::string_view BOUNDARY = "--MarlodeBoundary2B8FAF4A80EDB307";

std::string_view method_name(http_method method);
// The Content-Type value of a content type; empty for omitted and none.
std::string_view content_type_str(req_content_type type);

std::string base64_encode(const std::string& input);

// Whether a header field may go on the wire: a non-empty token name and a value without
// CR, LF or NUL.
bool is_valid_header_field(std::string_view name, std::string_view value);
// Whether text holds a CR, an LF or a NUL.
bool has_line_break_or_nul(std::string_view text);

// What the status of an answer's head means for the request it came to. Every HTTP
// transport of the project decides through status_kind_of, so that each reads a status
// the same way.
enum class status_kind {
    interim,         // 1xx other than 101: a head without a body; the request's own answer follows
    upgrade,         // 101 to a request that asked for an upgrade: the connection changes protocol
    success,         // 200-299
    error,           // 300-599: the service refused or failed the request
    protocol_error,  // 101 unasked for, below 100, 600 and above: no answer to this request; the
                     // connection is out of step and must be closed
};
status_kind status_kind_of(int status, bool upgrade_asked = false);

// The body length one Content-Length value gives: plain decimal digits, with blanks (space,
// tab) around them; empty for anything else (no digits, a sign, a list, blanks inside, a
// number past the largest signed 64-bit one). A value read otherwise would leave the body's
// end a guess: the answer is then no answer. The shared reading of a head (answer_head.h)
// reads each length through it.
std::optional<uint64_t> content_length_of(std::string_view value);

namespace detail {
// Makes s exactly n characters long without filling the added ones. The length is n, not
// the size handed to the callback: this standard library hands it the capacity it grew the
// text to, which can be more than n.
inline void resize(std::string& s, std::size_t n) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    s.resize_and_overwrite(n, [n](char*, std::size_t) { return n; });
#else
    s.resize(n);
#endif
}
}  // namespace detail

// The result of one exchange. body and headers point into the client (or the caller's
// buffer) until the next request on the same client.
struct resp_data {
    std::error_code net_error;
    int status = 0;
    bool at_end = false;
    std::string_view body;
    std::span<http_header> headers;
};

}  // namespace marlode
