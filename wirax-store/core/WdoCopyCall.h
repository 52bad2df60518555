#pragma once

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOOptionRecords.h"

// The IO table's path-level copy: the result is true only when the copy succeeded.
class WdoCopyCall : public WdoAsyncCall<WdoCopyCall, WdoCopyOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
