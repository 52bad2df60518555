#include "wfs-client-nextarch/core/io/WfsFileOutputStreamImpl.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsBlockAppendWriter.h"
#include "wfs-client-nextarch/core/io/WfsLeaseRenewer.h"
#include "wfs-client-nextarch/core/io/WfsNormalBlockWriter.h"
#include "wfs-client-nextarch/core/meta/call/WfsAddBlockCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCompleteFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFsyncFileCall.h"
#include "wfs-client-nextarch/core/meta/response/WfsAddBlockResponse.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

constexpr int32_t kImplCloudBackendType = 1;
constexpr char kImplStreamNotOpened[] = "WfsFileOutputStreamImpl: stream is not opened.";

}  // namespace

struct WfsFileOutputStreamImpl::Impl {
    using Ctx = WfsOutputStreamInter::Ctx;

    bool closed = true;
    std::shared_ptr<WfsStatus> status = WfsStatus::OK();
    int32_t replication = 0;
    int64_t blockSize = 0;
    int64_t bytesInCurrentBlock = 0;
    int64_t position = 0;
    int64_t lastFlushedPosition = 0;
    std::mutex stateMutex;
    std::shared_ptr<WfsStoreSystem> store;
    std::shared_ptr<WfsStoreContext> context;
    std::shared_ptr<WfsCloudBackendService> service;
    std::shared_ptr<WfsLocatedBlock> currentBlock;
    std::shared_ptr<WfsStoreConfig> config;
    std::shared_ptr<std::string> path;
    std::shared_ptr<WfsFileStatus> fileStatus;
    std::shared_ptr<WfsBlockWriter> writer;
    int64_t blockCapacity = kInitialBlockCapacity;
    bool composedMode = false;
    int32_t flag = 0;
    int16_t permission = 0;
    bool createParent = false;
    std::shared_ptr<std::string> storageClass;
    std::shared_ptr<WfsHttpOptions> httpOptions;
    bool continueLastBlock = false;
    // The store system is registered with the lease renewer; ended exactly once.
    bool leaseRegistered = false;
    // What the close that ended the stream failed with: it outlives the reset, so a later
    // close (or any other call) reports it again instead of a success that never was.
    std::shared_ptr<WfsStatus> closeFailure;

    void openInternal(const Ctx& ctx, std::shared_ptr<WfsStoreSystem> fs, std::shared_ptr<std::string> p, int32_t f,
                      int16_t perm, bool parent, int32_t rep, int64_t size,
                      const std::shared_ptr<WdoOperationOptions>& options);
    void reset();
    void endLease();
    // Gives up the stream without completing the file: the block writer is dropped (which
    // aborts its multipart upload and removes its part files) and the lease registration ends.
    void abandon();
    bool checkStatus(const Ctx& ctx);
    void record(const Ctx& ctx);
    void append(const Ctx& ctx, const char* data, int64_t length);
    void appendInternal(const Ctx& ctx, const char* data, int64_t length);
    void appendChunkToPacket(const Ctx& ctx, const char* data, int64_t n);
    // The options of one block's requests: the stream's, plus the block's token. The token
    // stays on this copy so it never travels with the stream's namespace calls.
    std::shared_ptr<WfsHttpOptions> blockOptions(const std::shared_ptr<WfsLocatedBlock>& block) const;
    void locateNextBlock(const Ctx& ctx);
    void flush(const Ctx& ctx, const char* what);
    void flushInternal(const Ctx& ctx);
    void closeWriter(const Ctx& ctx);
    void closeInternal(const Ctx& ctx);
    void completeFile(const Ctx& ctx);
};

