/*
 * Takes bytes for a delta file at any offset, turns them into block objects and tells the
 * namespace service about them. Data goes from append or write through writeBytes, which cuts it,
 * to the open block's writer. Each new block leaves a record in pending_ and its writer in
 * unregistered_, and a successful flush empties both. open must succeed first; initAppend may
 * follow it to continue at the file's end. Closing an open stream ends in reset, after which open
 * may be called again. mutex_ is not recursive, so helpers that lock it must be called without it
 * held.
 */
#include "wfs-client-nextarch/core/io/WfsDeltaFileOutputStreamImpl.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsDeltaBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStreamImpl.h"
#include "wfs-client-nextarch/core/io/WfsLeaseRenewer.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaAddBlockCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeltaCompleteFileCall.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBeRemoveRequest.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackendFrame.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

const std::string kDeltaStreamInvalidParameter = "Invalid parameter.";

// Whether a failed registration call surely registered nothing: the service refused it, or
// it was refused before it went out. A lost answer, a time-out, a 5xx or a busy or standby
// service leave its outcome unknown.
bool registrationRefused(const std::shared_ptr<WfsStatus>& status) {
    // Without a status the outcome counts as unknown, which keeps the objects: a leftover object
    // costs room, but removing a registered one would lose file data. A code not listed below is
    // treated the same way, so add one only when it proves that nothing was registered.
    if (!status) return false;
    switch (status->getCode()) {
        case WfsCode::FileNotFound:
        case WfsCode::InvalidArgument:
        case WfsCode::InvalidPath:
        case WfsCode::LeaseExpired:
        case WfsCode::UnsupportedOperation:
        case WfsCode::AccessControl:
        case WfsCode::UnresolvedPath:
        case WfsCode::ParentNotDirectory:
        case WfsCode::TraverseAccessControl:
        case WfsCode::NsQuotaExceeded:
        case WfsCode::InvalidToken:
            return true;
        default:
            return false;
    }
}

}  // namespace

// pending_ is created once and later only cleared, never replaced, so pendingBlocks can
// dereference it even before the first open.
WfsDeltaFileOutputStreamImpl::WfsDeltaFileOutputStreamImpl()
    : status_(WfsStatus::OK()), pending_(std::make_shared<BlockList>()) {}

WfsDeltaFileOutputStreamImpl::~WfsDeltaFileOutputStreamImpl() {
    // leaseHolder_ is set at the end of a successful open and cleared by close, so an empty one
    // means the stream was never opened or has already been closed.
    if (!leaseHolder_) return;
    LOG(WARNING) << "Output stream of " << wcomOrNull(path_) << " dropped without close at offset " << position_;
    // The open block's uploader gives up its upload and part files as it goes; the blocks
    // never registered would only take room.
    discardUnregistered();
    WfsLeaseRenewer::GetLeaseRenewer()->StopRenew(leaseHolder_);
}

std::shared_ptr<WfsOutputStreamInter> newWfsDeltaFileOutputStream() {
    return std::make_shared<WfsDeltaFileOutputStreamImpl>();
}

void WfsDeltaFileOutputStreamImpl::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store,
                                        std::shared_ptr<std::string> path, std::shared_ptr<WfsFileStatus> status,
                                        int32_t flag, int16_t permission, bool createParent, int32_t replication,
                                        int64_t blockSize, std::shared_ptr<WdoOperationOptions> options) {
    if (!closed_) {
        // Reopening would drop the open block and the lease registration of the first open.
        ctx->setStatus(WfsStatus::IOError("Delta file output stream is already open"));
        return;
    }
    // Left in place, the failure of an earlier close would be reported again by a second close of
    // the new stream, or by calls made after this open is refused.
    closeFailure_.reset();
    fileStatus_ = std::move(status);
    openInternal(ctx, std::move(store), std::move(path), flag, permission, createParent, replication, blockSize,
                 options);
    // A refused open leaves closed_ true and lets go of the store, so later calls report
    // kNotOpened and a new open may be tried.
    if (!ctx->isOk()) reset();
    storageClass_ =
        WfsFileOutputStreamImpl::getStorageClassFromPolicy(fileStatus_ ? fileStatus_->getStoragePolicy() : 0);
    LOG(INFO) << "open " << wcomOrNull(path_) << " flag " << flag_ << " perm " << permission_ << " creaeParent "
              << (createParent_ ? 1 : 0) << " replica " << replication_ << " blockSize " << blockSize_
              << " storageClass " << wcomOrNull(storageClass_);
}

