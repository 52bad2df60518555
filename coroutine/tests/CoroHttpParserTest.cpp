/*
 * Checks the text handling of the HTTP client without a network: the response head parser and its
 * line scan, URL splitting, header validation, small encoders, and the decoders for chunked and
 * multipart bodies. Tables of cases run through one loop, and other tests move one byte through
 * many positions, because a scan that reads words or blocks can go wrong at a single offset. The
 * head parser and the line scan report -1 for malformed input and -2 for input that more bytes may
 * still complete. Parsed fields are views, so the parsed text has to stay alive while they are
 * read.
 */
#include <gtest/gtest.h>

#include <cstring>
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

// Returns the head's length in bytes, blank line included, or -1 for a malformed head and -2 when
// more bytes are needed. The parser keeps views into head, so the caller must hold that text for
// as long as it reads fields from p.
int parseHead(http_parser& p, std::string_view head) { return p.parse_response(head.data(), head.size(), 0); }

// Builds a complete head with n fields, X-F0 upward. HeadResults uses it on both sides of the
// limit: 100 fields are accepted and 101 are refused.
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
    // Positive results are byte counts. The first head is 15 bytes of status line, its CR LF and
    // the blank line's CR LF, 19 in all. The head with bare LFs has 15 + 1 + 4 + 1 + 1 = 22, and
    // the one with a folded line after a field 17 + 6 + 9 + 2 = 34. The head with a NUL inside is
    // built with its length, 27, because a plain literal would be cut at the NUL.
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
        // A new parser for each case, so no result can depend on an earlier head.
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
    // The blank after 42 doesn't disturb the number, although field values keep their trailing
    // blanks, as the next check shows.
    EXPECT_EQ(42, p.body_len());
    EXPECT_EQ("v  ", p.get_header_value("x-trailing"));
    EXPECT_TRUE(p.is_chunked());  // the final coding, in any letter case
    EXPECT_TRUE(p.is_multipart());
    // The boundary is handed out with its two leading dashes. They are required: the head with
    // boundary=abc further down gives an empty text.
    EXPECT_EQ("--abc", p.get_boundary());
    EXPECT_EQ("", p.get_header_value("absent"));

    const std::pair<std::string, bool> chunkedCases[] = {
        {"Transfer-Encoding: chunked", true},
        {"Transfer-Encoding: CHUNKED", true},
        {"Transfer-Encoding: chunked, gzip", false},
        {"Transfer-Encoding: gzip", false},
        {"X: y", false},
    };
    // One parser runs through all these cases, so the third one also shows that a chunked flag set
    // by the first two doesn't survive a new parse.
    for (const auto& [field, chunked] : chunkedCases) {
        const std::string text = "HTTP/1.1 200 OK\r\n" + field + "\r\n\r\n";  // the views point into it
        ASSERT_GT(parseHead(p, text), 0);
        EXPECT_EQ(chunked, p.is_chunked()) << field;
    }

    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=abc\r\n\r\n"), 0);
    EXPECT_EQ("", p.get_boundary());
    // A length field with no value leaves the body's end unknown, as a malformed one does.
    EXPECT_LT(parseHead(p, "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n"), 0);
    EXPECT_LT(parseHead(p, "HTTP/1.1 200 OK\r\nContent-Length:   \r\n\r\n"), 0);
    // Follows two parses that failed on a length field, and must show no trace of them.
    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\n\r\n"), 0);
    EXPECT_FALSE(p.has_content_length());
}

// HTTP/1.1 keeps the connection unless the response says close, and another Connection value such
// as Upgrade changes nothing. HTTP/1.0 keeps it only when the response says keep-alive; a
// Content-Length that marks the body's end isn't enough. The letter case of the value doesn't
// matter.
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
    // 37 bytes are four words of eight and five more, and the bad byte at 20 lies inside the third
    // word, so the scan has to step over clean words before it meets it.
    std::string line(37, 'a');
    line[20] = '\x01';
    const char* token = nullptr;
    std::size_t len = 0;
    int result = 0;
    EXPECT_EQ(nullptr,
              marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &len, &result));
    // The line has no end yet, but the bad byte decides first: -1, not -2, since no further input
    // could make the line good.
    EXPECT_EQ(-1, result);
    line[20] = 'a';
    line += "\r\n";
    // The returned pointer is past the LF, 39 bytes in, while the length leaves out the CR LF and
    // stays at 37.
    const char* end = marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &len, &result);
    EXPECT_EQ(line.data() + line.size(), end);
    EXPECT_EQ(37u, len);
}

