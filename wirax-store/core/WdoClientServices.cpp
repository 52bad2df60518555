/*
 * Applies one store's settings to the process-wide services, in a fixed order: task concurrency,
 * coroutine threads, transfer limits, memory pool, IO buffers. The thread pool is the one step
 * that can end the start early; the task concurrency is then already changed, while the later
 * services are untouched.
 */
#include "wirax-store/core/WdoClientServices.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "coroutine/coro_io/io_context_pool.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomResourceManager.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"

bool WdoClientServices::start(const Settings& c, WdoHandleCtx& ctx) {
    WdoStoreCore::getInstance().setTaskConcurrency(c.rpcThreadConcurrency);
    if (c.uploadAsyncEnable || c.downloadAsyncEnable) {
        VLOG(2) << "init coroutine executor number: " << c.asyncExecutorNumber;
        // The pool starts its own threads on first use and keeps the first size.
        auto& executors =
            coro_io::g_io_context_pool(static_cast<unsigned>(c.asyncExecutorNumber > 0 ? c.asyncExecutorNumber : 1));
        // Tests for a non-zero error code; zero means the threads are running.
        if (const std::error_code failed = executors.start_result()) {
            const std::string message = "could not start " + std::to_string(executors.pool_size()) +
                                        " threads for \"async.executor.number\": " + failed.message();
            ctx.setError(WdoCode::InternalError, message.c_str());
            return false;
        }
    }
    // The limit covers both transfer modes, so the larger one counts: 8 threads and 32
    // asynchronous uploads give 32.
    const int upload = std::max(c.uploadThreadConcurrency, c.uploadAsyncConcurrency);
    VLOG(2) << "init coroutine async max upload concurrency: " << upload;
    const int download = std::max(c.downloadThreadConcurrency, c.downloadAsyncConcurrency);
    VLOG(2) << "init coroutine async max download concurrency: " << download;
    WcomResourceManager::Instance().init(WcomResourceManagerConf{upload, download, c.uploadThreadConcurrency,
                                                                 c.uploadQueueSize, c.downloadThreadConcurrency,
                                                                 c.downloadQueueSize});
    auto& pool = WdoStoreCore::getInstance().getMemoryPoolSettings();
    // Megabytes become bytes in 64-bit arithmetic: 4096 gives 4294967296, which 32 bits could not
    // hold.
    pool.capacity.exchange(c.memoryPoolSizeMb * 1048576);
    pool.highRatio.exchange(c.memoryIoBufferSizeMaxRatio);
    pool.lowRatio.exchange(c.memoryIoBufferSizeMinRatio);
    // The buffer service gets its own context, so an error set there does not appear in ctx.
    auto bufferCtx = std::make_shared<WdoHandleCtx>();
    WdoStoreCore::getInstance().getIOBufferService()->init(bufferCtx, c.ioBuffer);
    return true;
}
