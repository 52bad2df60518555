/*
 * Moves a stream's position, writer first; a failed writer seek ends the call before the reader is
 * touched.
 */
#include "wfs-client-nextarch/ccapi/io/WfsSeekCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriter.h"

void WfsSeekCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (!io) {
        return;
    }
    const int64_t position = options->offset;
    if (auto writer = io->writer) {
        writer->seek(ctx, position);
        if (!ctx->isOk()) {
            result = -1;
            return;
        }
    }
    if (auto reader = io->reader) {
        reader->seek(ctx, position);
        result = ctx->isOk() ? position : -1;
        return;
    }
    // Reached when there is no reader: either the writer's seek succeeded, or the context holds
    // neither side.
    result = position;
}
