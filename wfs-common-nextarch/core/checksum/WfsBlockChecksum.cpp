/*
 * Turns chunk CRCs into block checksums and block checksums into one file checksum, by two
 * separate routes. The MD5 route hashes bytes and then hashes the padded list of block digests.
 * The composite route checks that the CRCs given cover the stated lengths and then folds them
 * together with a WfsCrcComposer, so the data itself is never read again. Lengths are checked
 * before a CRC is read, because the readers below do no bounds checks of their own.
 */
#include "wfs-common-nextarch/core/checksum/WfsBlockChecksum.h"

#include <openssl/evp.h>

#include "wfs-common-nextarch/core/checksum/WfsCrcComposer.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

WfsBlockChecksum::WfsBlockChecksum(int32_t bytesPerCrc, int32_t crcPerBlockUnused)
    : bytesPerCrc_(bytesPerCrc), crcPerBlockUnused_(crcPerBlockUnused) {}

int64_t WfsBlockChecksum::getChecksumSize(int64_t blockLength) const {
    // With 512-byte chunks, 1000 bytes give (999 / 512) * 4 + 4 = 8. A length of 0 still gives 4,
    // since -1 / 512 truncates to 0. bytesPerCrc_ is not checked here and must not be 0.
    return ((blockLength - 1) / bytesPerCrc_) * 4 + 4;
}

int WfsBlockChecksum::computeMd5Crc(const char* bytes, int64_t length, std::shared_ptr<std::string>& out) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (length < 0 || EVP_Digest(bytes, static_cast<size_t>(length), digest, &size, EVP_md5(), nullptr) != 1) {
        return -1;
    }
    out = std::make_shared<std::string>(reinterpret_cast<const char*>(digest), size);
    return 0;
}

int WfsBlockChecksum::makeMd5CrcResult(std::stringstream& blockMd5s, std::shared_ptr<std::string>& out) const {
    std::string bytes = blockMd5s.str();
    // The zero padding is hashed too, so it is part of the result: three 16-byte digests make 48
    // bytes and are padded to 64, a single one is padded to 32.
    size_t padded = 32;
    while (padded < bytes.size()) {
        padded <<= 1;
    }
    bytes.resize(padded, '\0');
    if (computeMd5Crc(bytes.data(), static_cast<int64_t>(bytes.size()), out) != 0) {
        return -1;
    }
    VLOG(1) << "Successfully compute md5 crc result, size " << bytes.size();
    return 0;
}

int WfsBlockChecksum::computeCompositeCrc(const char* crcs, int64_t crcsLength, int64_t blockLength,
                                          std::shared_ptr<std::string>& out) const {
    if (blockLength < 0 || bytesPerCrc_ < 1) {
        return -1;
    }
    const int64_t full = blockLength / bytesPerCrc_;
    const int64_t partial = blockLength % bytesPerCrc_;
    // A block of 1000 bytes with 512-byte chunks has one full chunk and 488 bytes over, so 8 CRC
    // bytes are needed.
    const int64_t needed = 4 * (full + (partial > 0 ? 1 : 0));
    // A null buffer passes only when no CRCs are needed, which means an empty block.
    if (crcs == nullptr ? needed > 0 : crcsLength < needed) {
        LOG(WARNING) << "Chunk checksums of " << crcsLength << " bytes cannot cover a block of " << blockLength
                     << " bytes";
        return -1;
    }
    // Handled apart because a composer that was fed nothing returns an empty digest, not four zero
    // bytes.
    if (blockLength == 0) {
        out = WfsCrcUtil::intToBytes(0);  // the CRC-32C of no bytes
        return 0;
    }
    auto composer = WfsCrcComposer::newCrcComposer(bytesPerCrc_);
    // The composer takes 32-bit byte counts; a block's chunk CRCs go in in slices.
    constexpr int64_t kSliceBytes = int64_t{1} << 30;
    // The slice size is a multiple of 4, so no CRC is split between two calls and the composer's
    // length check holds.
    for (int64_t done = 0; done < 4 * full; done += kSliceBytes) {
        const int64_t n = std::min(kSliceBytes, 4 * full - done);
        if (composer->update(crcs + done, 0, static_cast<int32_t>(n), bytesPerCrc_) != 0) {
            return -1;
        }
    }
    // The short chunk's CRC follows the full ones and must be composed with its real length; using
    // bytesPerCrc_ would shift the earlier CRC too far.
    if (partial > 0 && composer->update(WfsCrcUtil::readInt(crcs, 4 * full), partial) != 0) {
        return -1;
    }
    out = composer->digest();
    return 0;
}

int WfsBlockChecksum::makeCompositeCrcResult(int64_t fileLength, const char* blockCrcs, int64_t blockCrcsLength,
                                             const std::shared_ptr<std::vector<int64_t>>& lengths,
                                             uint32_t& out) const {
    if (!lengths || lengths->empty()) {
        out = 0;
        return fileLength > 0 ? -1 : 0;
    }
    const auto count = static_cast<int64_t>(lengths->size());
    if (blockCrcs == nullptr || blockCrcsLength < 4 * count || fileLength < 0) {
        LOG(WARNING) << "Block checksums of " << blockCrcsLength << " bytes cannot cover " << count << " blocks";
        return -1;
    }
    for (int64_t length : *lengths) {
        if (length < 0) {
            return -1;
        }
    }
    if (fileLength == 0) {
        out = 0;  // the CRC-32C of no bytes
        return 0;
    }
    // The first block's length is the hint, so later blocks of the same length need no new
    // monomial.
    auto composer = WfsCrcComposer::newCrcComposer((*lengths)[0]);
    int64_t sum = 0;
    for (int64_t i = 0; i + 1 < count; ++i) {
        sum += (*lengths)[i];
        if (composer->update(WfsCrcUtil::readInt(blockCrcs, 4 * i), (*lengths)[i]) != 0) {
            return -1;
        }
    }
    const int64_t reported = (*lengths)[count - 1];
    int64_t consumed = reported;
    // The earlier blocks count in full and the last one gets what remains. Blocks of 100 and 50
    // bytes under a file of 130 leave 30 for the last, so consumed drops from 50 to 30. Only the
    // length is adjusted: the last CRC must already be one over just those 30 bytes.
    const int64_t lastLength = count > 1 ? fileLength - sum : fileLength;
    if (lastLength < 0 || lastLength > reported) {
        // The blocks end before the file does (or the file before its earlier blocks end):
        // a CRC over other bytes than the file's.
        LOG(WARNING) << "Blocks of " << sum + reported << " bytes do not cover a file of " << fileLength << " bytes";
        return -1;
    }
    if (lastLength < reported) {
        LOG(WARNING) << "Last block length " << lastLength << " is less than reportedLastBlockSize " << reported;
        consumed = lastLength;
    }
    if (composer->update(WfsCrcUtil::readInt(blockCrcs, 4 * (count - 1)), consumed) != 0) {
        return -1;
    }
    const auto digest = composer->digest();
    if (digest->size() < 4) {
        return -1;
    }
    out = WfsCrcUtil::readInt(digest->data(), 0);
    return 0;
}
