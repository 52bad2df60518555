/*
 * Reports a stream's position from one side only, so a writer, when present, hides the reader.
 * Without an IO context the call returns before result is assigned.
 */
#include "wfs-client-nextarch/ccapi/io/WfsTellCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoWriter.h"

void WfsTellCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (!io) {
        return;
    }
    if (auto writer = io->writer) {
        result = writer->tell(ctx);
    } else if (auto reader = io->reader) {
        result = reader->tell(ctx);
    } else {
        result = -1;
    }
}
