/*
 * Pairs WdoRemoveBatchOptions with a shared WdoRemoveBatchResult, so the outcome is an object
 * rather than a bool.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRemoveBatchCall : public WdoAsyncCall<WdoRemoveBatchCall, WdoRemoveBatchOptions, std::shared_ptr<WdoRemoveBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
