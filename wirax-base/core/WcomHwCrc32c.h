#pragma once

#include <cstddef>
#include <cstdint>

#include "wirax-base/core/WcomChecksum.h"
#include "wirax-base/core/WcomCrcFold.h"

// CRC-32C through the processor's SSE4.2 CRC-32C instruction (no table). Create it only
// when available() is true.
class WcomHwCrc32c : public WcomChecksum {
public:
    WcomHwCrc32c() = default;

    uint32_t getValue() override { return ~crc_; }
    void reset() override { crc_ = 0xFFFFFFFFu; }
    void update(const void* data, int length) override;

    // True when the processor reports SSE4.2 (CPUID leaf 1, ECX bit 20).
    static bool available();
    // Folds 1 to 7 bytes in with the 8-, 16- and 32-bit instruction forms; other counts
    // change nothing.
    static uint32_t updateInt64(uint32_t reg, const uint8_t* data, size_t length);
    // Register update over any number of bytes, by the update of the processor's carry-less
    // multiply level (updateAt), chosen once.
    static uint32_t updateRegister(uint32_t reg, const uint8_t* data, size_t length);
    // The register update for a processor of the given level (kNone: the instruction alone),
    // the same value at every level. Only for a level the processor has (WcomCrcFold::level()
    // or below).
    using Update = uint32_t (*)(uint32_t reg, const uint8_t* data, size_t length);
    static Update updateAt(WcomCrcFold::Level level);
    // The CRC-32C of each `chunkSize`-byte chunk of the data (the last one possibly
    // shorter) into values[0 .. ceil(length / chunkSize)). With 256-bit or wider carry-less
    // multiply and chunk sizes that are multiples of 64, each chunk is folded on its own
    // (WcomCrcFold::chunkValues32c); otherwise three chunks at a time as three independent
    // instruction streams, so the instruction's latency is hidden. Falls back to the
    // table-driven CRC without SSE4.2.
    static void chunkValues(const uint8_t* data, size_t length, size_t chunkSize, uint32_t* values);
    // Checks the chunks against their stored CRC-32Cs, big-endian, 4 bytes per chunk at
    // sums (which must cover every chunk, the last one possibly shorter). Returns the index
    // of the first chunk whose CRC differs, or the number of chunks when all match. The
    // same kernels as chunkValues, each batch compared as soon as it is done.
    static size_t firstMismatch(const uint8_t* data, size_t length, size_t chunkSize, const uint8_t* sums);
    // Multiplication modulo the CRC-32C polynomial by a fixed factor in one carry-less
    // multiply (values reflected, 0x80000000 is 1): prepare the factor once, then
    // multiplyPrepared(a, prepareFactor(f)) = a * f mod P. Only when multiplyAvailable().
    static bool multiplyAvailable();
    static uint32_t prepareFactor(uint32_t factor);
    static uint32_t multiplyPrepared(uint32_t a, uint32_t key);

private:
    uint32_t crc_ = 0xFFFFFFFFu;
};
