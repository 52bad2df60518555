/*
 * Cuts a byte stream into 512-byte chunks and sends their CRCs to a sink behind a fixed header.
 * Two buffers carry state between calls: chunk_ holds the bytes of an unfinished chunk, and crcs_
 * holds checksums not yet sent. A full batch is sent at once, so between successful calls there is
 * room for at least one more checksum.
 */
#include "wfs-common-nextarch/core/checksum/WfsChecksumFileBuilder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumType.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"

WfsChecksumFileBuilder::WfsChecksumFileBuilder()
    : WfsChecksumFileBuilder(WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, kChunk)) {}

WfsChecksumFileBuilder::WfsChecksumFileBuilder(std::shared_ptr<WfsDataChecksum> checksum)
    : checksum_(std::move(checksum)) {}

bool WfsChecksumFileBuilder::start(const Sink& sink) {
    if (started_) return true;
    // Set before the sink runs, so a header the sink refused is not sent again by a later call.
    started_ = true;
    return sink(WfsConstant::CHECKSUM_HEADER_DEFAULT, WfsConstant::CHECKSUM_HEADER_SIZE);
}

bool WfsChecksumFileBuilder::emitCrcBuffer(const Sink& sink) {
    const int32_t n = crcFill_;
    // Only the fill is reset. The bytes stay in crcs_, which is what lets restore() bring the
    // batch back.
    crcFill_ = 0;
    return n == 0 || sink(crcs_.data(), n);
}

bool WfsChecksumFileBuilder::writeCrc(const char* bytes, int32_t n, const Sink& sink) {
    checksum_->reset();
    checksum_->update(bytes, n);
    const uint32_t value = checksum_->getValue();
    checksum_->reset();
    for (int shift = 24; shift >= 0; shift -= 8) crcs_[crcFill_++] = static_cast<char>(value >> shift);
    return crcFill_ < kCrcBufferSize || emitCrcBuffer(sink);
}

bool WfsChecksumFileBuilder::write(const char* data, int64_t length, const Sink& sink) {
    if (!start(sink)) return false;
    if (length <= 0) return true;
    // Completes a pending chunk first. After a write of 700 bytes, 188 are pending; a next write
    // of 400 uses 324 to finish that chunk and leaves 76 for the end of this method.
    if (chunkFill_ > 0) {
        const int64_t n = std::min<int64_t>(kChunk - chunkFill_, length);
        std::memcpy(chunk_.data() + chunkFill_, data, static_cast<size_t>(n));
        chunkFill_ += static_cast<int32_t>(n);
        data += n;
        length -= n;
        if (chunkFill_ < kChunk) return true;
        chunkFill_ = 0;
        if (!writeCrc(chunk_.data(), kChunk, sink)) return false;
    }
    // Whole chunks straight from the caller's bytes into the free room of the batch.
    while (length >= kChunk) {
        // There is room for 1 to 4096 checksums here, so the loop always advances and one pass
        // covers at most 2 MiB, which fits the 32-bit count.
        const int64_t room = (kCrcBufferSize - crcFill_) / 4;
        const int64_t chunks = std::min(room, length / kChunk);
        const auto bytes = static_cast<int32_t>(chunks * kChunk);
        checksum_->calculateChunkedSums(data, 0, bytes, crcs_.data(), crcFill_);
        crcFill_ += static_cast<int32_t>(chunks * 4);
        data += bytes;
        length -= bytes;
        if (crcFill_ == kCrcBufferSize && !emitCrcBuffer(sink)) return false;
    }
    if (length > 0) {
        std::memcpy(chunk_.data(), data, static_cast<size_t>(length));
        chunkFill_ = static_cast<int32_t>(length);
    }
    return true;
}

bool WfsChecksumFileBuilder::appendSums(const char* sums, int64_t length, const Sink& sink) {
    // Whole checksums only, so that crcFill_ stays a multiple of 4; a pending chunk would put
    // these checksums ahead of its own.
    if (chunkFill_ != 0 || length < 0 || length % 4 != 0) return false;
    if (!start(sink)) return false;
    while (length > 0) {
        const int64_t n = std::min<int64_t>(kCrcBufferSize - crcFill_, length);
        std::memcpy(crcs_.data() + crcFill_, sums, static_cast<size_t>(n));
        crcFill_ += static_cast<int32_t>(n);
        sums += n;
        length -= n;
        if (crcFill_ == kCrcBufferSize && !emitCrcBuffer(sink)) return false;
    }
    return true;
}

bool WfsChecksumFileBuilder::drain(const Sink& sink) {
    if (!start(sink)) return false;
    if (chunkFill_ > 0) {
        const int32_t n = chunkFill_;
        chunkFill_ = 0;
        if (!writeCrc(chunk_.data(), n, sink)) return false;
    }
    return emitCrcBuffer(sink);
}

// Works only if nothing was written since the drain. With 100 bytes pending and 40 batched, the
// drain sends 44; restore(100, 40) makes the 40 pending again, and a later emission repeats them.
// started_ is not taken back, so the header is not repeated.
void WfsChecksumFileBuilder::restore(int32_t chunkFill, int32_t crcFill) {
    chunkFill_ = chunkFill;
    crcFill_ = crcFill;
}
