#include "coroutine/coro_http/http_define.h"

#include <signal.h>

#include <cstring>

namespace marlode {

namespace {

constexpr std::string_view kBase64Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writing to a connection the peer closed must give an error, not end the process.
struct IgnoreSigpipeAtStart {
    IgnoreSigpipeAtStart() { ::signal(SIGPIPE, SIG_IGN); }
};
const IgnoreSigpipeAtStart kIgnoreSigpipeAtStart;

bool defineIsTchar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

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
    out.reserve((input.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(input[k]); };
    for (; i + 3 <= input.size(); i += 3) {
        uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kBase64Chars[(v >> 18) & 63];
        out += kBase64Chars[(v >> 12) & 63];
        out += kBase64Chars[(v >> 6) & 63];
        out += kBase64Chars[v & 63];
    }
    std::size_t rest = input.size() - i;
    if (rest == 1) {
        uint32_t v = byte(i) << 16;
        out += kBase64Chars[(v >> 18) & 63];
        out += kBase64Chars[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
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
        if (!defineIsTchar(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace marlode
