/*
 * Computes a checksum for a whole file from the stored CRC files of its blocks, reading file data
 * only where a slice is cut off inside a chunk. execute looks up the file, fetches its blocks,
 * checks that they cover it and picks a mode. The chosen compute method then opens blocks with
 * initBlock and loads CRCs with readCrcFile and sliceEndCrc. It relies on the file status, sorted
 * blocks and backend service that execute has stored in members. Failures travel as the status of
 * the handle context.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetFileChecksumInnerCall.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <algorithm>
#include <sstream>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockChecksum.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"

namespace {
// Data bytes covered by one 4-byte CRC.
constexpr int64_t kCrcChunk = WfsConstant::BYTES_PER_CHECKSUM_DEFAULT;
// The CRCs begin after this many header bytes, so reads and patches of a CRC file start from this
// offset.
constexpr int64_t kMetaHeader = WfsConstant::CHECKSUM_HEADER_SIZE;
// Used only in the MD5 result of a file of no bytes.
constexpr int32_t kCrc32TypeCode = 2;

std::string checksumShown(const std::shared_ptr<std::string>& value) { return wcomOrNull(value); }

// Returns void so that a void method can report and leave in one statement; methods with a result
// call it and then return nullptr or false.
void failChecksum(std::shared_ptr<WfsStoreHandleCtx>& ctx, WfsCode code, const std::string& message) {
    ctx->setWfsStatus(std::make_shared<WfsStatus>(code, message));
}
// CRC bytes that cover n data bytes: 4 per started chunk.
int64_t crcBytesCovering(int64_t n) { return n <= 0 ? 0 : (n + kCrcChunk - 1) / kCrcChunk * 4; }
}  // namespace

WfsGetFileChecksumInnerCall::WfsGetFileChecksumInnerCall(std::shared_ptr<WfsHttpOptions> options)
    : WfsHttpBaseCall(std::move(options)) {}

// A failure leaves fileChecksum as it was, so check the context's status before using the
// checksum.
void WfsGetFileChecksumInnerCall::execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    auto context = ctx ? ctx->getWfsStoreContext() : nullptr;
    if (!context) return failChecksum(ctx, WfsCode::Corruption, "Not Valid Tqr Store Context");
    const auto& config = context->getConfig();
    if (!config) return failChecksum(ctx, WfsCode::Corruption, "Not Valid Tqr Store Config");

    WfsGetFileInfoCall info(callOptions);
    info.setPath(path);
    info.execute(ctx);
    if (!ctx->isOk()) return;
    fileStatus = info.getResponse()->getFileStatus();
    if (!fileStatus) return failChecksum(ctx, WfsCode::FileNotFound, "File " + checksumShown(path) + " not found");
    // Tested before the block lookup, so a delta file costs one request only.
    if (fileStatus->getDeltaGeneration() > 0) {
        return failChecksum(ctx, WfsCode::NotImplemented, "File checksum currently not supported for delta file");
    }

    WfsGetBlockLocationsCall locations(callOptions);
    locations.setPath(path);
    locations.setOffset(0);
    locations.setLength(fileStatus->getLen());
    locations.execute(ctx);
    if (!ctx->isOk()) return;
    const auto& blocks = locations.getResponse()->getBlocks();
    if (!blocks) return failChecksum(ctx, WfsCode::IOError, "No block locations for " + checksumShown(path));
    if (blocks->isUnderConstruction()) {
        return failChecksum(ctx, WfsCode::IOError, "Fail to get checksum, since file is under construction");
    }
    locatedBlocks = std::make_shared<std::vector<std::shared_ptr<WfsLocatedBlock>>>();
    // Copies the list, so the sort below does not reorder the response's own. A missing list
    // counts as no blocks, which passes the coverage check only for an empty file.
    if (blocks->getLocatedBlocks()) *locatedBlocks = *blocks->getLocatedBlocks();
    // Stable because a block of no bytes shares its start with the next one. An empty block at 100
    // listed before a block of 50 bytes at 100 passes the check below; swapped, it would be
    // refused, as 150 would then be expected.
    std::stable_sort(locatedBlocks->begin(), locatedBlocks->end(),
                     [](const auto& a, const auto& b) { return a->getStartOffset() < b->getStartOffset(); });
    // The blocks must lie end to end over the whole file: a checksum over a gap or an
    // overlap would be a checksum of other bytes.
    int64_t covered = 0;
    for (const auto& block : *locatedBlocks) {
        // With a first block of 100 bytes at 0, the second must start at 100: a start of 120 is a
        // gap and 80 an overlap.
        if (block->getStartOffset() != covered || block->getNumBytes() < 0) {
            return failChecksum(ctx, WfsCode::IOError,
                                "Block " + std::to_string(block->getBlockId()) + " of " + checksumShown(path) +
                                    " starts at " + std::to_string(block->getStartOffset()) + ", not at " +
                                    std::to_string(covered));
        }
        covered += block->getNumBytes();
    }
    // Catches blocks that join up but end early or late, such as 300 bytes of blocks for a file of
    // 400.
    if (covered != fileStatus->getLen()) {
        return failChecksum(ctx, WfsCode::IOError,
                            "Blocks of " + checksumShown(path) + " cover " + std::to_string(covered) + " of its " +
                                std::to_string(fileStatus->getLen()) + " bytes");
    }

    backendService = context->getBackendService();
    if (!backendService) return failChecksum(ctx, WfsCode::IOError, "Failed to initialize cloud backend service");

    // A requested mode of 0 or 1 wins over the configuration; any other value leaves the choice to
    // the configured name.
    const std::string mode = requestedMode == 0   ? std::string("COMPOSITE_CRC")
                             : requestedMode == 1 ? std::string("MD5MD5CRC")
                                                  : config->checksumCombineMode;
    if (mode == "COMPOSITE_CRC") {
        VLOG(99) << "Start to compute COMPOSITE_CRC checksum";
        computeCompositeCrc(ctx);
    } else if (mode == "MD5MD5CRC") {
        VLOG(99) << "Start to compute MD5 checksum";
        computeMd5Crc(ctx);
    } else {
        // Only a configured name can lead here, since a requested mode maps to one of the two
        // known names.
        LOG(WARNING) << "Unknown checksum mode " << mode << ", will use default COMPOSITE_CRC";
        computeCompositeCrc(ctx);
    }
}

// Returns the whole CRC file with its header, so callers skip kMetaHeader bytes themselves.
// dataLength is the number of bytes the caller uses, objectLength the number the stored object
// holds. On failure the result is null and the context has the status.
WfsGetFileChecksumInnerCall::StringPtr WfsGetFileChecksumInnerCall::readCrcFile(
    std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::shared_ptr<WfsKvyFileStatus>& status, int64_t dataLength,
    int64_t objectLength) {
    VLOG(99) << "Start to read crc file " << checksumShown(status->path);
    const int64_t expected = WfsBlockMetaFile::expectedSize(dataLength);
    // Either size is accepted: a slice of 2000 bytes used only up to 600 may have a CRC file sized
    // for 2000 or for 600. Any other size would put CRCs and data out of step.
    if (status->length != expected && status->length != WfsBlockMetaFile::expectedSize(objectLength)) {
        failChecksum(ctx, WfsCode::IOError,
                     "Crc file " + checksumShown(status->path) + " holds " + std::to_string(status->length) +
                         " bytes, not the " + std::to_string(expected) + " of " + std::to_string(dataLength) +
                         " data bytes");
        return nullptr;
    }
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = status->path;
    request->options = callOptions->getOperationOptions();
    auto backend = backendService->getKvyBackend();
    // A missing backend is turned into a status, so the one check below handles both cases.
    auto opened = backend ? backend->open(request) : WfsStatus::IOError("Failed to initialize cloud backend service");
    if (!opened->ok()) {
        ctx->setWfsStatus(opened);
        return nullptr;
    }
    // The length was compared with the expected sizes above, so it is not an arbitrary allocation
    // size.
    auto content = std::make_shared<std::string>(static_cast<size_t>(status->length), '\0');
    auto read = request->stream->readFully(0, content->data(), status->length);
    if (!read->ok()) {
        ctx->setWfsStatus(read);
        return nullptr;
    }
    auto header = WfsBlockMetaFile::checkHeader(content->data(), static_cast<int64_t>(content->size()));
    if (!header->ok()) {
        failChecksum(ctx, WfsCode::IOError,
                     "Invalid crc file header in " + checksumShown(status->path) + ": " + header->getMessage());
        return nullptr;
    }
    return content;
}

// Replaces the CRC of the last used chunk when a slice is used only in part. The stored CRC there
// covers bytes beyond the used ones, so it would give a wrong file checksum. Returns false only
// when the data could not be read.
bool WfsGetFileChecksumInnerCall::sliceEndCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                              const std::shared_ptr<WfsCloudBlock>& block,
                                              const std::shared_ptr<WfsBlockSlice>& slice, int64_t used,
                                              std::string& content) {
    const int64_t partial = used % kCrcChunk;
    // Nothing needs replacing when the slice is used to its end, when the used part ends on a
    // chunk boundary, or when the CRC file is not sized for the full slice.
    if (used >= slice->size || partial == 0 ||
        slice->crcFileStatus->length != WfsBlockMetaFile::expectedSize(slice->size)) {
        return true;
    }
    auto crc = block->lastChunkCrc(slice->path, used);
    if (!crc) {
        failChecksum(ctx, WfsCode::IOError,
                     "Failed to read the last " + std::to_string(partial) + " bytes of block " +
                         checksumShown(block->getBlockId()) + " from " + checksumShown(slice->path));
        return false;
    }
    // With 1300 bytes used and chunks of 512, two chunks are whole and 276 bytes remain, so the
    // third CRC is replaced, 8 bytes after the header.
    const auto at = static_cast<size_t>(kMetaHeader + used / kCrcChunk * 4);
    // Highest byte first, the order in which CRCs are stored: 0x11223344 becomes 11 22 33 44.
    for (size_t i = 0; i < 4; ++i) content[at + i] = static_cast<char>(*crc >> (24 - 8 * i));
    return true;
}

// Opens a located block and returns null, with the status set, when init fails. Callers ask for
// the block type, slices or CRC file only after this has succeeded.
std::shared_ptr<WfsCloudBlock> WfsGetFileChecksumInnerCall::initBlock(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                                      const std::shared_ptr<WfsLocatedBlock>& located) {
    auto block =
        std::make_shared<WfsCloudBlock>(backendService, located->getBlock(), callOptions->getOperationOptions(), true);
    auto status = block->init();
    if (!status->ok()) {
        ctx->setWfsStatus(status);
        return nullptr;
    }
    return block;
}

// Takes an MD5 over the CRCs of each logic block of blockSize bytes, then one MD5 over those
// digests. Stored blocks need not match logic blocks. With a block size of 1024 and stored blocks
// of 1536 and 512 bytes, the first logic block takes two CRCs from the first stored block; the
// second takes one from each.
void WfsGetFileChecksumInnerCall::computeMd5Crc(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    const int64_t b = blockSize;
    if (b <= 0) return failChecksum(ctx, WfsCode::IOError, "Block size is not a positive value");
    // Otherwise a logic block would end inside a chunk, and one CRC would belong to two logic
    // blocks.
    if (b % kCrcChunk != 0) return failChecksum(ctx, WfsCode::IOError, "Block size is not multiple of 512 bytes");
    WfsBlockChecksum checksum(static_cast<int32_t>(kCrcChunk), 0);
    const int64_t fileLength = fileStatus->getLen();
    std::stringstream blockMd5s;
    std::shared_ptr<std::string> md5;
    // Handled apart because the block count below would come out as (0 - 1) / b + 1 = 1 for an
    // empty file.
    if (fileLength == 0) {
        checksum.makeMd5CrcResult(blockMd5s, md5);
        fileChecksum = std::make_shared<WdoMD5MD5CRC32FileChecksum>(0, md5, kCrc32TypeCode, 0, 0);
        return;
    }
    const std::string alignError =
        "File with non-alligned blocks does not support MD5 checksum, which may be caused by flush or append operation";
    // The CRCs of the stored blocks, one after another; blocks before the last are whole
    // chunks, so the CRCs of consecutive blocks join into the CRCs of the file.
    size_t k = 0;
    // The CRC file being consumed; null means the next stored block has to be loaded. position and
    // contentEnd bound its unread CRCs and outlive one logic block.
    StringPtr content;
    int64_t position = 0;
    int64_t contentEnd = 0;
    // Rounds up: with b = 1024, a length of 2048 gives 2 and 2049 gives 3.
    const int64_t n = (fileLength - 1) / b + 1;
    for (int64_t i = 0; i < n; ++i) {
        VLOG(99) << "Compute logic crc block " << i << " of totally " << n << " logic blocks";
        // The last logic block may be shorter, so it needs CRCs only for the bytes that are left.
        const int64_t c = checksum.getChecksumSize(std::min(b, fileLength - i * b));
        std::string crcs;
        crcs.reserve(static_cast<size_t>(c));
        while (static_cast<int64_t>(crcs.size()) < c) {
            if (!content) {
                // Blocks of no bytes hold no CRCs.
                while (k < locatedBlocks->size() && (*locatedBlocks)[k]->getNumBytes() == 0) ++k;
                if (k >= locatedBlocks->size())
                    return failChecksum(ctx, WfsCode::IOError, "Bug: block index exceeds total block number");
                const auto& located = (*locatedBlocks)[k];
                // A block followed by another must end on a chunk boundary. Its short last chunk
                // would otherwise have a CRC of its own, where the file's chunks run on into the
                // next block.
                if (k + 1 < locatedBlocks->size() && located->getNumBytes() % kCrcChunk != 0) {
                    return failChecksum(ctx, WfsCode::IOError, alignError);
                }
                auto block = initBlock(ctx, located);
                if (!block) return;
                std::shared_ptr<WfsKvyFileStatus> meta;
                std::shared_ptr<WfsBlockSlice> slice;
                int64_t covered = located->getNumBytes();
                if (block->getBlockType() == WfsCloudBlock::kComposedBlock) {
                    const auto& slices = block->getSlices();
                    // One slice only: several slices each start their own chunks, so their CRCs
                    // need not line up with the file's.
                    if (!slices || slices->size() != 1) return failChecksum(ctx, WfsCode::IOError, alignError);
                    slice = slices->front();
                    meta = slice->crcFileStatus;
                    covered = slice->size;
                    // A slice may hold more than the block uses, but never less, or CRCs would be
                    // missing.
                    if (covered < located->getNumBytes()) {
                        return failChecksum(ctx, WfsCode::IOError,
                                            "Slice of block " + std::to_string(located->getBlockId()) + " holds " +
                                                std::to_string(covered) + " of its " +
                                                std::to_string(located->getNumBytes()) + " bytes");
                    }
                } else {
                    meta = block->getCrcFile();
                }
                if (!meta)
                    return failChecksum(ctx, WfsCode::FileNotFound, "Cannot find crc file " + located->toString());
                content = readCrcFile(ctx, meta, located->getNumBytes(), covered);
                if (!content) return;
                if (slice && !sliceEndCrc(ctx, block, slice, located->getNumBytes(), *content)) return;
                position = kMetaHeader;
                // Bounded by the block's bytes and not by the CRC file's size: a block of 600
                // bytes gives 8 bytes of CRCs even if its slice holds 2000.
                contentEnd = kMetaHeader + crcBytesCovering(located->getNumBytes());
            }
            // Limited both by what this logic block still needs and by what the loaded file has
            // left.
            const int64_t take = std::min(c - static_cast<int64_t>(crcs.size()), contentEnd - position);
            crcs.append(content->data() + position, static_cast<size_t>(take));
            position += take;
            // Used up, so the next round loads the following stored block. Anything left over
            // stays loaded for the next logic block.
            if (position >= contentEnd) {
                content.reset();
                ++k;
            }
        }
        VLOG(1) << "Crc block " << i << " filled completely";
        std::shared_ptr<std::string> blockMd5;
        if (checksum.computeMd5Crc(crcs.data(), static_cast<int64_t>(crcs.size()), blockMd5) != 0) {
            return failChecksum(ctx, WfsCode::IOError, "Failed to compute checksum");
        }
        VLOG(1) << "Compute md5 crc for block " << i << ", crc size " << blockMd5->size();
        blockMd5s << *blockMd5;
    }
    if (checksum.makeMd5CrcResult(blockMd5s, md5) != 0)
        return failChecksum(ctx, WfsCode::IOError, "Failed to compute checksum");
    VLOG(1) << "Finished compute md5 crc for " << checksumShown(path) << ", checksum size " << md5->size();
    // The last argument is the number of CRCs in a full logic block, given only when there is more
    // than one: 1048576 / 512 = 2048, but 0 for a file of a single logic block.
    fileChecksum =
        std::make_shared<WdoMD5MD5CRC32FileChecksum>(fileLength, md5, WdoMD5MD5CRC32FileChecksum::kCrcTypeCrc32C,
                                                     static_cast<int32_t>(kCrcChunk), n > 1 ? b / kCrcChunk : 0);
}

// Computes one CRC for each stored piece and combines them by length. Pieces may end anywhere, so
// neither blockSize nor chunk alignment between blocks matters here, unlike in computeMd5Crc.
void WfsGetFileChecksumInnerCall::computeCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx) {
    // Grows in step with crcs: the n-th length belongs to the n-th CRC, and the combination
    // depends on that pairing and on file order.
    LengthList lengths;
    std::string crcs;
    WfsBlockChecksum checksum(static_cast<int32_t>(kCrcChunk), 0);
    for (const auto& located : *locatedBlocks) {
        // A block of no bytes adds nothing to the CRC.
        if (located->getNumBytes() == 0) continue;
        auto block = initBlock(ctx, located);
        if (!block) return;
        if (block->getBlockType() == WfsCloudBlock::kComposedBlock) {
            composedBlockCompositeCrc(ctx, block, located, lengths, crcs, checksum);
        } else {
            normalBlockCompositeCrc(ctx, block, located, lengths, crcs, checksum);
        }
        // The helpers return nothing, so the status is the only sign that one of them failed.
        if (!ctx->isOk()) return;
    }
    // Stays 0 for a file without bytes, which has no pieces to combine.
    uint32_t crc = 0;
    if (!lengths.empty()) {
        auto lengthList = std::make_shared<LengthList>(lengths);
        if (checksum.makeCompositeCrcResult(fileStatus->getLen(), crcs.data(), static_cast<int64_t>(crcs.size()),
                                            lengthList, crc) != 0) {
            return failChecksum(ctx, WfsCode::IOError, "Failed to compute checksum");
        }
    }
    fileChecksum = std::make_shared<WdoCompositeCrcFileChecksum>(
        fileStatus->getLen(), crc, WdoCompositeCrcFileChecksum::kCrcTypeCrc32C, static_cast<int32_t>(kCrcChunk));
}

// Adds one piece for a block that has a single CRC file. The length and CRC are appended only
// after every step has succeeded, so the two lists stay in step.
void WfsGetFileChecksumInnerCall::normalBlockCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                          const std::shared_ptr<WfsCloudBlock>& block,
                                                          const std::shared_ptr<WfsLocatedBlock>& located,
                                                          LengthList& lengths, std::string& crcs,
                                                          const WfsBlockChecksum& checksum) {
    VLOG(99) << "Compute composite crc for normal block " << located->toString();
    auto meta = block->getCrcFile();
    if (!meta) return failChecksum(ctx, WfsCode::IOError, "Fail to find crc file");
    // Both lengths are the same here, so only one CRC file size is accepted.
    auto content = readCrcFile(ctx, meta, located->getNumBytes(), located->getNumBytes());
    if (!content) return;
    std::shared_ptr<std::string> crc;
    if (checksum.computeCompositeCrc(content->data() + kMetaHeader, static_cast<int64_t>(content->size()) - kMetaHeader,
                                     located->getNumBytes(), crc) != 0) {
        return failChecksum(ctx, WfsCode::IOError, "Failed to compute checksum");
    }
    lengths.push_back(located->getNumBytes());
    crcs += *crc;
}

// Adds one piece for each slice until the block's bytes are used up. For a block of 1000 bytes
// with slices of 700 and 600, the pieces are 700 and 300 bytes, and sliceEndCrc replaces the CRC
// for the cut end of the second.
void WfsGetFileChecksumInnerCall::composedBlockCompositeCrc(std::shared_ptr<WfsStoreHandleCtx>& ctx,
                                                            const std::shared_ptr<WfsCloudBlock>& block,
                                                            const std::shared_ptr<WfsLocatedBlock>& located,
                                                            LengthList& lengths, std::string& crcs,
                                                            const WfsBlockChecksum& checksum) {
    const auto& slices = block->getSlices();
    VLOG(99) << "Compute composite crc for composed block " << located->toString() << ", total slices "
             << (slices ? slices->size() : 0);
    int64_t remaining = located->getNumBytes();
    // A missing slice list skips the loop and leaves remaining untouched, so the check at the end
    // reports it.
    for (size_t i = 0; slices && i < slices->size() && remaining >= 1; ++i) {
        const auto& slice = (*slices)[i];
        if (!slice->crcFileStatus) return failChecksum(ctx, WfsCode::IOError, "Fail to find crc file");
        const int64_t used = std::min(remaining, slice->size);
        VLOG(99) << "Compute crc for slice " << checksumShown(slice->crcFileStatus->path) << ", real block slice size "
                 << used;
        // Takes off the full slice size, so remaining may fall below zero at the last slice: 300 -
        // 600 = -300, which ends the loop.
        remaining -= slice->size;
        if (used == 0) continue;
        auto content = readCrcFile(ctx, slice->crcFileStatus, used, slice->size);
        if (!content) return;
        // Must come before the CRCs are combined, because it changes content in place.
        if (!sliceEndCrc(ctx, block, slice, used, *content)) return;
        std::shared_ptr<std::string> crc;
        if (checksum.computeCompositeCrc(content->data() + kMetaHeader,
                                         static_cast<int64_t>(content->size()) - kMetaHeader, used, crc) != 0) {
            return failChecksum(ctx, WfsCode::IOError, "Failed to compute checksum");
        }
        lengths.push_back(used);
        crcs += *crc;
    }
    // Slices of 700 and 200 bytes for a block of 1000 leave 100 here. Pieces already appended do
    // no harm, as the caller stops on the status.
    if (remaining > 0) {
        failChecksum(ctx, WfsCode::IOError,
                     "Slices of block " + std::to_string(located->getBlockId()) + " hold fewer than its " +
                         std::to_string(located->getNumBytes()) + " bytes");
    }
}
