/*
 * Couples the batch directory-listing options with a shared result object, using the constructors
 * of WdoAsyncCall unchanged.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoListDirBatchResult;

class WdoListDirBatchCall
    : public WdoAsyncCall<WdoListDirBatchCall, WdoListDirBatchOptions, std::shared_ptr<WdoListDirBatchResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
