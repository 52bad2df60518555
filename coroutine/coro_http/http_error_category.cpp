#include "coroutine/coro_http/http_error.h"

namespace marlode {

std::string http_error_category::message(int code) const {
    switch (static_cast<http_errc>(code)) {
        case http_errc::connect_timeout:
            return "Connect timeout";
        case http_errc::request_timeout:
            return "Request timeout";
    }
    return "Unknown error";
}

const http_error_category& category() {
    static const http_error_category instance;
    return instance;
}

}  // namespace marlode
