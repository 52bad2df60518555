#pragma once

#include <string>
#include <system_error>

#include "coroutine/coro_http/answer_head.h"

// The HTTP client's own error codes: a connect or a request whose timer ran out, and an
// answer whose head the shared reading refused (answer_head.h), one code per fault.

namespace marlode {

enum class http_errc { connect_timeout = 2025, request_timeout = 2026, unreadable_answer = 2030 };

class http_error_category : public std::error_category {
public:
    ~http_error_category() override = default;
    const char* name() const noexcept override { return "coro_http_error"; }
    std::string message(int code) const override;
};

// The process-wide instance.
const http_error_category& category();

inline std::error_code make_error_code(http_errc e) { return {static_cast<int>(e), category()}; }
// The error of an answer refused for a fault of its head (a fault other than none).
std::error_code make_error_code(head_fault fault);
// The fault an error names, or none for any other error.
head_fault head_fault_of(const std::error_code& ec);

}  // namespace marlode
