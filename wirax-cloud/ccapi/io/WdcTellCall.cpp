/*
 * Asks the writer for the position first and the reader only when there is no writer; a missing
 * context gives -1 as well.
 */
#include "wirax-cloud/ccapi/io/WdcTellCall.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WdcTellCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WdcIOContext::of(ctx);
    if (io && io->writer) {
        result = io->writer->tell(ctx);
    } else if (io && io->reader) {
        result = io->reader->tell(ctx);
    } else {
        result = -1;
    }
}
