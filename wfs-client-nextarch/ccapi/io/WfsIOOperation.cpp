#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"

#include "wirax-store/core/WdoStoreHandleCtx.h"

#define WFS_IO_DEFINE_CALL(op, Op)                                                                  \
    std::shared_ptr<Wdo##Op##Call> WfsIOOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                            std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                           \
        return nullptr;                                                                             \
    }
#define WFS_IO_SKIP_CALL(op, Op, words)

#define WFS_IO_STREAM_OPERATIONS(CALL) \
    CALL(open, Open)                   \
    CALL(close, Close)                 \
    CALL(read, Read)                   \
    CALL(pread, Pread)                 \
    CALL(preadv, Preadv)               \
    CALL(write, Write)                 \
    CALL(flush, Flush)                 \
    CALL(seek, Seek)                   \
    CALL(tell, Tell)                   \
    CALL(getFileLength, GetFileLength)

WFS_IO_STREAM_OPERATIONS(WFS_IO_DEFINE_CALL)

std::shared_ptr<WdoCopyCall> WfsIOOperation::copyCall(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                      std::shared_ptr<WdoCopyOptions>) {
    if (ctx) {
        ctx->setError(kNotSupportedCode, "wfs store not support copy yet.");
    }
    return nullptr;
}
