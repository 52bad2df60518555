/*
 * Reads a cloud block so that a successful read hands back only bytes that matched their stored
 * CRC-32C checksums. init must succeed first: it settles the block type and checks the length and
 * header of the meta objects that cover the block. A read is then bounded by the block's length,
 * split over slices if the block is composed, and widened to whole checksum chunks. For each piece
 * the stored checksums and the data are fetched and compared, and both are fetched again after a
 * mismatch. The synchronous methods mostly wait on their coroutine twins, and reads leave the
 * members set by init unchanged.
 */
#include "wfs-common-nextarch/core/io/WfsCloudBlockVerifyChecksum.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <algorithm>
#include <cstring>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"

namespace {
// Checksums can only be recomputed over whole chunks from their first byte, so every verified read
// is aligned to this size. It has to be the same constant that verifySums gives to the checksum
// object.
constexpr int64_t kVerifyChunk = WfsConstant::BYTES_PER_CHECKSUM_DEFAULT;

std::shared_ptr<WfsStatus> verifySums(const char* data, int64_t dataLength, const char* sums, int64_t sumsLength) {
    auto checksum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, WfsConstant::BYTES_PER_CHECKSUM_DEFAULT);
    return checksum->verifyChunkedSums(data, dataLength, sums, sumsLength, "", 0);
}
// compareChecksum without its warning, for a first of two readings of the stored checksums.
bool sumsMatch(const char* data, int64_t dataLength, const char* sums, int64_t sumsLength) {
    return verifySums(data, dataLength, sums, sumsLength)->ok();
}
}  // namespace

// The block must not be null. It is passed on without a move because realBlockSize still reads it
// after the base class has been built.
WfsCloudBlockVerifyChecksum::WfsCloudBlockVerifyChecksum(std::shared_ptr<WfsCloudBackendService> service,
                                                         const std::shared_ptr<WfsExtendedBlock>& block,
                                                         std::shared_ptr<WdoOperationOptions> operationOptions)
    : WfsCloudBlock(std::move(service), block, std::move(operationOptions), true),
      realBlockSize(block->getNumBytes()) {}

WfsCloudBlockVerifyChecksum::WfsCloudBlockVerifyChecksum(std::shared_ptr<WfsCloudBackendService> service,
                                                         const std::shared_ptr<WfsBlockInfo>& block,
                                                         std::shared_ptr<WdoOperationOptions> operationOptions)
    : WfsCloudBlock(std::move(service), block, std::move(operationOptions), true),
      realBlockSize(static_cast<int64_t>(block->getSize())) {}

// Accepts a meta object whose length fits either the block's share of the data object or the whole
// object, since a last slice may run on past the block's end. Only the length and the header are
// checked here; the checksums themselves are compared when data is read.
std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::checkMetaFile(const std::shared_ptr<WfsKvyFileStatus>& meta,
                                                                      int64_t dataLength, int64_t objectLength) {
    const int64_t expected = WfsBlockMetaFile::expectedSize(dataLength);
    if (meta->length != expected && meta->length != WfsBlockMetaFile::expectedSize(objectLength)) {
        return WfsStatus::IOError("Crc file " + shown(meta->path) + " holds " + std::to_string(meta->length) +
                                  " bytes, not the " + std::to_string(expected) + " of " + std::to_string(dataLength) +
                                  " data bytes");
    }
    // This costs one extra object read per meta object during init, but a header of another format
    // is then reported before any of its checksums are used.
    char header[WfsConstant::CHECKSUM_HEADER_SIZE];
    auto status = readObject(meta->path, header, 0, sizeof(header));
    if (!status->ok()) return status;
    status = WfsBlockMetaFile::checkHeader(header, sizeof(header));
    if (!status->ok()) {
        // The inner message is kept as the detail, so the error names both the meta object and
        // what was wrong with its header.
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Invalid crc file header in " + shown(meta->path),
                                           status->getMessage());
    }
    return WfsStatus::OK();
}

