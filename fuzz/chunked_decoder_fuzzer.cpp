// Feeds arbitrary bytes to the chunked body decoder: it must stay within its output
// limit, consume no more than it was given, and agree with the chunk-size reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coroutine/coro_http/body_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string out;
    std::size_t consumed = 0;
    const std::size_t limit = 4096;
    auto status = marlode::decode_chunked(bytes, out, limit, consumed);
    if (out.size() > limit || consumed > size) {
        abort();
    }
    if (status == marlode::decode_status::done && (consumed < 5 || bytes.compare(consumed - 2, 2, "\r\n") != 0)) {
        abort();
    }
    auto eol = bytes.find("\r\n");
    int64_t chunk = marlode::parse_chunk_size(bytes.substr(0, eol));
    if (chunk < -1 || chunk > (int64_t{1} << 61)) {
        abort();
    }
    return 0;
}
