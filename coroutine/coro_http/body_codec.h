#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The byte-level rules of chunked and multipart response bodies, shared by the client's
// readers and by whole-buffer decoders (used where the body is already in memory).

namespace marlode {

// The result of reading one part's head of a multipart body.
struct part_head_t {
    std::error_code error;
    std::string name;
    std::string file_name;
};

// The size on a chunk-size line (with or without its CR LF): hexadecimal digits,
// optionally followed by blanks and extensions (";" a token, perhaps "=" a token or a quoted
// string, blanks around each). -1 when malformed or above 2^60.
int64_t parse_chunk_size(std::string_view line);

// What one chunk-size line announces, read against what the body may still take (left
// bytes): the size, -1 when the line is no chunk-size line (parse_chunk_size), and whether
// the size passes what is left; a line of at most sixteen digits whose size passes 2^60
// passes any bound (its size then reads INT64_MAX). A chunk that passes it fails the body as
// too large as soon as its size line is read, before any byte of it comes: every reader of a
// chunked body reads its sizes here.
struct chunk_size_reading {
    int64_t size = -1;
    bool too_large = false;
};
chunk_size_reading read_chunk_size(std::string_view line, uint64_t left);

// Fills name and file_name from one part-head line that holds them.
void parse_part_head_line(std::string_view line, part_head_t& head);

enum class decode_status { done, incomplete, invalid, too_large };

// Decodes a whole chunked body (trailer fields allowed and skipped). Appends at most
// limit bytes of data to out; consumed receives the bytes used, trailers included.
decode_status decode_chunked(std::string_view in, std::string& out, std::size_t limit, std::size_t& consumed);

// A chunked body read as its bytes come, in pieces of any size (the bytes as they are on the
// wire, framing and all), against the bound of what the request can take: the chunks' data
// goes to the sink as it comes, and a chunk whose size passes what is left fails as soon as
// its size line is whole, whatever follows. Lines end in CRLF, as for the client's own
// reader; bytes after the body's end are not the body's and are left alone. One body per
// object; not shared between threads.
class chunked_body_reading {
public:
    using sink = std::function<bool(std::string_view data)>;  // false stops the body

    explicit chunked_body_reading(uint64_t body_bound) : left_(body_bound) {}
    // The next bytes. incomplete until the body's last line; done after it; invalid for a
    // framing that cannot be read (or a sink that stopped); too_large as above. Once done or
    // failed, every later call gives the same.
    decode_status feed(std::string_view bytes, const sink& to);
    decode_status status() const { return status_; }

private:
    enum class place { size_line, data, data_end, trailer, end };
    bool take_line(std::string_view& in);

    place place_ = place::size_line;
    decode_status status_ = decode_status::incomplete;
    std::string line_;  // the line not yet whole, at most a head's bound
    uint64_t chunk_left_ = 0;
    uint64_t left_;
};

// Decodes a whole multipart body delimited by boundary (which starts with its two
// dashes): the parts' payloads, back to back, at most limit bytes.
decode_status decode_multipart(std::string_view in, std::string_view boundary, std::string& out, std::size_t limit);

}  // namespace marlode
