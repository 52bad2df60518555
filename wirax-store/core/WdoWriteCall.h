#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: the bytes written.
class WdoWriteCall : public WdoQueuedCall<WdoWriteCall, WdoWriteOptions, int64_t> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
