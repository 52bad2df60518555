/*
 * Answers a whole batch through a single shared WdoGetFileStatusBatchResult, where
 * WdoGetFileStatusCall yields one WdoFileStatus.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoBatchJobResults.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoGetFileStatusBatchCall : public WdoAsyncCall<WdoGetFileStatusBatchCall, WdoGetFileStatusBatchOptions, std::shared_ptr<WdoGetFileStatusBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
