#include "coroutine/coro_http/http_parser.h"

#include "coroutine/coro_http/http_define.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace marlode {

namespace {

// The token characters of a header name: every byte of every answer's header names is
// looked up here, so a table rather than a search of the punctuation list per byte.
constexpr std::array<bool, 256> kParserTchars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    for (const char c : std::string_view("!#$%&'*+-.^_`|~")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool parserIsTchar(unsigned char c) { return kParserTchars[c]; }

std::string_view parserTrim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) {
        v.remove_prefix(1);
    }
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
        v.remove_suffix(1);
    }
    return v;
}

// Whether the comma-separated list holds the token (any letter case).
bool parserListHas(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        auto comma = list.find(',');
        std::string_view item = parserTrim(list.substr(0, comma));
        if (iequal(item, token)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal bytes need no lowering; bytes that differ match only when they are one
        // letter in its two cases (they differ in the 0x20 bit alone).
        const auto x = static_cast<unsigned char>(a[i] ^ b[i]);
        if (x == 0) {
            continue;
        }
        const auto lower = static_cast<unsigned char>(a[i] | 0x20);
        if (x != 0x20 || lower < 'a' || lower > 'z') {
            return false;
        }
    }
    return true;
}

namespace detail {

const char* get_token_to_eol(const char* begin, const char* end, const char** token, std::size_t* token_length,
                             int* result) {
    const char* p = begin;
    while (true) {
        // Eight bytes at a time while all of them are printable ASCII; a word that holds any
        // other byte moves the scan straight to the first such byte. Each test flags every
        // byte below 0x20, equal to 0x7f or at or above 0x80, and its lowest flag is always
        // such a byte (a false flag needs a borrow from a flagged byte below it).
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            uint64_t ctrl = (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
            uint64_t v = w ^ 0x7f7f7f7f7f7f7f7fULL;
            uint64_t del = (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL;
            const uint64_t flags = ctrl | del | (w & 0x8080808080808080ULL);
            if (flags != 0) {
                if constexpr (std::endian::native == std::endian::little) {
                    p += static_cast<unsigned>(std::countr_zero(flags)) / 8;
                }
                break;
            }
            p += 8;
        }
        if (p >= end) {
            break;
        }
        auto c = static_cast<unsigned char>(*p);
        if ((c >= 0x20 && c != 0x7f) || c == '\t') {
            ++p;
            continue;
        }
        if (c == '\r') {
            if (p + 1 >= end) {
                *result = -2;
                return nullptr;
            }
            if (p[1] != '\n') {
                *result = -1;
                return nullptr;
            }
            *token = begin;
            *token_length = static_cast<std::size_t>(p - begin);
            return p + 2;
        }
        if (c == '\n') {
            *token = begin;
            *token_length = static_cast<std::size_t>(p - begin);
            return p + 1;
        }
        *result = -1;
        return nullptr;
    }
    *result = -2;
    return nullptr;
}

}  // namespace detail

int http_parser::parse_response(const char* data, std::size_t size, int last_len) {
    status_ = 0;
    num_headers_ = 0;
    reason_ = {};
    body_len_ = 0;
    has_content_length_ = false;
    const char* begin = data;
    const char* end = data + size;
    if (last_len != 0) {
        // Only a buffer that holds two line ends in a row is worth parsing.
        const char* p = data + (last_len < 3 ? 0 : last_len - 3);
        int line_ends = 0;
        while (true) {
            if (p >= end) {
                return header_len_ = -2;
            }
            if (*p == '\r') {
                if (p + 1 >= end) {
                    return header_len_ = -2;
                }
                if (p[1] != '\n') {
                    return header_len_ = -1;
                }
                p += 2;
                ++line_ends;
            } else if (*p == '\n') {
                ++p;
                ++line_ends;
            } else {
                ++p;
                line_ends = 0;
            }
            if (line_ends == 2) {
                break;
            }
        }
    }
    if (size < 9) {
        return header_len_ = -2;
    }
    if (std::memcmp(data, "HTTP/1.", 7) != 0 || data[7] < '0' || data[7] > '9' || data[8] != ' ') {
        return header_len_ = -1;
    }
    minor_version_ = data[7] - '0';
    if (size < 13) {
        return header_len_ = -2;
    }
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            return header_len_ = -1;
        }
        status = status * 10 + (data[i] - '0');
    }
    if (data[12] != ' ') {
        return header_len_ = -1;
    }
    const char* token = nullptr;
    std::size_t token_len = 0;
    int result = -2;
    const char* p = detail::get_token_to_eol(data + 13, end, &token, &token_len, &result);
    if (p == nullptr) {
        return header_len_ = result;
    }
    status_ = status;
    reason_ = std::string_view(token, token_len);
    return header_len_ = parse_headers(begin, p, end);
}

