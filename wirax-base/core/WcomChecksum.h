#pragma once

#include <cstdint>
#include <memory>

// A running 32-bit checksum (CRC-32 or CRC-32C) over bytes fed in pieces. Each object
// belongs to one caller and is not shared between threads.
class WcomChecksum {
public:
    // The finished checksum of everything fed so far; feeding may go on afterwards.
    virtual uint32_t getValue() = 0;
    // Starts again, as if nothing had been fed.
    virtual void reset() = 0;
    // Feeds `length` bytes; a length of 0 or less changes nothing.
    virtual void update(const void* data, int length) = 0;
    virtual ~WcomChecksum() = default;

    // A CRC-32C object: the instruction-driven one when the processor has SSE4.2.
    static std::shared_ptr<WcomChecksum> newCrc32c();
    // A CRC-32 object (the zlib/gzip model).
    static std::shared_ptr<WcomChecksum> newCrc32();
};
