#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoUnarchiveResult;

class WdoUnarchiveCall
    : public WdoAsyncCall<WdoUnarchiveCall, WdoUnarchiveOptions, std::shared_ptr<WdoUnarchiveResult>> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
