/*
 * Passes the caller's buffer to the stream's writer and reports the full requested length once ctx
 * is OK; otherwise result is left as it was.
 */
#include "wirax-cloud/ccapi/io/WdcWriteCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcWriteCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->write(ctx, options->buffer, options->length);
    if (ctx->isOk()) {
        result = options->length;
    }
}