void WfsDeltaFileOutputStreamImpl::openInternal(const Ctx& ctx, std::shared_ptr<WfsStoreSystem> store,
                                                std::shared_ptr<std::string> path, int32_t flag, int16_t permission,
                                                bool createParent, int32_t replication, int64_t blockSize,
                                                const std::shared_ptr<WdoOperationOptions>& options) {
    // Each of these three is null when the one before it is, so the single test of service_ also
    // covers a missing store and a missing context.
    store_ = std::move(store);
    context_ = store_ ? store_->getWfsStoreContext() : nullptr;
    service_ = context_ ? context_->getBackendService() : nullptr;
    if (!service_) {
        ctx->setStatus(WfsStatus::IOError("Failed to initialize cloud backend service"));
        return;
    }
    // What the namespace service sent decides object keys and the block cut: checked before use.
    if (!path || path->empty() || !fileStatus_) {
        ctx->setStatus(WfsStatus::InvalidArgument(kDeltaStreamInvalidParameter));
        return;
    }
    if (fileStatus_->getDeltaGeneration() <= 0) {
        ctx->setStatus(WfsStatus::InvalidArgument("Invalid delta generation " +
                                                  std::to_string(fileStatus_->getDeltaGeneration()) + " of " + *path));
        return;
    }
    if (blockSize <= 0) {
        ctx->setStatus(WfsStatus::InvalidArgument("Invalid block size " + std::to_string(blockSize) + " of " + *path));
        return;
    }
    // A missing or empty location is let through here, since blocks may never be written; the
    // block writer checks the location itself before it names an object.
    const auto& location = fileStatus_->getBackendLocation();
    if (location && !location->empty() && !WfsBlockWriter::isSafeLocation(location)) {
        ctx->setStatus(WfsStatus::InvalidArgument("Invalid backend location of " + *path));
        return;
    }
    options_ = context_->getWfsHttpOptions(options, false);
    path_ = std::move(path);
    replication_ = replication;
    blockSize_ = blockSize;
    flag_ = flag;
    permission_ = permission;
    createParent_ = createParent;
    config_ = context_->getConfig();
    deltaGeneration_ = fileStatus_->getDeltaGeneration();
    position_ = 0;
    bytesInBlock_ = 0;
    blockCount_ = 0;
    closed_ = false;
    // Comes after every check that can refuse the open, so a refused open has no lease
    // registration to end. Setting leaseHolder_ records that one StopRenew is owed, by close or by
    // the destructor.
    WfsLeaseRenewer::GetLeaseRenewer()->StartRenew(store_, options_);
    leaseHolder_ = store_;
}

// Moves an opened stream to the end of the existing file. The last located block is not used:
// appended bytes start a delta block of their own rather than filling that block up. With a length
// of 1000 in the status, the first record gets file offset 1000. The status given here also
// replaces the one from open, generation and storage class included.
void WfsDeltaFileOutputStreamImpl::initAppend(Ctx ctx, std::shared_ptr<std::string> path,
                                              std::shared_ptr<WfsFileStatus> status, std::shared_ptr<WfsLocatedBlock>) {
    // Only a stream that open set up (store, options, lease) can go on with an append.
    if (closed_ || !leaseHolder_) {
        ctx->setStatus(WfsStatus::IOError(kNotOpened));
        return;
    }
    if (!status || status->getLen() < 0 || status->getDeltaGeneration() <= 0) {
        ctx->setStatus(WfsStatus::InvalidArgument(kDeltaStreamInvalidParameter));
        return;
    }
    fileStatus_ = std::move(status);
    deltaGeneration_ = fileStatus_->getDeltaGeneration();
    position_ = fileStatus_->getLen();
    storageClass_ = WfsFileOutputStreamImpl::getStorageClassFromPolicy(fileStatus_->getStoragePolicy());
    LOG(INFO) << "append " << wcomOrNull(path ? path : path_) << " size " << position_ << " blockSize " << blockSize_
              << " storageClass " << wcomOrNull(storageClass_);
}

// A closed stream answers with the failure of its close if there was one, otherwise with
// kNotOpened. An open stream answers with the sticky status_, which is read under the mutex
// because setError may replace it.
bool WfsDeltaFileOutputStreamImpl::checkStatus(const Ctx& ctx) {
    if (closed_) {
        ctx->setStatus(closeFailure_ ? closeFailure_ : WfsStatus::IOError(kNotOpened));
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_ && !status_->ok()) {
        ctx->setStatus(status_);
        return false;
    }
    return true;
}

