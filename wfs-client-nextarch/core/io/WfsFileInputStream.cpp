#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsBlockReader.h"
#include "wfs-client-nextarch/core/io/WfsDeltaBlock.h"
#include "wfs-client-nextarch/core/io/WfsDeltaBlockReader.h"
#include "wfs-client-nextarch/core/io/WfsDeltaLocatedBlocks.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsCall.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetBlockLocationsResponse.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockVerifyChecksum.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

class WfsFileInputStream::FileSource : public WcomRangeSource {
public:
    FileSource(WfsFileInputStream* stream, bool positional) : stream_(stream), positional_(positional) {}
    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override {
        return stream_->fillFileRange(ctx, offset, length, buffer, positional_);
    }
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override {
        return stream_->asyncFillFileRange(std::move(ctx), offset, length, buffer);
    }
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override { return stream_->knownFileLength(ctx); }
    int64_t refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) override { return stream_->refreshFileLength(ctx); }

private:
    WfsFileInputStream* const stream_;  // the stream owns the readers that hold this source
    const bool positional_;
};

void WfsFileInputStream::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                              bool verifyChecksum, std::shared_ptr<WdoOperationOptions> options,
                              std::shared_ptr<std::string> uuid) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (!path || path->empty()) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("path is invalid."));
        return;
    }
    guard.unlock();  // openInternal takes the lock itself around the block map
    openInternal(ctx, store, std::move(path), verifyChecksum,
                 options ? options : std::make_shared<WdoOperationOptions>(), std::move(uuid));
    if (!ctx->isOk()) {
        return;
    }
    guard.lock();
    WcomPositionedReader::Settings settings;
    // Ranges of a vectored read closer than the seek size are fetched together, up to the
    // merged size.
    settings.vectoredMergeGap = config_->vectoredReadMinSeekSize;
    settings.vectoredMaxMerged = config_->vectoredReadMaxMergedSize;
    reader_ = std::make_shared<WcomPositionedReader>(std::make_shared<FileSource>(this, false), settings);
    // A vectored read fills every range whole or fails (1001) before anything is read: a
    // caller cannot tell a range cut at the end from one filled.
    settings.refuseRangesPastEnd = true;
    // Its groups read side by side, each on a context of the same store, so that the failure
    // of one group never shows in another.
    settings.groupContext = [](const std::shared_ptr<WdoHandleCtx>& ctx) -> std::shared_ptr<WdoHandleCtx> {
        auto own = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
        if (!own) {
            return nullptr;
        }
        return std::make_shared<WfsStoreHandleCtx>(own->getWfsStoreSystem(), own->getWfsStoreContext(),
                                                   own->getWfsIOContext());
    };
    positionalReader_ = std::make_shared<WcomPositionedReader>(std::make_shared<FileSource>(this, true), settings);
}

std::shared_ptr<WcomPositionedReader> WfsFileInputStream::readerFor(const Ctx& ctx, bool positional) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (!checkStatus(ctx)) {
        return nullptr;
    }
    return positional ? positionalReader_ : reader_;
}

bool WfsFileInputStream::checkStatus(const Ctx& ctx) {
    if (notOpen_ || !reader_) {
        ctx->setWfsStatus(WfsStatus::IOError("WfsInputStream: stream is not opened."));
        return false;
    }
    if (streamStatus_) {
        ctx->setWfsStatus(streamStatus_);
        return false;
    }
    return true;
}

void WfsFileInputStream::keepFailure(const Ctx& ctx) {
    if (ctx->isOk()) {
        return;
    }
    auto status = ctx->getWfsStatus();
    if (!status || status->getCode() == WfsCode::EndOfFile) {
        return;
    }
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (!notOpen_ && !streamStatus_) {
        streamStatus_ = std::move(status);
    }
}

WfsFileInputStream::Ctx WfsFileInputStream::streamCtx(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto own = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    if (!own) {
        ctx->setError(WdoCode::InternalError, "WfsInputStream: foreign handle context");
    }
    return own;
}

