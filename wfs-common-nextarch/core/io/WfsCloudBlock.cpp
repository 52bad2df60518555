/*
 * Reads, copies and re-checksums one storage block, held either as a single object or as a
 * directory of numbered slice objects, with checksums in separate ".meta" objects. init() must
 * succeed first: it sets the path and type that the other operations branch on, and for a
 * directory the slice list they walk. Block reads pass through a bounds check against numBytes
 * before they reach the object or slices. truncate() works on the checksum files alone, and the
 * checksum file of a single-object block is looked up once and then remembered.
 */
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <map>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumFileBuilder.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeCopyRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBePutRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRemoveRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomPageMarkerGuard.h"

namespace {
std::shared_ptr<std::string> blockText(std::string value) { return std::make_shared<std::string>(std::move(value)); }
const char* flag01(bool value) { return value ? "1" : "0"; }

// A slice index: digits only, no sign, no leading zero (but "0" itself), no trailing text.
bool parseSliceIndex(const std::string& name, int64_t& index) {
    // At most nine digits are taken, so the value stays within 999999999 and fits the int32_t
    // index it is later cast to. Refusing "01" gives every index one spelling. `index` may be
    // partly written when the result is false.
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return false;
    index = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + (c - '0');
    }
    return true;
}

// Null gives an empty text, and so does a path ending in '/'. parseSliceIndex refuses an empty
// name, so such an entry cannot become a slice.
std::string lastPiece(const std::shared_ptr<std::string>& path) {
    if (!path) return "";
    const auto slash = path->rfind('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}
}  // namespace

// Sends no request; `block` must not be null. A null service leaves `backend` null, which init()
// reports as a failure.
WfsCloudBlock::WfsCloudBlock(std::shared_ptr<WfsCloudBackendService> service,
                             const std::shared_ptr<WfsExtendedBlock>& block,
                             std::shared_ptr<WdoOperationOptions> operationOptions, bool initGetCrcFileStatus)
    : backendService(std::move(service)),
      options(std::move(operationOptions)),
      blockId(blockText(std::to_string(block->getBlockId()))),
      backendLocation(block->getBackendLocation()),
      generationStamp(blockText(std::to_string(block->getGenerationStamp()))),
      numBytes(block->getNumBytes()),
      isInitGetCrcFileStatus(initGetCrcFileStatus) {
    backend = backendService ? backendService->getKvyBackend() : nullptr;
}

WfsCloudBlock::WfsCloudBlock(std::shared_ptr<WfsCloudBackendService> service,
                             const std::shared_ptr<WfsBlockInfo>& block,
                             std::shared_ptr<WdoOperationOptions> operationOptions, bool initGetCrcFileStatus)
    : backendService(std::move(service)),
      options(std::move(operationOptions)),
      blockId(blockText(std::to_string(block->getId()))),
      backendLocation(block->getBackLoc()),
      generationStamp(blockText(std::to_string(block->getGs()))),
      numBytes(static_cast<int64_t>(block->getSize())),
      isInitGetCrcFileStatus(initGetCrcFileStatus) {
    backend = backendService ? backendService->getKvyBackend() : nullptr;
}

// Chooses the block type from what is stored at the block's path. It must run before reads, copies
// and truncation, because blockPath and the slice list are set from here.
std::shared_ptr<WfsStatus> WfsCloudBlock::init() {
    if (!backend) return WfsStatus::IOError("Failed to initialize cloud backend service");
    const auto key = WfsUtil::concatPath(backendLocation, blockId);
    blockPath = backendService->getKvyFullPath(key ? *key : std::string(), false);

    WfsKvyFileStatus found;
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = blockPath;
    // The request holds a plain pointer to this local, so it is useful only within this call.
    request->fileStatus = &found;
    request->lsExtended = false;
    request->options = options;
    auto status = backend->getStatus(request);
    // Absence is recognised by the request's flag or by the message text. Every other failure
    // fails init(), so an unreachable store is not mistaken for a missing block.
    if (!status->ok()) {
        // A missing block object is a normal block whose reads will fail.
        if (request->notFound || status->getMessage().find("File not found") != std::string::npos) {
            blockType = kNormalBlock;
            return WfsStatus::OK();
        }
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to get kvy path for block", status->getMessage());
    }
    if (found.type == 1) {
        VLOG(99) << "Normal block " << *blockPath << ", size " << found.length << ", isInitGetCrcFileStatus "
                 << flag01(isInitGetCrcFileStatus);
        blockType = kNormalBlock;
        // The lookup's result is ignored on purpose: a block without a checksum file is still
        // readable. When the flag is off, the lookup waits for the first call that needs the file.
        if (isInitGetCrcFileStatus) lookUpCrcFile();
        return WfsStatus::OK();
    }
    VLOG(99) << "Composed block " << *blockPath << ", isInitGetCrcFileStatus " << flag01(isInitGetCrcFileStatus);
    blockType = kComposedBlock;
    return initComposedBlock();
}

// Builds the slice list in three steps: list the directory, place each data entry at the index its
// name gives, then attach the checksum entries. The sum of the slice sizes is not compared with
// numBytes here; a shortfall shows when a read or truncation reaches it. An empty directory gives
// an empty list and OK.
std::shared_ptr<WfsStatus> WfsCloudBlock::initComposedBlock() {
    // Every page of the directory: slices beyond the first thousand entries are still
    // part of the block.
    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    std::shared_ptr<std::string> marker;
    // The block store's marker is its own: each must be new to this listing.
    WcomPageMarkerGuard guard(WcomPageMarkerGuard::Kind::kOpaque);
    do {
        auto request = std::make_shared<WfsBeListRequest>();
        request->path = blockPath;
        request->options = options;
        request->marker = marker;
        // Each page is given the same vector, so entries gather across pages and are sorted out
        // only when the listing is complete.
        request->entries = &entries;
        auto status = backend->list(request);
        if (!status->ok()) {
            return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to list block slices for block",
                                               status->getMessage());
        }
        if (!request->truncated) break;
        // A truncated page must bring a marker that moves the listing on. Without this check a
        // repeated marker would fetch the same page for ever.
        if (!guard.advance(request->marker ? std::string_view(*request->marker) : std::string_view())) {
            return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to list block slices for block",
                                               "listing of " + *blockPath + " is truncated, a page " + guard.refusal());
        }
        marker = request->marker;
    } while (true);
    VLOG(99) << "Total file number under the composed block dir " << entries.size();

    std::map<std::string, std::shared_ptr<WfsKvyFileStatus>> metas;
    std::vector<std::shared_ptr<WfsKvyFileStatus>> sliceEntries;
    for (const auto& entry : entries) {
        VLOG(99) << "Process file " << shown(entry->path);
        const std::string name = lastPiece(entry->path);
        // Checksum files share the directory with the slices and must be set aside first, since
        // their names are no index and they would also inflate the slice count used below.
        if (name.find(".meta") != std::string::npos) {
            metas[name] = entry;
            continue;
        }
        sliceEntries.push_back(entry);
    }
    // There is one slot per data entry, and an entry must land in a free slot within the list. So
    // when the loop ends without an error no slot is null, and later code can use the slices
    // unchecked. Three entries named 0, 1 and 3 fail because 3 is not below 3; 0, 1 and 1 fail on
    // the second 1.
    slices = std::make_shared<SliceList>(sliceEntries.size());
    for (const auto& entry : sliceEntries) {
        int64_t index = 0;
        // An index at or past the number of slices listed leaves a gap somewhere, and a
        // second entry of one index is no slice either.
        if (!parseSliceIndex(lastPiece(entry->path), index) || index >= static_cast<int64_t>(slices->size()) ||
            (*slices)[index]) {
            return std::make_shared<WfsStatus>(WfsCode::IOError, "Invalid block slice path " + shown(entry->path));
        }
        VLOG(99) << "Slice index " << index;
        auto slice = std::make_shared<WfsBlockSlice>();
        slice->index = static_cast<int32_t>(index);
        slice->path = entry->path;
        slice->size = entry->length;
        (*slices)[index] = slice;
    }
    VLOG(99) << "Composed block slice number " << slices->size() << ", total size " << numBytes;
    for (const auto& slice : *slices) {
        // The name must carry the block's own generation stamp: slice 2 of stamp 1001 looks for
        // "2_1001.meta". Files of other stamps stay in the map unused. A slice without a match
        // keeps a null status, which is logged here and becomes an error only in operations that
        // need checksums.
        auto meta = metas.find(std::to_string(slice->index) + "_" + *generationStamp + ".meta");
        if (meta != metas.end()) {
            slice->crcFileStatus = meta->second;
        } else {
            LOG(INFO) << "Failed to find crc file for " << *slice->path;
        }
    }
    return WfsStatus::OK();
}

