/*
 * Turns the wire bytes of chunked and multipart bodies into plain payload. Both chunked decoders
 * read each size line through read_chunk_size, so they refuse the same malformed or oversized
 * chunks. decode_chunked and decode_multipart walk a complete buffer with a position that
 * codecNextLine advances, and start from its beginning on every call. chunked_body_reading instead
 * keeps its place, a partial line and the remaining allowance between calls, so a body may be cut
 * anywhere.
 */
#include "coroutine/coro_http/body_codec.h"

#include <algorithm>

#include "coroutine/coro_http/answer_head.h"
#include "wirax-base/text/WcomPercentCoding.h"

namespace marlode {

namespace {

// The returned view keeps its CR LF, so an empty view can only mean that no whole line is left,
// while a blank line comes back as two bytes. pos moves only when a line is found.
std::string_view codecNextLine(std::string_view in, std::size_t& pos) {
    auto eol = in.find("\r\n", pos);
    if (eol == std::string_view::npos) {
        return {};
    }
    std::string_view line = in.substr(pos, eol + 2 - pos);
    pos = eol + 2;
    return line;
}

bool is_token_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

void skip_blanks(std::string_view text, std::size_t& i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
}

// On failure i has not moved, which lets chunk_extensions_ok try skip_quoted at the same place.
bool skip_token(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && is_token_char(text[i])) {
        ++i;
    }
    return i != start;
}

// i must stand on the opening quote and ends just past the closing one. After a false return it
// may have moved, so the caller has to give up.
bool skip_quoted(std::string_view text, std::size_t& i) {
    if (i >= text.size() || text[i] != '"') {
        return false;
    }
    for (++i; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            ++i;
            return true;
        }
        // Stepping onto the escaped byte here keeps an escaped quote from ending the string, yet
        // that byte still goes through the control-character test below.
        if (c == '\\') {
            ++i;
            if (i >= text.size()) {
                return false;
            }
        }
        const auto q = static_cast<unsigned char>(text[i]);
        if (q != '\t' && (q < 0x20 || q == 0x7f)) {
            return false;
        }
    }
    return false;
}

// Whether what follows a chunk's size is blanks and extensions: ";" name, or ";" name "="
// value, the name a token and the value a token or a quoted string, blanks around each.
// What any reader of the body refuses there (the channel's parser refuses any other form)
// is refused by every transport.
bool chunk_extensions_ok(std::string_view text, std::size_t i) {
    // Text that is empty or only blanks passes. After "1A", the rest ";a=b" passes, ";" fails for
    // want of a name, and " x" fails because no semicolon leads it.
    skip_blanks(text, i);
    while (i < text.size()) {
        if (text[i] != ';') {
            return false;
        }
        ++i;
        skip_blanks(text, i);
        if (!skip_token(text, i)) {
            return false;
        }
        skip_blanks(text, i);
        if (i < text.size() && text[i] == '=') {
            ++i;
            skip_blanks(text, i);
            if (!skip_token(text, i) && !skip_quoted(text, i)) {
                return false;
            }
            skip_blanks(text, i);
        }
    }
    return true;
}

// The largest size a chunk-size line may give; a line of at most sixteen digits giving more
// is a chunk past any bound.
constexpr int64_t kMaxChunkSize = int64_t{1} << 60;
constexpr std::size_t kMaxChunkSizeDigits = 16;

struct chunk_size_line {
    bool well_formed = false;  // hex digits, then blanks and extensions
    bool overflow = false;     // more than kMaxChunkSize
    std::size_t digits = 0;
    int64_t size = 0;
};

chunk_size_line read_chunk_size_line(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
        line.remove_suffix(2);
    }
    chunk_size_line read;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        int v = WcomPercentCoding::hexValue(line[i]);
        if (v < 0) {
            break;
        }
        // Tested before multiplying, so the product cannot overflow int64_t: a size of at most
        // 2^60 / 16 = 2^56 gives at most 2^60 + 15. Once set, overflow stays set, and the loop
        // goes on only to pass the remaining digits, which are still counted.
        if (read.size > kMaxChunkSize / 16) {
            read.overflow = true;
        } else {
            read.size = read.size * 16 + v;
        }
    }
    read.digits = i;
    read.well_formed = i != 0 && chunk_extensions_ok(line, i);
    return read;
}

}  // namespace