void WfsFileInputStream::translateReaderFailure(const Ctx& ctx, int64_t position, int64_t length, bool seek) {
    // File-system failures arrive translated already; the reader's own refusals carry a
    // store-layer code as their file-system code too.
    auto wfs = ctx->isOk() ? nullptr : ctx->getWfsStatus();
    if (!wfs || static_cast<int>(wfs->getCode()) != ctx->getStatus()->code) {
        return;
    }
    const int code = ctx->getStatus()->code;
    const std::string message = wfs->getMessage();
    // Another reader of the stream may load the block map again meanwhile.
    int64_t fileLength = 0;
    {
        std::lock_guard mapGuard(mapLock_);
        fileLength = getFileLengthInternal(ctx);
    }
    if (code == WdoCode::EndOfFile) {
        std::string text = seek ? "WfsInputStream: seek over EOF, current position:" + std::to_string(reader_->tell()) +
                                      ", seek target: " + std::to_string(position) + ", in file: " + wcomOrNull(path_) +
                                      " size " + std::to_string(fileLength)
                                : "WfsInputStream: read over EOF, current position: " + std::to_string(position) +
                                      ", read size: " + std::to_string(length) + ", from file: " + wcomOrNull(path_) +
                                      ", fileLen " + std::to_string(fileLength);
        if (!seek && config_ && config_->readOnlyEnable) {
            text += " and fs.kvy.read.only.enable set to true";
        }
        ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::EndOfFile, text));
    } else if (code == WdoCode::InvalidArgument) {
        // The reader refuses negative arguments before anything is read; say which one.
        if (seek && position < 0) {
            ctx->setWfsStatus(
                WfsStatus::InvalidArgument("Seek pos " + std::to_string(position) + " should not less than zero"));
        } else if (!seek && length < 0) {
            ctx->setWfsStatus(
                WfsStatus::InvalidArgument("Read size " + std::to_string(length) + " should not less than zero"));
        } else {
            ctx->setWfsStatus(WfsStatus::InvalidArgument(message));
        }
    } else {
        ctx->setWfsStatus(WfsStatus::IOError(message));
    }
}

// The calls below hold the stream lock only to find their reader: a read may pause between
// attempts to set a block up, and close or the other readers must not wait for it.

void WfsFileInputStream::read(Ctx ctx, int64_t position, char* buffer, int64_t length, int64_t& bytesRead) {
    bytesRead = -1;
    auto reader = readerFor(ctx, true);
    if (!reader) {
        return;
    }
    if (length > 0 && position >= 0 && buffer) {
        forceRefreshIfDue(ctx, position, false);
        if (!ctx->isOk()) {
            return;
        }
    }
    std::shared_ptr<WdoHandleCtx> base = ctx;
    bytesRead = reader->pread(base, position, length, buffer);
    translateReaderFailure(ctx, position, length, false);
}

void WfsFileInputStream::read(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) {
    bytesRead = -1;
    auto reader = readerFor(ctx, true);
    if (!reader) {
        return;
    }
    // One load from the lowest range is enough: ranges outside its window load their own.
    int64_t lowest = -1;
    for (const auto& range : ranges) {
        if (range && range->length > 0 && range->offset >= 0 && (lowest < 0 || range->offset < lowest)) {
            lowest = range->offset;
        }
    }
    if (lowest >= 0) {
        forceRefreshIfDue(ctx, lowest, true);
        if (!ctx->isOk()) {
            return;
        }
    }
    std::shared_ptr<WdoHandleCtx> base = ctx;
    bytesRead = reader->preadv(base, ranges);
    // A range past the end is refused with the store layer's own code, as it stands.
    if (ctx->isOk() || ctx->getStatus()->code != WdoCode::InvalidParameter) {
        translateReaderFailure(ctx, 0, bytesRead, false);
    }
}

namespace {

// The arguments of a read the positioned reader accepts: a negative size, or a null buffer for
// a read of any bytes, is refused before anything is read.
bool acceptedRead(const char* buffer, int64_t length) { return length == 0 || (length > 0 && buffer != nullptr); }

}  // namespace