// Asks for the checksum object that lies beside a single-object block, named by path and stamp: a
// block path ending in "7" with stamp 1001 gives "7_1001.meta". The status is shared into
// crcFileStatus only on success, so a null there means that no file was found or the request
// failed.
std::shared_ptr<WfsStatus> WfsCloudBlock::lookUpCrcFile() {
    const auto metaPath = blockText(shown(blockPath) + "_" + *generationStamp + ".meta");
    auto found = std::make_shared<WfsKvyFileStatus>();
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = metaPath;
    request->fileStatus = found.get();
    request->options = options;
    auto status = backend->getStatus(request);
    if (!status->ok()) {
        LOG(INFO) << "Failed to find crc file for " << shown(blockPath);
    } else {
        crcFileStatus = found;
        VLOG(99) << "Normal block " << shown(blockPath) << ", crc file " << shown(found->path);
    }
    // Set on failure as well, so one block object asks at most once through initCrcFile() and
    // later callers see the same answer.
    crcFileInited = true;
    return status;
}

// Without a backend nothing is marked as looked up, and crcFileStatus is left as it was.
void WfsCloudBlock::initCrcFile() {
    if (crcFileInited || !backend) return;
    lookUpCrcFile();
}

std::shared_ptr<WfsKvyFileStatus> WfsCloudBlock::getCrcFile() {
    initCrcFile();
    return crcFileStatus;
}

