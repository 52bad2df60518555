#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "coroutine/coro_http/body_codec.h"
#include "coroutine/coro_http/http_define.h"
#include "coroutine/coro_http/http_error.h"
#include "coroutine/coro_http/http_parser.h"
#include "coroutine/coro_http/uri_t.h"

using marlode::http_parser;
using marlode::uri_t;

namespace {

int parseHead(http_parser& p, std::string_view head) { return p.parse_response(head.data(), head.size(), 0); }

std::string headWithFields(int n) {
    std::string h = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < n; ++i) {
        h += "X-F" + std::to_string(i) + ": v\r\n";
    }
    return h + "\r\n";
}

}  // namespace

TEST(CoroHttpParser, HeadResults) {
    struct Case {
        std::string head;
        int result;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 19},
        {"HTTP/1.1 204 \r\n\r\n", 17},  // empty reason, space kept
        {"HTTP/1.1 200\r\n\r\n", -1},   // no space after the code
        {"HTTP/2 200 OK\r\n\r\n", -1},
        {"HTTP/1.10 200 OK\r\n\r\n", -1},
        {"HTTP/1.1", -2},  // 8 bytes: too short to judge
        {"garbage!", -2},
        {"HTTP/1.1 2x0 OK\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\nA: b\n\n", 22},           // bare LF line ends
        {"HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n", -1},  // CR not followed by LF
        {std::string("HTTP/1.1 200 OK\r\nA: b\0c\r\n\r\n", 27), -1},
        {"HTTP/1.1 200 OK\r\nA: b\x7f\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nA: caf\xc3\xa9\r\n\r\n", 29},
        {"HTTP/1.1 200 OK\r\n folded\r\n\r\n", -1},  // continuation before any field
        {"HTTP/1.1 200 OK\r\nA: b\r\n folded\r\n\r\n", 34},
        {"HTTP/1.1 200 OK\r\nBad Name: b\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\n: b\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", -2},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", -1},  // disagreeing lengths
        {headWithFields(100), static_cast<int>(headWithFields(100).size())},
        {headWithFields(101), -1},
    };
    for (const auto& c : cases) {
        http_parser p;
        EXPECT_EQ(c.result, parseHead(p, c.head)) << c.head;
    }
}

TEST(CoroHttpParser, FieldsLengthAndFraming) {
    http_parser p;
    std::string head =
        "HTTP/1.1 206 Partial Content\r\ncontent-LENGTH: 42 \r\nX-Trailing: v  \r\nTransfer-Encoding: gzip, Chunked\r\n"
        "Content-Type: multipart/byteranges; boundary=--abc\r\n\r\n";
    ASSERT_GT(parseHead(p, head), 0);
    EXPECT_EQ(206, p.status());
    EXPECT_EQ("Partial Content", p.reason());
    EXPECT_EQ(42, p.body_len());
    EXPECT_EQ("v  ", p.get_header_value("x-trailing"));
    EXPECT_TRUE(p.is_chunked());  // the final coding, in any letter case
    EXPECT_TRUE(p.is_multipart());
    EXPECT_EQ("--abc", p.get_boundary());
    EXPECT_EQ("", p.get_header_value("absent"));

    const std::pair<std::string, bool> chunkedCases[] = {
        {"Transfer-Encoding: chunked", true},
        {"Transfer-Encoding: CHUNKED", true},
        {"Transfer-Encoding: chunked, gzip", false},
        {"Transfer-Encoding: gzip", false},
        {"X: y", false},
    };
    for (const auto& [field, chunked] : chunkedCases) {
        const std::string text = "HTTP/1.1 200 OK\r\n" + field + "\r\n\r\n";  // the views point into it
        ASSERT_GT(parseHead(p, text), 0);
        EXPECT_EQ(chunked, p.is_chunked()) << field;
    }

    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=abc\r\n\r\n"), 0);
    EXPECT_EQ("", p.get_boundary());
    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n"), 0);
    EXPECT_EQ(0, p.body_len());
    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\n\r\n"), 0);
    EXPECT_FALSE(p.has_content_length());
}

TEST(CoroHttpParser, KeepAlive) {
    const std::pair<std::string, bool> cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false},
        {"HTTP/1.1 101 S\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", false},  // 1.0 closes unless asked
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const auto& [head, keep] : cases) {
        http_parser p;
        ASSERT_GT(parseHead(p, head), 0);
        EXPECT_EQ(keep, p.keep_alive()) << head;
    }
}

