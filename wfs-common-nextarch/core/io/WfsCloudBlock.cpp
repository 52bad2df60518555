#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <map>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendFileInputStream.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeGetStatusRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeListRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeOpenRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"

namespace {
std::shared_ptr<std::string> blockText(std::string value) { return std::make_shared<std::string>(std::move(value)); }
const char* flag01(bool value) { return value ? "1" : "0"; }

// A slice index: digits only, no sign, no leading zero (but "0" itself), no trailing text.
bool parseSliceIndex(const std::string& name, int64_t& index) {
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return false;
    index = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + (c - '0');
    }
    return true;
}

std::string lastPiece(const std::shared_ptr<std::string>& path) {
    if (!path) return "";
    const auto slash = path->rfind('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}
}  // namespace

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

std::shared_ptr<WfsStatus> WfsCloudBlock::init() {
    if (!backend) return WfsStatus::IOError("Failed to initialize cloud backend service");
    const auto key = WfsUtil::concatPath(backendLocation, blockId);
    blockPath = backendService->getKvyFullPath(key ? *key : std::string(), false);

    WfsKvyFileStatus found;
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    request->path = blockPath;
    request->fileStatus = &found;
    request->lsExtended = false;
    request->options = options;
    auto status = backend->getStatus(request);
    if (!status->ok()) {
        if (status->getMessage().find("File not found") != std::string::npos) {
            blockType = kNormalBlock;
            return WfsStatus::OK();
        }
        return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to get kvy path for block", status->getMessage());
    }
    if (found.type == 1) {
        VLOG(99) << "Normal block " << *blockPath << ", size " << found.length << ", isInitGetCrcFileStatus "
                 << flag01(isInitGetCrcFileStatus);
        blockType = kNormalBlock;
        if (isInitGetCrcFileStatus) lookUpCrcFile();
        return WfsStatus::OK();
    }
    VLOG(99) << "Composed block " << *blockPath << ", isInitGetCrcFileStatus " << flag01(isInitGetCrcFileStatus);
    blockType = kComposedBlock;
    return initComposedBlock();
}

std::shared_ptr<WfsStatus> WfsCloudBlock::initComposedBlock() {
    // Every page of the directory: slices beyond the first thousand entries are still
    // part of the block.
    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    std::shared_ptr<std::string> marker;
    do {
        auto request = std::make_shared<WfsBeListRequest>();
        request->path = blockPath;
        request->options = options;
        request->marker = marker;
        request->entries = &entries;
        auto status = backend->list(request);
        if (!status->ok()) {
            return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to list block slices for block",
                                               status->getMessage());
        }
        if (!request->truncated) break;
        if (!request->marker || (marker && *marker == *request->marker)) {
            return std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to list block slices for block",
                                               "listing of " + *blockPath + " does not advance");
        }
        marker = request->marker;
    } while (true);
    VLOG(99) << "Total file number under the composed block dir " << entries.size();

    std::map<std::string, std::shared_ptr<WfsKvyFileStatus>> metas;
    std::vector<std::shared_ptr<WfsKvyFileStatus>> sliceEntries;
    for (const auto& entry : entries) {
        VLOG(99) << "Process file " << shown(entry->path);
        const std::string name = lastPiece(entry->path);
        if (name.find(".meta") != std::string::npos) {
            metas[name] = entry;
            continue;
        }
        sliceEntries.push_back(entry);
    }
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
        auto meta = metas.find(std::to_string(slice->index) + "_" + *generationStamp + ".meta");
        if (meta != metas.end()) {
            slice->crcFileStatus = meta->second;
        } else {
            LOG(INFO) << "Failed to find crc file for " << *slice->path;
        }
    }
    return WfsStatus::OK();
}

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
    crcFileInited = true;
    return status;
}

void WfsCloudBlock::initCrcFile() {
    if (crcFileInited || !backend) return;
    lookUpCrcFile();
}

std::shared_ptr<WfsKvyFileStatus> WfsCloudBlock::getCrcFile() {
    initCrcFile();
    return crcFileStatus;
}

std::shared_ptr<WfsStatus> WfsCloudBlock::read(char* buffer, int64_t offset, int64_t length) {
    return fluxcoro::coro::syncAwait(asyncRead(buffer, offset, length));
}

std::shared_ptr<WfsStatus> WfsCloudBlock::pread(char* buffer, int64_t offset, int64_t length) {
    return read(buffer, offset, length);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::asyncRead(char* buffer, int64_t offset,
                                                                           int64_t length) {
    if (blockType == kNormalBlock) co_return co_await readNormalBlock(buffer, offset, length);
    if (blockType == kComposedBlock) co_return co_await readComposedBlock(buffer, offset, length);
    co_return WfsStatus::InvalidArgument("Unknown block type");
}

std::string WfsCloudBlock::shown(const StringPtr& value) { return value ? *value : std::string("<null>"); }

std::shared_ptr<WfsStatus> WfsCloudBlock::checkReadRange(const char* kind, int64_t offset, int64_t length) const {
    if (offset >= 0 && length >= 0 && offset <= numBytes && length <= numBytes - offset) return nullptr;
    const std::string message = std::string("Invalid range to read ") + kind + " cloud block " + *blockId +
                                ", total size " + std::to_string(numBytes) + ", offset " + std::to_string(offset) +
                                ", length " + std::to_string(length);
    LOG(WARNING) << message;
    return WfsStatus::InvalidArgument(message);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::readNormalBlock(char* buffer, int64_t offset,
                                                                                int64_t length) {
    if (auto refused = checkReadRange("normal", offset, length)) co_return refused;
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = blockPath;
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) co_return status;
    co_return co_await request->stream->asyncReadFully(offset, buffer, length);
}

fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> WfsCloudBlock::readComposedBlock(char* buffer, int64_t offset,
                                                                                  int64_t length) {
    if (auto refused = checkReadRange("composed", offset, length)) co_return refused;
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
    if (remaining > 0) {
        co_return WfsStatus::IOError("Slices of composed cloud block " + *blockId + " hold " + std::to_string(start) +
                                     " bytes, fewer than its " + std::to_string(numBytes));
    }
    co_return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCloudBlock::readObject(const StringPtr& path, char* buffer, int64_t offset,
                                                     int64_t length) {
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = path;
    request->options = options;
    auto status = backend->open(request);
    if (!status->ok()) return status;
    return request->stream->readFully(offset, buffer, length);
}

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

std::shared_ptr<WfsStatus> WfsCloudBlock::readChecksumData(char* buffer, int64_t chunkIndex, int64_t chunkCount) {
    std::shared_ptr<WfsKvyFileStatus> meta;
    if (blockType == kComposedBlock) {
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