void WfsFileInputStream::readFully(Ctx ctx, char* buffer, int64_t length) {
    auto reader = readerFor(ctx, false);
    if (!reader) {
        return;
    }
    std::shared_ptr<WdoHandleCtx> base = ctx;
    const int64_t position = reader->tell();
    const bool accepted = acceptedRead(buffer, length);
    if (accepted && length > 0) {
        forceRefreshIfDue(ctx, position, false);
        if (!ctx->isOk()) {
            keepFailure(ctx);
            return;
        }
    }
    reader->readFully(base, length, buffer);
    translateReaderFailure(ctx, position, length, false);
    // A refused call read nothing and changed nothing: it does not fail the stream.
    if (accepted) {
        keepFailure(ctx);
    }
}

void WfsFileInputStream::read(Ctx ctx, char* buffer, int64_t length, int64_t& bytesRead) {
    bytesRead = -1;
    auto reader = readerFor(ctx, false);
    if (!reader) {
        return;
    }
    std::shared_ptr<WdoHandleCtx> base = ctx;
    const int64_t position = reader->tell();
    const bool accepted = acceptedRead(buffer, length);
    if (accepted && length > 0) {
        forceRefreshIfDue(ctx, position, false);
        if (!ctx->isOk()) {
            keepFailure(ctx);
            return;
        }
    }
    bytesRead = reader->read(base, length, buffer);
    translateReaderFailure(ctx, position, length, false);
    if (accepted) {
        keepFailure(ctx);
    }
}

void WfsFileInputStream::seek(Ctx ctx, int64_t position) {
    auto reader = readerFor(ctx, false);
    if (!reader) {
        return;
    }
    // A seek to where the stream stands changes nothing, not even past the end.
    if (position >= 0 && position != reader->tell()) {
        forceRefreshIfDue(ctx, position, false);
        if (!ctx->isOk()) {
            keepFailure(ctx);
            return;
        }
    }
    std::shared_ptr<WdoHandleCtx> base = ctx;
    reader->seek(base, position);
    translateReaderFailure(ctx, position, 0, true);
    if (position >= 0) {
        keepFailure(ctx);
    }
}

void WfsFileInputStream::close(Ctx) {
    std::unique_lock<std::shared_mutex> guard(lock_);
    notOpen_ = true;
    streamStatus_.reset();
    std::lock_guard mapGuard(mapLock_);
    blockReaders_.clear();
}

bool WfsFileInputStream::forcedRefreshDue() const {
    if (!hasDelta_ || hasMigrate_ || refreshIntervalMs_ < 0) {
        return false;
    }
    // Unsigned, so that a wall clock set back makes the map old rather than young.
    const uint64_t since = static_cast<uint64_t>(currentTimeMillis()) - static_cast<uint64_t>(lastBlockInfoUpdateMs_);
    return since >= static_cast<uint64_t>(refreshIntervalMs_);
}

void WfsFileInputStream::forceRefreshIfDue(const Ctx& ctx, int64_t at, bool vectored) {
    // Dropping and loading happen in one hold of the map lock, so no reader beside this one
    // ever sees the stream without a block map (which would look like an empty file).
    std::lock_guard mapGuard(mapLock_);
    if (!forcedRefreshDue()) {
        return;
    }
    if (vectored) {
        LOG(INFO) << "force update block info, interval " << refreshIntervalMs_;
    } else {
        LOG(INFO) << "force update block info, at " << at << " interval " << refreshIntervalMs_;
    }
    auto oldInfo = std::move(locatedBlocksInfo_);
    auto oldMap = std::move(readMap_);
    const int64_t oldLastBlockEnd = lastBlockEnd_;
    const int64_t oldUpdate = lastBlockInfoUpdateMs_;
    locatedBlocksInfo_.reset();
    readMap_.reset();
    // Without the old answers the load is not merged into generations the namespace may
    // have dropped since.
    updateBlockInfos(ctx, at, window_);
    if (!ctx->isOk()) {
        locatedBlocksInfo_ = std::move(oldInfo);
        readMap_ = std::move(oldMap);
        lastBlockEnd_ = oldLastBlockEnd;
        lastBlockInfoUpdateMs_ = oldUpdate;
        return;
    }
    // Readers of the old map may read bytes that newer generations have replaced; the others
    // stay, since setting a reader up again costs a request of its own.
    dropChangedReaders();
}

