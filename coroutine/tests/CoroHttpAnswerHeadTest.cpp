// The one reading of an answer's head: which forms it takes, which it refuses and by what
// fault, whether the head is given whole or line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/http_error.h"

namespace {

using marlode::answer_head_reading;
using marlode::head_fault;

struct HeadCase {
    const char* name;
    std::string head;  // the whole head, its empty line included
    head_fault fault;
};

const std::string kOk = "HTTP/1.1 200 OK\r\n";

const std::vector<HeadCase>& headCases() {
    static const std::vector<HeadCase> cases = {
        {"a plain answer", kOk + "Content-Length: 5\r\n\r\n", head_fault::none},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", head_fault::none},
        {"an empty reason after its blank", "HTTP/1.1 200 \r\n\r\n", head_fault::none},
        {"a reason with blanks and high bytes", "HTTP/1.1 404 Not \xc3\xa9 Found\r\n\r\n", head_fault::none},
        {"no reason and no blank", "HTTP/1.1 200\r\n\r\n", head_fault::status_line},
        {"the name in lower case", "http/1.1 200 OK\r\n\r\n", head_fault::status_line},
        {"a lower-case name and a long status", "http/1.1 200x OK\r\n\r\n", head_fault::status_line},
        {"a status of four bytes", "HTTP/1.1 200x OK\r\n\r\n", head_fault::status_line},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", head_fault::status_line},
        {"another version", "HTTP/1.2 200 OK\r\n\r\n", head_fault::status_line},
        {"version 2", "HTTP/2 200 OK\r\n\r\n", head_fault::status_line},
        {"two blanks before the status", "HTTP/1.1  200 OK\r\n\r\n", head_fault::status_line},
        {"a control byte in the reason", "HTTP/1.1 200 O\x01K\r\n\r\n", head_fault::status_line},
        {"no status line", "\r\n\r\n", head_fault::status_line},
        {"a folded length", kOk + "Content-Length: 5\r\n 12\r\n\r\n", head_fault::folded_line},
        {"a line folded by a tab", kOk + "X-A: b\r\n\tc\r\n\r\n", head_fault::folded_line},
        {"a blank before the colon", kOk + "Content-Length: 5\r\nContent-Length : 12\r\n\r\n",
         head_fault::blank_before_colon},
        {"a tab before the colon", kOk + "X-A\t: b\r\n\r\n", head_fault::blank_before_colon},
        {"no colon", kOk + "X-A b\r\n\r\n", head_fault::field_line},
        {"an empty name", kOk + ": b\r\n\r\n", head_fault::field_line},
        {"a name that is no token", kOk + "X(A): b\r\n\r\n", head_fault::field_line},
        {"a control byte in a value", kOk + "X-A: b\x7f\r\n\r\n", head_fault::field_line},
        {"two lengths that differ", kOk + "Content-Length: 5\r\nContent-Length: 12\r\n\r\n",
         head_fault::content_length},
        {"one length twice", kOk + "Content-Length: 5\r\ncontent-length: 5\r\n\r\n", head_fault::none},
        {"a signed length", kOk + "Content-Length: +5\r\n\r\n", head_fault::content_length},
        {"a list of lengths", kOk + "Content-Length: 5, 5\r\n\r\n", head_fault::content_length},
        {"an empty length", kOk + "Content-Length:\r\n\r\n", head_fault::content_length},
        {"a length past 63 bits", kOk + "Content-Length: 99999999999999999999\r\n\r\n", head_fault::content_length},
        {"chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n", head_fault::none},
        {"chunked in capitals", kOk + "Transfer-Encoding: CHUNKED\r\n\r\n", head_fault::none},
        {"gzip then chunked", kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n", head_fault::transfer_coding},
        {"chunked twice in one field", kOk + "Transfer-Encoding: chunked, chunked\r\n\r\n",
         head_fault::transfer_coding},
        {"chunked in two fields", kOk + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         head_fault::transfer_coding},
        {"chunked beside a length", kOk + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
         head_fault::transfer_coding},
        {"identity beside a length", kOk + "Transfer-Encoding: identity\r\nContent-Length: 5\r\n\r\n",
         head_fault::transfer_coding},
        {"chunked then identity", kOk + "Transfer-Encoding: chunked, identity\r\n\r\n", head_fault::transfer_coding},
        {"an unknown coding", kOk + "Transfer-Encoding: x-unknown\r\n\r\n", head_fault::transfer_coding},
        {"no coding", kOk + "Transfer-Encoding:\r\n\r\n", head_fault::transfer_coding},
        {"a head at the bound", kOk + "X-Big: " + std::string(65536 - kOk.size() - 2 - 9, 'x') + "\r\n\r\n",
         head_fault::none},
        {"a head past the bound", kOk + "X-Big: " + std::string(65536 - kOk.size() - 2 - 8, 'x') + "\r\n\r\n",
         head_fault::head_too_large},
        {"a length past the body bound", kOk + "Content-Length: 1073741825\r\n\r\n", head_fault::body_too_large},
        {"a length at the body bound", kOk + "Content-Length: 1073741824\r\n\r\n", head_fault::none},
        {"the largest length", kOk + "Content-Length: 9223372036854775807\r\n\r\n", head_fault::body_too_large},
    };
    return cases;
}

TEST(CoroHttpAnswerHead, EveryFormIsTakenOrRefusedAlikeWholeOrByLines) {
    for (const auto& k : headCases()) {
        SCOPED_TRACE(k.name);
        answer_head_reading whole;
        EXPECT_EQ(whole.read_head(k.head, marlode::kMaxAnswerBodyBytes), k.fault);

        // Line by line, with their line ends, as a library's header callback gives them.
        answer_head_reading lines;
        lines.start();
        std::string_view rest = k.head;
        head_fault fault = head_fault::none;
        while (!rest.empty() && !lines.ended()) {
            const auto eol = rest.find("\r\n");
            fault = lines.line(rest.substr(0, eol + 2));
            rest.remove_prefix(eol + 2);
        }
        if (fault == head_fault::none) {
            fault = lines.finish(marlode::kMaxAnswerBodyBytes);
        }
        EXPECT_EQ(fault, k.fault);
        // Each fault fails the request by its own words, named by its error.
        if (k.fault != head_fault::none) {
            EXPECT_EQ(marlode::head_fault_of(marlode::make_error_code(k.fault)), k.fault);
            EXPECT_NE(marlode::make_error_code(k.fault).message().find(marlode::head_fault_text(k.fault)),
                      std::string::npos);
        }
    }
}

TEST(CoroHttpAnswerHead, TheFramingAndStatusOfAHeadTaken) {
    answer_head_reading head;
    ASSERT_EQ(head.read_head("HTTP/1.1 206 Part\r\nContent-Length:  42 \r\n\r\nbody", 100), head_fault::none);
    EXPECT_EQ(head.status(), 206);
    EXPECT_EQ(head.content_length(), 42u);
    EXPECT_FALSE(head.chunked());
    ASSERT_EQ(head.read_head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 100), head_fault::none);
    EXPECT_TRUE(head.chunked());
    EXPECT_FALSE(head.content_length());
    // A head read anew forgets the last one's fault.
    ASSERT_EQ(head.read_head("HTTP/1.1 200\r\n\r\n", 100), head_fault::status_line);
    EXPECT_EQ(head.read_head("HTTP/1.1 100 Continue\r\n\r\n", 100), head_fault::none);
    // A text without its empty line is a head too large once it fills the bound.
    EXPECT_EQ(head.read_head(std::string(marlode::kMaxAnswerHeadBytes, 'x'), 100), head_fault::head_too_large);
}

TEST(CoroHttpAnswerHead, ALineEndedByABareLineFeedIsRefused) {
    const std::vector<std::vector<std::string>> heads = {
        {"HTTP/1.1 200 OK\n"},
        {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\n"},
        {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\n"},
    };
    for (const auto& lines : heads) {
        answer_head_reading head;
        head.start();
        head_fault fault = head_fault::none;
        std::string crlf;
        for (const auto& text : lines) {
            fault = head.line(text);
            crlf.append(text.ends_with("\r\n") ? text : text.substr(0, text.size() - 1) + "\r\n");
        }
        EXPECT_EQ(fault, head_fault::field_line) << lines.back();
        // The same lines ended by CRLF are taken.
        answer_head_reading same;
        same.start();
        std::string_view rest = crlf;
        while (!rest.empty()) {
            const auto eol = rest.find("\r\n");
            EXPECT_EQ(same.line(rest.substr(0, eol + 2)), head_fault::none) << crlf;
            rest.remove_prefix(eol + 2);
        }
    }
}

// Where a head's bytes show its end, or a line ended by a bare line feed before it, the
// collector knows it at the byte that shows it, whether the bytes come all at once or one at
// a time (each scan going on from where the last one stopped); the bytes after a head's end
// are not the head's.
TEST(CoroHttpAnswerHead, AHeadsEndOrABareLineFeedIsFoundAtTheByteThatShowsIt) {
    const auto npos = std::string_view::npos;
    const struct {
        const char* name;
        std::string bytes;
        std::size_t decided;  // how many bytes show the end or the fault; npos when none do
        head_fault fault;
    } cases[] = {
        {"a whole head and a body", kOk + "Content-Length: 5\r\n\r\nhello", kOk.size() + 21, head_fault::none},
        {"a head without its empty line", kOk + "Content-Length: 5\r\n", npos, head_fault::none},
        {"a head cut inside a field name", kOk + "Content-Len", npos, head_fault::none},
        {"no status line", "\r\n\r\n", 4, head_fault::none},
        {"a carriage return inside a line", kOk + "X-A: b\rc\r\n\r\n", kOk.size() + 12, head_fault::none},
        {"a bare line feed after the head", kOk + "\r\nbody\n", kOk.size() + 2, head_fault::none},
        {"a status line ended by a bare line feed", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", 16,
         head_fault::field_line},
        {"a bare line feed first", "\nHTTP/1.1 200 OK\r\n\r\n", 1, head_fault::field_line},
        {"a field line ended by a bare line feed before a CRLF end", kOk + "X-A: b\nContent-Length: 5\r\n\r\n",
         kOk.size() + 7, head_fault::field_line},
        {"an empty line of a bare line feed", kOk + "Content-Length: 5\r\n\nhello", kOk.size() + 20,
         head_fault::field_line},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto whole = marlode::scan_answer_head(k.bytes);
        EXPECT_EQ(whole.fault, k.fault);
        EXPECT_EQ(whole.end, k.fault == head_fault::none ? k.decided : npos);
        // A byte at a time: undecided before the byte that shows it, decided at it.
        std::size_t from = 0;
        std::size_t decided = npos;
        for (std::size_t n = 0; n <= k.bytes.size() && decided == npos; ++n) {
            const auto scan = marlode::scan_answer_head(std::string_view(k.bytes).substr(0, n), from);
            if (scan.end != npos || scan.fault != head_fault::none) {
                decided = n;
                EXPECT_EQ(scan.fault, whole.fault);
                EXPECT_EQ(scan.end, whole.end);
            }
            from = scan.scanned;
        }
        EXPECT_EQ(decided, k.decided);
    }
}

// A head with a line ended by a bare line feed fails by its first fault, read whole as line
// by line (lines split at each line feed, as a library's header callback gives them): a fault
// of a line before the bare line feed is the one named.
TEST(CoroHttpAnswerHead, AHeadWithABareLineFeedFailsByItsFirstFaultWholeOrByLines) {
    const struct {
        const char* name;
        std::string head;
        head_fault fault;
    } cases[] = {
        {"bare line feeds throughout", "HTTP/1.1 200 OK\nContent-Length: 5\n\n", head_fault::field_line},
        {"a bare empty line", kOk + "Content-Length: 5\r\n\n", head_fault::field_line},
        {"a refused status line before it", "http/1.1 200 OK\r\nX-A: b\n\n", head_fault::status_line},
        {"a blank before a colon before it", kOk + "X-A : b\r\nX-B: c\n\n", head_fault::blank_before_colon},
        {"a folded line before it", kOk + "X-A: b\r\n c\r\nX-B: c\n", head_fault::folded_line},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        answer_head_reading whole;
        EXPECT_EQ(whole.read_head(k.head, marlode::kMaxAnswerBodyBytes), k.fault);
        answer_head_reading lines;
        lines.start();
        head_fault fault = head_fault::none;
        for (std::string_view rest = k.head; !rest.empty() && fault == head_fault::none;) {
            const auto eol = rest.find('\n');
            fault = lines.line(rest.substr(0, eol + 1));
            rest.remove_prefix(eol + 1);
        }
        EXPECT_EQ(fault, k.fault);
    }
}

TEST(CoroHttpAnswerHead, WhatARequestCanTake) {
    const struct {
        bool headRequest;
        int status;
        std::size_t callerBuffer;  // 0: the answer is read whole
        uint64_t bound;
    } cases[] = {
        {false, 200, 0, marlode::kMaxAnswerBodyBytes},
        {false, 206, 0, marlode::kMaxAnswerBodyBytes},
        {false, 404, 0, marlode::kMaxAnswerBodyBytes},
        {true, 200, 0, UINT64_MAX},  // a HEAD announces a length it does not send
        {false, 204, 0, UINT64_MAX},
        {false, 304, 0, UINT64_MAX},
        {false, 100, 0, UINT64_MAX},
        // A ranged read takes only its range, whether the answer is the range or the whole.
        {false, 206, 10, 10},
        {false, 200, 10, 10},
        {false, 299, 1, 1},
        // Beyond the shared bound a buffer gives no more.
        {false, 206, std::size_t{1} << 31, marlode::kMaxAnswerBodyBytes},
        // An error's body is the transport's own, never the caller's buffer.
        {false, 404, 10, marlode::kMaxAnswerBodyBytes},
        {false, 416, 10, marlode::kMaxAnswerBodyBytes},
        {true, 200, 10, UINT64_MAX},
        {false, 204, 10, UINT64_MAX},
        {false, 100, 10, UINT64_MAX},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(marlode::answer_body_bound(k.headRequest, k.status, k.callerBuffer), k.bound)
            << k.status << " into " << k.callerBuffer;
    }
    answer_head_reading head;
    EXPECT_EQ(head.read_head("HTTP/1.1 206 P\r\nContent-Length: 6\r\n\r\n", 5), head_fault::body_too_large);
    EXPECT_EQ(head.read_head("HTTP/1.1 200 OK\r\nContent-Length: 68719476736\r\n\r\n", UINT64_MAX), head_fault::none);
}

}  // namespace
