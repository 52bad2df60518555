#include "wfs-client-nextarch/ccapi/io/WfsOpenCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-client-nextarch/core/io/WfsReader.h"
#include "wfs-client-nextarch/core/io/WfsWriter.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"

namespace {

constexpr char kOpenUuidKey[] = "WDO_OPEN_OPTS_READ_WRITE_UUID";
constexpr char kOpenBlockSizeKey[] = "WDO_CREATE_OPTS_BLOCKSIZE";
constexpr char kOpenCreateParentKey[] = "WDO_CREATE_OPTS_IS_CREATE_PARENT";
constexpr char kOpenReplicationKey[] = "WDO_CREATE_OPTS_REPLICATION";

const std::string& shownOpenText(const std::shared_ptr<std::string>& text) {
    static const std::string kNull = kWcomNullText;
    return text ? *text : kNull;
}

void countStreamOpen(WdoMetric counter) {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && metrics->getMetricsLevel() > 0) {
        metrics->incCounter(WDO_METRICS_STATIC, wdoMetricName(counter), {}, 1);
    }
}

}  // namespace

std::shared_ptr<WfsFileInputStream> WfsOpenCall::newInputStream() { return std::make_shared<WfsFileInputStream>(); }

std::shared_ptr<WfsFileOutputStream> WfsOpenCall::newOutputStream() { return std::make_shared<WfsFileOutputStream>(); }

void WfsOpenCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    if (!handle) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "not a file-system store handle");
        }
        return;
    }
    auto context = handle->getWfsStoreContext();
    if (!context) {
        handle->setError(WdoCode::InvalidArgument, "file-system store context is null");
        return;
    }
    auto url = context->resolveUri(ctx, options->path);
    if (!handle->isOk() || !url) {
        if (handle->isOk()) {
            handle->setError(WdoCode::InvalidPath, "path did not resolve");
        }
        LOG(WARNING) << shownOpenText(handle->getErrMsg());
        return;
    }
    auto path = url->getPath();
    if (!path || path->empty()) {
        LOG(ERROR) << "open path is empty." << shownOpenText(path);
        handle->setError(WdoCode::InvalidParameter, "open path is empty.");
        return;
    }
    auto uuid = options->contains(kOpenUuidKey) ? std::make_shared<std::string>(options->getString(kOpenUuidKey, ""))
                                                : WfsUtil::getUuid();
    const int32_t flags = options->flags;
    // A value without a read or a write bit would open nothing, and every later read or
    // write of the stream would fail: refuse it here.
    if (flags < 1 || flags > kMaxFlags || (flags & (kReadBits | kWriteBits)) == 0) {
        handle->setError(WdoCode::NotSupported, "open flags not supported");
        return;
    }
    result = attempt(handle, path, uuid);
    if (handle->getStatus()->code != WdoCode::UnresolvedPath) {
        return;
    }
    handle->clear();
    WfsResolveSymlinkOpType mode = RESOLVE_SYMLINK_FULL;
    if ((flags & kReadBits) == 0) {
        mode = options->createParent ? RESOLVE_SYMLINK_CREATE_PARENT : RESOLVE_SYMLINK_CREATE;
    }
    auto resolved = context->resolveSymlink(handle, path, options, mode);
    if (handle->isOk() && resolved) {
        result = attempt(handle, resolved, uuid);
    }
}

std::shared_ptr<WdoIOContext> WfsOpenCall::attempt(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                                   const std::shared_ptr<std::string>& path,
                                                   const std::shared_ptr<std::string>& uuid) {
    const bool reading = (options->flags & kReadBits) != 0;
    const char* side = reading ? "reader" : "writer";
    auto io = std::make_shared<WfsIOContext>();
    bool opened = false;
    if (reading) {
        io->reader = openReader(handle, path, uuid);
        opened = static_cast<bool>(io->reader);
    } else {
        io->writer = openWriter(handle, path, uuid);
        opened = static_cast<bool>(io->writer);
    }
    if (!handle->isOk()) {
        auto status = handle->getStatus();
        handle->setError(status->code,
                         std::make_shared<std::string>(std::string("open ") + side +
                                                       " failed, internal error:" + shownOpenText(status->message)));
        return nullptr;
    }
    if (!opened) {
        handle->setError(handle->getStatus()->code,
                         (std::string("open ") + side + " failed, " + side + " is null").c_str());
        return nullptr;
    }
    io->uuid = std::make_shared<std::string>(*uuid);
    return io;
}

std::shared_ptr<WdoReader> WfsOpenCall::openReader(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                                   const std::shared_ptr<std::string>& path,
                                                   const std::shared_ptr<std::string>& uuid) {
    auto store = handle->getWfsStoreSystem();
    auto context = handle->getWfsStoreContext();
    const bool verify = options->verifyChecksum || (context && context->isReaderVerifyChecksum());
    VLOG(3) << "openReader path " << shownOpenText(path) << " flags " << options->flags << " verifyChecksum " << verify;
    CommonTimer timer;
    auto stream = newInputStream();
    if (!store) {
        handle->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::Corruption, "Not valid Tqr Store"));
        return nullptr;
    }
    stream->open(handle, store, path, verify, options, uuid);
    if (!handle->isOk()) {
        return nullptr;
    }
    auto reader = std::make_shared<WfsReader>(stream);
    VLOG(3) << "Successfully openReader path " << shownOpenText(path) << " flag " << options->flags
            << " verifyChecksum " << verify << " dur " << timer.elapsed2();
    countStreamOpen(kReadOpenCounter);
    return reader;
}

std::shared_ptr<WdoWriter> WfsOpenCall::openWriter(const std::shared_ptr<WfsStoreHandleCtx>& handle,
                                                   const std::shared_ptr<std::string>& path,
                                                   const std::shared_ptr<std::string>& uuid) {
    auto store = handle->getWfsStoreSystem();
    const int32_t flags = options->flags;
    const int16_t permission = options->permission;
    bool createParent = options->createParent;
    int64_t replication = options->replication;
    const int64_t blockSize = options->getInt64(kOpenBlockSizeKey, kDefaultBlockSize);
    for (const auto& [key, value] : options->getAll()) {
        if (key == kOpenCreateParentKey) {
            createParent = options->getBool(key, true);
        } else if (key == kOpenReplicationKey) {
            replication = options->getInt32(key, 1);
        } else {
            // Values may be secrets or user data: only the key is logged.
            VLOG(99) << "unknown options " << key;
        }
    }
    VLOG(3) << "openWriter path " << shownOpenText(path) << " flags " << flags << " createParent " << createParent
            << " replication " << replication << " blockSize " << blockSize;
    CommonTimer timer;
    auto stream = newOutputStream();
    stream->open(handle, store, path, flags, permission, createParent, static_cast<int32_t>(replication), blockSize,
                 options, uuid);
    if (!handle->isOk()) {
        return nullptr;
    }
    countStreamOpen(kWriteOpenCounter);
    auto writer = std::make_shared<WfsWriter>(stream);
    VLOG(3) << "Successfully openWriter path " << shownOpenText(path) << " flags " << flags << " createParent "
            << createParent << " replication " << replication << " blockSize " << blockSize << " dur "
            << timer.elapsed2();
    return writer;
}