// What the line scan does with one byte, wherever it falls in the first sixteen bytes of a
// line: inside either eight-byte word, at a word's edge, or as the buffer's last byte.
TEST(CoroHttpParser, LineScanMeetsEachByteAtEveryPosition) {
    // What the scan makes of a byte inside a line: kept as text, refused, taken as the end of the
    // line, or a CR, which is good only with an LF right after it.
    enum Outcome { kKept, kBad, kLineEnd, kCarriageReturn };
    struct Case {
        unsigned char byte;
        Outcome outcome;
    };
    // 0x8a, 0x8d and 0xff are LF, CR and 0x7f with the high bit set. A test that ignored that bit
    // would stop at them, yet they are text. Tab is kept although the other controls listed here
    // are refused or end the line.
    const Case cases[] = {
        {'\t', kKept},
        {' ', kKept},
        {'~', kKept},
        {0x80, kKept},
        {0x8a, kKept},
        {0x8d, kKept},
        {0xa0, kKept},
        {0xc3, kKept},
        {0xff, kKept},
        {0x00, kBad},
        {0x01, kBad},
        {0x08, kBad},
        {0x0b, kBad},
        {0x0c, kBad},
        {0x1b, kBad},
        {0x1f, kBad},
        {0x7f, kBad},
        {'\n', kLineEnd},
        {'\r', kCarriageReturn},
    };
    for (const auto& c : cases) {
        // Sixteen positions cover two words of eight, so each byte is met in each place of a word,
        // in the first word and in the second.
        for (std::size_t at = 0; at < 16; ++at) {
            const std::string where = "byte " + std::to_string(c.byte) + " at " + std::to_string(at);
            // The line goes on past the byte: 21 bytes and CR LF.
            std::string line = std::string(at, 'a') + static_cast<char>(c.byte) + std::string(20 - at, 'b') + "\r\n";
            const char* token = nullptr;
            std::size_t length = 0;
            int result = 0;
            const char* next =
                marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &length, &result);
            switch (c.outcome) {
                case kKept:
                    // The text is at + 1 + (20 - at) = 21 bytes wherever the byte stands, and the
                    // next line starts after CR LF, at 23.
                    EXPECT_EQ(line.data() + 23, next) << where;
                    EXPECT_EQ(21u, length) << where;
                    break;
                case kLineEnd:
                    // An LF ends the line where it stands, so the text is the bytes before it, and
                    // the b's that follow belong to the next line. At position 0 the text is empty
                    // and still a good line.
                    EXPECT_EQ(line.data() + at + 1, next) << where;
                    EXPECT_EQ(at, length) << where;
                    break;
                case kBad:
                case kCarriageReturn:  // not followed by LF
                    EXPECT_EQ(nullptr, next) << where;
                    EXPECT_EQ(-1, result) << where;
                    break;
            }
            // A good line's token starts at its first byte: the scan doesn't skip blanks, even
            // when the byte is a space or tab at position 0.
            if (next != nullptr) {
                EXPECT_EQ(line.data(), token) << where;
            }

            // The byte is the buffer's last.
            line.resize(at + 1);
            // Cleared so that a code left by the first scan can't pass for this one's.
            result = 0;
            next = marlode::detail::get_token_to_eol(line.data(), line.data() + line.size(), &token, &length, &result);
            // With the buffer ending here, a bad byte is still refused at once and an LF still
            // completes the line. A kept byte or a CR asks for more input, which is why the CR
            // gives -2 here and -1 above, where a b or another CR follows it.
            switch (c.outcome) {
                case kLineEnd:
                    EXPECT_EQ(line.data() + at + 1, next) << where;
                    EXPECT_EQ(at, length) << where;
                    break;
                case kBad:
                    EXPECT_EQ(nullptr, next) << where;
                    EXPECT_EQ(-1, result) << where;
                    break;
                case kKept:
                case kCarriageReturn:  // the LF may still come
                    EXPECT_EQ(nullptr, next) << where;
                    EXPECT_EQ(-2, result) << where;
                    break;
            }
        }
    }
}

// Several bytes the word test flags in one word (its borrows mark bytes above a flagged
// one too): the scan goes on from the first, past the kept ones, to the bad or final one.
TEST(CoroHttpParser, LineScanPastSeveralFlaggedBytes) {
    struct Case {
        std::string line;
        int result;  // > 0: the line's length without its end
    };
    // Tabs and bytes from 0x80 up are flagged but kept, so the first two lines count 16. In
    // abcdefg, tab, 0x80, hijklmno the flagged bytes sit on both sides of a word's edge, and the
    // line counts 7 + 1 + 1 + 8 = 17. After sixteen clean bytes a CR followed by X is bad, while a
    // CR that ends the buffer is incomplete. An empty buffer is incomplete too.
    const Case cases[] = {
        {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n", 16},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\r\n", 16},
        {"\x1f \x20!\t\x7f\r\n", -1},
        {"a\t \x80\xff\x01\x20\x20\x20\r\n", -1},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\t\xe6\x97\xa5\x7f\r\n", -1},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\t\xe6\x97\xa5 z\r\n", 14},
        {"abcdefg\t\x80hijklmn\x7f\r\n", -1},
        {"abcdefg\t\x80hijklmno\r\n", 17},
        {"abcdefgh\r\n", 8},
        {"abcdefgh\n", 8},
        {"abcdefghijklmnop\r\n", 16},
        {"abcdefghijklmnop\rX", -1},
        {"abcdefghijklmnop\r", -2},
        {"abcdefghijklmnop", -2},
        {"", -2},
    };
    for (const auto& c : cases) {
        const char* token = nullptr;
        std::size_t length = 0;
        int result = 0;
        const char* next =
            marlode::detail::get_token_to_eol(c.line.data(), c.line.data() + c.line.size(), &token, &length, &result);
        // A good line is judged by pointer and length. The code in result is looked at only when
        // the scan returned null, so a scan can't pass with a null pointer and the wrong reason.
        if (c.result > 0) {
            ASSERT_NE(nullptr, next) << c.line;
            EXPECT_EQ(static_cast<std::size_t>(c.result), length) << c.line;
        } else {
            EXPECT_EQ(nullptr, next) << c.line;
            EXPECT_EQ(c.result, result) << c.line;
        }
    }
}