int http_parser::parse_headers(const char* begin, const char* p, const char* end) {
    while (true) {
        if (p >= end) {
            return -2;
        }
        if (*p == '\r') {
            if (p + 1 >= end) {
                return -2;
            }
            if (p[1] != '\n') {
                return -1;
            }
            p += 2;
            break;
        }
        if (*p == '\n') {
            ++p;
            break;
        }
        if (num_headers_ == MAX_HTTP_HEADER_FIELD_SIZE) {
            return -1;
        }
        http_header& h = headers_[num_headers_];
        if (num_headers_ != 0 && (*p == ' ' || *p == '\t')) {
            h.name = {};
        } else {
            const char* name = p;
            while (true) {
                if (p >= end) {
                    return -2;
                }
                if (*p == ':') {
                    break;
                }
                if (!parserIsTchar(static_cast<unsigned char>(*p))) {
                    return -1;
                }
                ++p;
            }
            if (p == name) {
                return -1;
            }
            h.name = std::string_view(name, static_cast<std::size_t>(p - name));
            ++p;
            while (true) {
                if (p >= end) {
                    return -2;
                }
                if (*p != ' ' && *p != '\t') {
                    break;
                }
                ++p;
            }
        }
        const char* token = nullptr;
        std::size_t token_len = 0;
        int result = -2;
        p = detail::get_token_to_eol(p, end, &token, &token_len, &result);
        if (p == nullptr) {
            return result;
        }
        h.value = std::string_view(token, token_len);
        ++num_headers_;
    }
    if (read_content_length() != 0) {
        return -1;
    }
    return static_cast<int>(p - begin);
}

// A content length is one decimal number (blanks around it allowed). A malformed value,
// or two that disagree, would leave the body's end uncertain: the head is refused.
int http_parser::read_content_length() {
    bool seen = false;
    int64_t length = 0;
    for (std::size_t i = 0; i < num_headers_; ++i) {
        if (!iequal(headers_[i].name, "content-length")) {
            continue;
        }
        // The one reading every transport gives a length: an empty value names none either.
        const auto read = content_length_of(headers_[i].value);
        if (!read) {
            return -1;
        }
        const auto value = static_cast<int64_t>(*read);
        if (seen && value != length) {
            return -1;
        }
        seen = true;
        length = value;
    }
    has_content_length_ = seen;
    body_len_ = length;
    return 0;
}

std::string_view http_parser::get_header_value(std::string_view name) const {
    for (std::size_t i = 0; i < num_headers_; ++i) {
        if (iequal(headers_[i].name, name)) {
            return headers_[i].value;
        }
    }
    return {};
}

bool http_parser::has_transfer_encoding() const {
    for (std::size_t i = 0; i < num_headers_; ++i) {
        if (iequal(headers_[i].name, "transfer-encoding")) {
            return true;
        }
    }
    return false;
}

bool http_parser::is_chunked() const {
    // The codings of every Transfer-Encoding field in order; chunked must come last.
    std::string_view last;
    for (std::size_t i = 0; i < num_headers_; ++i) {
        if (!iequal(headers_[i].name, "transfer-encoding")) {
            continue;
        }
        std::string_view list = headers_[i].value;
        while (!list.empty()) {
            auto comma = list.find(',');
            std::string_view item = parserTrim(list.substr(0, comma));
            if (!item.empty()) {
                last = item;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            list.remove_prefix(comma + 1);
        }
    }
    return iequal(last, "chunked");
}

bool http_parser::is_multipart() const {
    return get_header_value("Content-Type").find("multipart") != std::string_view::npos;
}

std::string_view http_parser::get_boundary() const {
    std::string_view type = get_header_value("Content-Type");
    auto pos = type.find("=--");
    if (pos == std::string_view::npos) {
        return {};
    }
    return type.substr(pos + 1);
}

bool http_parser::keep_alive() const {
    std::string_view upgrade = get_header_value("upgrade");
    if (upgrade == "WebSocket" || upgrade == "websocket") {
        return true;
    }
    std::string_view connection = get_header_value("connection");
    if (minor_version_ == 0) {
        // HTTP/1.0 closes after the response unless the server asked to keep it.
        return parserListHas(connection, "keep-alive");
    }
    if (connection.empty()) {
        return true;
    }
    return iequal(parserTrim(connection), "keep-alive");
}

}  // namespace marlode
