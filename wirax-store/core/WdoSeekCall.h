#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: the new position, -1 on failure.
class WdoSeekCall : public WdoQueuedCall<WdoSeekCall, WdoSeekOptions, int64_t> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
