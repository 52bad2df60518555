/*
 * Turns block data into per-chunk CRCs and checks it against stored ones, on top of an engine
 * picked from a numeric type. The factories lead to one switch: the byte and stream forms first
 * decode a five-byte header into a type and a chunk size. After that an object works either as a
 * running checksum, through update, getValue, writeValue and compare, or on whole buffers. The
 * buffer methods that use the engine restart it for each chunk, so they must not be called in the
 * middle of a running checksum. Types with a checksum size of zero store nothing, and verification
 * accepts any data for them.
 */
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"

#include <vector>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumNull.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileOutputStream.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomHwCrc32c.h"

namespace {

// Going through unsigned char keeps a byte such as 0xFF from being sign-extended, and widening to
// uint32_t first keeps the shift by 24 out of the sign bit of int. The bytes 00 00 02 00 give 512.
uint32_t readBigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

void writeBigEndian32(char* p, uint32_t v) {
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}

// Guards the index into the table of checksum sizes.
bool knownType(int32_t type) { return type >= 0 && type < kWfsChecksumTypeCount; }

}  // namespace

std::shared_ptr<WfsDataChecksum> WfsDataChecksum::newDataChecksum(int32_t type, int32_t bytesPerChecksum) {
    // The chunk size is later a divisor and a loop step, so zero would divide by zero in the chunk
    // counts and keep calculateChunkedSums from advancing.
    if (bytesPerChecksum < 1) {
        return nullptr;
    }
    std::shared_ptr<WcomChecksum> engine;
    switch (type) {
        case WfsChecksumType_CRC32:
            engine = WcomChecksum::newCrc32();
            break;
        case WfsChecksumType_CRC32C:
            engine = WcomChecksum::newCrc32c();
            break;
        case WfsChecksumType_NULL:
            engine = std::make_shared<WfsChecksumNull>();
            break;
        // DEFAULT and MIXED end here too: they name no single algorithm that an engine could be
        // built for.
        default:
            return nullptr;
    }
    return std::make_shared<WfsDataChecksum>(static_cast<WfsChecksumTypeEnum>(type), std::move(engine),
                                             bytesPerChecksum);
}

std::shared_ptr<WfsDataChecksum> WfsDataChecksum::newDataChecksum(const char* bytes, uint64_t length, int64_t offset) {
    // The order matters: the sign is tested before the cast, and offset against length before the
    // subtraction, which could otherwise wrap to a huge unsigned value. With length 7 and offset 3
    // only 4 bytes remain, so the result is null.
    if (bytes == nullptr || offset < 0 || static_cast<uint64_t>(offset) > length ||
        length - static_cast<uint64_t>(offset) < 5) {
        return nullptr;
    }
    // The type byte is read as signed, so 0xFF becomes -1 and is refused as unknown. A stored size
    // of 0x80000000 or more turns negative and fails the lower bound of the factory.
    return newDataChecksum(static_cast<int32_t>(static_cast<signed char>(bytes[offset])),
                           static_cast<int32_t>(readBigEndian32(bytes + offset + 1)));
}

std::shared_ptr<WfsStatus> WfsDataChecksum::newDataChecksum(WfsLocalFileInputStream& stream,
                                                            std::shared_ptr<WfsDataChecksum>& out) {
    char header[5];
    // A header cut short is not a header: nothing of it is taken for a type or a size.
    if (stream.read(header, sizeof(header)) != static_cast<int64_t>(sizeof(header))) {
        // Clears whatever the caller held before, so an old checksum cannot be mistaken for the
        // one in this stream.
        out.reset();
        return std::make_shared<WfsStatus>(WfsCode::ChecksumUnusable,
                                           "Could not create WfsDataChecksum: the checksum header is incomplete", "");
    }
    const int32_t type = static_cast<signed char>(header[0]);
    const auto bytesPerChecksum = static_cast<int32_t>(readBigEndian32(header + 1));
    LOG(INFO) << "bpc " << bytesPerChecksum << "type " << type;
    out = newDataChecksum(type, bytesPerChecksum);
    if (out) {
        return WfsStatus::OK();
    }
    return std::make_shared<WfsStatus>(WfsCode::ChecksumUnusable,
                                       "Could not create WfsDataChecksum of type " + std::to_string(type) +
                                           " with bytesPerChecksum " + std::to_string(bytesPerChecksum),
                                       "");
}

// Checks nothing itself: callers that bypass the factories must pass a non-null engine and a chunk
// size of at least 1.
WfsDataChecksum::WfsDataChecksum(WfsChecksumTypeEnum type, std::shared_ptr<WcomChecksum> engine,
                                 int32_t bytesPerChecksum)
    : type_(type), engine_(std::move(engine)), bytesPerChecksum_(bytesPerChecksum) {}

uint32_t WfsDataChecksum::getValue() { return engine_->getValue(); }

void WfsDataChecksum::reset() {
    engine_->reset();
    pendingBytes_ = 0;
}

void WfsDataChecksum::update(const void* data, int length) {
    if (length < 1) {
        return;
    }
    engine_->update(data, length);
    pendingBytes_ += length;
}

int32_t WfsDataChecksum::getChecksumSize() const { return knownType(type_) ? ChecksumTypeSizes[type_] : 0; }

int64_t WfsDataChecksum::getChecksumSize(int64_t dataLength) const {
    if (dataLength <= 0) {
        return 0;
    }
    // Division rounded up, so a partial tail counts as a chunk: 1000 bytes in chunks of 512 give
    // 1511 / 512 = 2 checksums.
    return (dataLength + bytesPerChecksum_ - 1) / bytesPerChecksum_ * getChecksumSize();
}

