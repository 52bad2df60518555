/*
 * Writes the caller's buffer through the stream's writer. Success is read from ctx, and only then
 * does result become the full requested length.
 */
#include "wfs-client-nextarch/ccapi/io/WfsWriteCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriter.h"

void WfsWriteCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->write(ctx, options->buffer, options->length);
    if (ctx->isOk()) {
        result = options->length;
    }
}
