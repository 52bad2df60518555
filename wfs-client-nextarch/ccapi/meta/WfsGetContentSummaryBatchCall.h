#pragma once

#include <memory>

#include "wirax-store/core/WdoGetContentSummaryBatchCall.h"

class WdoStoreHandleCtx;

// Submits a batch job asking the content summaries of many paths of one bucket
// (getContentSummaryBatch); the result is the job's first page as the service answered it.
class WfsGetContentSummaryBatchCall : public WdoGetContentSummaryBatchCall {
public:
    using WdoGetContentSummaryBatchCall::WdoGetContentSummaryBatchCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
