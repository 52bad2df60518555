#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoUnsetStoragePolicyCall : public WdoAsyncCall<WdoUnsetStoragePolicyCall, WdoUnsetStoragePolicyOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
