/*
 * Yields a shared WdoBatchJobResult for WdoGetBatchJobResultOptions; the forward declaration is
 * enough until a caller reads its members.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoBatchJobResult;

class WdoGetBatchJobResultCall
    : public WdoAsyncCall<WdoGetBatchJobResultCall, WdoGetBatchJobResultOptions, std::shared_ptr<WdoBatchJobResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
