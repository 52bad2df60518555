#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/checksum/WfsChecksumType.h"
#include "wirax-base/core/WcomChecksum.h"

class WfsStatus;
class WfsLocalFileInputStream;
class WfsLocalFileOutputStream;

// The chunked checksum of block data: one checksum of the given type per
// bytesPerChecksum bytes, the last chunk possibly shorter. Computes and verifies the
// chunk checksums of a buffer and reads and writes the 5-byte header body (type id byte,
// big-endian chunk size) of the checksum meta format. The engine holds running state, so
// one object serves one user at a time.
class WfsDataChecksum : public WcomChecksum {
public:
    // Null when bytesPerChecksum < 1 or the type is not NULL, CRC32 or CRC32C.
    static std::shared_ptr<WfsDataChecksum> newDataChecksum(int32_t type, int32_t bytesPerChecksum);
    // From a header body at `offset`; null when it does not lie wholly inside the bytes.
    static std::shared_ptr<WfsDataChecksum> newDataChecksum(const char* bytes, uint64_t length, int64_t offset);
    // From a header body read at the stream's position: 30044 when the stream ends early
    // or the header names no usable checksum; `out` is replaced in every case.
    static std::shared_ptr<WfsStatus> newDataChecksum(WfsLocalFileInputStream& stream,
                                                      std::shared_ptr<WfsDataChecksum>& out);

    WfsDataChecksum(WfsChecksumTypeEnum type, std::shared_ptr<WcomChecksum> engine, int32_t bytesPerChecksum);

    uint32_t getValue() override;
    void reset() override;
    void update(const void* data, int length) override;

    std::shared_ptr<std::string> getHeader() const;
    void writeHeader(WfsLocalFileOutputStream& stream) const;

    // Writes the big-endian checksum of each chunk of data[dataOffset, +dataLength) at
    // sums + sumsOffset, 4 bytes per chunk.
    void calculateChunkedSums(const char* data, int32_t dataOffset, int32_t dataLength, char* sums, int32_t sumsOffset);
    // OK when every chunk of the data, the last partial one included, matches its stored
    // big-endian checksum. 30045 naming the chunk's offset in the data at the first
    // mismatch; 30004 when the sums hold fewer than 4 bytes per chunk.
    std::shared_ptr<WfsStatus> verifyChunkedSums(const char* data, int64_t dataLength, const char* sums,
                                                 int64_t sumsLength, const std::string& fileName, int64_t basePosition);

    // Stores the current value big-endian at buffer[offset]; count = bytes stored.
    std::shared_ptr<WfsStatus> writeValue(char* buffer, int32_t offset, bool reset, int32_t& count);
    bool compare(const char* buffer, int32_t offset);
    bool equals(const std::shared_ptr<WfsDataChecksum>& other) const;

    WfsChecksumTypeEnum getChecksumType() const { return type_; }
    int32_t getBytesPerChecksum() const { return bytesPerChecksum_; }
    int32_t getChecksumSize() const;
    // Bytes of stored checksums that cover `dataLength` bytes of data.
    int64_t getChecksumSize(int64_t dataLength) const;

private:
    WfsChecksumTypeEnum type_;
    std::shared_ptr<WcomChecksum> engine_;
    int32_t bytesPerChecksum_;
    int32_t pendingBytes_ = 0;
};
