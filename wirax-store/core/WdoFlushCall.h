#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: whether the stream was flushed.
class WdoFlushCall : public WdoQueuedCall<WdoFlushCall, WdoFlushOptions, bool> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
