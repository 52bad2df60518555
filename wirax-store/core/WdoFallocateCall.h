/*
 * Gives WdoAsyncCall the WdoFallocateOptions record as input and a bool as result.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoFallocateCall : public WdoAsyncCall<WdoFallocateCall, WdoFallocateOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
