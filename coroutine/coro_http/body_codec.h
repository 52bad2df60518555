#pragma once

#include <cstddef>
#include <cstdint>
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
// optionally followed by blanks and a ";" extension. -1 when malformed or above 2^60.
int64_t parse_chunk_size(std::string_view line);

// Fills name and file_name from one part-head line that holds them.
void parse_part_head_line(std::string_view line, part_head_t& head);

enum class decode_status { done, incomplete, invalid, too_large };

// Decodes a whole chunked body (trailer fields allowed and skipped). Appends at most
// limit bytes of data to out; consumed receives the bytes used, trailers included.
decode_status decode_chunked(std::string_view in, std::string& out, std::size_t limit, std::size_t& consumed);

// Decodes a whole multipart body delimited by boundary (which starts with its two
// dashes): the parts' payloads, back to back, at most limit bytes.
decode_status decode_multipart(std::string_view in, std::string_view boundary, std::string& out, std::size_t limit);

}  // namespace marlode