TEST(CoroHttpParser, TokenToEolScansLongLinesInSteps) {
    std::string line(37, 'a');
    line[20] = '\x01';
    const char* token = nullptr;
    std::size_t len = 0;
    int result = 0;
    EXPECT_EQ(nullptr,
              marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &len, &result));
    EXPECT_EQ(-1, result);
    line[20] = 'a';
    line += "\r\n";
    const char* end = marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &len, &result);
    EXPECT_EQ(line.data() + line.size(), end);
    EXPECT_EQ(37u, len);
}

TEST(CoroHttpUri, Parses) {
    std::string url = "http://user:pw@host1:8080/a/b?x=1&y#frag";
    uri_t u;
    ASSERT_TRUE(u.parse_from(url.c_str()));
    EXPECT_EQ("http", u.scheme);
    EXPECT_EQ("user:pw", u.user_info);
    EXPECT_EQ("host1", u.host);
    EXPECT_EQ("8080", u.port);
    EXPECT_EQ("/a/b", u.path);
    EXPECT_EQ("x=1&y", u.query);
    EXPECT_EQ("frag", u.fragment);
    EXPECT_FALSE(u.secure);

    struct Case {
        std::string url;
        bool ok;
        std::string host, port, path;
        bool secure;
    };
    const Case cases[] = {
        {"https://h", true, "h", "443", "", true},     {"http://h", true, "h", "80", "", false},
        {"HTTPS://h/", true, "h", "80", "/", false},   {"http://[::1]:8080/x", true, "[::1]", "8080", "/x", false},
        {"http://h/a b", false, "h", "80", "", false}, {"http://h/#a#b", false, "h", "80", "/", false},
        {"/only/path", false, "", "80", "", false},    {"a:word", true, "", "80", "word", false},
    };
    for (const auto& c : cases) {
        uri_t v;
        EXPECT_EQ(c.ok, v.parse_from(c.url.c_str())) << c.url;
        EXPECT_EQ(c.host, v.host) << c.url;
        EXPECT_EQ(c.port, v.get_port()) << c.url;
        EXPECT_EQ(c.secure, v.secure) << c.url;
        if (c.ok) {
            EXPECT_EQ(c.path, v.path) << c.url;
        }
    }
    uri_t ipv6;
    ASSERT_TRUE(ipv6.parse_from("http://[::1]/"));
    EXPECT_EQ("::1", ipv6.bare_host());
}

TEST(CoroHttpDefine, TextsAndEncodings) {
    EXPECT_EQ("YWJj", marlode::base64_encode("abc"));
    EXPECT_EQ("YQ==", marlode::base64_encode("a"));
    EXPECT_EQ("YWI=", marlode::base64_encode("ab"));
    EXPECT_EQ("", marlode::base64_encode(""));
    EXPECT_EQ("NIL", marlode::method_name(static_cast<marlode::http_method>(42)));
    EXPECT_EQ("DELETE", marlode::method_name(marlode::http_method::DELETE));
    EXPECT_EQ("multipart/form-data; boundary=--MarlodeBoundary2B8FAF4A80EDB307",
              marlode::content_type_str(marlode::req_content_type::multipart));
    EXPECT_EQ("", marlode::content_type_str(marlode::req_content_type::omitted));
    EXPECT_EQ("Request timeout", marlode::category().message(2026));
    EXPECT_EQ("Connect timeout", marlode::category().message(2025));
    EXPECT_EQ("Unknown error", marlode::category().message(1));
    EXPECT_STREQ("coro_http_error", marlode::category().name());

    EXPECT_TRUE(marlode::is_valid_header_field("x-kvy-meta", "a b"));
    EXPECT_FALSE(marlode::is_valid_header_field("x", "a\r\nInjected: 1"));
    EXPECT_FALSE(marlode::is_valid_header_field("x", std::string("a\0b", 3)));
    EXPECT_FALSE(marlode::is_valid_header_field("bad name", "v"));
    EXPECT_FALSE(marlode::is_valid_header_field("", "v"));
    for (const char* name : {"x-kvy-date", "A0!#$%&'*+-.^_`|~z"}) {
        EXPECT_TRUE(marlode::is_valid_header_field(name, "v")) << name;
    }
    for (const char* name : {"a:b", "a\tb", "a\"b", "a(b", "a/b", "a@b", "a\200b", "a\x7f"}) {
        EXPECT_FALSE(marlode::is_valid_header_field(name, "v")) << name;
    }

    // Shrinking keeps the first bytes; growing, also past the capacity (where the text is
    // reallocated to more than asked for), gives exactly the length asked for.
    std::string s = "abcdef";
    marlode::detail::resize(s, 3);
    EXPECT_EQ("abc", s);
    for (const std::size_t n : {std::size_t{3}, std::size_t{15}, std::size_t{16}, std::size_t{20}, std::size_t{100},
                                std::size_t{65536 + 7}}) {
        std::string grown = "abc";
        marlode::detail::resize(grown, n);
        EXPECT_EQ(grown.size(), n);
        EXPECT_EQ(grown.substr(0, 3), "abc");
    }
}

