#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoGetFileStatusBatchResult;

class WdoGetFileStatusBatchCall : public WdoAsyncCall<WdoGetFileStatusBatchCall, WdoGetFileStatusBatchOptions, std::shared_ptr<WdoGetFileStatusBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
