#include "wirax-store/core/WdoTmpCleanerService.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomTmpfileCleaner.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"

std::shared_ptr<WcomTmpfileCleaner> WdoTmpCleanerService::start(bool enabled, int64_t minAgeHours,
                                                                const std::shared_ptr<std::string>& namePrefix,
                                                                WdoHandleCtx& ctx) {
    if (!enabled) {
        VLOG(99) << " Disabled tmp file cleaner thread.";
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (cleaner_) {
        return cleaner_;
    }
    // The service lives until exit, so its entry is never withdrawn.
    if (WcomBackgroundServices::add([this] { stop(); }) == 0) {
        return nullptr;  // the process is ending
    }
    VLOG(99) << "Tmp file cleaner enabled, start cleaner with min clean hour " << minAgeHours;
    const int64_t hours = std::clamp<int64_t>(minAgeHours, 1, INT32_MAX);
    cleaner_ = std::make_shared<WcomTmpfileCleaner>(static_cast<int32_t>(hours), namePrefix);
    if (const std::error_code failed =
            coro_io::start_thread(worker_, [started = cleaner_] { started->workThread(); })) {
        cleaner_.reset();
        ctx.setError(WdoCode::InternalError,
                     coro_io::thread_start_failure("the temporary-file cleaner thread", failed).c_str());
        return nullptr;
    }
    return cleaner_;
}

std::shared_ptr<WcomTmpfileCleaner> WdoTmpCleanerService::cleaner() {
    std::lock_guard<std::mutex> guard(mutex_);
    return cleaner_;
}

void WdoTmpCleanerService::stop() {
    std::shared_ptr<WcomTmpfileCleaner> stopping;
    std::thread joining;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping = afterStop_ == AfterStop::kDrop ? std::move(cleaner_) : cleaner_;
        joining = std::move(worker_);
    }
    if (stopping) {
        stopping->stop();
    }
    if (joining.joinable()) {
        joining.join();
    }
}