namespace {

bool sameText(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) {
    return a == b || (a && b && *a == *b) || (!a && b && b->empty()) || (a && !b && a->empty());
}

}  // namespace

bool WfsFileInputStream::readerServes(const CachedReader& held, const WfsReadSlice& slice, int64_t pos) const {
    const WfsReadSlice& h = *held.slice;
    if (pos < h.start || pos >= h.end() || pos < slice.start || pos >= slice.end()) {
        return false;
    }
    // The same source offset for every file offset both slices hold.
    if (h.isDelta != slice.isDelta || h.blockOffset - h.start != slice.blockOffset - slice.start ||
        h.dataType != slice.dataType || h.sliceType != slice.sliceType || h.backendType != slice.backendType ||
        !sameText(h.location, slice.location)) {
        return false;
    }
    if (slice.dataType == WfsDataType::ZERO) {
        return true;
    }
    if (slice.isDelta) {
        return held.fileId == fileId_ && h.deltaGeneration == slice.deltaGeneration && h.index == slice.index &&
               sameText(h.logicalFileId, slice.logicalFileId);
    }
    const auto located = readMap_ ? readMap_->findLocatedBlock(slice.blockId) : nullptr;
    return h.blockId == slice.blockId && located && located->getBlock() &&
           held.generationStamp == located->getGenerationStamp() && held.blockBytes == located->getBlockSize();
}

void WfsFileInputStream::dropChangedReaders() {
    if (!readMap_) {
        blockReaders_.clear();
        return;
    }
    for (auto it = blockReaders_.begin(); it != blockReaders_.end();) {
        // Outside the range it was loaded for the map may lack generations: a reader there
        // is judged when a read of a later map comes to it.
        int64_t pos = std::max(it->second.trustedStart, readMap_->rangeStart());
        const int64_t end = std::min(it->second.trustedEnd, readMap_->rangeEnd());
        bool serves = true;
        while (serves && pos < end) {
            std::shared_ptr<WfsReadSlice> slice;
            readMap_->findSlice(pos, slice);
            serves = slice && readerServes(it->second, *slice, pos);
            pos = slice ? slice->end() : end;
        }
        it = serves ? std::next(it) : blockReaders_.erase(it);
    }
}

int64_t WfsFileInputStream::knownFileLength(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto own = streamCtx(ctx);
    if (!own) {
        return -1;
    }
    std::lock_guard mapGuard(mapLock_);
    return getFileLengthInternal(own);
}

int64_t WfsFileInputStream::refreshFileLength(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto own = streamCtx(ctx);
    if (!own) {
        return -1;
    }
    std::lock_guard mapGuard(mapLock_);
    // The window at the known end: a file still being written (or one with new deltas)
    // shows what was added since, and the end seen after this is the end.
    // It starts at the last known byte, so the answer holds the last block and the map it
    // makes is never an empty range past blocks that were never loaded.
    updateBlockInfos(own, std::max<int64_t>(0, getFileLengthInternal(own) - 1), window_);
    return own->isOk() ? getFileLengthInternal(own) : -1;
}

std::shared_ptr<WdoOperationOptions> WfsFileInputStream::getBlockRequestOptions(
    const std::shared_ptr<WfsLocatedBlock>& located) const {
    auto options = requestOptions_ ? requestOptions_->getOperationOptions() : std::make_shared<WdoOperationOptions>();
    const auto& token = located ? located->getToken() : nullptr;
    if (token && token->getPassword() && !token->getPassword()->empty()) {
        options->setString(WfsConstant::BLOCK_TOKEN_HEADER, *token->getPassword());
    }
    return options;
}