// The base init has to come first, as it sets blockType and slices, which choose the branch below.
// A missing meta object is an error here, because nothing could be verified without it.
std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::init() {
    auto status = WfsCloudBlock::init();
    if (!status->ok()) return status;
    if (blockType == kNormalBlock) {
        initCrcFile();
        if (!crcFileStatus) return WfsStatus::IOError("Failed to find meta file for block " + *blockId);
        // Both lengths are realBlockSize, so a normal block has just one acceptable meta length.
        // Its reads pass the same pair and therefore never extend past the block's end.
        status = checkMetaFile(crcFileStatus, realBlockSize, realBlockSize);
        if (!status->ok()) return status;
    } else {
        int64_t start = 0;
        for (const auto& slice : *slices) {
            // Slices that begin at or after the block's end hold none of its bytes and need no
            // meta object. With a realBlockSize of 250 and four slices of 100, the lengths checked
            // are 100, 100 and 50, and the fourth slice is skipped.
            if (start >= realBlockSize) break;
            if (!slice->crcFileStatus) {
                return WfsStatus::IOError("Failed to find meta file for block " + *blockId + " slice " +
                                          std::to_string(slice->index));
            }
            status = checkMetaFile(slice->crcFileStatus, std::min(realBlockSize - start, slice->size), slice->size);
            if (!status->ok()) return status;
            start += slice->size;
        }
    }
    VLOG(99) << "Cloud block " << *blockId << " numBytes " << numBytes << " realBlockSize " << realBlockSize;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::read(char* buffer, int64_t offset, int64_t length) {
    return pread(buffer, offset, length);
}

std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::pread(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncPread(buffer, offset, length));
}

// The range is bounded by numBytes, while the checksum step below works with realBlockSize. The
// lambdas capture this, so the block and the buffer must both outlive the returned task.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockVerifyChecksum::asyncPread(char* buffer, int64_t offset,
                                                                                         int64_t length) {
    // Not a coroutine itself: the bounded read's task takes its arguments by value.
    if (blockType == kNormalBlock) {
        return readBounded(buffer, offset, length, numBytes,
                           "Invalid range to read normal cloud block " + shown(blockId),
                           [this](char* into, int64_t at, int64_t n) { return asyncPreadNormalBlock(into, at, n); });
    }
    if (blockType == kComposedBlock) {
        return readBounded(buffer, offset, length, numBytes,
                           "Invalid range to read composed cloud block " + shown(blockId),
                           [this](char* into, int64_t at, int64_t n) { return asyncPreadComposedBlock(into, at, n); });
    }
    // blockType starts at -1, so a block still holding that value ends here instead of being read
    // as one of the two kinds.
    return ready(WfsStatus::InvalidArgument("Unknown block type"));
}

// Goes straight to the coroutine without the bounds check of asyncPread, so the caller must pass a
// range that is already inside the block. The same holds for preadComposedBlock.
std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::preadNormalBlock(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncPreadNormalBlock(buffer, offset, length));
}

