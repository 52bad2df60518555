#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsDeltaLocatedBlocks.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetBlockLocationsResponse.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoOperationOptions.h"

void WfsFileInputStream::open(Ctx ctx, std::shared_ptr<WfsStoreSystem>, std::shared_ptr<std::string> path, bool,
                              std::shared_ptr<WdoOperationOptions>, std::shared_ptr<std::string> uuid) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (!path || path->empty()) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("path is invalid."));
        return;
    }
    path_ = std::move(path);
    uuid_ = std::move(uuid);
    ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::NotImplemented, "file input streams are not supported yet"));
}

bool WfsFileInputStream::checkStatus(const Ctx& ctx) {
    if (notOpen_) {
        ctx->setWfsStatus(WfsStatus::IOError("WfsInputStream: stream is not opened."));
        return false;
    }
    return true;
}

void WfsFileInputStream::read(Ctx ctx, int64_t, char*, int64_t, int64_t& bytesRead) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    bytesRead = -1;
    checkStatus(ctx);
}

void WfsFileInputStream::read(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>&, int64_t& bytesRead) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    bytesRead = -1;
    checkStatus(ctx);
}

void WfsFileInputStream::readFully(Ctx ctx, char*, int64_t) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    checkStatus(ctx);
}

void WfsFileInputStream::read(Ctx ctx, char*, int64_t, int64_t& bytesRead) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    bytesRead = -1;
    checkStatus(ctx);
}

void WfsFileInputStream::seek(Ctx ctx, int64_t) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    checkStatus(ctx);
}

void WfsFileInputStream::close(Ctx) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    notOpen_ = true;
}

int64_t WfsFileInputStream::getFileLength(Ctx ctx) {
    if (!blockMapLoaded_.load() && requestOptions_) {
        std::unique_lock<std::shared_mutex> guard(lock_);
        if (!blockMapLoaded_.load()) {
            updateBlockInfos(ctx);
        }
    }
    return getFileLengthInternal(ctx);
}

int64_t WfsFileInputStream::getFileLengthInternal(const Ctx&) const {
    if (!locatedBlocksInfo_) {
        return 0;
    }
    int64_t length = locatedBlocksInfo_->getFileLength();
    if (!locatedBlocksInfo_->isLastBlockComplete()) {
        length += lastBlockBeingWrittenLength_;
    }
    return length;
}

std::string WfsFileInputStream::toString() const {
    if (path_ && !path_->empty()) {
        return "WfsInputStream for path " + *path_;
    }
    return "WfsInputStream (not opened)";
}

bool WfsFileInputStream::checkIsColumar(const std::shared_ptr<WfsStoreConfig>& config,
                                        const std::shared_ptr<WdoOperationOptions>& options) {
    if (!config || !config->readProfileEnable || !options) {
        return false;
    }
    auto policy = options->getString("fs.option.openfile.read.policy", "");
    for (const char* word : {"parquet", "orc", "columnar", "vector", "random"}) {
        if (policy.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void WfsFileInputStream::openInternal(Ctx ctx, const std::shared_ptr<WfsStoreSystem>& store,
                                      std::shared_ptr<std::string> path, bool verifyChecksum,
                                      const std::shared_ptr<WdoOperationOptions>& options,
                                      std::shared_ptr<std::string> uuid) {
    uuid_ = std::move(uuid);
    store_ = store;
    storeContext_ = store ? store->getWfsStoreContext() : nullptr;
    backend_ = storeContext_ ? storeContext_->getBackendService() : nullptr;
    if (!backend_) {
        ctx->setWfsStatus(WfsStatus::IOError("Failed to initialize cloud backend service"));
        return;
    }
    requestOptions_ = storeContext_->getWfsHttpOptions(options, false);
    verifyChecksum_ = verifyChecksum;
    path_ = std::move(path);
    config_ = storeContext_->getConfig();
    const int64_t prefetch = config_->prefetchsize;
    const int64_t blockSize = config_->defaultBlocksize;
    if (prefetch < 1 || blockSize < 1 || prefetch > INT64_MAX / blockSize) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Block location window is invalid: prefetchsize " +
                                                     std::to_string(prefetch) + " x default.blocksize " +
                                                     std::to_string(blockSize)));
        return;
    }
    window_ = prefetch * blockSize;
    blockInfoRetry_ = config_->inputReadGetblockinfoRetry;
    refreshIntervalMs_ = config_->randomwriteSyncIntervalMillisecond;
    columnar_ = checkIsColumar(config_, options);
    bool fetched = false;
    if (!(config_->testNnbenchEnable && !config_->testNnbenchOperation.empty() &&
          !config_->testNnbenchReadFileAfterOpen)) {
        if (!blockMapLoaded_.load()) {
            std::unique_lock<std::shared_mutex> guard(lock_);
            if (!blockMapLoaded_.load()) {
                updateBlockInfos(ctx);
            }
        }
        if (!ctx->isOk()) {
            return;
        }
        fetched = true;
    }
    LOG(INFO) << reinterpret_cast<uintptr_t>(this) << ", open file " << *path_ << " for read, verfyChecksum is "
              << (verifyChecksum_ ? "true" : "false") << " readOnly " << (config_->readOnlyEnable ? 1 : 0)
              << " updateInterval " << refreshIntervalMs_ << " hasDelta " << (hasDelta_ ? "true" : "false")
              << " hasMigrate " << (hasMigrate_ ? "true" : "false") << " hasGetBlockLocation "
              << (fetched ? "true" : "false");
    notOpen_ = false;
}