// Called at the end of data operations, when ctx holds their outcome; success changes nothing.
// setError and discardUnregistered each take mutex_, so the caller must not hold it.
void WfsDeltaFileOutputStreamImpl::recordFailure(const Ctx& ctx) {
    if (ctx->isOk()) return;
    setError(ctx->getWfsStatus());
    discardUnregistered();
}

void WfsDeltaFileOutputStreamImpl::discardUnregistered() {
    {
        // Dropping the open block's writer aborts its upload and removes its part files.
        std::lock_guard<std::mutex> lock(mutex_);
        writer_.reset();
    }
    // Taking the list out first means a second call finds nothing: close may run this again after
    // recordFailure has already done so.
    auto blocks = std::move(unregistered_);
    unregistered_.clear();
    if (blocks.empty()) return;
    if (registrationUnknown_) {
        // The service may hold them: removing them could take data from the file.
        LOG(WARNING) << "Keeping " << blocks.size() << " delta blocks of " << wcomOrNull(path_)
                     << ": whether the namespace service registered them is unknown";
        return;
    }
    auto backend = service_ ? service_->getKvyBackend() : nullptr;
    for (const auto& block : blocks) {
        const auto& object = block->getObjectPath();
        if (!object) continue;  // a block that got no bytes has no object
        auto request = std::make_shared<WfsBeRemoveRequest>();
        request->path = object;
        request->options = options_ ? options_->getOperationOptions() : nullptr;
        // A missing backend also yields a status, so each block is handled and logged alike. A
        // failed removal is not put on ctx, which keeps the failure that led here as the one the
        // caller sees.
        auto status =
            backend ? backend->removeObject(request) : WfsStatus::IOError("Failed to initialize cloud backend service");
        if (!status->ok()) {
            LOG(WARNING) << "Failed to remove unregistered delta block " << WfsKvyBackendFrame::shownUrl(object)
                         << " of " << wcomOrNull(path_) << ": " << status->toString();
        }
    }
}

// Passing null clears the sticky failure, because status_ is then set to OK.
void WfsDeltaFileOutputStreamImpl::setError(std::shared_ptr<WfsStatus> status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status ? std::move(status) : WfsStatus::OK();
}

// Bad arguments and a length that does not fit are refused before recordFailure is reached. They
// are therefore not sticky, and the stream can still be written with correct arguments.
void WfsDeltaFileOutputStreamImpl::append(Ctx ctx, const char* data, int64_t length) {
    VLOG(99) << "append file " << wcomOrNull(path_) << " size is " << length << ", offset " << position_ << " next pos "
             << position_ + std::max<int64_t>(length, 0);
    if (data == nullptr || length < 0) {
        ctx->setStatus(WfsStatus::InvalidArgument(kDeltaStreamInvalidParameter));
        return;
    }
    if (!checkStatus(ctx)) return;
    if (!fitsAfterPosition(ctx, length)) return;
    writeBytes(ctx, data, length);
    recordFailure(ctx);
}

// The seek comes before the length check because fitsAfterPosition measures from position_. The
// seek also does the status check. A write of zero bytes at another offset still ends the open
// block and moves the position.
void WfsDeltaFileOutputStreamImpl::write(Ctx ctx, int64_t position, const char* data, int64_t length) {
    if (data == nullptr || length < 0) {
        ctx->setStatus(WfsStatus::InvalidArgument(kDeltaStreamInvalidParameter));
        return;
    }
    seek(ctx, position);
    if (!ctx->isOk()) return;
    if (!fitsAfterPosition(ctx, length)) return;
    writeBytes(ctx, data, length);
    recordFailure(ctx);
}

// Subtracts instead of adding, since position_ + length could overflow while the largest value
// minus a position of at least 0 cannot. With 7 bytes left below the largest offset, a length of 7
// passes and 8 is refused.
bool WfsDeltaFileOutputStreamImpl::fitsAfterPosition(const Ctx& ctx, int64_t length) const {
    if (length <= std::numeric_limits<int64_t>::max() - position_) return true;
    ctx->setStatus(WfsStatus::InvalidArgument("Write of " + std::to_string(length) + " bytes at offset " +
                                              std::to_string(position_) + " passes the largest file offset"));
    return false;
}