// Blocks the calling thread until the asynchronous read ends. The checks are those of asyncRead.
std::shared_ptr<WfsStatus> WfsCloudBlock::read(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncRead(buffer, offset, length));
}

std::shared_ptr<WfsStatus> WfsCloudBlock::pread(char* buffer, int64_t offset, int64_t length) {
    return read(buffer, offset, length);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::asyncRead(char* buffer, int64_t offset,
                                                                          int64_t length) {
    // Not a coroutine itself: the bounded read's task takes its arguments by value.
    if (blockType == kNormalBlock) {
        // numBytes, the length recorded for the block, is the bound here, not the size of the
        // stored object. The lambda captures `this`, so the block and `buffer` must both outlive
        // the returned task.
        return readBounded(buffer, offset, length, numBytes,
                           "Invalid range to read normal cloud block " + shown(blockId),
                           [this](char* into, int64_t at, int64_t n) { return readNormalBlock(into, at, n); });
    }
    if (blockType == kComposedBlock) {
        return readBounded(buffer, offset, length, numBytes,
                           "Invalid range to read composed cloud block " + shown(blockId),
                           [this](char* into, int64_t at, int64_t n) { return readComposedBlock(into, at, n); });
    }
    return ready(WfsStatus::InvalidArgument("Unknown block type"));
}

std::string WfsCloudBlock::shown(const StringPtr& value) { return wcomOrNull(value); }

// Opens a fresh stream for each read, so reads share no position. A block object that init() found
// missing makes its failure known here. `request` lives in the coroutine's frame and keeps the
// stream alive while the read is awaited.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::readNormalBlock(char* buffer, int64_t offset,
                                                                                int64_t length) {
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = blockPath;
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) co_return status;
    co_return co_await request->stream->asyncReadFully(offset, buffer, length);
}

