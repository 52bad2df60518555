#include "wirax-store/core/WdoClientServices.h"

#include <algorithm>

#include "coroutine/coro_io/io_context_pool.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"

void WdoClientServices::start(const Settings& c) {
    WdoStoreCore::getInstance().setTaskConcurrency(c.rpcThreadConcurrency);
    if (c.uploadAsyncEnable || c.downloadAsyncEnable) {
        VLOG(2) << "init coroutine executor number: " << c.asyncExecutorNumber;
        // The pool starts its own threads on first use and keeps the first size.
        coro_io::g_io_context_pool(static_cast<unsigned>(c.asyncExecutorNumber > 0 ? c.asyncExecutorNumber : 1));
    }
    const int upload = std::max(c.uploadThreadConcurrency, c.uploadAsyncConcurrency);
    VLOG(2) << "init coroutine async max upload concurrency: " << upload;
    const int download = std::max(c.downloadThreadConcurrency, c.downloadAsyncConcurrency);
    VLOG(2) << "init coroutine async max download concurrency: " << download;
    WcomResourceManager::Instance().init(WcomResourceManagerConf{upload, download, c.uploadThreadConcurrency,
                                                                 c.uploadQueueSize, c.downloadThreadConcurrency,
                                                                 c.downloadQueueSize});
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    pool.capacity.exchange(c.memoryPoolSizeMb * 1048576);
    pool.highRatio.exchange(c.memoryIoBufferSizeMaxRatio);
    pool.lowRatio.exchange(c.memoryIoBufferSizeMinRatio);
    auto ctx = std::make_shared<WdoHandleCtx>();
    WdoStoreCore::getInstance().getIOBufferService()->init(ctx, c.ioBuffer);
}