// Splits the data at block limits. With a limit of 128 MiB, an empty open block and 300 MiB of
// data, the loop writes 128, 128 and 44 MiB; the first two blocks are closed and the third stays
// open for the next write. A length of 0 creates no block.
void WfsDeltaFileOutputStreamImpl::writeBytes(Ctx& ctx, const char* data, int64_t length) {
    while (length > 0) {
        const int64_t room = deltaBlockLimit_ - bytesInBlock_;
        if (room <= 0) {
            // Cannot happen with a positive block size; never loop on it.
            ctx->setStatus(WfsStatus::IOError("Delta block of " + wcomOrNull(path_) + " has no room left"));
            return;
        }
        const int64_t n = std::min(length, room);
        writeInternal(ctx, data, n);
        if (!ctx->isOk()) return;
        bytesInBlock_ += n;
        // A full block is closed at once, which sets bytesInBlock_ back to 0. Otherwise the next
        // round would find no room.
        if (bytesInBlock_ == deltaBlockLimit_) {
            closePipeline(ctx);
            if (!ctx->isOk()) return;
        }
        // Moves only after the bytes are written: createBlockWriter, called inside writeInternal,
        // takes the new block's file offset from position_.
        position_ += n;
        data += n;
        length -= n;
    }
}

void WfsDeltaFileOutputStreamImpl::writeInternal(Ctx& ctx, const char* data, int64_t n) {
    if (!writer_) {
        createBlockWriter(ctx);
        if (!ctx->isOk()) return;
    }
    writer_->write(ctx, data, n);
}

// Prepares the next block at position_. blockCount_ is its index and goes on counting across
// flushes, so two blocks of one open stream do not get the same index within a generation. The
// limit check keeps the increment below from overflowing.
void WfsDeltaFileOutputStreamImpl::createBlockWriter(Ctx& ctx) {
    if (blockCount_ == std::numeric_limits<int32_t>::max()) {
        ctx->setStatus(WfsStatus::IOError("Too many delta blocks in one stream of " + wcomOrNull(path_)));
        return;
    }
    auto record = std::make_shared<WfsDeltaBlockInfo>();
    record->setFileOffset(position_);
    record->setBackendLocation(fileStatus_->getBackendLocation());
    record->setBackendType(WfsBackendType::CLOUD);
    // The writer shares this record and counts the accepted bytes in it, so the entry in the list
    // gets its length later without another step here.
    pending_->push_back(record);
    auto writer = std::make_shared<WfsDeltaBlockWriter>(config_, service_, fileStatus_, blockCount_, record, options_,
                                                        storageClass_);
    // The writer is held twice: closePipeline lets go of writer_ when the block is full, but the
    // object path is still needed if the block has to be removed before it is registered.
    unregistered_.push_back(writer);
    writer_ = writer;
    writer_->init(ctx);
    ++blockCount_;
}

// Seeking to the current position keeps the open block, so sequential positioned writes share one
// block. At position 100, a write at 100 continues the block, while a write at 200 closes it and
// starts another whose record says 200.
void WfsDeltaFileOutputStreamImpl::seek(Ctx ctx, int64_t position) {
    if (!checkStatus(ctx)) return;
    if (position < 0) {
        ctx->setStatus(
            WfsStatus::InvalidArgument("Seek pos " + std::to_string(position) + " should not less than zero"));
        return;
    }
    if (position != position_) {
        closePipeline(ctx);
        if (!ctx->isOk()) return;
    }
    position_ = position;
}

// On failure the caller's position is left untouched and the reason is on ctx.
void WfsDeltaFileOutputStreamImpl::tell(Ctx ctx, int64_t& position) {
    if (checkStatus(ctx)) position = position_;
}

// Finishes the open block without registering it; its record stays in pending_ for the next flush
// or close. When closing fails, writer_ and bytesInBlock_ stay as they are.
void WfsDeltaFileOutputStreamImpl::closePipeline(Ctx& ctx) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writer_) return;
    writer_->close(ctx);
    if (!ctx->isOk()) return;
    writer_.reset();
    bytesInBlock_ = 0;
}

void WfsDeltaFileOutputStreamImpl::flush(Ctx ctx) {
    VLOG(99) << "flush file " << wcomOrNull(path_) << " at offset " << position_;
    if (!checkStatus(ctx)) return;
    flushInternal(ctx, false);
    recordFailure(ctx);
}

void WfsDeltaFileOutputStreamImpl::sync(Ctx ctx) {
    VLOG(99) << "sync file " << wcomOrNull(path_) << " at offset " << position_;
    if (!checkStatus(ctx)) return;
    flushInternal(ctx, true);
    recordFailure(ctx);
}