void WfsFileOutputStreamImpl::Impl::openInternal(const Ctx& ctx, std::shared_ptr<WfsStoreSystem> fs,
                                                 std::shared_ptr<std::string> p, int32_t f, int16_t perm, bool parent,
                                                 int32_t rep, int64_t size,
                                                 const std::shared_ptr<WdoOperationOptions>& options) {
    store = std::move(fs);
    context = store ? store->getWfsStoreContext() : nullptr;
    service = context ? context->getBackendService() : nullptr;
    if (!service) {
        ctx->setWfsStatus(
            std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to initialize cloud backend service", ""));
        return;
    }
    httpOptions = context->getWfsHttpOptions(options, false);
    path = std::move(p);
    flag = f;
    replication = rep;
    blockSize = size;
    permission = perm;
    createParent = parent;
    config = context->getConfig();
    closed = false;
    WfsLeaseRenewer::GetLeaseRenewer()->StartRenew(store, httpOptions);
    leaseRegistered = true;
}

void WfsFileOutputStreamImpl::Impl::reset() {
    closed = true;
    blockSize = 0;
    bytesInCurrentBlock = 0;
    position = 0;
    lastFlushedPosition = 0;
    replication = 0;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        status = WfsStatus::OK();
    }
    store.reset();
    currentBlock.reset();
    config.reset();
    path.reset();
}

void WfsFileOutputStreamImpl::Impl::endLease() {
    if (!leaseRegistered) return;
    leaseRegistered = false;
    WfsLeaseRenewer::GetLeaseRenewer()->StopRenew(store);
}

void WfsFileOutputStreamImpl::Impl::abandon() {
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        writer.reset();
    }
    endLease();
    reset();
}

bool WfsFileOutputStreamImpl::Impl::checkStatus(const Ctx& ctx) {
    if (closed) {
        ctx->setWfsStatus(closeFailure ? closeFailure
                                       : std::make_shared<WfsStatus>(WfsCode::IOError, kImplStreamNotOpened, ""));
        return false;
    }
    std::lock_guard<std::mutex> guard(stateMutex);
    if (status && !status->ok()) {
        ctx->setWfsStatus(status);
        return false;
    }
    return true;
}

void WfsFileOutputStreamImpl::Impl::record(const Ctx& ctx) {
    auto failure = ctx->getWfsStatus();
    std::lock_guard<std::mutex> guard(stateMutex);
    status = failure ? failure : WfsStatus::IOError("output stream failed");
}

void WfsFileOutputStreamImpl::Impl::append(const Ctx& ctx, const char* data, int64_t length) {
    VLOG(99) << "append file " << wcomOrNull(path) << " size is " << length << ", offset " << position << " next pos "
             << position + length;
    if (data == nullptr || length < 0) {
        ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Invalid parameter.", ""));
        return;
    }
    if (!checkStatus(ctx)) return;
    appendInternal(ctx, data, length);
    if (!ctx->isOk()) record(ctx);
}

void WfsFileOutputStreamImpl::Impl::appendInternal(const Ctx& ctx, const char* data, int64_t length) {
    int64_t remaining = length;
    const char* at = data;
    while (remaining > 0) {
        const int64_t n = std::min(remaining, blockCapacity - bytesInCurrentBlock);
        appendChunkToPacket(ctx, at, n);
        if (!ctx->isOk()) return;
        bytesInCurrentBlock += n;
        if (bytesInCurrentBlock == blockCapacity) {
            closeWriter(ctx);
            if (!ctx->isOk()) return;
        }
        remaining -= n;
        at += n;
    }
    position += length;
}

std::shared_ptr<WfsHttpOptions> WfsFileOutputStreamImpl::Impl::blockOptions(
    const std::shared_ptr<WfsLocatedBlock>& block) const {
    const auto& token = block ? block->getToken() : nullptr;
    const auto& password = token ? token->getPassword() : nullptr;
    if (!password || password->empty() || !WfsBlockWriter::isSafeHeaderValue(*password)) return httpOptions;
    auto copy = std::make_shared<WfsHttpOptions>(*httpOptions);
    copy->setString(WfsConstant::BLOCK_TOKEN_HEADER, *password);
    return copy;
}