void WfsFileInputStream::updateBlockInfos(const Ctx& ctx, int64_t start, int64_t length) {
    if (blockInfoRetry_ > 0) {
        VLOG(99) << "Request block locations from namespace, path " << wcomOrNull(path_) << ", start " << start
                 << ", length " << length << ", retry " << 0;
        WfsGetBlockLocationsCall call(requestOptions_);
        call.setPath(path_);
        call.setOffset(start);
        call.setLength(length);
        auto callCtx = ctx;
        call.execute(callCtx);
        if (!ctx->isOk()) {
            return;
        }
        auto fresh = call.getResponse() ? call.getResponse()->getBlocks() : nullptr;
        if (!fresh) {
            ctx->setWfsStatus(
                WfsStatus::IOError("getBlockLocations answered no block locations for " + wcomOrNull(path_)));
            return;
        }
        if (fresh->isLastBlockComplete()) {
            lastBlockBeingWrittenLength_ = 0;
        } else {
            VLOG(99) << "Last block not completed, calculate bytes being written";
            if (const auto& last = fresh->getLastLocatedBlock()) {
                lastBlockBeingWrittenLength_ = last->getNumBytes();
                VLOG(99) << "Set last block size to " << lastBlockBeingWrittenLength_ << ", original size "
                         << last->getNumBytes();
            } else {
                VLOG(99) << "Last block null, set last block size to zero";
                lastBlockBeingWrittenLength_ = 0;
            }
        }
        lastBlockInfoUpdateMs_ = currentTimeMillis();
        if (!locatedBlocksInfo_) {
            locatedBlocksInfo_ = fresh;
        } else {
            locatedBlocksInfo_->setFileLength(fresh->getFileLength());
            locatedBlocksInfo_->setUnderConstruction(fresh->isUnderConstruction());
            locatedBlocksInfo_->setLastLocatedBlock(fresh->getLastLocatedBlock());
            locatedBlocksInfo_->setIsLastBlockComplete(fresh->isLastBlockComplete());
            locatedBlocksInfo_->insertRange(fresh->getLocatedBlocks());
            locatedBlocksInfo_->addDeltaBlocks(fresh->getDeltaBlocks());
        }
    }
    if (!ctx->isOk() || !locatedBlocksInfo_) {
        return;
    }
    const int64_t fileLength = getFileLengthInternal(ctx);
    fileId_ = locatedBlocksInfo_->getFileId();
    // A start at or past the end maps nothing; a window past the end stops there.
    int64_t rangeLength = start >= fileLength ? 0 : std::min(length, fileLength - start);
    readMap_ = std::make_shared<WfsDeltaLocatedBlocks>(start, rangeLength, locatedBlocksInfo_);
    auto status = readMap_->init();
    if (!status->ok()) {
        LOG(WARNING) << "Failed to init delta block, err " << status->toString();
        ctx->setWfsStatus(status);
        return;
    }
    if (!hasDelta_ && readMap_->hasDeltaSlice()) {
        VLOG(1) << "Found delta slices";
        hasDelta_ = true;
    }
    if (!hasMigrate_ && readMap_->hasMigrateSlice()) {
        VLOG(1) << "Found migrate slices";
        hasMigrate_ = true;
    }
}

void WfsFileInputStream::updateBlockInfos(const Ctx& ctx) {
    updateBlockInfos(ctx, cursor_, window_);
    blockMapLoaded_.exchange(true);
}

namespace {

// The slice of the read map under pos, logged when found; null without one.
std::shared_ptr<WfsReadSlice> inputStreamSliceAt(const std::shared_ptr<WfsDeltaLocatedBlocks>& map, int64_t pos) {
    std::shared_ptr<WfsReadSlice> slice;
    if (map) {
        map->findSlice(pos, slice);
    }
    if (slice) {
        VLOG(99) << "Found slice " << *slice;
    }
    return slice;
}

}  // namespace

std::shared_ptr<WfsReadSlice> WfsFileInputStream::tryFindLocatedBlockAt(const Ctx&, int64_t pos) {
    VLOG(99) << "Try fetch slice at " << pos;
    return inputStreamSliceAt(readMap_, pos);
}

std::shared_ptr<WfsReadSlice> WfsFileInputStream::fetchLocatedBlockAt(const Ctx& ctx, int64_t pos) {
    VLOG(99) << "Fetch slice at " << pos;
    if (auto slice = inputStreamSliceAt(readMap_, pos)) {
        return slice;
    }
    VLOG(99) << "Slice not found at " << pos;
    updateBlockInfos(ctx, pos, window_);
    std::shared_ptr<WfsReadSlice> slice;
    if (ctx->isOk() && readMap_) {
        readMap_->findSlice(pos, slice);
    }
    return slice;
}

void WfsFileInputStream::tell(Ctx ctx, int64_t& position) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    position = -1;
    checkStatus(ctx);
}