// The unnamed flag is not read, so flush and sync do the same work. The object must be finished
// before the registration call, because the service would otherwise learn of a block whose bytes
// are not yet stored. The call is made even when no block is pending.
void WfsDeltaFileOutputStreamImpl::flushInternal(Ctx& ctx, bool) {
    if (writer_) {
        writer_->flush(ctx);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Failed to flush delta block: " << ctx->getWfsStatus()->toString();
            return;
        }
        writer_->close(ctx);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Failed to close delta block: " << ctx->getWfsStatus()->toString();
            return;
        }
    }
    WfsDeltaAddBlockCall call(options_);
    call.setPath(path_);
    call.setBlocks(pending_);
    call.setDeltaGeneration(deltaGeneration_);
    call.setFileId(fileStatus_->getFileId());
    call.execute(ctx);
    if (!ctx->isOk()) {
        // Decides what recordFailure does next: after a refusal the block objects are removed,
        // after an unclear answer they are kept.
        registrationUnknown_ = !registrationRefused(ctx->getWfsStatus());
        return;
    }
    // Only a successful registration gets here. The lists must not be cleared earlier, since a
    // failure still needs unregistered_ to find the objects, and not later, since close would send
    // the same records again. From now on blocks are cut at the file's own block size.
    deltaBlockLimit_ = blockSize_;
    pending_->clear();
    unregistered_.clear();
    bytesInBlock_ = 0;
    writer_.reset();
}

// Sends the blocks not yet registered along with the request to complete the file, so close needs
// no flush before it. The list may be empty if a flush already registered everything.
void WfsDeltaFileOutputStreamImpl::completeFile(Ctx& ctx) {
    WfsDeltaCompleteFileCall call(options_);
    call.setPath(path_);
    call.setBlocks(pending_);
    call.setDeltaGeneration(deltaGeneration_);
    call.setFileId(fileStatus_->getFileId());
    call.execute(ctx);
    if (!ctx->isOk()) {
        registrationUnknown_ = !registrationRefused(ctx->getWfsStatus());
    } else if (!call.getResponse()->getResult()) {
        // Answered, but whether the blocks it carried were taken is not said.
        registrationUnknown_ = true;
        ctx->setStatus(WfsStatus::IOError("Failed to complete file " + wcomOrNull(path_)));
    } else {
        // The service now owns these blocks, so nothing may remove their objects any more.
        unregistered_.clear();
    }
}

// An earlier failure ends the close here, before anything is registered or completed. The lock is
// limited to the inner scope because closePipeline takes the same mutex.
void WfsDeltaFileOutputStreamImpl::closeInternal(Ctx& ctx) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_ && !status_->ok()) {
            ctx->setStatus(status_);
            return;
        }
    }
    closePipeline(ctx);
    if (ctx->isOk()) completeFile(ctx);
}

// Closing a stream that is already closed leaves ctx alone unless its close had failed. On a
// failure the objects are discarded before reset, which clears the list of writers, the path and
// the flag saying whether registration is unknown.
void WfsDeltaFileOutputStreamImpl::close(Ctx ctx) {
    if (closed_) {
        if (closeFailure_) ctx->setStatus(closeFailure_);
        return;
    }
    closeInternal(ctx);
    if (!ctx->isOk()) {
        closeFailure_ = ctx->getWfsStatus();
        discardUnregistered();
    }
    // Done whether or not the close succeeded, so a failed stream does not keep its lease
    // registration.
    if (leaseHolder_) WfsLeaseRenewer::GetLeaseRenewer()->StopRenew(leaseHolder_);
    leaseHolder_.reset();
    VLOG(99) << "close file " << wcomOrNull(path_) << " for write with length " << position_;
    reset();
}

// Brings the stream back to the unopened state, for a refused open as well as for close. It does
// not end the lease registration, so close does that first. closeFailure_ is deliberately left,
// because later calls must still report it.
void WfsDeltaFileOutputStreamImpl::reset() {
    closed_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = WfsStatus::OK();
        // A block left open by a failure is given up: its upload is aborted, its part files go.
        writer_.reset();
    }
    blockSize_ = bytesInBlock_ = position_ = 0;
    replication_ = flag_ = blockCount_ = 0;
    permission_ = 0;
    createParent_ = false;
    config_.reset();
    store_.reset();
    path_.reset();
    pending_->clear();
    unregistered_.clear();
    registrationUnknown_ = false;
}

std::string WfsDeltaFileOutputStreamImpl::toString() {
    if (path_ && !path_->empty()) return "WfsOutputStream for path " + *path_;
    return "WfsOutputStream (not opened)";
}