// Walks the slices in index order, with `start` as the block offset of the current slice. With
// slices of 100, 50 and 70 bytes, a read of 60 at offset 120 skips the first, takes 30 bytes from
// position 20 of the second, then 30 from position 0 of the third. The slices are read one after
// another. After a failure the buffer may already hold the bytes of earlier slices.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::readComposedBlock(char* buffer, int64_t offset,
                                                                                  int64_t length) {
    int64_t start = 0;
    int64_t remaining = length;
    char* cursor = buffer;
    for (size_t i = 0; i < slices->size() && remaining > 0; ++i) {
        const auto& slice = (*slices)[i];
        const int64_t end = start + slice->size;
        if (end <= offset) {
            start = end;
            continue;
        }
        // `p` is the position inside this slice. It is above 0 only for the slice where the read
        // begins; later slices begin past `offset` and are read from their first byte.
        const int64_t p = start > offset ? 0 : offset - start;
        const int64_t n = std::min(remaining, slice->size - p);
        auto request = std::make_shared<WfsBeOpenRequest>();
        request->path = slice->path;
        request->options = options;
        auto status = backend->open(request);
        if (!status->ok()) co_return status;
        status = co_await request->stream->asyncReadFully(p, cursor, n);
        if (!status->ok()) co_return status;
        cursor += n;
        remaining -= n;
        start = end;
    }
    // The range was within numBytes, so bytes still wanted here mean that the slices hold less
    // than the block claims. The loop has then passed every slice, which makes `start` their total
    // size.
    if (remaining > 0) {
        co_return WfsStatus::IOError("Slices of composed cloud block " + *blockId + " hold " + std::to_string(start) +
                                     " bytes, fewer than its " + std::to_string(numBytes));
    }
    co_return WfsStatus::OK();
}

// Reads any object by its path with this block's options. Neither numBytes nor the block type is
// consulted, so the range is the caller's to get right.
std::shared_ptr<WfsStatus> WfsCloudBlock::readObject(const StringPtr& path, char* buffer, int64_t offset,
                                                     int64_t length) {
    return fluxcoro::coro::syncAwait(asyncReadObject(path, buffer, offset, length));
}

// `path` is taken by value because a coroutine may run after its caller's reference has gone; the
// copy is then moved into the request.
fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::asyncReadObject(StringPtr path, char* buffer,
                                                                                int64_t offset, int64_t length) {
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = std::move(path);
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) co_return status;
    co_return co_await request->stream->asyncReadFully(offset, buffer, length);
}

// Gives exactly `length` bytes or null, with no partial result. The cause of a failure goes to the
// log alone, so callers make their own status. A negative length gets an empty buffer but is
// passed on unchanged to the stream.
WfsCloudBlock::StringPtr WfsCloudBlock::readBackendFile(const StringPtr& path, int64_t offset, int64_t length) {
    VLOG(99) << "Start to read backend file " << shown(path) << " offset " << offset << " len " << length;
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = path;
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to open backend file " << shown(path) << ", error: " << status->toString();
        return nullptr;
    }
    auto data = std::make_shared<std::string>(static_cast<size_t>(std::max<int64_t>(length, 0)), '\0');
    status = request->stream->readFully(offset, data->data(), length);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to read backend file " << shown(path) << ", error " << status->toString();
        return nullptr;
    }
    return data;
}

