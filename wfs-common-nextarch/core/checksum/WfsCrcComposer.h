#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

// Folds a sequence of CRCs of consecutive byte runs into the CRC of the whole run. The
// length given most often (the chunk or block size) is the hint: composing a CRC of that
// length takes one carry-less multiply instead of a modular power. One user at a time.
class WfsCrcComposer {
public:
    static std::shared_ptr<WfsCrcComposer> newCrcComposer(uint32_t polynomial, int64_t bytesPerCrcHint);
    // CRC-32C.
    static std::shared_ptr<WfsCrcComposer> newCrcComposer(int64_t bytesPerCrcHint);

    WfsCrcComposer(uint32_t polynomial, uint32_t hintMonomial, int64_t bytesPerCrcHint, int64_t stripeLength);

    // Appends the CRC of `length` more bytes: 0, or -1 (with a warning) for a negative
    // length or a stripe overrun.
    int update(uint32_t crc, int64_t length);
    // Appends the big-endian CRCs in bytes[offset, offset + length), each of bytesPerCrc
    // bytes of data: 0, or -1 when length is not a multiple of 4 or an update fails.
    int update(const char* bytes, int32_t offset, int32_t length, int64_t bytesPerCrc);
    // The big-endian CRC of each finished stripe (4 bytes each; empty when nothing was
    // composed).
    std::shared_ptr<std::string> digest();

private:
    uint32_t polynomial;
    uint32_t hintMonomial;
    int64_t bytesPerCrcHint;
    int64_t stripeLength;
    uint32_t compositeCrc = 0;
    int64_t positionInStripe = 0;
    std::ostringstream digestBytes;
    // hintMonomial prepared for the one-multiply product; 0 when that is not available.
    uint32_t hintKey_ = 0;
    bool fastHint_ = false;
};
