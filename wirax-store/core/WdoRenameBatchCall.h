/*
 * Pairs WdoRenameBatchOptions with a shared WdoRenameBatchResult, so the outcome is an object
 * rather than a bool.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRenameBatchCall : public WdoAsyncCall<WdoRenameBatchCall, WdoRenameBatchOptions, std::shared_ptr<WdoRenameBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
