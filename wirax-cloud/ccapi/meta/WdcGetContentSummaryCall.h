#pragma once

#include <memory>

#include "wirax-store/core/WdoGetContentSummaryCall.h"

// getContentSummary of the object store: bytes, files and directories under a path (a
// directory counts itself), by a walk one directory level per task, or with the parallel
// flag by tasks over key ranges (recursive only then matters). Quotas are -1 and the space
// consumed is the length. A page size below 1 is refused with 1008 before any request; a
// failed walk leaves its status and no result, never a partial count.
class WdcGetContentSummaryCall : public WdoGetContentSummaryCall {
public:
    using WdoGetContentSummaryCall::WdoGetContentSummaryCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