// Whole heads whose reason or header value holds such bytes; the reason starts at byte 13
// and each value after the name's blanks, so the words fall differently in each.
TEST(CoroHttpParser, HeadsWithControlAndHighBytes) {
    using namespace std::string_literals;
    struct Case {
        std::string head;
        int result;
        std::string reason;
        std::string value;  // of the first header
    };
    // The s suffix keeps a NUL inside the literal. The first head counts 13 + 3 + 2 for the status
    // line, 6 for the field and 2 for the blank line, 26 in all. Blanks before a value are
    // dropped, tabs included, and blanks after it stay, so a value sent as tab, b, tab, c, tab
    // comes back without its first tab only. High bytes pass through unchanged.
    const Case cases[] = {
        {"HTTP/1.1 200 O\tK\r\nA: b\r\n\r\n"s, 26, "O\tK", "b"},
        {"HTTP/1.1 200 \xc3\x89t\xc3\xa9\r\nA: b\r\n\r\n"s, 28, "\xc3\x89t\xc3\xa9", "b"},
        {"HTTP/1.1 200 OK\x7f\r\nA: b\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\0\r\nA: b\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\rA: b\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\r"s, -2, "", ""},
        {"HTTP/1.1 200 OK\nA: b\n\n"s, 22, "OK", "b"},
        {"HTTP/1.1 200 OK\r\nA:\tb\tc\t\r\n\r\n"s, 28, "OK", "b\tc\t"},
        {"HTTP/1.1 200 OK\r\nA: \t \t1234567\t\r\n\r\n"s, 35, "OK", "1234567\t"},
        {"HTTP/1.1 200 OK\r\nA: 1234567\x80\r\n\r\n"s, 32, "OK", "1234567\x80"},
        {"HTTP/1.1 200 OK\r\nA: 12345678\xff\xfe\r\n\r\n"s, 34, "OK", "12345678\xff\xfe"},
        {"HTTP/1.1 200 OK\r\nA: 1234567\x7f\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\r\nA: 12345678\x7f\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\r\nA: 123456789012345\0\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\r\nA: 1234567\r8\r\n\r\n"s, -1, "", ""},
        {"HTTP/1.1 200 OK\r\nA: 12345678\nB: c\r\n\r\n"s, 37, "OK", "12345678"},
        {"HTTP/1.1 200 OK\r\nA: 123456789012345\n\n"s, 37, "OK", "123456789012345"},
        {"HTTP/1.1 200 OK\r\nA: 123456789012345\r"s, -2, "", ""},
        {"HTTP/1.1 200 OK\r\nA: 123456789012345"s, -2, "", ""},
        {"HTTP/1.1 200 OK\r\nA: \x1b[0m\r\n\r\n"s, -1, "", ""},
    };
    for (const auto& c : cases) {
        http_parser p;
        ASSERT_EQ(c.result, parseHead(p, c.head)) << c.head;
        // Refused and incomplete heads are judged by their code alone; their reason and value
        // columns are left empty and not compared.
        if (c.result > 0) {
            EXPECT_EQ(c.reason, p.reason()) << c.head;
            // Stops the test before headers()[0] is read from an empty list.
            ASSERT_NE(0u, p.header_count()) << c.head;
            EXPECT_EQ(c.value, p.headers()[0].value) << c.head;
        }
    }
}

