#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"

#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStreamImpl.h"
#include "wfs-client-nextarch/core/io/WfsOutputStreamInter.h"
#include "wfs-client-nextarch/core/meta/call/WfsAppendFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateFileCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/response/WfsAppendFileResponse.h"
#include "wfs-client-nextarch/core/meta/response/WfsCreateFileResponse.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileInfoResponse.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

constexpr char kFrontNotOpened[] = "WfsFileOutputStream: not opened.";
constexpr char kNoRandomWrite[] = "WfsFileOutputStream: random write not supported without RANDOM_WRITE flag.";

std::atomic<WfsFileOutputStream::DeltaImplFactory> deltaImplFactory{nullptr};

int64_t frontNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct WfsFileOutputStream::Impl {
    std::shared_ptr<WfsOutputStreamInter> implementation;
    std::shared_ptr<WfsHttpOptions> httpOptions;
    std::shared_ptr<WfsStoreConfig> config;
    int64_t lastFlushTime = 0;
    int64_t flushInterval = -1;
    int32_t flag = 0;
    bool appendPrepared = false;
    std::shared_ptr<WfsLocatedBlock> lastBlock;
    std::shared_ptr<WfsFileStatus> fileStatus;
    std::shared_ptr<std::string> uuid;

    void tryInitAppend(Ctx& ctx, const std::shared_ptr<WfsStoreSystem>& store, const std::shared_ptr<std::string>& path,
                       int32_t appendFlag);
    bool requireImplementation(const Ctx& ctx) const {
        if (implementation) return true;
        ctx->setWfsStatus(WfsStatus::IOError(kFrontNotOpened));
        return false;
    }
    void periodicFlush(const Ctx& ctx) {
        if (flushInterval < 0 || frontNowMs() - lastFlushTime < flushInterval) return;
        implementation->flush(ctx);
        lastFlushTime = frontNowMs();
    }
};

void WfsFileOutputStream::Impl::tryInitAppend(Ctx& ctx, const std::shared_ptr<WfsStoreSystem>& store,
                                              const std::shared_ptr<std::string>& path, int32_t appendFlag) {
    auto context = store->getWfsStoreContext();
    const int64_t threshold = context && context->getConfig() ? context->getConfig()->appendThresholdSize : 0;
    LOG(INFO) << "Append threshold size=" << threshold;
    WfsAppendFileCall call(httpOptions);
    call.setPath(path);
    call.setFlag(threshold > 0 ? (appendFlag | kAppendToLastBlock) : appendFlag);
    call.execute(ctx);
    if (!ctx->isOk()) return;
    lastBlock = call.getResponse()->getLastBlock();
    fileStatus = call.getResponse()->getFileStatus();
    if (!fileStatus) {
        WfsGetFileInfoCall info(httpOptions);
        info.setPath(path);
        info.execute(ctx);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Failed to get info " << *path << ", err " << ctx->getWfsStatus()->toString();
            return;
        }
        fileStatus = info.getResponse()->getFileStatus();
        if (!fileStatus) {
            ctx->setWfsStatus(WfsStatus::IOError("No file status of " + *path));
            return;
        }
    }
    appendPrepared = true;
}

WfsFileOutputStream::WfsFileOutputStream() : impl_(std::make_shared<Impl>()) {}

WfsFileOutputStream::~WfsFileOutputStream() = default;

bool WfsFileOutputStream::isAcceptedFlag(int32_t flag) {
    return (flag >= 1 && flag <= 5) || (flag >= 9 && flag <= 13) || (flag >= kRandomWrite && flag <= kRandomWrite + 3);
}

void WfsFileOutputStream::setDeltaImplFactory(DeltaImplFactory factory) { deltaImplFactory.store(factory); }

WfsFileOutputStream::DeltaImplFactory WfsFileOutputStream::getDeltaImplFactory() { return deltaImplFactory.load(); }

std::shared_ptr<WfsOutputStreamInter> WfsFileOutputStream::getImplementation() {
    std::lock_guard<std::mutex> guard(mutex_);
    return impl_->implementation;
}

void WfsFileOutputStream::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                               bool overwrite, int16_t permission, bool createParent, int32_t replication,
                               int64_t blockSize, std::shared_ptr<WdoOperationOptions> options,
                               std::shared_ptr<std::string> uuid) {
    open(std::move(ctx), std::move(store), std::move(path), overwrite ? (kCreate | kOverwrite) : kCreate, permission,
         createParent, replication, blockSize, std::move(options), std::move(uuid));
}

