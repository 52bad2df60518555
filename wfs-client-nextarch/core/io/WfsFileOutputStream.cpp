#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"

#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

bool WfsFileOutputStream::isAcceptedFlag(int32_t flag) {
    return (flag >= 1 && flag <= 5) || (flag >= 9 && flag <= 13) || (flag >= kRandomWrite && flag <= kRandomWrite + 3);
}

void WfsFileOutputStream::open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                               int32_t flag, int16_t, bool, int32_t replication, int64_t blockSize,
                               std::shared_ptr<WdoOperationOptions>, std::shared_ptr<std::string> uuid) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!path || path->empty() || replication < 0 || blockSize < 0) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid parameter."));
        return;
    }
    auto context = store ? store->getWfsStoreContext() : nullptr;
    if (!context || !context->isConnected()) {
        ctx->setWfsStatus(WfsStatus::IOError("TqrFileSystem: not connected."));
        return;
    }
    uuid_ = std::move(uuid);
    const auto& config = context->getConfig();
    if (config && config->deltaEnable) {
        flag |= kRandomWrite;
    }
    if (!isAcceptedFlag(flag)) {
        ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid flag." + std::to_string(flag)));
        return;
    }
    flag_ = flag;
    ctx->setWfsStatus(
        std::make_shared<WfsStatus>(WfsCode::NotImplemented, "file output streams are not supported yet"));
}

bool WfsFileOutputStream::checkOpen(const Ctx& ctx) const {
    if (!open_) {
        ctx->setWfsStatus(WfsStatus::IOError("WfsOutputStream: stream is not opened."));
        return false;
    }
    return true;
}

void WfsFileOutputStream::append(Ctx ctx, const char*, int64_t) {
    std::lock_guard<std::mutex> guard(mutex_);
    checkOpen(ctx);
}

void WfsFileOutputStream::write(Ctx ctx, int64_t, const char*, int64_t) {
    std::lock_guard<std::mutex> guard(mutex_);
    checkOpen(ctx);
}

void WfsFileOutputStream::seek(Ctx ctx, int64_t) {
    std::lock_guard<std::mutex> guard(mutex_);
    checkOpen(ctx);
}

void WfsFileOutputStream::flush(Ctx ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    checkOpen(ctx);
}

void WfsFileOutputStream::tell(Ctx ctx, int64_t& position) {
    std::lock_guard<std::mutex> guard(mutex_);
    position = -1;
    checkOpen(ctx);
}

void WfsFileOutputStream::close(Ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = false;
}
