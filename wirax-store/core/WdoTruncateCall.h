#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"

class WdoTruncateCall : public WdoAsyncCall<WdoTruncateCall, WdoTruncateOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