std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::preadComposedBlock(char* buffer, int64_t offset,
                                                                           int64_t length) {
    return fluxcoro::coro::syncAwait(asyncPreadComposedBlock(buffer, offset, length));
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockVerifyChecksum::asyncPreadNormalBlock(char* buffer,
                                                                                                    int64_t offset,
                                                                                                    int64_t length) {
    if (length == 0) co_return WfsStatus::OK();
    co_return co_await asyncPreadAndVerifyChecksum(blockPath, crcFileStatus, buffer, offset, length, realBlockSize,
                                                   realBlockSize);
}

// Walks the slices in index order, with s as the block offset where the current slice begins. With
// slices of 100, 50 and 80 bytes, a read of 60 bytes at 120 skips the first, takes 30 bytes at 20
// from the second and 30 bytes at 0 from the third. Slices are read one after another, and the
// first failure ends the read.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockVerifyChecksum::asyncPreadComposedBlock(char* buffer,
                                                                                                      int64_t offset,
                                                                                                      int64_t length) {
    if (length <= 0) co_return WfsStatus::OK();
    int64_t s = 0;
    int64_t remaining = length;
    char* cursor = buffer;
    for (size_t i = 0; i < slices->size() && remaining > 0; ++i) {
        const auto slice = (*slices)[i];
        if (s + slice->size <= offset) {
            s += slice->size;
            continue;
        }
        // Only the first slice touched can start in its middle; later ones begin after offset and
        // are read from 0.
        const int64_t p = s > offset ? 0 : offset - s;
        const int64_t n = std::min(slice->size - p, remaining);
        // The two sizes differ only for a slice that crosses the block's end: the first is the
        // part belonging to the block, the second the whole object.
        auto status = co_await asyncPreadAndVerifyChecksum(slice->path, slice->crcFileStatus, cursor, p, n,
                                                           std::min(realBlockSize - s, slice->size), slice->size);
        if (!status->ok()) co_return status;
        cursor += n;
        remaining -= n;
        s += slice->size;
    }
    // The loop ran out of slices, so s is now the sum of all their sizes. Failing here keeps a
    // partly filled buffer from being returned under an OK.
    if (remaining > 0) {
        co_return WfsStatus::IOError("Slices of composed cloud block " + *blockId + " hold " + std::to_string(s) +
                                     " bytes, fewer than its " + std::to_string(numBytes));
    }
    co_return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::preadAndVerifyChecksum(
    const StringPtr& path, const std::shared_ptr<WfsKvyFileStatus>& checksumStatus, char* buffer, int64_t offset,
    int64_t length, int64_t size, int64_t objectSize) {
    return fluxcoro::coro::syncAwait(
        asyncPreadAndVerifyChecksum(path, checksumStatus, buffer, offset, length, size, objectSize));
}

// path and checksumStatus are taken by value because a lazy coroutine may run after the caller's
// own references are gone. offset and size are relative to this one object, not to the block.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockVerifyChecksum::asyncPreadAndVerifyChecksum(
    StringPtr path, std::shared_ptr<WfsKvyFileStatus> checksumStatus, char* buffer, int64_t offset, int64_t length,
    int64_t size, int64_t objectSize) {
    // Reached for a slice without a meta object that init passed over because it lies beyond the
    // block's end.
    if (!checksumStatus) co_return WfsStatus::IOError("Failed to find meta file for block " + *blockId);
    if (length <= 0) co_return WfsStatus::OK();
    // Chunks [first, end) cover the request. If chunks were 512 bytes, a read of 600 at 700 from
    // an object of size 1400 would give first 1, end 3, alignedOffset 512 and alignedLength
    // min(1024, 888) = 888.
    const int64_t first = offset / kVerifyChunk;
    const int64_t end = (offset + length - 1) / kVerifyChunk + 1;
    const int64_t alignedOffset = first * kVerifyChunk;
    const int64_t alignedLength = std::min((end - first) * kVerifyChunk, size - alignedOffset);
    // alignedLength was cut at size, so it falls short exactly when the request runs past it. In
    // the example above 788 bytes are needed and 888 are there.
    if (alignedLength < length + (offset - alignedOffset)) {
        co_return WfsStatus::IOError("Read of " + shown(path) + " at " + std::to_string(offset) + ", length " +
                                     std::to_string(length) + " passes its end " + std::to_string(size));
    }
    // An object that goes on past the block's bytes may have a meta object over all of it: the
    // stored checksum of the chunk holding the block's end then covers the object's bytes up
    // to the chunk's end, so those are read and checked too. When the meta object's length
    // fits both, the last chunk may match over either length.
    const bool wholeObject = objectSize > size && checksumStatus->length == WfsBlockMetaFile::expectedSize(objectSize);
    // With 512-byte chunks, size 700 and an object of 900, the last chunk has 188 bytes of the
    // block but 388 of the object, and 388 are read.
    const int64_t readLength =
        wholeObject ? std::min((end - first) * kVerifyChunk, objectSize - alignedOffset) : alignedLength;
    const bool eitherLength =
        readLength != alignedLength && checksumStatus->length == WfsBlockMetaFile::expectedSize(size);
    VLOG(99) << "Pread and verify checksum for " << shown(path) << ", offset " << offset << ", length " << length
             << ", total length " << size << ", alligned offset " << alignedOffset << ", alligend length "
             << alignedLength;
    // Data goes straight into the caller's buffer only when the read is exactly the request, so
    // the widened bytes can never overrun it. After a failure that buffer may hold bytes that did
    // not verify.
    const bool direct = offset == alignedOffset && length == readLength;
    // Makes one attempt more than _checksumRetryCnt. Checksums and data are both read afresh each
    // time, as either could have caused the mismatch; a failed read, by contrast, returns at once.
    for (int32_t attempt = 0; attempt <= _checksumRetryCnt; ++attempt) {
        StringPtr sums;
        auto status = co_await asyncReadBlockMeta(checksumStatus, sums, first, end);
        if (!status->ok()) co_return status;
        std::string staged;
        char* data = buffer;
        if (!direct) {
            staged.assign(static_cast<size_t>(readLength), '\0');
            data = staged.data();
        }
        VLOG(99) << "Read block data " << shown(path) << ", offset " << alignedOffset << ", length " << readLength;
        status = co_await asyncReadObject(path, data, alignedOffset, readLength);
        if (!status->ok()) co_return status;
        const auto sumsLength = static_cast<int64_t>(sums->size());
        // The longer length is tried first and silently, so a warning appears only if the block's
        // own length fails as well. When just one length is possible, compareChecksum alone
        // decides over readLength.
        const bool matched = (eitherLength && sumsMatch(data, readLength, sums->data(), sumsLength)) ||
                             compareChecksum(data, eitherLength ? alignedLength : readLength, sums->data(), sumsLength);
        if (matched) {
            // Drops the leading bytes that were read only for alignment, 188 of them in the
            // example of a read at 700.
            if (!direct) std::memcpy(buffer, staged.data() + (offset - alignedOffset), static_cast<size_t>(length));
            co_return WfsStatus::OK();
        }
        if (direct) {
            LOG(WARNING) << "Verify checkusm failed for block file " << shown(path) << ", meta file "
                         << shown(checksumStatus->path) << ", offset " << offset << ", length " << length
                         << ", retry count " << attempt;
        } else {
            LOG(WARNING) << "Verify checkusm failed for block file " << shown(path) << ", meta file "
                         << shown(checksumStatus->path) << ", alligned offset " << alignedOffset << ", alligned length "
                         << alignedLength << ", retry count " << attempt;
        }
    }
    LOG(WARNING) << "Verify checksum failed after all retry for block file " << shown(path) << ", meta file "
                 << shown(checksumStatus->path) << ", offset " << offset << ", length " << length;
    co_return WfsStatus::IOError("Verify checksum failed");
}

