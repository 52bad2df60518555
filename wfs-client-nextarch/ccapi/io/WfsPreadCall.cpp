/*
 * Reads at the caller's own offset through the reader of the stream's IO context; without a
 * context or reader, result is left as it was.
 */
#include "wfs-client-nextarch/ccapi/io/WfsPreadCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WfsPreadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->pread(ctx, options->offset, options->length, options->buffer, result);
    }
}
