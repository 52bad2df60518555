#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The head of an HTTP/1.x response, parsed in place: every text is a view into the
// caller's buffer, valid while that buffer is unchanged. At most 100 header fields.

namespace marlode {

inline constexpr std::size_t MAX_HTTP_HEADER_FIELD_SIZE = 100;

struct http_header {
    std::string_view name;
    std::string_view value;
};

namespace detail {
// Scans one line from begin. On success stores the text before the line end and returns
// the position after it; on failure returns null with *result -1 (bad byte) or -2 (no
// line end before end).
const char* get_token_to_eol(const char* begin, const char* end, const char** token, std::size_t* token_length,
                             int* result);
}  // namespace detail

class http_parser {
public:
    // Bytes of the head including its empty line (> 0), -1 for an invalid head, -2 for a
    // valid but incomplete one.
    int parse_response(const char* data, std::size_t size, int last_len);

    std::string_view get_header_value(std::string_view name) const;

    // The final transfer coding is "chunked" (any letter case).
    bool is_chunked() const;
    // A Transfer-Encoding header is present (chunked or not).
    bool has_transfer_encoding() const;
    bool has_content_length() const { return has_content_length_; }
    bool is_multipart() const;
    std::string_view get_boundary() const;
    bool keep_alive() const;

    int status() const { return status_; }
    int minor_version() const { return minor_version_; }
    std::string_view reason() const { return reason_; }
    int64_t body_len() const { return body_len_; }
    std::size_t header_count() const { return num_headers_; }
    http_header* headers() { return headers_; }
    const http_header* headers() const { return headers_; }

private:
    int parse_headers(const char* begin, const char* p, const char* end);
    int read_content_length();

    int status_ = 0;
    int minor_version_ = 1;
    std::string_view reason_;
    std::size_t num_headers_ = 0;
    int header_len_ = 0;
    int64_t body_len_ = 0;
    bool has_content_length_ = false;
    http_header headers_[MAX_HTTP_HEADER_FIELD_SIZE];
};

// ASCII case-insensitive equality.
bool iequal(std::string_view a, std::string_view b);

}  // namespace marlode