// Checksums the bytes after the last whole chunk. With 512-byte chunks a length of 1300 leaves 276
// bytes, read from offset 1024. The result is empty for a length of 0 or less, for a length of
// whole chunks, and also when the read fails, so a caller cannot tell these cases apart.
std::optional<uint32_t> WfsCloudBlock::lastChunkCrc(const StringPtr& path, int64_t length) {
    constexpr int64_t chunk = WfsConstant::BYTES_PER_CHECKSUM_DEFAULT;
    const int64_t rem = length % chunk;
    if (length <= 0 || rem == 0) return std::nullopt;
    auto tail = readBackendFile(path, length - rem, rem);
    if (!tail) return std::nullopt;
    auto checksum = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, static_cast<int32_t>(chunk));
    checksum->update(tail->data(), static_cast<int>(tail->size()));
    return checksum->getValue();
}

// Copies stored checksums, 4 bytes per chunk, into `buffer`, which must have room for 4 *
// chunkCount bytes. They are passed on as stored, without being compared with the data.
std::shared_ptr<WfsStatus> WfsCloudBlock::readChecksumData(char* buffer, int64_t chunkIndex, int64_t chunkCount) {
    std::shared_ptr<WfsKvyFileStatus> meta;
    if (blockType == kComposedBlock) {
        // A slice's checksum file counts chunks from the start of its own slice. With a single
        // slice that equals the block's chunk index; with more, one index would have to be mapped
        // across files, so it is refused.
        if (!slices || slices->size() != 1) {
            return std::make_shared<WfsStatus>(WfsCode::NotImplemented,
                                               "Cannot get raw checksum data for composed block with " +
                                                   std::to_string(slices ? slices->size() : 0) + " slices");
        }
        meta = slices->front()->crcFileStatus;
    } else {
        initCrcFile();
        meta = crcFileStatus;
    }
    if (!meta) {
        LOG(WARNING) << "Failed to find crc file for " << shown(blockPath);
        return WfsStatus::IOError("Failed to find crc file");
    }
    // The last byte wanted must lie inside the checksum file, whose sums follow the header. Index
    // 2 with count 3 needs the header plus 20 bytes: 8 to skip and 12 to read. A count of 0 is
    // accepted when the index is in range.
    if (chunkIndex < 0 || chunkCount < 0 ||
        WfsConstant::CHECKSUM_HEADER_SIZE + 4 * chunkIndex + 4 * chunkCount > meta->length) {
        return WfsStatus::InvalidArgument("Request chunkIndex " + std::to_string(chunkIndex) + " chunkCount " +
                                          std::to_string(chunkCount) + " exceeds total crc file size " +
                                          std::to_string(meta->length));
    }
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = meta->path;
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to open backend file " << shown(meta->path) << ", error: " << status->toString();
        return status;
    }
    status = request->stream->readFully(WfsConstant::CHECKSUM_HEADER_SIZE + 4 * chunkIndex, buffer, 4 * chunkCount);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to read backend file " << shown(meta->path) << ", error " << status->toString();
    }
    return status;
}

// Copies the block to `name` under the same backend location. The checksum file's new name keeps
// this block's generation stamp.
std::shared_ptr<WfsStatus> WfsCloudBlock::copyTo(const std::shared_ptr<std::string>& name) {
    if (blockType != kNormalBlock && blockType != kComposedBlock) {
        return WfsStatus::IOError("Bug: Invalid cloud block type");
    }
    const auto key = WfsUtil::concatPath(backendLocation, name);
    const auto destination = backendService->getKvyFullPath(key ? *key : std::string(), false);
    // One directory copy is enough here, because the checksum files lie in the same directory as
    // the slices. The checksum file of a single-object block is a separate object and needs its
    // own copy.
    if (blockType == kComposedBlock) {
        auto copy = std::make_shared<WfsBeCopyRequest>(blockPath, destination);
        copy->options = options;
        auto status = backend->copyDir(copy);
        if (!status->ok()) {
            LOG(WARNING) << "Failed to copy composed block " << *blockPath << ", error " << status->getMessage();
            return WfsStatus::IOError("Failed to copy block data for composed block");
        }
        LOG(INFO) << "Successfully copy composed block " << *blockPath << " to " << *destination;
        return WfsStatus::OK();
    }
    auto copy = std::make_shared<WfsBeCopyRequest>(blockPath, destination);
    copy->options = options;
    auto status = backend->copyFile(copy);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to copy block data, " << status->getMessage();
        return WfsStatus::IOError("Failed to copy block data for normal block");
    }
    initCrcFile();
    // A block with no checksum file still counts as copied. This differs from a checksum file that
    // exists but fails to copy: that returns an error, with the data already at the destination.
    if (!crcFileStatus) {
        LOG(WARNING) << "Successfully copy normal block " << *blockPath << " to " << *destination
                     << " with missing crc file";
        return WfsStatus::OK();
    }
    auto meta = std::make_shared<WfsBeCopyRequest>(crcFileStatus->path,
                                                   blockText(*destination + "_" + *generationStamp + ".meta"));
    meta->options = options;
    status = backend->copyFile(meta);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to copy crc file, " << status->getMessage();
        return WfsStatus::IOError("Failed to copy crc file");
    }
    LOG(INFO) << "Successfully copy normal block " << *blockPath << " to " << *destination;
    return WfsStatus::OK();
}

