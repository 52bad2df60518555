#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"

#include "wfs-client-nextarch/ccapi/io/WfsCloseCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsFlushCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsGetFileLengthCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsOpenCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadvCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsReadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsSeekCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsTellCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsWriteCall.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

#define WFS_IO_DEFINE_CALL(op, Op)                                                                       \
    std::shared_ptr<Wdo##Op##Call> WfsIOOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx>,          \
                                                            std::shared_ptr<Wdo##Op##Options> options) { \
        return std::make_shared<Wfs##Op##Call>(std::move(options));                                      \
    }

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
        ctx->setError(WdoCode::NotSupported, "wfs store not support copy yet.");
    }
    return nullptr;
}