// Header names: letters, digits and "!#$%&'*+-.^_`|~" only, first, inside and last.
TEST(CoroHttpParser, HeaderNameBytes) {
    using namespace std::string_literals;
    struct Case {
        std::string name;  // before ": v"
        bool valid;
    };
    // Two names are split into two literals because a hex escape takes each hex digit that follows
    // it, so the a would become part of the escape. A name with a blank in front stands where a
    // folded line would, with no field before it to continue. The empty name is the case of a line
    // that begins with its colon.
    const Case cases[] = {
        {"!", true},
        {"#", true},
        {"$", true},
        {"%", true},
        {"&", true},
        {"'", true},
        {"*", true},
        {"+", true},
        {"-", true},
        {".", true},
        {"^", true},
        {"_", true},
        {"`", true},
        {"|", true},
        {"~", true},
        {"!ab", true},
        {"a~b", true},
        {"ab`", true},
        {"Az09", true},
        {"a!#$%&'*+-.^_`|~z", true},
        {" ab", false},
        {"a b", false},
        {"ab ", false},
        {"(ab", false},
        {"a)b", false},
        {"ab\"", false},
        {"\"ab", false},
        {"a,b", false},
        {"a/b", false},
        {"a;b", false},
        {"a<b", false},
        {"a=b", false},
        {"a>b", false},
        {"a?b", false},
        {"a@b", false},
        {"a[b", false},
        {"a\\b", false},
        {"a]b", false},
        {"a{b", false},
        {"a}b", false},
        {"a\x7f", false},
        {"\x80"s, false},
        {"a\x80"s, false},
        {"a\xc3\xa9"s, false},
        {"\xff"
         "a"s,
         false},
        {"a\tb", false},
        {"a\0b"s, false},
        {"\x01"
         "a"s,
         false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string head = "HTTP/1.1 200 OK\r\n" + c.name + ": v\r\n\r\n";
        http_parser p;
        const int result = parseHead(p, head);
        if (c.valid) {
            // The head was consumed to its last byte, and the name comes back as it was sent,
            // without a change of letter case.
            EXPECT_EQ(static_cast<int>(head.size()), result) << c.name;
            EXPECT_EQ(c.name, p.headers()[0].name) << c.name;
        } else {
            EXPECT_EQ(-1, result) << c.name;
        }
    }
    // Every byte as the middle one of a name: the token set written out.
    const std::string_view punctuation = "!#$%&'*+-.^_`|~";
    // LF and CR are refused like the other bytes outside the set, though for reasons of their own:
    // an LF ends the line after X and leaves it without a colon, and a CR has no LF after it.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == ':') {
            continue;  // ends the name (below)
        }
        // The view's length leaves out the literal's closing NUL, so byte 0 isn't found in it and
        // counts as no token byte.
        const bool token = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') ||
                           punctuation.find(static_cast<char>(byte)) != std::string_view::npos;
        const std::string head = "HTTP/1.1 200 OK\r\nX" + std::string(1, static_cast<char>(byte)) + "Y: v\r\n\r\n";
        http_parser p;
        EXPECT_EQ(token ? static_cast<int>(head.size()) : -1, parseHead(p, head)) << "byte " << byte;
    }
    // A colon ends the name wherever it is; the rest, colons too, is the value.
    http_parser p;
    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\nA:B: c\r\n\r\n"), 0);
    EXPECT_EQ("A", p.headers()[0].name);
    EXPECT_EQ("B: c", p.headers()[0].value);
}

// Only letters match in their other case: bytes that also differ by 0x20 alone ("@" and
// "`", "[" and "{", digits and controls, non-ASCII bytes) do not.
TEST(CoroHttpParser, CaseInsensitiveNamesMatchLettersOnly) {
    using namespace std::string_literals;
    struct Case {
        std::string a, b;
        bool equal;
    };
    // A and a differ by 0x20, and so do @ (0x40) and the backquote (0x60), so a comparison that
    // merely ignored that bit would call them equal. The same holds for 0 (0x30) and 0x10. Longer
    // rows put such a pair behind letters that do match, and a against a with a blank covers texts
    // of different length.
    const Case cases[] = {
        {"", "", true},
        {"a", "A", true},
        {"A", "a", true},
        {"z", "Z", true},
        {"Z", "z", true},
        {"Content-Length", "content-LENGTH", true},
        {"x-Kvy-META-a", "X-kVY-meta-A", true},
        {"a-b", "a-b", true},
        {"@", "`", false},
        {"`", "@", false},
        {"[", "{", false},
        {"{", "[", false},
        {"\\", "|", false},
        {"]", "}", false},
        {"^", "~", false},
        {"_", "\x7f", false},
        {"0", "\x10", false},
        {"9", "\x19", false},
        {"!", "\x01", false},
        {"-", "\x0d", false},
        {"\xc1"s, "\xe1"s, false},
        {"\xda"s, "\xfa"s, false},
        {"x-[a", "X-{A", false},
        {"a@", "A`", false},
        {"a", "b", false},
        {"a", "a ", false},
        {"a", "\xe1"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, marlode::iequal(c.a, c.b)) << c.a << " " << c.b;
    }
    http_parser p;
    // Of these name bytes, '@', '\\' and '{' are no token bytes; '^' and '~' both are.
    ASSERT_GT(parseHead(p, "HTTP/1.1 200 OK\r\nX-`|^: 1\r\nCONTENT-length: 3\r\n\r\n"), 0);
    // The first three lookups each change one byte of the stored name by 0x20: @ for the
    // backquote, a backslash for the bar, and ~ for ^. None may find the field. The fourth differs
    // only in the letter x and must.
    EXPECT_EQ("", p.get_header_value("x-@|^"));
    EXPECT_EQ("", p.get_header_value("x-`\\^"));
    EXPECT_EQ("", p.get_header_value("x-`|~"));
    EXPECT_EQ("1", p.get_header_value("x-`|^"));
    // CONTENT-length is recognised as the length field, whatever its letter case.
    EXPECT_EQ(3, p.body_len());
}

