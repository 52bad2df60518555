/*
 * Hands the caller's whole list of ranges to the stream's reader in a single preadv call; without
 * a context or reader, nothing is read.
 */
#include "wfs-client-nextarch/ccapi/io/WfsPreadvCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WfsPreadvCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->preadv(ctx, options->ranges, result);
    }
}
