// Feeds arbitrary multipart bodies to the part reader: the first line is the boundary,
// the rest the body. The payload it returns must fit the limit and come from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coroutine/coro_http/body_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto eol = bytes.find('\n');
    std::string boundary = bytes.substr(0, eol == std::string::npos ? bytes.size() : eol);
    std::string body = eol == std::string::npos ? std::string() : bytes.substr(eol + 1);
    std::string out;
    const std::size_t limit = 2048;
    (void)marlode::decode_multipart(body, boundary, out, limit);
    if (out.size() > limit || out.size() > body.size()) {
        abort();
    }
    marlode::part_head_t head;
    marlode::parse_part_head_line(body.substr(0, body.find("\r\n")), head);
    if (head.name.size() > body.size() || head.file_name.size() > body.size()) {
        abort();
    }
    return 0;
}