TEST(CoroHttpUri, Parses) {
    // The fields of uri_t are views into this text, so url has to outlive u.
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
    // Where the URL names no port, get_port gives 443 for the https URL and 80 for the plain ones,
    // and 80 as well after a refusal. A scheme is required: /only/path is refused. An authority
    // isn't: a:word is accepted with an empty host and the path word.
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
    // host keeps the brackets of an IPv6 address, as the case with port 8080 shows, and bare_host
    // leaves them out.
    EXPECT_EQ("::1", ipv6.bare_host());
}

// Each URL part with bytes of every class first, inside and last: the part's text, or a
// refusal. The bytes that split a URL into parts have cases of their own below.
TEST(CoroHttpUri, ByteClassesInEveryPart) {
    // Letters, digits and these are the bytes every part past the scheme takes.
    const std::string_view kept = "-._~!$&'()*+,;=|%";
    struct Part {
        const char* prefix;  // the URL around the part's text "aXb", "Xab" or "abX"
        const char* suffix;
        std::string_view uri_t::*field;
    };
    // Each row puts the text between neighbouring parts, so a byte that ended its part too early
    // would show as a shortened field even if the URL were accepted.
    const Part parts[] = {
        {"http://", "@h/p?q#f", &uri_t::user_info}, {"http://u@", "/p?q#f", &uri_t::host},
        {"http://u@h/", "?q#f", &uri_t::path},      {"http://u@h/p?", "#f", &uri_t::query},
        {"http://u@h/p?q#", "", &uri_t::fragment},
    };
    const char* const structural = ":/?#@[]";
    // Starts at 1 because the URL is passed as a C string, which a zero byte would end. strchr
    // would also match zero against the terminator of its own list.
    for (int byte = 1; byte < 256; ++byte) {
        if (std::strchr(structural, byte) != nullptr) {
            continue;
        }
        const auto ch = static_cast<char>(byte);
        const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // A percent sign is ordinary text here: ab% is accepted with no hex digits after it, and
        // the part comes back undecoded.
        const bool expected = alnum || kept.find(ch) != std::string_view::npos;
        for (const auto& part : parts) {
            for (const std::string& text :
                 {std::string{ch, 'a', 'b'}, std::string{'a', ch, 'b'}, std::string{'a', 'b', ch}}) {
                const std::string url = part.prefix + text + part.suffix;
                uri_t u;
                EXPECT_EQ(expected, u.parse_from(url.c_str())) << "byte " << byte << " in " << url;
                if (expected) {
                    // The slash after the host belongs to the path and is already in the prefix,
                    // so the path is one byte longer than the text put in.
                    const std::string want = part.field == &uri_t::path ? "/" + text : text;
                    EXPECT_EQ(want, u.*part.field) << url;
                }
            }
        }
        // The scheme: a letter first, then letters, digits, '+', '-' or '.'.
        const bool schemeLater = alnum || byte == '+' || byte == '-' || byte == '.';
        const bool schemeFirst = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // The first place takes only a letter, so +ab and 1ab are refused while a+b, ab+ and a1b
        // pass.
        const std::pair<std::string, bool> schemes[] = {
            {std::string{ch, 'a', 'b'}, schemeFirst},
            {std::string{'a', ch, 'b'}, schemeLater},
            {std::string{'a', 'b', ch}, schemeLater},
        };
        for (const auto& [scheme, ok] : schemes) {
            const std::string url = scheme + "://h/";
            uri_t u;
            EXPECT_EQ(ok, u.parse_from(url.c_str())) << "byte " << byte << " in " << url;
            if (ok) {
                // The scheme comes back as written, with capitals unchanged.
                EXPECT_EQ(scheme, u.scheme) << url;
                EXPECT_EQ("h", u.host) << url;
            }
        }
    }
}

