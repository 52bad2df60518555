#pragma once

#include <cstdint>
#include <memory>

class WfsStatus;

// The checksum meta file of a block: the 7-byte header (version 1, type CRC32C, 512 bytes
// per checksum, big-endian) and one big-endian CRC-32C per 512-byte chunk of the block,
// the last chunk possibly shorter. Readers check the header and the file's length against
// the block's length before they take any checksum from it. Stateless; any thread.
class WfsBlockMetaFile {
public:
    // 7 + 4 * ceil(blockLength / 512); -1 for a negative length.
    static int64_t expectedSize(int64_t blockLength);
    // File offset of the checksum of the chunk holding block offset `position`.
    static int64_t checksumOffset(int64_t position);
    // OK when the first 7 bytes are the header every block writer writes; 30044 otherwise
    // (also when fewer than 7 bytes are given).
    static std::shared_ptr<WfsStatus> checkHeader(const char* bytes, int64_t length);
    // Checks a whole meta file of a block of `blockLength` bytes: the header, then its
    // length against expectedSize. On OK, sums points at the first chunk checksum and
    // sumsLength counts the checksum bytes; on failure (30044) both are cleared.
    static std::shared_ptr<WfsStatus> readSums(const char* meta, int64_t metaLength, int64_t blockLength,
                                               const char*& sums, int64_t& sumsLength);
};