void WfsFileOutputStreamImpl::Impl::appendChunkToPacket(const Ctx& ctx, const char* data, int64_t n) {
    if (writer) {
        writer->write(ctx, data, n);
        return;
    }
    if (continueLastBlock) {
        continueLastBlock = false;
        auto appender = std::make_shared<WfsBlockAppendWriter>(config, service, currentBlock,
                                                               blockOptions(currentBlock), storageClass, path);
        appender->init(ctx);
        if (ctx->isOk()) {
            writer = appender;
            writer->write(ctx, data, n);
            return;
        }
        auto failure = ctx->getWfsStatus();
        if (!failure || failure->getCode() != WfsCode::NotImplemented) return;
        // The last block cannot be continued: the bytes start a new block after it.
        ctx->clear();
    }
    locateNextBlock(ctx);
    if (!ctx->isOk()) return;
    auto next = std::make_shared<WfsBlockNormalWriter>(config, service, currentBlock, blockOptions(currentBlock),
                                                       storageClass, composedMode);
    next->init(ctx);
    if (!ctx->isOk()) return;
    writer = next;
    writer->write(ctx, data, n);
}

void WfsFileOutputStreamImpl::Impl::locateNextBlock(const Ctx& ctx) {
    WfsAddBlockCall call(httpOptions);
    call.setPath(path);
    call.setFileId(fileStatus ? fileStatus->getFileId() : 0);
    call.setPrevious(currentBlock ? currentBlock->getBlock() : nullptr);
    call.setBackendType(kImplCloudBackendType);
    auto handle = ctx;
    call.execute(handle);
    if (!ctx->isOk()) return;
    const auto& answer = call.getResponse();
    if (!answer || !answer->getExtendedBlock()) {
        ctx->setWfsStatus(WfsStatus::IOError("addBlock answered no block for " + wcomOrNull(path)));
        return;
    }
    auto block = std::make_shared<WfsLocatedBlock>(answer->getExtendedBlock(),
                                                   std::make_shared<WfsLocatedBlock::DatanodeList>());
    block->setStartOffset(answer->getStartOffset());
    block->setToken(answer->getBlockToken());
    currentBlock = block;
    LOG(INFO) << "locateNextBlock: " << currentBlock->toString();
}

void WfsFileOutputStreamImpl::Impl::flush(const Ctx& ctx, const char* what) {
    VLOG(99) << what << wcomOrNull(path) << " at offset " << position;
    if (!checkStatus(ctx)) return;
    flushInternal(ctx);
    if (!ctx->isOk()) record(ctx);
}

void WfsFileOutputStreamImpl::Impl::flushInternal(const Ctx& ctx) {
    if (position == lastFlushedPosition) {
        VLOG(99) << "No additional data since last flush";
        return;
    }
    if (writer) {
        if (composedMode) {
            writer->flush(ctx);
            if (!ctx->isOk()) {
                LOG(WARNING) << "Failed to flush composed block: " << ctx->getWfsStatus()->toString();
                return;
            }
        } else {
            writer->close(ctx);
            if (!ctx->isOk()) {
                LOG(WARNING) << "Failed to close normal block: " << ctx->getWfsStatus()->toString();
                return;
            }
            writer.reset();
            bytesInCurrentBlock = 0;
        }
    }
    WfsFsyncFileCall call(httpOptions);
    call.setPath(path);
    call.setFileId(fileStatus ? static_cast<int64_t>(fileStatus->getFileId()) : 0);
    call.setLastBlockLength(currentBlock ? currentBlock->getNumBytes() : 0);
    auto handle = ctx;
    call.execute(handle);
    if (!ctx->isOk()) return;
    composedMode = true;
    blockCapacity = blockSize;
    lastFlushedPosition = position;
}

void WfsFileOutputStreamImpl::Impl::closeWriter(const Ctx& ctx) {
    std::lock_guard<std::mutex> guard(stateMutex);
    if (!writer) return;
    writer->close(ctx);
    if (!ctx->isOk()) return;
    writer.reset();
    bytesInCurrentBlock = 0;
}

void WfsFileOutputStreamImpl::Impl::closeInternal(const Ctx& ctx) {
    std::shared_ptr<WfsStatus> failure;
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        if (status && !status->ok()) failure = status;
    }
    if (failure) {
        ctx->setWfsStatus(failure);
        return;
    }
    closeWriter(ctx);
    if (ctx->isOk()) completeFile(ctx);
}