// The bytes that split a URL: where each ends a part, and where it is part of the text.
TEST(CoroHttpUri, PartBoundaries) {
    struct Case {
        const char* url;
        bool ok;
        const char *scheme, *user_info, *host, *port, *path, *query, *fragment;
    };
    // The user info ends at the first @, so u@h@x gives user u and host h@x, but a bracket before
    // the @ leaves the whole text to the host. A port must be digits up to the end of the
    // authority: h:80 is split, while in h:8a0 the colon and the rest stay in the host. A colon
    // with nothing after it is dropped. In query and fragment, slash, colon, @ and ? are plain
    // text, and a second # is refused.
    const Case cases[] = {
        {"http://u:p@h:1/p", true, "http", "u:p", "h", "1", "/p", "", ""},
        {"http://u@h@x/", true, "http", "u", "h@x", "", "/", "", ""},
        {"http://u[@h/", true, "http", "", "u[@h", "", "/", "", ""},
        {"http://u]@h/", true, "http", "", "u]@h", "", "/", "", ""},
        {"http://[::1]:80/", true, "http", "", "[::1]", "80", "/", "", ""},
        {"http://u@[::1]/", true, "http", "u", "[::1]", "", "/", "", ""},
        {"http://h:/", true, "http", "", "h", "", "/", "", ""},
        {"http://:80/", true, "http", "", "", "80", "/", "", ""},
        {"http://h:0", true, "http", "", "h", "0", "", "", ""},
        {"http://h:8a0/", true, "http", "", "h:8a0", "", "/", "", ""},
        {"http://h:%80/", true, "http", "", "h:%80", "", "/", "", ""},
        {"http://h:80%/", true, "http", "", "h:80%", "", "/", "", ""},
        {"http://h:8 0/", false, "http", "", "", "", "", "", ""},
        {"http://h:80\x80/", false, "http", "", "", "", "", "", ""},
        {"http://h?q", true, "http", "", "h", "", "", "q", ""},
        {"http://h#f", true, "http", "", "h", "", "", "", "f"},
        {"http://h/p:@/q", true, "http", "", "h", "", "/p:@/q", "", ""},
        {"http://h/p[", false, "http", "", "h", "", "", "", ""},
        {"http://h/p?a?b/:@#c?d/:@", true, "http", "", "h", "", "/p", "a?b/:@", "c?d/:@"},
        {"http://h/p?a]", false, "http", "", "h", "", "/p", "", ""},
        {"http://h/p?#", true, "http", "", "h", "", "/p", "", ""},
        {"http://h/p#a[", false, "http", "", "h", "", "/p", "", ""},
        {"http://h/p?q#f#g", false, "http", "", "h", "", "/p", "q", ""},
        {"h+t-t.p://h/", true, "h+t-t.p", "", "h", "", "/", "", ""},
        {"1http://h/", false, "", "", "", "", "", "", ""},
        {"a:b", true, "a", "", "", "", "b", "", ""},
        {"mailto:x@y", true, "mailto", "", "", "", "x@y", "", ""},
    };
    for (const auto& c : cases) {
        uri_t u;
        ASSERT_EQ(c.ok, u.parse_from(c.url)) << c.url;
        // For a refused URL the result alone counts; the other columns of its row aren't compared.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(c.scheme, u.scheme) << c.url;
        EXPECT_EQ(c.user_info, u.user_info) << c.url;
        EXPECT_EQ(c.host, u.host) << c.url;
        // The field holds what the URL says and is empty when it names no port; the default
        // appears only through get_port, which isn't called here.
        EXPECT_EQ(c.port, u.port) << c.url;
        EXPECT_EQ(c.path, u.path) << c.url;
        EXPECT_EQ(c.query, u.query) << c.url;
        EXPECT_EQ(c.fragment, u.fragment) << c.url;
    }
}