int64_t parse_chunk_size(std::string_view line) {
    const auto read = read_chunk_size_line(line);
    return read.well_formed && !read.overflow ? read.size : -1;
}

chunk_size_reading read_chunk_size(std::string_view line, uint64_t left) {
    chunk_size_reading reading;
    const auto read = read_chunk_size_line(line);
    // Sixteen F digits are reported as too large, whereas an overflowing line of seventeen digits
    // falls through and reads as -1. Leading zeros count as digits but do not cause overflow by
    // themselves.
    if (read.well_formed && read.overflow && read.digits <= kMaxChunkSizeDigits) {
        // A size no body can take is a body too large, as it is for a size the bound passes.
        reading.size = INT64_MAX;
        reading.too_large = true;
        return reading;
    }
    reading.size = read.well_formed && !read.overflow ? read.size : -1;
    // With 20 bytes left, "1A" (26) is too large and "14" (20) still fits. A size of zero is
    // exempt, so the last chunk passes even when nothing is left.
    reading.too_large = reading.size > 0 && static_cast<uint64_t>(reading.size) > left;
    return reading;
}

// Moves bytes from in to line_ and returns true once line_ holds a whole line with its CR LF. On
// false all of in has been taken, which is what ends the loop in feed. The caller clears line_
// after using it.
bool chunked_body_reading::take_line(std::string_view& in) {
    // A CR at the end of what is held and a LF at the start of the next piece end a line too.
    if (!line_.empty() && line_.back() == '\r' && !in.empty() && in.front() == '\n') {
        line_.push_back('\n');
        in.remove_prefix(1);
        return true;
    }
    const auto eol = in.find("\r\n");
    const std::size_t n = eol == std::string_view::npos ? in.size() : eol + 2;
    line_.append(in.substr(0, n));
    in.remove_prefix(n);
    return eol != std::string_view::npos;
}

decode_status chunked_body_reading::feed(std::string_view in, const sink& to) {
    while (status_ == decode_status::incomplete && !in.empty()) {
        switch (place_) {
            case place::size_line:
            case place::trailer: {
                if (!take_line(in)) {
                    // The bound applies to a line still waiting for its end; without it a peer
                    // that never sends CR LF could make line_ grow without limit.
                    if (line_.size() >= kMaxAnswerHeadBytes) {
                        status_ = decode_status::invalid;
                    }
                    break;
                }
                if (place_ == place::trailer) {
                    if (line_ == "\r\n") {
                        place_ = place::end;
                        status_ = decode_status::done;
                    }
                    line_.clear();
                    break;
                }
                const auto announced = read_chunk_size(line_, left_);
                line_.clear();
                if (announced.size < 0) {
                    status_ = decode_status::invalid;
                } else if (announced.too_large) {
                    status_ = decode_status::too_large;
                } else if (announced.size == 0) {
                    place_ = place::trailer;
                } else {
                    chunk_left_ = static_cast<uint64_t>(announced.size);
                    // Cannot wrap below zero, because a size above left_ was turned away as
                    // too_large just before. The whole chunk is charged here, not as its data
                    // arrives.
                    left_ -= chunk_left_;
                    place_ = place::data;
                }
                break;
            }
            case place::data: {
                // One chunk may reach the sink in several calls: a 10-byte chunk arriving as 4 and
                // 6 bytes gives two. n is at least 1, since in is not empty and chunk_left_ is
                // above zero in this state.
                const auto n = static_cast<std::size_t>(std::min<uint64_t>(chunk_left_, in.size()));
                if (!to(in.substr(0, n))) {
                    status_ = decode_status::invalid;
                    break;
                }
                in.remove_prefix(n);
                chunk_left_ -= n;
                if (chunk_left_ == 0) {
                    place_ = place::data_end;
                }
                break;
            }
            case place::data_end:
                // The CRLF after a chunk's data, perhaps split over two pieces.
                if (in.front() != "\r\n"[line_.size()]) {
                    status_ = decode_status::invalid;
                    break;
                }
                line_.push_back(in.front());
                in.remove_prefix(1);
                if (line_.size() == 2) {
                    line_.clear();
                    place_ = place::size_line;
                }
                break;
            case place::end:
                break;
        }
    }
    return status_;
}

