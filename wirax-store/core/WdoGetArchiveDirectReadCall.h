#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

// Result: the bucket's archive-direct-read setting; false also after a failure, which the
// handle context tells apart.
class WdoGetArchiveDirectReadCall
    : public WdoAsyncCall<WdoGetArchiveDirectReadCall, WdoGetArchiveDirectReadOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