void WfsFileOutputStreamImpl::Impl::completeFile(const Ctx& ctx) {
    int32_t pause = kCompleteRetryPauseMs;
    for (int32_t attempt = 1; attempt <= kCompleteAttempts; ++attempt) {
        WfsCompleteFileCall call(httpOptions);
        call.setPath(path);
        call.setFileId(fileStatus ? static_cast<int64_t>(fileStatus->getFileId()) : 0);
        call.setBlock(currentBlock ? currentBlock->getBlock() : nullptr);
        auto handle = ctx;
        call.execute(handle);
        if (!ctx->isOk() || call.getResult()) return;
        if (attempt == kCompleteAttempts) break;
        // The service has not yet taken the last block; it usually has after a short wait.
        LOG(INFO) << "completeFile of " << wcomOrNull(path) << " answered false, attempt " << attempt << " of "
                  << kCompleteAttempts;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause *= 2;
    }
    ctx->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::IOError, "Failed to complete file", ""));
}

WfsFileOutputStreamImpl::WfsFileOutputStreamImpl() : impl_(std::make_shared<Impl>()) {}

WfsFileOutputStreamImpl::~WfsFileOutputStreamImpl() {
    if (!impl_->closed) {
        LOG(WARNING) << "Output stream of " << wcomOrNull(impl_->path) << " dropped without close";
    }
    impl_->abandon();
}

void WfsFileOutputStreamImpl::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                                   std::shared_ptr<WfsFileStatus> status, int32_t flag, int16_t permission,
                                   bool createParent, int32_t replication, int64_t blockSize,
                                   std::shared_ptr<WdoOperationOptions> options) {
    auto& d = *impl_;
    d.closeFailure.reset();
    d.fileStatus = std::move(status);
    d.storageClass = getStorageClassFromPolicy(d.fileStatus ? d.fileStatus->getStoragePolicy() : 0);
    d.openInternal(ctx, std::move(store), std::move(path), flag, permission, createParent, replication, blockSize,
                   options);
    if (!ctx->isOk()) d.reset();
    LOG(INFO) << "open " << wcomOrNull(d.path) << " flag " << flag << " perm " << d.permission << " creaeParent "
              << (d.createParent ? 1 : 0) << " replica " << d.replication << " blockSize " << d.blockSize
              << " storageClass " << wcomOrNull(d.storageClass);
}

void WfsFileOutputStreamImpl::initAppend(Ctx ctx, std::shared_ptr<std::string> path,
                                         std::shared_ptr<WfsFileStatus> status,
                                         std::shared_ptr<WfsLocatedBlock> lastBlock) {
    auto& d = *impl_;
    const int64_t threshold = d.config ? d.config->appendThresholdSize : 0;
    if (!status || status->getBlockSize() <= 0) {
        // With no positive block size no block could ever be cut: refuse the file now.
        const std::string size = status ? std::to_string(status->getBlockSize()) : "<null>";
        LOG(WARNING) << "Refusing to append to " << wcomOrNull(path) << ": block size " << size;
        ctx->setWfsStatus(std::make_shared<WfsStatus>(
            WfsCode::InvalidArgument, "Invalid block size " + size + " of file " + wcomOrNull(path), ""));
        d.abandon();
        return;
    }
    d.currentBlock = std::move(lastBlock);
    d.closed = false;
    d.fileStatus = std::move(status);
    d.blockSize = d.fileStatus->getBlockSize();
    d.position = d.fileStatus->getLen();
    d.lastFlushedPosition = d.position;
    d.storageClass = getStorageClassFromPolicy(d.fileStatus->getStoragePolicy());
    d.continueLastBlock = threshold > 0 && d.currentBlock && d.currentBlock->getBlock() &&
                          d.currentBlock->getNumBytes() >= 0 && d.currentBlock->getNumBytes() < threshold;
    LOG(INFO) << "append " << wcomOrNull(path) << " size " << d.position << " blockSize " << d.blockSize
              << " storageClass " << wcomOrNull(d.storageClass)
              << ", appendExistBlock: " << (d.continueLastBlock ? 1 : 0);
}

