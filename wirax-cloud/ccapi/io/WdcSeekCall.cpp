/*
 * Moves the reader's position and echoes the requested offset as the result, or -1 with no reader
 * or when ctx is not OK afterwards.
 */
#include "wirax-cloud/ccapi/io/WdcSeekCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcSeekCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    auto reader = io ? io->reader : nullptr;
    if (!reader) {
        result = -1;
        return;
    }
    reader->seek(ctx, options->offset);
    result = ctx->isOk() ? options->offset : -1;
}