TEST(CoroHttpDefine, TextsAndEncodings) {
    // Three bytes fill one group of four characters. One byte leaves two = signs in its group and
    // two bytes leave one, while empty input gives no group at all.
    EXPECT_EQ("YWJj", marlode::base64_encode("abc"));
    EXPECT_EQ("YQ==", marlode::base64_encode("a"));
    EXPECT_EQ("YWI=", marlode::base64_encode("ab"));
    EXPECT_EQ("", marlode::base64_encode(""));
    // 42 has no name, and the lookup answers with a fixed text for it.
    EXPECT_EQ("NIL", marlode::method_name(static_cast<marlode::http_method>(42)));
    EXPECT_EQ("DELETE", marlode::method_name(marlode::http_method::DELETE));
    // This boundary begins with two dashes itself, the form in which the head parser hands out a
    // boundary.
    EXPECT_EQ("multipart/form-data; boundary=--MarlodeBoundary2B8FAF4A80EDB307",
              marlode::content_type_str(marlode::req_content_type::multipart));
    EXPECT_EQ("", marlode::content_type_str(marlode::req_content_type::omitted));
    EXPECT_EQ("Request timeout", marlode::category().message(2026));
    EXPECT_EQ("Connect timeout", marlode::category().message(2025));
    // A number the category has no text for still gets a message.
    EXPECT_EQ("Unknown error", marlode::category().message(1));
    EXPECT_STREQ("coro_http_error", marlode::category().name());

    EXPECT_TRUE(marlode::is_valid_header_field("x-kvy-meta", "a b"));
    // A CR LF inside a value would end the field and let the rest stand as a header of its own, so
    // such a value must be refused before it is written into a request.
    EXPECT_FALSE(marlode::is_valid_header_field("x", "a\r\nInjected: 1"));
    EXPECT_FALSE(marlode::is_valid_header_field("x", std::string("a\0b", 3)));
    EXPECT_FALSE(marlode::is_valid_header_field("bad name", "v"));
    EXPECT_FALSE(marlode::is_valid_header_field("", "v"));
    for (const char* name : {"x-kvy-date", "A0!#$%&'*+-.^_`|~z"}) {
        EXPECT_TRUE(marlode::is_valid_header_field(name, "v")) << name;
    }
    // The 0x80 byte is written in octal because an octal escape ends after three digits; in hex,
    // the b after it would be read as part of the escape.
    for (const char* name : {"a:b", "a\tb", "a\"b", "a(b", "a/b", "a@b", "a\200b", "a\x7f"}) {
        EXPECT_FALSE(marlode::is_valid_header_field(name, "v")) << name;
    }

    // Shrinking keeps the first bytes; growing, also past the capacity (where the text is
    // reallocated to more than asked for), gives exactly the length asked for.
    std::string s = "abcdef";
    marlode::detail::resize(s, 3);
    EXPECT_EQ("abc", s);
    // The sizes run from no change at all (3) up to 65536 + 7 = 65543, with 15 and 16 next to each
    // other on the way. The bytes that growing adds aren't compared, so nothing here says what
    // they hold.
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
    // Lengths up to 40 mix the three stages: 27 is a block of 16, a word of 8 and 3 single bytes,
    // and 40 is two blocks and a word. Lengths below 8 leave the byte-by-byte stage alone.
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const int byte :
                 std::initializer_list<int>{'\r', '\n', 0, '\t', '\v', '\f', 0x0b, 0x0e, 0x8a, 0x8d, 0x80, 0xff, 'a'}) {
                std::string value(length, 'x');
                value[at] = static_cast<char>(byte);
                const bool expected = byte == '\r' || byte == '\n' || byte == 0;
                EXPECT_EQ(marlode::has_line_break_or_nul(value), expected)
                    << "byte " << byte << " at " << at << " of " << length;
                // The name x is valid, so the answer depends on the value alone and has to be the
                // opposite of the check above.
                EXPECT_EQ(marlode::is_valid_header_field("x", value), !expected)
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(marlode::has_line_break_or_nul(""));
    // Bytes of 0x01 below a word's end borrow in the subtraction; none is a false find.
    EXPECT_FALSE(marlode::has_line_break_or_nul(std::string(16, '\x01')));
    // Eight bytes fill one word and no block, so this line exercises the word stage; the sixteen
    // bytes below fill a block.
    EXPECT_FALSE(marlode::has_line_break_or_nul(std::string("\x0c\x0e\x0b\x0f\x01\x8d\x8a\x80", 8)));
    // The block compare is by equality: neighbours of the three bytes in a full block are
    // no find either.
    EXPECT_FALSE(marlode::has_line_break_or_nul(
        std::string("\x0c\x0e\x0b\x0f\x01\x8d\x8a\x80\x09\x0b\x01\xff\x8d\x8a\x80\x0e", 16)));
}