// Prepares the checksum files for a shorter length and a new generation stamp; the data objects
// are not cut. numBytes, generationStamp and the remembered checksum status of this object keep
// their old values.
std::shared_ptr<WfsStatus> WfsCloudBlock::truncate(int64_t newLength, int64_t newGenerationStamp) {
    if (blockType != kNormalBlock && blockType != kComposedBlock) {
        return WfsStatus::IOError("Bug: Invalid cloud block type");
    }
    // A length equal to numBytes is allowed and moves the checksums to the new stamp. Growing is
    // refused, since there are no bytes to checksum.
    if (newLength < 0 || newLength > numBytes) {
        return WfsStatus::InvalidArgument("Cannot truncate cloud block " + *blockId + " of " +
                                          std::to_string(numBytes) + " bytes to " + std::to_string(newLength));
    }
    return blockType == kNormalBlock ? updateCrcFile4Normal(newLength, newGenerationStamp)
                                     : updateCrcFile4Composed(newLength, newGenerationStamp);
}

// Replaces the last "_<old stamp>" in the path: "7_1001.meta" with new stamp 1002 becomes
// "7_1002.meta". Searching from the end leaves an equal text in a directory name alone. Null is
// returned when the old stamp is null or does not occur.
WfsCloudBlock::StringPtr WfsCloudBlock::getNewCrcFilename(const StringPtr& oldPath, const StringPtr& oldGenerationStamp,
                                                          int64_t newGenerationStamp) {
    std::string name = oldPath ? *oldPath : std::string();
    const std::string pattern = oldGenerationStamp ? "_" + *oldGenerationStamp : std::string("_");
    const auto at = oldGenerationStamp ? name.rfind(pattern) : std::string::npos;
    if (at == std::string::npos) {
        LOG(WARNING) << "Bug: Invalid crc filename " << shown(oldPath) << " with generation stamp "
                     << shown(oldGenerationStamp);
        return nullptr;
    }
    name.replace(at, pattern.size(), "_" + std::to_string(newGenerationStamp));
    return blockText(std::move(name));
}

// Returns 0 on success and -1 on failure. The request borrows the bytes of `content`, which must
// be non-null and stay unchanged until put() returns.
int32_t WfsCloudBlock::writeNewCrcFile(const StringPtr& path, const StringPtr& content) {
    VLOG(99) << "Write new crc file " << shown(path) << ", length " << content->size();
    auto put = std::make_shared<WfsBePutRequest>();
    put->path = path;
    put->data = content->data();
    put->length = static_cast<int64_t>(content->size());
    put->options = options;
    auto status = backend->put(put);
    if (!status->ok()) {
        LOG(WARNING) << "Failed to write new crc file " << shown(path) << ", error " << status->getMessage();
        return -1;
    }
    return 0;
}

