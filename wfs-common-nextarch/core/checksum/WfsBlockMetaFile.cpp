/*
 * Holds the layout rules of a block's checksum meta file: where a chunk's checksum sits, how long
 * the file must be, and whether its header is the expected one. readSums ties these together,
 * checking header and then size before it hands out a pointer to the checksums.
 */
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"

#include <cstring>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

int64_t WfsBlockMetaFile::expectedSize(int64_t blockLength) {
    if (blockLength < 0) {
        return -1;
    }
    const int64_t chunk = WfsConstant::BYTES_PER_CHECKSUM_DEFAULT;
    // Rounds up to whole chunks: 1000 bytes give 7 + 4 * 2 = 15, and an empty block gives the bare
    // header, 7.
    return WfsConstant::CHECKSUM_HEADER_SIZE + 4 * ((blockLength + chunk - 1) / chunk);
}

int64_t WfsBlockMetaFile::checksumOffset(int64_t position) {
    // Rounds down to the chunk: position 1300 lies in chunk 2, so its checksum starts at 7 + 8 =
    // 15.
    return WfsConstant::CHECKSUM_HEADER_SIZE + 4 * (position / WfsConstant::BYTES_PER_CHECKSUM_DEFAULT);
}

std::shared_ptr<WfsStatus> WfsBlockMetaFile::checkHeader(const char* bytes, int64_t length) {
    // The length test must come before memcmp, which would otherwise read past a short buffer.
    if (bytes == nullptr || length < WfsConstant::CHECKSUM_HEADER_SIZE ||
        std::memcmp(bytes, WfsConstant::CHECKSUM_HEADER_DEFAULT, WfsConstant::CHECKSUM_HEADER_SIZE) != 0) {
        return std::make_shared<WfsStatus>(WfsCode::ChecksumUnusable,
                                           "Checksum meta header is not version 1, CRC32C, 512 bytes per checksum", "");
    }
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsBlockMetaFile::readSums(const char* meta, int64_t metaLength, int64_t blockLength,
                                                      const char*& sums, int64_t& sumsLength) {
    // Cleared first so that each failing return leaves no stale pointer with the caller.
    sums = nullptr;
    sumsLength = 0;
    auto status = checkHeader(meta, metaLength);
    if (!status->ok()) {
        return status;
    }
    const int64_t expected = expectedSize(blockLength);
    if (expected < 0 || metaLength != expected) {
        return std::make_shared<WfsStatus>(WfsCode::ChecksumUnusable,
                                           "Checksum meta file of " + std::to_string(metaLength) +
                                               " bytes does not fit a block of " + std::to_string(blockLength) +
                                               " bytes, expected " + std::to_string(expected),
                                           "");
    }
    // This points into the caller's meta buffer, so it is valid only as long as that buffer is.
    sums = meta + WfsConstant::CHECKSUM_HEADER_SIZE;
    sumsLength = metaLength - WfsConstant::CHECKSUM_HEADER_SIZE;
    return WfsStatus::OK();
}
