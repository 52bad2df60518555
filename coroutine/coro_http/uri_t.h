#pragma once

#include <string>
#include <string_view>

// A request URL split into views of its text (which must outlive the record). No
// decoding or normalisation; the host is only checked for its byte set.

namespace marlode {

struct uri_t {
    std::string_view scheme;
    std::string_view user_info;
    std::string_view host;
    std::string_view port;
    std::string_view path;
    std::string_view query;
    std::string_view fragment;
    bool secure = false;

    // False when the URL is not acceptable; fields reached before the failure keep
    // their new values.
    bool parse_from(const char* url);
    // The port text, or "443"/"80" by scheme.
    std::string get_port() const;
    // The host without the brackets of an IPv6 literal.
    std::string_view bare_host() const;
};

}  // namespace marlode
