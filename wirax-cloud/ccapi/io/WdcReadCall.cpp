/*
 * Reads through the stream's reader, either insisting on the full requested length or letting the
 * reader report its count.
 */
#include "wirax-cloud/ccapi/io/WdcReadCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcReadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    auto reader = io ? io->readerFor(ctx) : nullptr;
    if (!reader) {
        return;
    }
    if (options->readFully) {
        reader->readFully(ctx, options->length, options->buffer);
        // readFully hands back no count, so the requested length stands in for it, on success
        // only.
        if (ctx->isOk()) {
            result = options->length;
        }
        return;
    }
    reader->read(ctx, options->length, options->buffer, result);
}
