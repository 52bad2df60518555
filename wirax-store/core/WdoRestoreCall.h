/*
 * Ties WdoRestoreOptions to a shared WdoRestoreResult, only declared here; code reading the result
 * needs its header.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoRestoreResult;

class WdoRestoreCall : public WdoAsyncCall<WdoRestoreCall, WdoRestoreOptions, std::shared_ptr<WdoRestoreResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
