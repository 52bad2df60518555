#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: the current position, -1 when the stream has no side to ask.
class WdoTellCall : public WdoQueuedCall<WdoTellCall, WdoTellOptions, int64_t> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