void parse_part_head_line(std::string_view line, part_head_t& head) {
    auto value_after = [&](std::size_t pos) {
        // substr throws when the start lies past the end, so a line cut short right after the key
        // yields an empty value instead.
        if (pos > line.size()) {
            return std::string();
        }
        std::string_view rest = line.substr(pos);
        auto quote = rest.find('"');
        if (quote == std::string_view::npos) {
            auto eol = rest.find("\r\n");
            return std::string(rest.substr(0, eol));
        }
        return std::string(rest.substr(0, quote));
    };
    if (auto pos = line.find("name"); pos != std::string_view::npos) {
        // The 6 steps over name=" and the 10 below over filename=", so the value starts after the
        // opening quote and runs to the next one.
        head.name = value_after(pos + 6);
    }
    if (auto pos = line.find("filename"); pos != std::string_view::npos) {
        head.file_name = value_after(pos + 10);
    }
}

decode_status decode_chunked(std::string_view in, std::string& out, std::size_t limit, std::size_t& consumed) {
    std::size_t pos = 0;
    // Stays zero unless the result is done. On any other result out may already hold earlier
    // chunks, so a caller that retries with more input must first restore out.
    consumed = 0;
    while (true) {
        std::string_view line = codecNextLine(in, pos);
        if (line.empty()) {
            return decode_status::incomplete;
        }
        // The limit covers what out held on entry too, and out must not be longer than limit then,
        // or this unsigned subtraction wraps.
        const auto announced = read_chunk_size(line, limit - out.size());
        if (announced.size < 0) {
            return decode_status::invalid;
        }
        if (announced.too_large) {
            return decode_status::too_large;
        }
        if (announced.size == 0) {
            // Trailer fields up to the empty line.
            while (true) {
                std::string_view trailer = codecNextLine(in, pos);
                if (trailer.empty()) {
                    return decode_status::incomplete;
                }
                if (trailer == "\r\n") {
                    consumed = pos;
                    return decode_status::done;
                }
            }
        }
        auto usize = static_cast<std::size_t>(announced.size);
        // Waits for the data and its CR LF together, so a chunk is appended whole or not at all.
        // For "5\r\nhello\r\n0\r\n\r\n", pos is 3 here and 7 bytes are needed; pos then goes to
        // 10, 13 and 15, and consumed is 15.
        if (in.size() - pos < usize + 2) {
            return decode_status::incomplete;
        }
        if (in.substr(pos + usize, 2) != "\r\n") {
            return decode_status::invalid;
        }
        out.append(in.substr(pos, usize));
        pos += usize + 2;
    }
}

decode_status decode_multipart(std::string_view in, std::string_view boundary, std::string& out, std::size_t limit) {
    if (boundary.empty()) {
        return decode_status::invalid;
    }
    std::size_t pos = 0;
    while (true) {
        // Part head: delimiter lines are skipped, an empty line ends it.
        while (true) {
            std::string_view line = codecNextLine(in, pos);
            if (line.empty()) {
                return decode_status::incomplete;
            }
            if (line == "\r\n") {
                break;
            }
            if (line[0] != '-') {
                part_head_t head;
                parse_part_head_line(line, head);
            }
        }
        // The payload has no announced length, so it ends at the first occurrence of boundary
        // after the part's head.
        auto at = in.find(boundary, pos);
        if (at == std::string_view::npos) {
            return decode_status::incomplete;
        }
        std::size_t count = at + boundary.size() - pos;
        // Keeps the unsigned subtraction that follows from wrapping.
        if (count < boundary.size() + 4) {
            return decode_status::invalid;
        }
        std::size_t payload = count - boundary.size() - 4;
        if (payload > limit - out.size()) {
            return decode_status::too_large;
        }
        out.append(in.substr(pos, payload));
        pos += count;
        // What follows the boundary on its line decides the next step: "--" closes the body, and
        // anything else leads to another part's head.
        std::string_view rest = codecNextLine(in, pos);
        if (rest.empty()) {
            return decode_status::incomplete;
        }
        if (rest == "--\r\n") {
            return decode_status::done;
        }
    }
}

}  // namespace marlode