std::shared_ptr<std::string> WfsDataChecksum::getHeader() const {
    auto header = std::make_shared<std::string>(5, '\0');
    (*header)[0] = static_cast<char>(ChecksumTypeIds[type_]);
    writeBigEndian32(header->data() + 1, static_cast<uint32_t>(bytesPerChecksum_));
    return header;
}

// Emits the same five bytes as getHeader, type first, which is the order the stream factory reads
// them in.
void WfsDataChecksum::writeHeader(WfsLocalFileOutputStream& stream) const {
    const int32_t id = ChecksumTypeIds[type_];
    stream.write(static_cast<char>(id));
    char size[4];
    writeBigEndian32(size, static_cast<uint32_t>(bytesPerChecksum_));
    stream.write(size, sizeof(size));
    LOG(INFO) << "WfsBlockMetadataHeader::writeHeader type " << id;
    LOG(INFO) << "WfsBlockMetadataHeader::writeHeader bytesPerChecksum " << bytesPerChecksum_;
}

// The caller provides 4 bytes at the output for each started chunk. Afterwards the engine holds
// the CRC of the last chunk, and any earlier running value is gone.
void WfsDataChecksum::calculateChunkedSums(const char* data, int32_t dataOffset, int32_t dataLength, char* sums,
                                           int32_t sumsOffset) {
    if (getChecksumSize() == 0 || dataLength <= 0) {
        return;
    }
    char* out = sums + sumsOffset;
    while (dataLength > 0) {
        // The last step takes what is left: 1000 bytes in chunks of 512 are summed as 512 and then
        // 488.
        const int32_t n = std::min(bytesPerChecksum_, dataLength);
        engine_->reset();
        engine_->update(data + dataOffset, n);
        writeBigEndian32(out, engine_->getValue());
        out += 4;
        dataOffset += n;
        dataLength -= n;
    }
}

std::shared_ptr<WfsStatus> WfsDataChecksum::verifyChunkedSums(const char* data, int64_t dataLength, const char* sums,
                                                              int64_t sumsLength, const std::string& fileName,
                                                              int64_t /*basePosition*/) {
    const int64_t chunks = dataLength <= 0 ? 0 : (dataLength + bytesPerChecksum_ - 1) / bytesPerChecksum_;
    // Comes before the sums are looked at, so empty data or a type without stored checksums passes
    // even with null sums.
    if (chunks <= 0 || getChecksumSize() == 0) {
        return WfsStatus::OK();
    }
    // Ensures that neither path below reads past the sums; surplus bytes are allowed and ignored.
    // Two chunks need at least 8 bytes.
    if (sums == nullptr || sumsLength < 4 * chunks) {
        return std::make_shared<WfsStatus>(WfsCode::InvalidArgument,
                                           "Checksums of " + std::to_string(sumsLength) + " bytes cannot cover " +
                                               std::to_string(chunks) + " chunks of file " + fileName,
                                           "");
    }
    // The position is the start of the failing chunk, counted from the start of data: chunk index
    // 3 with 512-byte chunks reports 1536.
    auto mismatch = [&](int64_t chunk) {
        return std::make_shared<WfsStatus>(WfsCode::ChecksumMismatch,
                                           std::string("Checksum ") + EnumNamesWfsChecksumType[type_] +
                                               " not matched for file " + fileName + " at position " +
                                               std::to_string(chunk * bytesPerChecksum_),
                                           "");
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    if (type_ == WfsChecksumType_CRC32C) {
        // Three chunks at a time as independent instruction streams, compared as they go.
        const size_t bad =
            WcomHwCrc32c::firstMismatch(bytes, static_cast<size_t>(dataLength), static_cast<size_t>(bytesPerChecksum_),
                                        reinterpret_cast<const uint8_t*>(sums));
        // An index below the chunk count names the first bad chunk; any other result means all
        // matched. This path leaves the engine's running state alone.
        if (bad < static_cast<size_t>(chunks)) {
            return mismatch(static_cast<int64_t>(bad));
        }
        return WfsStatus::OK();
    }
    for (int64_t i = 0; i < chunks; ++i) {
        const int64_t n = std::min<int64_t>(bytesPerChecksum_, dataLength - i * bytesPerChecksum_);
        engine_->reset();
        engine_->update(data + i * bytesPerChecksum_, static_cast<int>(n));
        // The last, partial chunk is checked as well: a corrupted tail is a corruption.
        if (engine_->getValue() != readBigEndian32(sums + 4 * i)) {
            return mismatch(i);
        }
    }
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsDataChecksum::writeValue(char* buffer, int32_t offset, bool resetAfter, int32_t& count) {
    const int32_t size = getChecksumSize();
    // With nothing to store, the buffer stays untouched and resetAfter has no effect.
    if (size <= 0) {
        count = 0;
        return WfsStatus::OK();
    }
    // The value has to be taken before the reset, which discards it.
    writeBigEndian32(buffer + offset, getValue());
    if (resetAfter) {
        reset();
    }
    count = size;
    return WfsStatus::OK();
}

// Leaves the running value in place, so the caller resets before starting the next chunk. Types
// without a stored checksum match without the buffer being read.
bool WfsDataChecksum::compare(const char* buffer, int32_t offset) {
    switch (type_) {
        case WfsChecksumType_CRC32:
        case WfsChecksumType_CRC32C:
            return readBigEndian32(buffer + offset) == engine_->getValue();
        case WfsChecksumType_NULL:
        case WfsChecksumType_DEFAULT:
        case WfsChecksumType_MIXED:
            return true;
        default:
            return false;
    }
}

// Compares the configuration only, not the running values; a null argument is unequal.
bool WfsDataChecksum::equals(const std::shared_ptr<WfsDataChecksum>& other) const {
    return other && other->bytesPerChecksum_ == bytesPerChecksum_ && other->type_ == type_;
}