std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::readBlockMeta(
    const std::shared_ptr<WfsKvyFileStatus>& checksumStatus, StringPtr& sums, int64_t first, int64_t end) {
    return fluxcoro::coro::syncAwait(asyncReadBlockMeta(checksumStatus, sums, first, end));
}

// Checksums are 4 bytes each and follow the header in chunk order, so chunks [1, 3) are the 8
// bytes starting 4 past the header. sums is a reference and must stay alive until the task has
// finished.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlockVerifyChecksum::asyncReadBlockMeta(
    std::shared_ptr<WfsKvyFileStatus> checksumStatus, StringPtr& sums, int64_t first, int64_t end) {
    const int64_t position = WfsConstant::CHECKSUM_HEADER_SIZE + 4 * first;
    const int64_t n = 4 * (end - first);
    // Checked against the length recorded in the status, before anything is allocated or
    // requested. On this failure sums is left as it was.
    if (position + n > checksumStatus->length) {
        co_return WfsStatus::IOError("Read exceeds crc file total size for " + shown(checksumStatus->path));
    }
    VLOG(99) << "Read block meta " << shown(checksumStatus->path) << ", offset " << position << ", length " << n;
    sums = std::make_shared<std::string>(static_cast<size_t>(n), '\0');
    co_return co_await asyncReadObject(checksumStatus->path, sums->data(), position, n);
}

// Returns the bytes without comparing any checksum; a caller that needs verified data has to
// follow it with compareChecksum.
std::shared_ptr<WfsStatus> WfsCloudBlockVerifyChecksum::readBlockData(const StringPtr& path, char* buffer,
                                                                      int64_t offset, int64_t length) {
    VLOG(99) << "Read block data " << shown(path) << ", offset " << offset << ", length " << length;
    return readObject(path, buffer, offset, length);
}

// Logs each mismatch, so a failure that is expected and handled should go through sumsMatch
// instead.
bool WfsCloudBlockVerifyChecksum::compareChecksum(const char* data, int64_t dataLength, const char* sums,
                                                  int64_t sumsLength) {
    auto status = verifySums(data, dataLength, sums, sumsLength);
    if (!status->ok()) LOG(WARNING) << "Compare checksum error: " << status->toString();
    return status->ok();
}