TEST(CoroHttpBodyCodec, ChunkSizes) {
    // Sizes are hexadecimal: 1A is 16 + 10 = 26 and ff is 255. Blanks or an extension may follow
    // the digits, but a leading blank, a sign or a 0x prefix is refused, and so is a line without
    // digits. The long run of f's doesn't fit in int64_t and must fail instead of wrapping. No
    // size is negative, so -1 is free to mean a fault.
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

// A chunked body read as its bytes come, in pieces of every size, reads as the whole-body
// decoder reads it held whole: the same data, the same end, the same fault. A chunk
// announced past what is left fails as soon as its size line is whole, before its bytes.
TEST(CoroHttpBodyCodec, AChunkedBodyReadInPiecesReadsAsItDoesWhole) {
    using marlode::decode_status;
    // bound is the most data allowed over all chunks together: 5 + 6 = 11 passes with 11 and fails
    // with 10. The size 14 is hexadecimal for 20 and fails against 10 although five bytes were
    // sent. In the case with helloXX the CR LF due after five bytes is missing, so the body is
    // invalid and not just incomplete.
    const struct {
        const char* name;
        std::string body;
        std::size_t bound;
        decode_status status;
    } cases[] = {
        {"chunks and a trailer", "5\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n", 100, decode_status::done},
        {"chunks at the bound", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 11, decode_status::done},
        {"chunks past the bound together", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 10, decode_status::too_large},
        {"a chunk announced past the bound, less of it sent", "14\r\n01234", 10, decode_status::too_large},
        {"an extension", "5;name=v\r\nhello\r\n0\r\n\r\n", 100, decode_status::done},
        {"bytes after the end", "5\r\nhello\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n", 100, decode_status::done},
        {"no size", "g\r\nhello\r\n0\r\n\r\n", 100, decode_status::invalid},
        {"a size line ended by a bare line feed", "5\nhello\r\n0\r\n\r\n", 100, decode_status::invalid},
        {"data longer than its size", "5\r\nhelloXX0\r\n\r\n", 100, decode_status::invalid},
        {"a chunk not yet whole", "5\r\nhel", 100, decode_status::incomplete},
        {"no last chunk yet", "5\r\nhello\r\n", 100, decode_status::incomplete},
        {"a trailer not yet ended", "5\r\nhello\r\n0\r\nX-T: 1\r\n", 100, decode_status::incomplete},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::string whole;
        std::size_t used = 0;
        // The whole-body decoder is checked first and fatally, because its output is what the
        // piecewise readings are compared with.
        ASSERT_EQ(marlode::decode_chunked(k.body, whole, k.bound, used), k.status);
        // Pieces of one byte split the body at each possible place, within a size line and between
        // CR and LF too; the largest piece is the whole body in one call.
        for (std::size_t piece = 1; piece <= k.body.size(); ++piece) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            // A reading carries its state from one feed to the next and belongs to one body, so
            // each piece size starts a new one.
            marlode::chunked_body_reading reading(k.bound);
            std::string data;
            decode_status status = decode_status::incomplete;
            for (std::size_t at = 0; at < k.body.size(); at += piece) {
                // A chunk's data may reach the callback in several parts, so they are appended.
                // feed goes on being called after the end or a fault was reported, for instance
                // with the bytes after the end, and has to repeat that status, because only the
                // last one is checked.
                status = reading.feed(std::string_view(k.body).substr(at, piece), [&](std::string_view bytes) {
                    data.append(bytes);
                    return true;
                });
            }
            EXPECT_EQ(status, k.status);
            // Holds for refused bodies as well: no more data than the bound reaches the callback,
            // even when the sizes announced go past it.
            EXPECT_LE(data.size(), k.bound);
            // For an incomplete or refused body, the data already passed on isn't compared with
            // what the whole-body decoder left.
            if (k.status == decode_status::done) {
                EXPECT_EQ(data, whole);
            }
        }
    }
    // Decided at the size line's end.
    marlode::chunked_body_reading reading(10);
    const auto none = [](std::string_view) { return true; };
    // The size 14 is 20 in decimal, above the bound of 10. Before the LF the line isn't whole and
    // nothing is decided; the LF settles it with no data byte seen, and bytes fed later don't undo
    // the fault.
    EXPECT_EQ(reading.feed("14\r", none), decode_status::incomplete);
    EXPECT_EQ(reading.feed("\n", none), decode_status::too_large);
    EXPECT_EQ(reading.feed("0123", none), decode_status::too_large);
}

TEST(CoroHttpBodyCodec, WholeBodies) {
    std::string out;
    std::size_t used = 0;
    std::string body = "5\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\nnext";
    EXPECT_EQ(marlode::decode_status::done, marlode::decode_chunked(body, out, 1 << 20, used));
    EXPECT_EQ("hello world", out);
    // The trailer and its blank line are consumed, and the four bytes of next are not, so used is
    // where a following message would begin.
    EXPECT_EQ(body.size() - 4, used);
    // Emptied between decodes, so no check depends on what an earlier one left in out.
    out.clear();
    // The first chunk's 5 bytes fit in 8, but with the second the total is 5 + 6 = 11.
    EXPECT_EQ(marlode::decode_status::too_large, marlode::decode_chunked(body, out, 8, used));
    out.clear();
    EXPECT_EQ(marlode::decode_status::invalid, marlode::decode_chunked("5\r\nhelloXX0\r\n\r\n", out, 100, used));

    // The delimiter line is two dashes and the boundary, which itself starts with two.
    std::string mp =
        "----b1\r\nContent-Disposition: form-data; name=\"f\"; "
        "filename=\"a.txt\"\r\n\r\nAAA\r\n----b1\r\n\r\n\r\n----b1--\r\n";
    out.clear();
    // With the boundary --b1, the delimiter line is ----b1 and the closing one ----b1--. The CR LF
    // in front of a delimiter isn't data, so the first part is exactly AAA. The second part has
    // neither headers nor data and adds nothing to out.
    EXPECT_EQ(marlode::decode_status::done, marlode::decode_multipart(mp, "--b1", out, 100));
    EXPECT_EQ("AAA", out);

    marlode::part_head_t head;
    // The line is passed with its CR LF, and neither that nor the quotes around the values end up
    // in the results.
    marlode::parse_part_head_line("Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n", head);
    EXPECT_EQ("f", head.name);
    EXPECT_EQ("a.txt", head.file_name);
}
