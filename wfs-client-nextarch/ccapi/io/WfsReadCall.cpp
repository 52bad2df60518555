/*
 * Reads from the stream's reader in one of two ways: a plain read sets result itself, while
 * readFully reports only through ctx.
 */
#include "wfs-client-nextarch/ccapi/io/WfsReadCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WfsReadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    auto reader = io ? io->readerFor(ctx) : nullptr;
    if (!reader) {
        return;
    }
    if (options->readFully) {
        reader->readFully(ctx, options->length, options->buffer);
        // A full read has no shorter count to report, so success means the requested length.
        if (ctx->isOk()) {
            result = options->length;
        }
        return;
    }
    reader->read(ctx, options->length, options->buffer, result);
}