void WfsFileOutputStream::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                               int32_t flag, int16_t permission, bool createParent, int32_t replication,
                               int64_t blockSize, std::shared_ptr<WdoOperationOptions> options,
                               std::shared_ptr<std::string> uuid) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& d = *impl_;
    if (!path || path->empty() || replication < 0 || blockSize < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid parameter."));
        return;
    }
    auto context = store ? store->getWfsStoreContext() : nullptr;
    if (!context || !context->isConnected()) {
        ctx->setWfsStatus(WfsStatus::IOError("TqrFileSystem: not connected."));
        return;
    }
    d.uuid = std::move(uuid);
    d.config = context->getConfig();
    d.httpOptions = context->getWfsHttpOptions(options, false);
    const bool forceDelta = d.config && d.config->deltaEnable;
    if (forceDelta) flag |= kRandomWrite;
    if (!isAcceptedFlag(flag)) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid flag." + std::to_string(flag)));
        return;
    }
    d.flag = flag;
    if (replication == 0) replication = 1;
    if (blockSize == 0) blockSize = d.config ? d.config->defaultBlocksize : 0;
    d.flushInterval = d.config ? d.config->flushIntervalMillisecond : -1;
    d.lastFlushTime = frontNowMs();
    auto standard = WfsUrl::getStandardPath(ctx, path);
    if (!ctx->isOk() || !standard) {
        if (ctx->isOk()) ctx->setWfsStatus(WfsStatus::InvalidArgument("path is invalid."));
        LOG(WARNING) << "Failed to standarize path for " << *path << ", err " << ctx->getWfsStatus()->toString();
        return;
    }
    VLOG(99) << "Open file " << *standard << " for " << ((flag & kAppend) ? "append" : "write") << ", replication "
             << replication << ", block size " << blockSize << ", flush interval " << d.flushInterval << ", forceDelta "
             << (forceDelta ? 1 : 0);
    if (flag & kAppend) {
        d.tryInitAppend(ctx, store, standard, flag);
        if (!ctx->isOk()) {
            const auto failure = ctx->getWfsStatus();
            if (!failure || failure->getCode() != WfsCode::FileNotFound || (flag & kCreate) == 0) return;
        }
    }
    ctx->clear();
    if (!d.appendPrepared) {
        WfsCreateFileCall create(d.httpOptions);
        create.setPath(standard);
        create.setBlockSize(blockSize);
        create.setFlag(flag);
        create.setCreateParent(createParent);
        create.setReplication(replication);
        create.setPermission(permission);
        create.execute(ctx);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Failed to create outputstream for " << *path << ", err "
                         << ctx->getWfsStatus()->toString();
            return;
        }
        d.fileStatus = create.getResponse()->getFileStatus();
        if (!d.fileStatus) {
            ctx->setWfsStatus(WfsStatus::IOError("createFile answered no file status for " + *path));
            return;
        }
    }
    const int64_t generation = d.fileStatus->getDeltaGeneration();
    if (generation < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid generation " + std::to_string(generation)));
        return;
    }
    if (generation > 0) {
        auto factory = getDeltaImplFactory();
        d.implementation = factory ? factory() : nullptr;
        if (!d.implementation) {
            ctx->setWfsStatus(std::make_shared<WfsStatus>(
                WfsCode::NotImplemented, "Delta files cannot be written by this client: " + *standard, ""));
            return;
        }
    } else {
        d.implementation = std::make_shared<WfsFileOutputStreamImpl>();
    }
    d.implementation->open(ctx, store, standard, d.fileStatus, flag, permission, createParent, replication, blockSize,
                           options);
    if (ctx->isOk() && d.appendPrepared) {
        d.implementation->initAppend(ctx, standard, d.fileStatus, d.lastBlock);
    }
}

void WfsFileOutputStream::append(Ctx ctx, const char* data, int64_t length) {
    if (length < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Size is a negative value: " + std::to_string(length)));
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    impl_->implementation->append(ctx, data, length);
    // A failed append keeps its own status: a flush after it could only hide it.
    if (ctx->isOk()) impl_->periodicFlush(ctx);
}

void WfsFileOutputStream::write(Ctx ctx, int64_t position, const char* data, int64_t length) {
    if (position < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Position is a negative value: " + std::to_string(position)));
        return;
    }
    if (length < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Size is a negative value: " + std::to_string(length)));
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    if ((impl_->flag & kRandomWrite) == 0) {
        ctx->setWfsStatus(WfsStatus::IOError(kNoRandomWrite));
        return;
    }
    impl_->implementation->write(ctx, position, data, length);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to write, due to " << ctx->getWfsStatus()->toString();
        return;
    }
    impl_->periodicFlush(ctx);
}

void WfsFileOutputStream::seek(Ctx ctx, int64_t position) {
    if (position < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Position is a negative value: " + std::to_string(position)));
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    if ((impl_->flag & kRandomWrite) == 0) {
        ctx->setWfsStatus(WfsStatus::IOError(kNoRandomWrite));
        return;
    }
    impl_->implementation->seek(ctx, position);
    if (!ctx->isOk()) LOG(WARNING) << "Failed to seek, due to " << ctx->getWfsStatus()->toString();
}

void WfsFileOutputStream::flush(Ctx ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    impl_->implementation->flush(ctx);
    impl_->lastFlushTime = frontNowMs();
}

void WfsFileOutputStream::sync(Ctx ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    impl_->implementation->sync(ctx);
}

void WfsFileOutputStream::tell(Ctx ctx, int64_t& position) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    impl_->implementation->tell(ctx, position);
}

void WfsFileOutputStream::close(Ctx ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!impl_->requireImplementation(ctx)) return;
    impl_->implementation->close(ctx);
}
