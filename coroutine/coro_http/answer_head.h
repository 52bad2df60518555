#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one reading of an answer's head that every HTTP transport of the project goes through,
// whatever library read the bytes: each transport feeds it the head's lines, in order, and
// takes the answer, or refuses it, as the reading says. A form the reading refuses is refused
// on every transport, and its connection is not kept. One object reads one head at a time;
// start() begins the next one (an interim head is a head of its own). Not shared between
// threads.

namespace marlode {

// The largest head an answer may have, its empty line included.
inline constexpr std::size_t kMaxAnswerHeadBytes = 64 * 1024;
// The largest body a request that takes its answer whole may take into memory.
inline constexpr uint64_t kMaxAnswerBodyBytes = uint64_t{1} << 30;

// What a head gives no answer by. Every fault but none fails the request, and the
// connection is closed.
enum class head_fault {
    none,
    status_line,         // not "HTTP/1.0" or "HTTP/1.1", then a blank, three digits and a blank
    field_line,          // no colon, a name that is no token, a control byte in the value, a
                         // line ended by a bare line feed
    folded_line,         // a field line that begins with a blank or a tab
    blank_before_colon,  // a blank or a tab between the name and its colon
    content_length,      // a length not in plain decimal digits, or two that differ
    transfer_coding,     // anything but one final chunked, or chunked beside a length
    head_too_large,      // the head runs past kMaxAnswerHeadBytes
    body_too_large,      // the length announced is more than the request can take
};

// The failure's words, as the transports put them in a request's status.
std::string_view head_fault_text(head_fault fault);
// The whole text of a request's failure by a fault: kUnreadableAnswerStart, ", with " and
// the fault's words.
inline constexpr std::string_view kUnreadableAnswerStart = "answer that cannot be read";
std::string unreadable_answer_text(head_fault fault);

// Whether an answer has a body, whatever its head frames: none to a HEAD, and none of a 1xx,
// 204 or 304.
bool answer_has_body(bool head_request, int status);

// How much of an answer's body a request can take into memory: nothing is bounded for an
// answer with no body (answer_has_body); a success answer to a request that reads
// into a caller's buffer of caller_buffer bytes (a ranged read: the range it asked for) at
// most that buffer; any other answer at most kMaxAnswerBodyBytes. An answer that announces
// or sends more fails as a body too large, before memory is taken for it.
uint64_t answer_body_bound(bool head_request, int status, std::size_t caller_buffer = 0);

class answer_head_reading {
public:
    // Forgets the head read before; the next line given is a status line.
    void start();
    // One line of the head, its line end (CRLF; a bare LF is refused) removed or not; the first after
    // start() is the status line, and an empty one ends the head. Once a fault is found
    // every later line gives it again.
    head_fault line(std::string_view text);
    // After the empty line: checks the framing against the bound of what the request can
    // take (answer_body_bound).
    head_fault finish(uint64_t body_bound);
    // The lines of a head held whole in text, up to its empty line, then finish(). A text
    // without an empty line is a head too large when it holds kMaxAnswerHeadBytes or more
    // (and no line of it ends in a bare line feed).
    head_fault read_head(std::string_view text, uint64_t body_bound);

    head_fault fault() const { return fault_; }
    int status() const { return status_; }
    std::optional<uint64_t> content_length() const { return content_length_; }
    bool chunked() const { return chunked_; }
    bool ended() const { return ended_; }

private:
    head_fault fail(head_fault fault) { return fault_ == head_fault::none ? fault_ = fault : fault_; }
    head_fault status_line(std::string_view text);
    head_fault field_line(std::string_view text);

    head_fault fault_ = head_fault::none;
    std::size_t bytes_ = 0;
    bool status_read_ = false;
    bool ended_ = false;
    int status_ = 0;
    std::optional<uint64_t> content_length_;
    int codings_ = 0;  // the transfer codings named, over every Transfer-Encoding field
    bool chunked_ = false;
};

// How far the bytes at the start of text show the head there: its end, just after its empty
// line, or a line before it that ends in a bare line feed, which no later byte can mend (a
// collector that framed the head by CRLF alone would wait for the peer's close or its own
// time-out), or neither yet. Every collector of an answer's head goes through it, so that a
// head of bare line feeds is refused as soon as its first line is there, on every transport.
struct answer_head_scan {
    std::size_t end = std::string_view::npos;  // npos while the head is not whole
    head_fault fault = head_fault::none;       // field_line for a line ended by a bare line feed
    std::size_t scanned = 0;                   // where the first line not yet whole starts
};
// from is the scanned of an earlier scan of the same bytes (fewer of them), or 0: the lines
// before it are not read again, so a head that comes a byte at a time costs its length.
answer_head_scan scan_answer_head(std::string_view text, std::size_t from = 0);

}  // namespace marlode
