#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The per-block and per-file steps of the two file checksums computed from the chunk CRCs
// of the blocks' checksum meta files: MD5-of-MD5-of-CRC and COMPOSITE-CRC (CRC-32C of the
// whole file). Results are 0, or -1 when the inputs cannot give a correct checksum; a
// checksum that would be wrong is never reported. Stateless apart from the chunk size.
class WfsBlockChecksum {
public:
    WfsBlockChecksum(int32_t bytesPerCrc, int32_t crcPerBlockUnused);

    // Bytes of chunk CRCs of a block of n bytes: ((n - 1) / bytesPerCrc) * 4 + 4.
    int64_t getChecksumSize(int64_t blockLength) const;
    // out = MD5 of bytes[0, length).
    int computeMd5Crc(const char* bytes, int64_t length, std::shared_ptr<std::string>& out) const;
    // out = MD5 of the per-block MD5s padded with zero bytes to the smallest power of two
    // of at least 32 bytes.
    int makeMd5CrcResult(std::stringstream& blockMd5s, std::shared_ptr<std::string>& out) const;
    // out = the 4-byte big-endian CRC-32C of a block of blockLength bytes, composed from its
    // chunk CRCs. -1 when crcsLength holds fewer CRCs than the block has chunks.
    int computeCompositeCrc(const char* crcs, int64_t crcsLength, int64_t blockLength,
                            std::shared_ptr<std::string>& out) const;
    // out = the CRC-32C of the file, composed from one big-endian CRC per block and the
    // blocks' lengths. The last block counts only up to the file length. -1 when the CRCs
    // are fewer than the blocks, a length is negative, the blocks do not cover the file
    // length, or the composer refuses.
    int makeCompositeCrcResult(int64_t fileLength, const char* blockCrcs, int64_t blockCrcsLength,
                               const std::shared_ptr<std::vector<int64_t>>& lengths, uint32_t& out) const;

private:
    int32_t bytesPerCrc_;
    int32_t crcPerBlockUnused_;
};
