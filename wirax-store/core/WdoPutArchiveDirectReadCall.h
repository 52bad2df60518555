#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoObjectOptionRecords.h"

// Result: whether the bucket's setting was stored.
class WdoPutArchiveDirectReadCall
    : public WdoAsyncCall<WdoPutArchiveDirectReadCall, WdoPutArchiveDirectReadOptions, bool> {
public:
    using WdoAsyncCall::WdoAsyncCall;
};
