/*
 * Reads at the record's own offset through the reader of the stream's IO context; with no reader,
 * result is left as it was.
 */
#include "wirax-cloud/ccapi/io/WdcPreadCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcPreadCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    if (auto reader = io ? io->readerFor(ctx) : nullptr) {
        reader->pread(ctx, options->offset, options->length, options->buffer, result);
    }
}
