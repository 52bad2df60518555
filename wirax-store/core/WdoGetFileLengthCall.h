#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: the file's length, -1 when the stream was not opened for reading.
class WdoGetFileLengthCall : public WdoQueuedCall<WdoGetFileLengthCall, WdoGetFileLengthOptions, int64_t> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
