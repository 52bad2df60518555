/*
 * Packs head faults and timeouts into one error category and unpacks them again. A fault travels
 * as unreadable_answer plus its own number, so make_error_code and head_fault_of must keep the
 * same offset; message uses the latter to find a fault's text.
 */
#include "coroutine/coro_http/http_error.h"

namespace marlode {

std::string http_error_category::message(int code) const {
    if (const auto fault = head_fault_of({code, category()}); fault != head_fault::none) {
        return unreadable_answer_text(fault);
    }
    switch (static_cast<http_errc>(code)) {
        case http_errc::connect_timeout:
            return "Connect timeout";
        case http_errc::request_timeout:
            return "Request timeout";
        case http_errc::unreadable_answer:
            break;
    }
    return "Unknown error";
}

std::error_code make_error_code(head_fault fault) {
    return {static_cast<int>(http_errc::unreadable_answer) + static_cast<int>(fault), category()};
}

head_fault head_fault_of(const std::error_code& ec) {
    const int first = static_cast<int>(http_errc::unreadable_answer) + static_cast<int>(head_fault::status_line);
    // A head_fault numbered after body_too_large would read back as none until this bound moves.
    const int last = static_cast<int>(http_errc::unreadable_answer) + static_cast<int>(head_fault::body_too_large);
    if (ec.category() != category() || ec.value() < first || ec.value() > last) {
        return head_fault::none;
    }
    return static_cast<head_fault>(ec.value() - static_cast<int>(http_errc::unreadable_answer));
}

const http_error_category& category() {
    // Error categories compare by address, so every code must refer to this single instance.
    static const http_error_category instance;
    return instance;
}

}  // namespace marlode
