/*
 * Finds the IO context a stream call works on and hands out its reading or writing side. A call
 * goes through of() first and then through readerFor() or writerFor(). A nullptr from any of them
 * means failure, so the caller tests the pointer before using it.
 */
#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"

std::shared_ptr<WfsIOContext> WfsIOContext::of(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto handle = std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
    if (!handle) {
        // A null ctx fails the cast too, but there is nowhere to put an error then.
        if (ctx) {
            ctx->setError(WdoCode::InvalidArgument, "not a file-system store handle");
        }
        return nullptr;
    }
    auto io = handle->getWfsIOContext();
    if (!io) {
        handle->setError(WdoCode::IOError, "io context is null");
    }
    return io;
}

std::shared_ptr<WdoReader> WfsIOContext::readerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    if (!reader) {
        // ctx is used unchecked, so it must not be null.
        ctx->setError(WdoCode::InvalidArgument, "stream not opened for reading");
    }
    return reader;
}

std::shared_ptr<WdoWriter> WfsIOContext::writerFor(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const {
    if (!writer) {
        ctx->setError(WdoCode::InvalidArgument, "stream not opened for writing");
    }
    return writer;
}
