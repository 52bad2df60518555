#pragma once

#include <cstdint>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

// The process-wide services every store context hands its settings to when it starts:
// the background-call concurrency, the coroutine io_context pool (only when asynchronous
// transfer is on; the first size stays), the upload and download limits of the resource
// manager, the memory-pool limits of the store core (the last store wins) and the settings
// of the IO buffer service (the first store wins). Any thread.
class WdoClientServices {
public:
    struct Settings {
        int32_t rpcThreadConcurrency = 0;
        bool uploadAsyncEnable = false;
        bool downloadAsyncEnable = false;
        int32_t asyncExecutorNumber = 0;
        int32_t uploadThreadConcurrency = 0;
        int32_t uploadAsyncConcurrency = 0;
        int32_t uploadQueueSize = 0;
        int32_t downloadThreadConcurrency = 0;
        int32_t downloadAsyncConcurrency = 0;
        int32_t downloadQueueSize = 0;
        int64_t memoryPoolSizeMb = 0;
        double memoryIoBufferSizeMaxRatio = 0;
        double memoryIoBufferSizeMinRatio = 0;
        WdoIOBufferServiceConf ioBuffer;
    };

    // False, with the error set on ctx, when the io_context pool cannot start its threads.
    static bool start(const Settings& settings, WdoHandleCtx& ctx);
};