std::shared_ptr<WfsSliceReader> WfsFileInputStream::makeSliceReader(const std::shared_ptr<WfsReadSlice>& slice,
                                                                    const std::shared_ptr<WfsLocatedBlock>& located,
                                                                    int64_t fileId,
                                                                    std::shared_ptr<WfsStatus>& status) {
    if (slice->dataType == WfsDataType::ZERO) {
        return std::make_shared<WfsZeroSliceReader>(slice);
    }
    if (!slice->isDelta) {
        // A stream opened to verify checksums reads every chunk against the block's checksum file,
        // whichever way it is read: directly, by the read-ahead (its background fetches too) or
        // as an asynchronous fill.
        std::shared_ptr<WfsCloudBlock> block;
        std::shared_ptr<WfsCloudBlockInter> reads;
        if (verifyChecksum_) {
            auto verifier = std::make_shared<WfsCloudBlockVerifyChecksum>(backend_, located->getBlock(),
                                                                          getBlockRequestOptions(located));
            reads = std::make_shared<WfsVerifiedCloudBlock>(verifier);
            block = std::move(verifier);
        } else {
            block = std::make_shared<WfsCloudBlock>(backend_, located->getBlock(), getBlockRequestOptions(located),
                                                    config_->readInitGetCrcFileStatus);
            reads = block;
        }
        status = block->init();
        if (!status->ok()) {
            return nullptr;
        }
        return std::make_shared<WfsBlockReader>(path_, slice, located, std::move(reads), block->getBlockPath(), config_,
                                                uuid_, columnar_);
    }
    auto block = makeDeltaBlock(backend_, fileId, slice, requestOptions_);
    status = block->init();
    if (!status->ok()) {
        return nullptr;
    }
    const std::string name = slice->sliceType == SliceType::MigrateImport
                                 ? wcomOrNull(slice->logicalFileId) + "-" + std::to_string(slice->index) + "/" +
                                       std::to_string(slice->deltaGeneration)
                                 : std::to_string(fileId) + "/" + std::to_string(slice->deltaGeneration) + "/" +
                                       std::to_string(slice->index) + "@" + std::to_string(slice->start) + "~" +
                                       std::to_string(slice->length);
    return std::make_shared<WfsDeltaBlockReader>(path_, std::make_shared<std::string>(name), slice->blockOffset,
                                                 slice->length, config_, block, uuid_, columnar_);
}

std::shared_ptr<WfsSliceReader> WfsFileInputStream::sliceReaderAt(const Ctx& ctx, int64_t pos,
                                                                  std::shared_ptr<WfsReadSlice>& slice,
                                                                  std::shared_ptr<WfsReadSlice>& readerSlice) {
    int32_t budget = std::max<int32_t>(config_ ? config_->inputReadMaxRetry : 0, 0);
    for (;;) {
        std::shared_ptr<WfsLocatedBlock> located;
        // The file id of the map the slice came from, taken under the map lock: another
        // reader may load the map again, and set the id, while this one sets its reader up.
        int64_t fileId = 0;
        {
            std::lock_guard mapGuard(mapLock_);
            slice = fetchLocatedBlockAt(ctx, pos);
            if (!ctx->isOk()) {
                return nullptr;
            }
            if (!slice) {
                ctx->setWfsStatus(WfsStatus::IOError("WfsInputStream: cannot find block information at position: " +
                                                     std::to_string(pos) + " for file: " + wcomOrNull(path_)));
                return nullptr;
            }
            fileId = fileId_;
            for (const auto& [start, held] : blockReaders_) {
                if (readerServes(held, *slice, pos)) {
                    readerSlice = held.slice;
                    return held.reader;
                }
            }
            if (slice->isDelta &&
                (slice->sliceType == SliceType::MigrateImport || slice->sliceType == SliceType::ObjDataImport)) {
                // Data imported from elsewhere is not rewritten by later generations: the
                // block map of such a file is no longer refreshed before every read.
                hasMigrate_ = true;
            }
            if (!slice->isDelta) {
                if (slice->backendType != WfsBackendType::CLOUD) {
                    std::ostringstream text;
                    text << "Unknow type of slice " << *slice;
                    ctx->setWfsStatus(WfsStatus::IOError(text.str()));
                    return nullptr;
                }
                located = readMap_ ? readMap_->findLocatedBlock(slice->blockId) : nullptr;
                if (!located || !located->getBlock()) {
                    ctx->setWfsStatus(WfsStatus::Corruption("Cannot not find slice"));
                    return nullptr;
                }
            }
        }
        // The set-up asks the object store about the block: no lock is held meanwhile.
        std::shared_ptr<WfsStatus> status;
        auto reader = makeSliceReader(slice, located, fileId, status);
        if (reader) {
            std::lock_guard mapGuard(mapLock_);
            CachedReader held{slice,
                              reader,
                              fileId,
                              located ? located->getGenerationStamp() : 0,
                              located ? located->getBlockSize() : 0,
                              slice->start,
                              slice->end()};
            if (readMap_ && readMap_->hasDeltaSlice()) {
                held.trustedStart = std::clamp(readMap_->rangeStart(), slice->start, slice->end());
                held.trustedEnd = std::clamp(readMap_->rangeEnd(), held.trustedStart, slice->end());
            }
            blockReaders_[slice->start] = std::move(held);
            while (blockReaders_.size() > kMaxCachedReaders) {
                auto first = blockReaders_.begin();
                auto last = std::prev(blockReaders_.end());
                blockReaders_.erase(pos - first->first > last->first - pos ? first : last);
            }
            readerSlice = slice;
            return reader;
        }
        LOG(ERROR) << "WfsInputStream: failed to read Block: " << *slice << " file " << wcomOrNull(path_)
                   << (budget > 0 ? ", retry after updating block informations." : "") << " " << status->toString();
        if (budget-- <= 0) {
            ctx->setWfsStatus(status);
            return nullptr;
        }
        std::this_thread::sleep_for(retryPause_);
        // The next round loads the block map again, with fresh locations and block tokens.
        std::lock_guard mapGuard(mapLock_);
        readMap_.reset();
    }
}