// The value check reads blocks of sixteen bytes, then words of eight, then the rest one
// by one: each byte it must find, and bytes next to them in value (or with only the high
// bit apart), at every position of values on both sides of a block's and a word's length.
TEST(CoroHttpDefine, LineBreaksAndNulsAreFoundAtEveryPosition) {
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const int byte :
                 std::initializer_list<int>{'\r', '\n', 0, '\t', '\v', '\f', 0x0b, 0x0e, 0x8a, 0x8d, 0x80, 0xff, 'a'}) {
                std::string value(length, 'x');
                value[at] = static_cast<char>(byte);
                const bool expected = byte == '\r' || byte == '\n' || byte == 0;
                EXPECT_EQ(marlode::has_line_break_or_nul(value), expected)
                    << "byte " << byte << " at " << at << " of " << length;
                EXPECT_EQ(marlode::is_valid_header_field("x", value), !expected)
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(marlode::has_line_break_or_nul(""));
    // Bytes of 0x01 below a word's end borrow in the subtraction; none is a false find.
    EXPECT_FALSE(marlode::has_line_break_or_nul(std::string(16, '\x01')));
    EXPECT_FALSE(marlode::has_line_break_or_nul(std::string("\x0c\x0e\x0b\x0f\x01\x8d\x8a\x80", 8)));
    // The block compare is by equality: neighbours of the three bytes in a full block are
    // no find either.
    EXPECT_FALSE(marlode::has_line_break_or_nul(
        std::string("\x0c\x0e\x0b\x0f\x01\x8d\x8a\x80\x09\x0b\x01\xff\x8d\x8a\x80\x0e", 16)));
}

TEST(CoroHttpBodyCodec, ChunkSizes) {
    const std::pair<std::string, int64_t> cases[] = {
        {"5\r\n", 5},
        {"1A\r\n", 26},
        {"1a;ext=1\r\n", 26},
        {"0\r\n", 0},
        {"ff \r\n", 255},
        {"\r\n", -1},
        {"g\r\n", -1},
        {"-5\r\n", -1},
        {"0x10\r\n", -1},
        {" 5\r\n", -1},
        {"fffffffffffffffffff\r\n", -1},
    };
    for (const auto& [line, size] : cases) {
        EXPECT_EQ(size, marlode::parse_chunk_size(line)) << line;
    }
}

TEST(CoroHttpBodyCodec, WholeBodies) {
    std::string out;
    std::size_t used = 0;
    std::string body = "5\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\nnext";
    EXPECT_EQ(marlode::decode_status::done, marlode::decode_chunked(body, out, 1 << 20, used));
    EXPECT_EQ("hello world", out);
    EXPECT_EQ(body.size() - 4, used);
    out.clear();
    EXPECT_EQ(marlode::decode_status::too_large, marlode::decode_chunked(body, out, 8, used));
    out.clear();
    EXPECT_EQ(marlode::decode_status::invalid, marlode::decode_chunked("5\r\nhelloXX0\r\n\r\n", out, 100, used));

    // The delimiter line is two dashes and the boundary, which itself starts with two.
    std::string mp =
        "----b1\r\nContent-Disposition: form-data; name=\"f\"; "
        "filename=\"a.txt\"\r\n\r\nAAA\r\n----b1\r\n\r\n\r\n----b1--\r\n";
    out.clear();
    EXPECT_EQ(marlode::decode_status::done, marlode::decode_multipart(mp, "--b1", out, 100));
    EXPECT_EQ("AAA", out);

    marlode::part_head_t head;
    marlode::parse_part_head_line("Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n", head);
    EXPECT_EQ("f", head.name);
    EXPECT_EQ("a.txt", head.file_name);
}
