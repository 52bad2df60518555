#include "wirax-cloud/ccapi/common/WdcIOContext.h"

#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"

std::shared_ptr<WdcIOContext> WdcIOContext::of(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto handle = std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx);
    if (!handle) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "not an object store handle");
        }
        return nullptr;
    }
    auto io = std::dynamic_pointer_cast<WdcIOContext>(handle->ioContext);
    if (!io) {
        handle->setError(WdoCode::IOError, "io context is null");
    }
    return io;
}

std::shared_ptr<WdcReader> WdcIOContext::readerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    if (!reader) {
        ctx->setError(WdoCode::InvalidArgument, "stream not opened for reading");
    }
    return reader;
}

std::shared_ptr<WdcWriter> WdcIOContext::writerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    if (!writer) {
        ctx->setError(WdoCode::InvalidArgument, "stream not opened for writing");
    }
    return writer;
}
