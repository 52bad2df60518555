#include "wfs-client-nextarch/ccapi/io/WfsFlushCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriter.h"

void WfsFlushCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    auto writer = io ? io->writerFor(ctx) : nullptr;
    if (!writer) {
        return;
    }
    writer->flush(ctx);
    if (ctx->isOk()) {
        result = true;
    }
}
