// Feeds arbitrary text to the Base64 decoder with an exactly sized heap output (so the
// sanitizer sees any write past the capacity) and checks the decoder's own contract:
// results in range, a zero byte after the data or at the start on failure, and decoded
// bytes that encode back to text decoding to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "wirax-base/core/WcomBase64Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) {
        return 0;
    }
    // First byte picks the capacity: 0 (no limit, buffer sized for the worst case) or 1..255.
    const int capacityChoice = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int n = static_cast<int>(size - 1);
    const int capacity = capacityChoice == 0 ? 0 : capacityChoice;
    const size_t bufferSize = capacity == 0 ? static_cast<size_t>(n) / 4 * 3 + 1 : static_cast<size_t>(capacity);
    auto out = std::make_unique<unsigned char[]>(bufferSize);
    const int result = WcomBase64Util::base64Decode(out.get(), text, n, capacity);
    if (result < -3 || result == -1) {
        abort();
    }
    if (result < 0) {
        if (out[0] != 0) {
            abort();
        }
        return 0;
    }
    if (static_cast<size_t>(result) >= bufferSize || out[static_cast<size_t>(result)] != 0) {
        abort();
    }
    // Re-encode and decode again: the same bytes come back.
    std::string encoded(static_cast<size_t>(WcomBase64Util::base64EncodeMaxLength(result)), '\0');
    const int written = WcomBase64Util::base64Encode(out.get(), result, encoded.data());
    if (written % 4 != 0 || written + 1 > static_cast<int>(encoded.size())) {
        abort();
    }
    auto again = std::make_unique<unsigned char[]>(static_cast<size_t>(result) + 1);
    const int back = WcomBase64Util::base64Decode(again.get(), encoded.data(), written, result + 1);
    if (back != result || std::memcmp(again.get(), out.get(), static_cast<size_t>(result)) != 0) {
        abort();
    }
    return 0;
}
