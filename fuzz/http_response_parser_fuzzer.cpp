// Feeds arbitrary bytes to the HTTP response-head parser and checks what it promises:
// a positive result never exceeds the input, every view lies inside it, and the
// questions asked of a parsed head never read outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coroutine/coro_http/http_parser.h"
#include "coroutine/coro_http/uri_t.h"

namespace {

void checkInside(std::string_view v, const char* begin, const char* end) {
    if (!v.empty() && (v.data() < begin || v.data() + v.size() > end)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy so that any read past the end is caught.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* begin = bytes.data();
    marlode::http_parser parser;
    int n = parser.parse_response(begin, bytes.size(), 0);
    if (n > static_cast<int>(size) || n == 0 || n < -2) {
        abort();
    }
    if (n > 0) {
        const char* end = begin + n;
        checkInside(parser.reason(), begin, end);
        if (parser.header_count() > marlode::MAX_HTTP_HEADER_FIELD_SIZE || parser.body_len() < 0) {
            abort();
        }
        for (std::size_t i = 0; i < parser.header_count(); ++i) {
            checkInside(parser.headers()[i].name, begin, end);
            checkInside(parser.headers()[i].value, begin, end);
        }
        (void)parser.is_chunked();
        (void)parser.keep_alive();
        checkInside(parser.get_boundary(), begin, end);
        (void)parser.is_multipart();
    }
    int m = parser.parse_response(begin, bytes.size(), static_cast<int>(size % 64));
    if (m > static_cast<int>(size)) {
        abort();
    }
    // The same bytes as a URL.
    std::string url(bytes.c_str());
    marlode::uri_t uri;
    if (uri.parse_from(url.c_str())) {
        const char* ub = url.data();
        const char* ue = ub + url.size();
        for (auto v : {uri.scheme, uri.user_info, uri.host, uri.port, uri.path, uri.query, uri.fragment}) {
            checkInside(v, ub, ue);
        }
    }
    return 0;
}
