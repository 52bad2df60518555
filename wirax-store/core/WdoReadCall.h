#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: the bytes read (the length itself for a read-fully read).
class WdoReadCall : public WdoQueuedCall<WdoReadCall, WdoReadOptions, int64_t> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
