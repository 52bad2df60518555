#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"

#include <mutex>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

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

int64_t WfsFileInputStream::getFileLength(Ctx) { return 0; }

void WfsFileInputStream::tell(Ctx ctx, int64_t& position) {
    std::shared_lock<std::shared_mutex> guard(lock_);
    position = -1;
    checkStatus(ctx);
}
