/*
 * Runs on WdoAsyncCall with one options record and one shared result for the whole batch, not one
 * call per path.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoGetContentSummaryBatchCall : public WdoAsyncCall<WdoGetContentSummaryBatchCall, WdoGetContentSummaryBatchOptions, std::shared_ptr<WdoGetContentSummaryBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
