#pragma once

#include <string>
#include <vector>

// The forms of an answer's head that every HTTP transport must take or refuse alike: the
// status line, folded lines, a blank before a colon, line ends, the body's length, its
// transfer coding, a head or a body too large. Each row is a whole answer to a GET; one taken gives the body
// "hello", one refused fails the request and never gives the bytes after the framing's end.
// A transport test sends each row from a scripted peer and checks the outcome, and on a kept
// connection that the next request gets its own answer.
namespace wirax::testing {

struct AnswerHeadForm {
    std::string name;
    std::string statusLine;  // without its line end
    std::string fields;      // whole field lines, each ending in CRLF
    std::string body;        // the bytes after the head
    bool ok;
    std::string words;               // what a refusal's text names, when it must name something
    std::string lineEnd = "\r\n";    // what ends the status line and the Connection line
    std::string emptyLine = "\r\n";  // the line that ends the head

    // The answer, with a Connection field that keeps the connection or closes it. On a kept
    // connection an answer taken carries its own bytes only: bytes past its end would leave
    // the connection out of step, and it is then rightly not kept. The peer keeps the
    // connection open either way: a head refused is refused by what came, not at a close.
    std::string answer(bool keepAlive) const {
        const std::string sent = keepAlive && ok && body.starts_with("hello-") ? std::string("hello") : body;
        return statusLine + lineEnd + fields + (keepAlive ? "Connection: keep-alive" : "Connection: close") + lineEnd +
               emptyLine + sent;
    }
};

inline const std::vector<AnswerHeadForm>& answerHeadForms() {
    static const std::string ok = "HTTP/1.1 200 OK";
    static const std::string wrong = "hello-WRONG-";
    static const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
    static const std::vector<AnswerHeadForm> forms = {
        // The body's length.
        {"two values", ok, "Content-Length: 5\r\nContent-Length: 12\r\n", wrong, false, ""},
        {"two values, the larger first", ok, "Content-Length: 12\r\nContent-Length: 5\r\n", wrong, false, ""},
        {"a sign", ok, "Content-Length: +5\r\n", wrong, false, ""},
        {"two numbers", ok, "Content-Length: 5 5\r\n", wrong, false, ""},
        {"a list of one value", ok, "Content-Length: 5, 5\r\n", wrong, false, ""},
        {"not digits", ok, "Content-Length: 5x\r\n", wrong, false, ""},
        {"negative", ok, "Content-Length: -5\r\n", wrong, false, ""},
        {"no value", ok, "Content-Length:\r\n", wrong, false, ""},
        {"blanks only", ok, "Content-Length:   \r\n", wrong, false, ""},
        {"one value twice", ok, "Content-Length: 5\r\nContent-Length: 5\r\n", wrong, true, ""},
        {"one value", ok, "Content-Length: 5\r\n", wrong, true, ""},
        // Field lines.
        {"a folded length", ok, "Content-Length: 5\r\n 12\r\n", wrong, false, "folded"},
        {"a line folded by a tab after a length", ok, "Content-Length: 5\r\nX-Kvy-A: b\r\n\tc\r\n", wrong, false,
         "folded"},
        {"a blank before the colon beside a length", ok, "Content-Length: 5\r\nContent-Length : 12\r\n", wrong, false,
         "blank before"},
        {"a blank before the colon of another field", ok, "X-Kvy-A : b\r\nContent-Length: 5\r\n", wrong, false,
         "blank before"},
        // The status line.
        {"the name in lower case", "http/1.1 200 OK", "Content-Length: 5\r\n", wrong, false, "status line"},
        {"the name in lower case, four bytes of status", "http/1.1 200x OK", "Content-Length: 5\r\n", wrong, false,
         "status line"},
        {"no reason phrase and no blank", "HTTP/1.1 200", "Content-Length: 5\r\n", wrong, false, "status line"},
        {"another version", "HTTP/1.2 200 OK", "Content-Length: 5\r\n", wrong, false, "status line"},
        {"an empty reason phrase after its blank", "HTTP/1.1 200 ", "Content-Length: 5\r\n", wrong, true, ""},
        {"HTTP/1.0", "HTTP/1.0 200 OK", "Content-Length: 5\r\n", wrong, true, ""},
        // Line ends: a head whose lines end in a bare line feed never ends for a transport
        // that frames it by CRLF alone; it is refused as soon as such a line comes.
        {"lines ended by bare line feeds", ok, "Content-Length: 5\n", wrong, false, "no field", "\n", "\n"},
        {"an empty line of a bare line feed", ok, "Content-Length: 5\r\n", wrong, false, "no field", "\r\n", "\n"},
        // Transfer codings: only one final chunked frames a body.
        {"chunked", ok, "Transfer-Encoding: chunked\r\n", chunks, true, ""},
        {"gzip then chunked", ok, "Transfer-Encoding: gzip, chunked\r\n", chunks, false, "Transfer-Encoding"},
        {"chunked twice", ok, "Transfer-Encoding: chunked, chunked\r\n", chunks, false, "Transfer-Encoding"},
        {"chunked in two fields", ok, "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunks, false,
         "Transfer-Encoding"},
        {"chunked beside a length", ok, "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", chunks, false,
         "Transfer-Encoding"},
        {"identity beside a length", ok, "Transfer-Encoding: identity\r\nContent-Length: 5\r\n", wrong, false,
         "Transfer-Encoding"},
        {"chunked then identity", ok, "Transfer-Encoding: chunked, identity\r\n", chunks, false, "Transfer-Encoding"},
        {"an unknown coding", ok, "Transfer-Encoding: x-unknown\r\nContent-Length: 5\r\n", wrong, false,
         "Transfer-Encoding"},
        // Sizes.
        {"a length of 64 GiB", ok, "Content-Length: 68719476736\r\n", wrong, false, "body too large"},
        {"the largest length", ok, "Content-Length: 9223372036854775807\r\n", wrong, false, "body too large"},
        // Refused as its size line comes, before the bytes it announces.
        {"a chunk past the body bound", ok, "Transfer-Encoding: chunked\r\n", "40000001\r\nhello", false,
         "body too large"},
        {"a chunk of the largest size", ok, "Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFFFFFF\r\nhello", false,
         "body too large"},
        {"a refusal whose head is too large", "HTTP/1.1 403 Forbidden",
         "x-kvy-err: " + std::string(133 * 1000, 'e') + "\r\nContent-Length: 5\r\n", wrong, false, "head too large"},
    };
    return forms;
}

}  // namespace wirax::testing
