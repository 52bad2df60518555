#pragma once

#include <string>
#include <system_error>

// The HTTP client's own error codes: a connect or a request whose timer ran out.

namespace marlode {

enum class http_errc { connect_timeout = 2025, request_timeout = 2026 };

class http_error_category : public std::error_category {
public:
    ~http_error_category() override = default;
    const char* name() const noexcept override { return "coro_http_error"; }
    std::string message(int code) const override;
};

// The process-wide instance.
const http_error_category& category();

inline std::error_code make_error_code(http_errc e) { return {static_cast<int>(e), category()}; }

}  // namespace marlode
