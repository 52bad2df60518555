#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class WfsDataChecksum;

// Produces a block's checksum meta file (see WfsBlockMetaFile) from the block's bytes as they
// come, in pieces of any size: the header first, then one big-endian CRC-32C per 512 bytes.
// Whole chunks are checksummed in place; only an unfinished chunk is copied. Checksums go
// out in batches of 4096 (16384 bytes) through the caller's sink.
//
// drain() also emits the checksum of the unfinished chunk and what is batched, without
// forgetting either: restore() goes back to a state saved before the drain, so a writer that
// made its checksums visible early can take back exactly what the drain emitted and go on.
// One user at a time.
class WfsChecksumFileBuilder {
public:
    // Takes the next bytes of the file; false stops the builder's call with false.
    using Sink = std::function<bool(const char* bytes, int64_t length)>;

    static constexpr int32_t kChunk = 512;
    static constexpr int32_t kCrcBufferSize = 16384;

    WfsChecksumFileBuilder();
    // With the given chunk checksum, which must be a CRC-32C over 512-byte chunks, since the
    // header says so (a caller may bring one whose engine it controls).
    explicit WfsChecksumFileBuilder(std::shared_ptr<WfsDataChecksum> checksum);

    // The next `length` data bytes (any length a 64-bit count holds).
    bool write(const char* data, int64_t length, const Sink& sink);
    // Checksums already computed for whole chunks (4 bytes each, big-endian), as when a
    // block is cut at a chunk boundary. Only where no unfinished chunk is pending.
    bool appendSums(const char* sums, int64_t length, const Sink& sink);
    // Emits the header when nothing was emitted yet (an empty block's file), the unfinished
    // chunk's checksum and every batched checksum.
    bool drain(const Sink& sink);
    // Back to the fills recorded before a drain; the buffers still hold their bytes.
    void restore(int32_t chunkFill, int32_t crcFill);

    int32_t getChunkFill() const { return chunkFill_; }
    int32_t getCrcFill() const { return crcFill_; }

private:
    bool start(const Sink& sink);
    bool writeCrc(const char* bytes, int32_t n, const Sink& sink);
    bool emitCrcBuffer(const Sink& sink);

    std::shared_ptr<WfsDataChecksum> checksum_;
    std::array<char, kChunk> chunk_{};
    int32_t chunkFill_ = 0;
    std::array<char, kCrcBufferSize> crcs_{};
    int32_t crcFill_ = 0;
    bool started_ = false;
};