std::shared_ptr<WfsStatus> WfsCloudBlock::removeOldCrcFile(const StringPtr& path) {
    VLOG(99) << "remove old crc file " << shown(path);
    auto remove = std::make_shared<WfsBeRemoveRequest>();
    remove->path = path;
    remove->options = options;
    auto status = backend->remove(remove);
    if (status->ok()) return WfsStatus::OK();
    const std::string message = "Failed to remove crc file " + shown(path) +
                                ", errCode: " + std::to_string(static_cast<int>(status->getCode())) +
                                ", errMsg: " + status->getMessage();
    LOG(WARNING) << message;
    return WfsStatus::IOError(message);
}

// Makes the checksum file for the first `length` bytes of `dataPath`, then drops the old one. The
// new file is written before the old is removed, so a failure in between does not leave the data
// without checksums. The two names must differ for the same reason. A failed removal is returned
// as an error even though the new file is in place.
std::shared_ptr<WfsStatus> WfsCloudBlock::rewriteCrcFile(const StringPtr& oldMeta, const StringPtr& dataPath,
                                                         int64_t length, const StringPtr& newMeta) {
    constexpr int64_t chunk = WfsConstant::BYTES_PER_CHECKSUM_DEFAULT;
    const int64_t header = WfsConstant::CHECKSUM_HEADER_SIZE;
    // A length of 1300 gives 2 whole chunks and 276 bytes over: the header and 8 bytes of sums are
    // read from the old file, and 276 bytes of data from offset 1024. The old sum of the third
    // chunk covered bytes beyond the cut, so it cannot be reused.
    const int64_t whole = length / chunk;
    const int64_t rem = length % chunk;
    // The header and the checksums of the whole chunks kept.
    auto content = readBackendFile(oldMeta, 0, header + 4 * whole);
    if (!content) return WfsStatus::IOError("Failed to read old crc file from backend");
    auto checked = WfsBlockMetaFile::checkHeader(content->data(), static_cast<int64_t>(content->size()));
    if (!checked->ok()) {
        // Checksums of another chunk size or kind cannot be kept as CRC-32Cs of 512 bytes.
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Invalid old crc file " + shown(oldMeta),
                                           checked->getMessage());
    }
    // The new file is made as every block writer makes its checksum file: the kept sums,
    // then the cut last chunk's bytes checksummed anew.
    auto rewritten = std::make_shared<std::string>();
    // Gathers the output in memory, so that the new file goes out in one put. It refers to
    // `rewritten`, which must live as long as the sink is used.
    const WfsChecksumFileBuilder::Sink into = [&rewritten](const char* bytes, int64_t n) {
        rewritten->append(bytes, static_cast<size_t>(n));
        return true;
    };
    WfsChecksumFileBuilder builder;
    builder.appendSums(content->data() + header, 4 * whole, into);
    // When the length ends on a chunk boundary, or is 0, the data object is not read at all.
    if (rem > 0) {
        auto tail = readBackendFile(dataPath, length - rem, rem);
        if (!tail) return WfsStatus::IOError("Failed to read block data from backend for re-calculating crc");
        builder.write(tail->data(), rem, into);
        VLOG(99) << "Calculate the last chunk " << rem;
    }
    // The drain must follow the last write to the builder and come before the put, so that
    // everything it hands over is in `rewritten` when the file is sent.
    builder.drain(into);
    if (writeNewCrcFile(newMeta, rewritten) != 0) return WfsStatus::IOError("Failed to write new crc file to backend");
    return removeOldCrcFile(oldMeta);
}