int64_t WfsFileInputStream::fillFileRange(const std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                          char* buffer, bool positional) {
    auto own = streamCtx(ctx);
    if (!own) {
        return 0;
    }
    int64_t done = 0;
    while (done < length) {
        std::shared_ptr<WfsReadSlice> slice;
        std::shared_ptr<WfsReadSlice> readerSlice;
        const int64_t pos = offset + done;
        auto reader = sliceReaderAt(own, pos, slice, readerSlice);
        if (!reader) {
            return done;
        }
        const int64_t n = std::min(length - done, std::min(slice->end(), readerSlice->end()) - pos);
        const int64_t inReader = pos - readerSlice->start;
        std::shared_ptr<WdoHandleCtx> base = own;
        const int64_t got = positional ? reader->preadRange(base, inReader, n, buffer + done)
                                       : reader->fillRange(base, inReader, n, buffer + done);
        if (positional) {
            countSliceRead(n);  // whatever its outcome
        }
        done += std::clamp<int64_t>(got, 0, n);
        if (!own->isOk() || got != n) {
            if (own->isOk()) {
                own->setWfsStatus(WfsStatus::IOError("short read of slice at " + std::to_string(slice->start)));
            }
            return done;
        }
    }
    return done;
}

// One slice's share of an asynchronous fill: the reader, where the slice starts in the file,
// and the bytes to read through the reader.
struct WfsFileInputStream::SliceStep {
    std::shared_ptr<WfsSliceReader> reader;
    int64_t sliceStart;
    int64_t inReader;
    int64_t n;
};

fluxcoro::coro::Lazy<int64_t> WfsFileInputStream::asyncFillFileRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                                     int64_t length, char* buffer) {
    auto own = streamCtx(ctx);
    if (!own) {
        co_return 0;
    }
    // Every slice reader of the range is set up before the first wait: setting one up may
    // ask the services and wait for them, which must happen on the caller's thread, not on
    // the thread that resumes this task after a block read.
    std::vector<SliceStep> steps;
    for (int64_t planned = 0; planned < length;) {
        std::shared_ptr<WfsReadSlice> slice;
        std::shared_ptr<WfsReadSlice> readerSlice;
        const int64_t pos = offset + planned;
        auto reader = sliceReaderAt(own, pos, slice, readerSlice);
        if (!reader) {
            co_return 0;
        }
        const int64_t n = std::min(length - planned, std::min(slice->end(), readerSlice->end()) - pos);
        steps.push_back({std::move(reader), slice->start, pos - readerSlice->start, n});
        planned += n;
    }
    int64_t done = 0;
    for (const auto& step : steps) {
        // The block is read directly: the wait for it lets the other groups of a vectored
        // read go on.
        const int64_t got = co_await step.reader->asyncFillRange(own, step.inReader, step.n, buffer + done);
        done += std::clamp<int64_t>(got, 0, step.n);
        if (!own->isOk() || got != step.n) {
            if (own->isOk()) {
                own->setWfsStatus(WfsStatus::IOError("short read of slice at " + std::to_string(step.sliceStart)));
            }
            co_return done;
        }
        countSliceRead(step.n);
    }
    co_return done;
}