void WfsFileOutputStreamImpl::append(Ctx ctx, const char* data, int64_t length) { impl_->append(ctx, data, length); }

void WfsFileOutputStreamImpl::write(Ctx ctx, int64_t position, const char* data, int64_t length) {
    if (position == impl_->position) {
        impl_->append(ctx, data, length);
        return;
    }
    ctx->setWfsStatus(std::make_shared<WfsStatus>(
        WfsCode::NotImplemented, "position write is not supported due to the file being created not random write", ""));
}

void WfsFileOutputStreamImpl::flush(Ctx ctx) { impl_->flush(ctx, "flush file "); }

void WfsFileOutputStreamImpl::tell(Ctx ctx, int64_t& position) {
    if (impl_->checkStatus(ctx)) position = impl_->position;
}

void WfsFileOutputStreamImpl::sync(Ctx ctx) { impl_->flush(ctx, "sync file "); }

void WfsFileOutputStreamImpl::seek(Ctx ctx, int64_t position) {
    if (position == impl_->position) return;
    ctx->setWfsStatus(std::make_shared<WfsStatus>(
        WfsCode::NotImplemented, "seek is not supported due to the file being created not random write", ""));
}

void WfsFileOutputStreamImpl::close(Ctx ctx) {
    auto& d = *impl_;
    if (d.closed) {
        if (d.closeFailure) ctx->setWfsStatus(d.closeFailure);
        return;
    }
    d.closeInternal(ctx);
    if (!ctx->isOk()) d.closeFailure = ctx->getWfsStatus();
    // Whatever the outcome: a block writer still held here belongs to a failed stream, and
    // dropping it aborts its upload.
    {
        std::lock_guard<std::mutex> guard(d.stateMutex);
        d.writer.reset();
    }
    d.endLease();
    VLOG(99) << "close file " << wcomOrNull(d.path) << " for write with length " << d.position;
    d.reset();
}

std::string WfsFileOutputStreamImpl::toString() {
    const auto& path = impl_->path;
    if (!path || path->empty()) return "WfsOutputStream (not opened)";
    return "WfsOutputStream for path " + *path;
}

void WfsFileOutputStreamImpl::setError(std::shared_ptr<WfsStatus> status) {
    std::lock_guard<std::mutex> guard(impl_->stateMutex);
    impl_->status = status ? std::move(status) : WfsStatus::OK();
}

std::shared_ptr<WfsStoreSystem> WfsFileOutputStreamImpl::getFs() { return impl_->store; }
std::shared_ptr<std::string> WfsFileOutputStreamImpl::getPath() { return impl_->path; }
int16_t WfsFileOutputStreamImpl::getPermission() { return impl_->permission; }
int32_t WfsFileOutputStreamImpl::getFlag() { return impl_->flag; }
bool WfsFileOutputStreamImpl::getCreateParent() { return impl_->createParent; }
int32_t WfsFileOutputStreamImpl::getReplication() { return impl_->replication; }
int64_t WfsFileOutputStreamImpl::getBlockSize() { return impl_->blockSize; }

int64_t WfsFileOutputStreamImpl::getBlockCapacity() const { return impl_->blockCapacity; }
bool WfsFileOutputStreamImpl::isComposedMode() const { return impl_->composedMode; }
bool WfsFileOutputStreamImpl::isContinueLastBlock() const { return impl_->continueLastBlock; }
std::shared_ptr<WfsLocatedBlock> WfsFileOutputStreamImpl::getCurrentBlock() const { return impl_->currentBlock; }

std::shared_ptr<std::string> WfsFileOutputStreamImpl::getStorageClassFromPolicy(int32_t policy) {
    switch (policy) {
        case 66:
            return std::make_shared<std::string>("IA");
        case 67:
        case 80:
            return std::make_shared<std::string>("Archive");
        case 68:
        case 81:
            return std::make_shared<std::string>("ColdArchive");
        case 69:
        case 82:
            return std::make_shared<std::string>("DeepColdArchive");
        default:
            return std::make_shared<std::string>();
    }
}
