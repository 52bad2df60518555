#include "coroutine/coro_http/answer_head.h"

#include <algorithm>

#include "coroutine/coro_http/http_define.h"

namespace marlode {

namespace {

bool headIsTchar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool headIsBlank(char c) { return c == ' ' || c == '\t'; }

// Text a field value or a reason phrase may hold: visible bytes, blanks, tabs and bytes of
// 0x80 and above; never another control byte.
bool headTextIsClean(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string_view headTrim(std::string_view v) {
    while (!v.empty() && headIsBlank(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && headIsBlank(v.back())) {
        v.remove_suffix(1);
    }
    return v;
}

}  // namespace

std::string_view head_fault_text(head_fault fault) {
    switch (fault) {
        case head_fault::none:
            return {};
        case head_fault::status_line:
            return "a status line that is not HTTP/1.0 or HTTP/1.1 with a three-digit status";
        case head_fault::field_line:
            return "a header line that is no field";
        case head_fault::folded_line:
            return "a folded header line";
        case head_fault::blank_before_colon:
            return "a blank before a header name's colon";
        case head_fault::content_length:
            return "a Content-Length that is not one decimal number";
        case head_fault::transfer_coding:
            return "a Transfer-Encoding other than one final chunked";
        case head_fault::head_too_large:
            return "a head too large";
        case head_fault::body_too_large:
            return "a body too large for the request";
    }
    return {};
}

std::string unreadable_answer_text(head_fault fault) {
    return std::string(kUnreadableAnswerStart).append(", with ").append(head_fault_text(fault));
}

bool answer_has_body(bool head_request, int status) {
    return !(head_request || status_kind_of(status) == status_kind::interim || status == 204 || status == 304);
}

uint64_t answer_body_bound(bool head_request, int status, std::size_t caller_buffer) {
    if (!answer_has_body(head_request, status)) {
        return UINT64_MAX;
    }
    // An error answer's body is read into the transport's own memory, never the caller's.
    if (caller_buffer != 0 && status_kind_of(status) == status_kind::success) {
        return std::min<uint64_t>(caller_buffer, kMaxAnswerBodyBytes);
    }
    return kMaxAnswerBodyBytes;
}

void answer_head_reading::start() { *this = answer_head_reading(); }

head_fault answer_head_reading::line(std::string_view text) {
    if (fault_ != head_fault::none) {
        return fault_;
    }
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
        if (text.empty() || text.back() != '\r') {
            // A head of bare line feeds never ends for a transport that frames it by CRLF:
            // one that splits lines at LF refuses it too.
            return fail(head_fault::field_line);
        }
        text.remove_suffix(1);
    }
    bytes_ += text.size() + 2;
    if (bytes_ > kMaxAnswerHeadBytes) {
        return fail(head_fault::head_too_large);
    }
    if (!status_read_) {
        status_read_ = true;
        return status_line(text);
    }
    if (text.empty()) {
        ended_ = true;
        return fault_;
    }
    return field_line(text);
}

head_fault answer_head_reading::status_line(std::string_view text) {
    // The name in capitals, one blank, exactly three digits and one blank; the reason phrase
    // after it may be empty, the blank before it may not.
    if (!(text.starts_with("HTTP/1.1 ") || text.starts_with("HTTP/1.0 ")) || text.size() < 13 || text[12] != ' ') {
        return fail(head_fault::status_line);
    }
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return fail(head_fault::status_line);
        }
        status = status * 10 + (text[i] - '0');
    }
    if (!headTextIsClean(text.substr(13))) {
        return fail(head_fault::status_line);
    }
    status_ = status;
    return fault_;
}

head_fault answer_head_reading::field_line(std::string_view text) {
    if (headIsBlank(text.front())) {
        return fail(head_fault::folded_line);
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return fail(head_fault::field_line);
    }
    const std::string_view name = text.substr(0, colon);
    for (const char c : name) {
        if (headIsBlank(c)) {
            return fail(head_fault::blank_before_colon);
        }
        if (!headIsTchar(static_cast<unsigned char>(c))) {
            return fail(head_fault::field_line);
        }
    }
    const std::string_view value = headTrim(text.substr(colon + 1));
    if (!headTextIsClean(value)) {
        return fail(head_fault::field_line);
    }
    if (iequal(name, "content-length")) {
        const auto length = content_length_of(value);
        if (!length || (content_length_ && *content_length_ != *length)) {
            return fail(head_fault::content_length);
        }
        content_length_ = length;
    } else if (iequal(name, "transfer-encoding")) {
        // The body is framed by chunks or by its length, never by a coding the request did
        // not ask for: one coding, chunked, over every field of that name.
        bool named = false;
        std::string_view list = value;
        while (true) {
            const auto comma = list.find(',');
            const std::string_view item = headTrim(list.substr(0, comma));
            if (!item.empty()) {
                named = true;
                if (++codings_ != 1 || !iequal(item, "chunked")) {
                    return fail(head_fault::transfer_coding);
                }
                chunked_ = true;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            list.remove_prefix(comma + 1);
        }
        if (!named) {
            return fail(head_fault::transfer_coding);
        }
    }
    return fault_;
}

head_fault answer_head_reading::finish(uint64_t body_bound) {
    if (fault_ != head_fault::none) {
        return fault_;
    }
    if (!ended_) {
        return fail(head_fault::field_line);
    }
    if (chunked_ && content_length_) {
        return fail(head_fault::transfer_coding);
    }
    if (content_length_ && *content_length_ > body_bound) {
        return fail(head_fault::body_too_large);
    }
    return fault_;
}

head_fault answer_head_reading::read_head(std::string_view text, uint64_t body_bound) {
    start();
    const auto scan = scan_answer_head(text);
    if (scan.end == std::string_view::npos && scan.fault == head_fault::none) {
        return fail(text.size() >= kMaxAnswerHeadBytes ? head_fault::head_too_large : head_fault::field_line);
    }
    // The whole lines before a line ended by a bare line feed are read first, as a transport
    // that hands over one line at a time reads them: the first fault is the one named.
    std::string_view rest = text.substr(0, scan.fault != head_fault::none ? scan.scanned : scan.end);
    while (!rest.empty() && !ended_ && fault_ == head_fault::none) {
        const auto eol = rest.find("\r\n");
        line(rest.substr(0, eol));
        rest.remove_prefix(eol + 2);
    }
    if (scan.fault != head_fault::none) {
        return fail(scan.fault);
    }
    return finish(body_bound);
}

answer_head_scan scan_answer_head(std::string_view text, std::size_t from) {
    answer_head_scan scan;
    scan.scanned = std::min(from, text.size());
    while (true) {
        const auto eol = text.find('\n', scan.scanned);
        if (eol == std::string_view::npos) {
            return scan;
        }
        if (eol == 0 || text[eol - 1] != '\r') {
            scan.fault = head_fault::field_line;
            return scan;
        }
        // The first line is the status line, even when empty; an empty line after it ends
        // the head.
        const bool empty = eol - 1 == scan.scanned;
        const bool first = scan.scanned == 0;
        scan.scanned = eol + 1;
        if (empty && !first) {
            scan.end = scan.scanned;
            return scan;
        }
    }
}

}  // namespace marlode