void WfsFileInputStream::countSliceRead(int64_t length) const {
    if (!uuid_) {
        return;
    }
    if (auto metrics = WdoStoreCore::getInstance().getMetricsService()) {
        metrics->countStreamRead(*uuid_, length);
    }
}

int64_t WfsFileInputStream::getFileLength(Ctx ctx) {
    if (!blockMapLoaded_.load() && requestOptions_) {
        std::unique_lock<std::shared_mutex> guard(lock_);
        if (!blockMapLoaded_.load()) {
            // Positional readers load windows of the map under the map lock alone.
            std::lock_guard mapGuard(mapLock_);
            updateBlockInfos(ctx);
        }
    }
    std::lock_guard mapGuard(mapLock_);
    return getFileLengthInternal(ctx);
}

int64_t WfsFileInputStream::getFileLengthInternal(const Ctx&) const {
    if (!locatedBlocksInfo_) {
        return 0;
    }
    // Services differ in whether the file length counts the bytes of the open last block:
    // the end of that block is visible either way, and never counted twice.
    return std::max(locatedBlocksInfo_->getFileLength(), lastBlockEnd_);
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
                std::lock_guard mapGuard(mapLock_);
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
        int64_t lastBlockEnd = 0;
        if (!fresh->isLastBlockComplete()) {
            VLOG(99) << "Last block not completed, calculate bytes being written";
            const auto& last = fresh->getLastLocatedBlock();
            if (last && last->getBlock()) {
                const int64_t start = last->getStartOffset();
                const int64_t bytes = last->getNumBytes();
                if (start < 0 || bytes < 0 || bytes > INT64_MAX - start) {
                    ctx->setWfsStatus(WfsStatus::IOError("getBlockLocations answered a last block at " +
                                                         std::to_string(start) + " of " + std::to_string(bytes) +
                                                         " bytes for " + wcomOrNull(path_)));
                    return;
                }
                lastBlockEnd = start + bytes;
                VLOG(99) << "Last block being written ends at " << lastBlockEnd;
            } else {
                VLOG(99) << "Last block null, set last block size to zero";
            }
        }
        lastBlockEnd_ = lastBlockEnd;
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

// The slice of the read map under pos, logged when found; null without one. A map with delta
// slices is exact only inside the range it was built for: a block's slice may reach past it
// without the generations written over that block out there. So there a position outside the
// range is not found (the caller loads that range), and a slice reaching past the range's end is
// cut there. Without delta slices the blocks of earlier answers are exact wherever they lie.
std::shared_ptr<WfsReadSlice> inputStreamSliceAt(const std::shared_ptr<WfsDeltaLocatedBlocks>& map, int64_t pos) {
    std::shared_ptr<WfsReadSlice> slice;
    if (!map) {
        return nullptr;
    }
    const bool rangeOnly = map->hasDeltaSlice();
    if (rangeOnly && (pos < map->rangeStart() || pos >= map->rangeEnd())) {
        return nullptr;
    }
    map->findSlice(pos, slice);
    if (rangeOnly && slice && slice->end() > map->rangeEnd()) {
        auto cut = std::make_shared<WfsReadSlice>(*slice);
        cut->length = map->rangeEnd() - cut->start;
        slice = std::move(cut);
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
    return ctx->isOk() ? inputStreamSliceAt(readMap_, pos) : nullptr;
}

void WfsFileInputStream::tell(Ctx ctx, int64_t& position) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    position = -1;
    if (checkStatus(ctx)) {
        position = reader_->tell();
    }
}