// Unlike a copy, a truncation fails when the block has no checksum file, because the kept sums can
// come from nowhere else.
std::shared_ptr<WfsStatus> WfsCloudBlock::updateCrcFile4Normal(int64_t newLength, int64_t newGenerationStamp) {
    initCrcFile();
    if (!crcFileStatus) {
        LOG(WARNING) << "Failed to find old crc file for " << shown(blockPath);
        return WfsStatus::IOError("Failed to find old crc file");
    }
    auto newMeta = getNewCrcFilename(crcFileStatus->path, generationStamp, newGenerationStamp);
    if (!newMeta) return WfsStatus::IOError("Failed to get new crc file name");
    auto status = rewriteCrcFile(crcFileStatus->path, blockPath, newLength, newMeta);
    if (!status->ok()) return status;
    LOG(INFO) << "Successfully truncate normal block " << *blockId << " to " << newLength << ", generation stamp "
              << newGenerationStamp;
    return WfsStatus::OK();
}

// Slices that end at or before the new length keep their sums, so their checksum files are copied
// to names with the new stamp. The slice that the cut falls in gets a rewritten file, and later
// slices are left alone. With slices of 1024, 1024 and 500 bytes and a new length of 1500, slice 0
// is copied and slice 1 is rewritten for 476 bytes. The old files of copied slices stay, while the
// rewritten slice's old file is removed.
std::shared_ptr<WfsStatus> WfsCloudBlock::updateCrcFile4Composed(int64_t newLength, int64_t newGenerationStamp) {
    int64_t start = 0;
    size_t i = 0;
    for (; i < slices->size(); ++i) {
        const auto& slice = (*slices)[i];
        // A slice that ends exactly at the new length does not stop the loop, so it is copied
        // whole. Afterwards `start` is the total size of the copied slices and `i` the first slice
        // not copied.
        if (start + slice->size > newLength) break;
        if (!slice->crcFileStatus) {
            LOG(WARNING) << "Failed to find crc file for " << shown(slice->path);
            return WfsStatus::IOError("Failed to find crc file");
        }
        auto newMeta = getNewCrcFilename(slice->crcFileStatus->path, generationStamp, newGenerationStamp);
        if (!newMeta) return WfsStatus::IOError("Failed to get new crc file name");
        auto copy = std::make_shared<WfsBeCopyRequest>(slice->crcFileStatus->path, newMeta);
        copy->options = options;
        // The work is done slice by slice without undo: when a later step fails, copies already
        // made under the new stamp remain.
        if (!backend->copyFile(copy)->ok()) {
            LOG(WARNING) << "Failed to copy crc file " << shown(slice->crcFileStatus->path) << " to " << *newMeta;
            return WfsStatus::IOError("Failed to copy to new crc file");
        }
        VLOG(99) << "Successfully update block slice from " << shown(slice->crcFileStatus->path) << " to " << *newMeta;
        start += slice->size;
    }
    // Reached when the slices together hold fewer bytes than numBytes allowed truncate() to
    // accept. With slices of 1024 and 500 bytes, a new length of 1600 ends here with `start` at
    // 1524.
    if (i == slices->size() && newLength > start) {
        return WfsStatus::InvalidArgument("Cannot truncate composed cloud block " + *blockId + " to " +
                                          std::to_string(newLength) + ": its slices hold " + std::to_string(start) +
                                          " bytes");
    }
    // Skipped when the new length equals `start`, which means that the cut lies on a slice
    // boundary and no chunk needs a new sum. A new length of 0 before a non-empty first slice also
    // passes by, with no file touched.
    if (i < slices->size() && newLength > start) {
        const auto& slice = (*slices)[i];
        if (!slice->crcFileStatus) {
            LOG(WARNING) << "Failed to find crc file for " << shown(slice->path);
            return WfsStatus::IOError("Failed to find crc file");
        }
        auto newMeta = getNewCrcFilename(slice->crcFileStatus->path, generationStamp, newGenerationStamp);
        if (!newMeta) return WfsStatus::IOError("Failed to get new crc file name");
        auto status = rewriteCrcFile(slice->crcFileStatus->path, slice->path, newLength - start, newMeta);
        if (!status->ok()) return status;
    }
    LOG(INFO) << "Successfully truncate composed block " << *blockId << " to " << newLength << ", generation stamp "
              << newGenerationStamp;
    return WfsStatus::OK();
}
