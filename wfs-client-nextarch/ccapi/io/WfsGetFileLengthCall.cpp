#include "wfs-client-nextarch/ccapi/io/WfsGetFileLengthCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

void WfsGetFileLengthCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto io = WfsIOContext::of(ctx);
    if (!io) {
        return;
    }
    auto reader = io->reader;
    result = reader ? reader->getFileLength(ctx) : -1;
}
