/*
 * Hands the record's ranges to the stream's reader in a single preadv call; with no reader, result
 * is left as it was.
 */
#include "wirax-cloud/ccapi/io/WdcPreadvCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcPreadvCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->preadv(ctx, options->ranges, result);
    }
}
