#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoUnsetRootPolicyCall : public WdoAsyncCall<WdoUnsetRootPolicyCall, WdoUnsetRootPolicyOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
