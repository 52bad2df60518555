#include "wirax-store/core/WdoOperationCall.h"

#include <cerrno>
#include <ctime>
#include <string>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/WcomBackgroundTask.h"
#include "wirax-base/core/WcomCountdownEvent.h"
#include "wirax-base/core/WcomTaskRuntime.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

void setErrno(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const char* what, int n) {
    if (ctx) {
        ctx->setError(WdoCode::InternalError, std::make_shared<std::string>(what + std::to_string(n)));
    }
}

}  // namespace

WdoOperationCall::~WdoOperationCall() = default;

fluxcoro::coro::Lazy<void> WdoOperationCall::lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    if (ctx) {
        ctx->setError(WdoCode::NotSupported, "operation not support lazyExecute");
    }
    co_return;
}

void WdoOperationCall::wait(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto current = event;
    if (!current) {
        return;
    }
    if (const int n = current->wait(); n != 0) {
        setErrno(ctx, "wait errno ", n);
    }
}

void WdoOperationCall::timeWait(std::shared_ptr<WdoStoreHandleCtx> ctx, int64_t ms) {
    auto current = event;
    if (!current) {
        return;
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    constexpr int64_t kNanos = 1000000000;
    // Whole seconds and the remainder separately, so no ms value can overflow.
    int64_t sec = static_cast<int64_t>(deadline.tv_sec) + ms / 1000;
    int64_t nsec = static_cast<int64_t>(deadline.tv_nsec) + (ms % 1000) * 1000000;
    sec += nsec / kNanos;
    nsec %= kNanos;
    if (nsec < 0) {
        nsec += kNanos;
        --sec;
    }
    deadline.tv_sec = static_cast<time_t>(sec);
    deadline.tv_nsec = static_cast<long>(nsec);
    if (const int n = current->timedWait(deadline); n != 0) {
        setErrno(ctx, "timeWait errno ", n);
    }
}

void WdoOperationCall::cancel(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    auto task = task_;
    int n = task ? task->stop() : EINVAL;
    // The run signals its waiters just before its task counts as ended: once the event is
    // done, the run is over.
    if (n == EBUSY && event && event->done()) {
        n = EINVAL;
    }
    if (n == 0) {
        if (auto current = event) {
            current->signal(1);
        }
        return;
    }
    if (n == EBUSY) {
        if (ctx) {
            ctx->setError(WdoCode::IOError, "task executing");
        }
        return;
    }
    setErrno(ctx, "cancel errno ", n);
}

void WdoOperationCall::runBody(const std::shared_ptr<WdoOperationCall>& call,
                               const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                               const std::shared_ptr<WcomCountdownEvent>& event) {
    try {
        call->execute(ctx);
    } catch (const std::exception& e) {
        if (ctx) {
            ctx->setError(WdoCode::InternalError,
                          std::make_shared<std::string>(std::string("task failed: ") + e.what()));
        }
    } catch (...) {
        if (ctx) {
            ctx->setError(WdoCode::InternalError, "task failed");
        }
    }
    if (auto callback = call->callback) {
        try {
            callback(ctx, call);
        } catch (...) {
            // The callback's failure is its own; the waiters still wake.
        }
    }
    if (event) {
        event->signal(1);
    }
}

int WdoOperationCall::doTask(std::shared_ptr<WdoOperationCall> self) {
    auto event = std::make_shared<WcomCountdownEvent>(1);
    self->event = event;
    auto ctx = self->handleCtx;
    int error = 0;
    auto& runtime = WcomTaskRuntime::instance();
    auto task = runtime.start([self, ctx, event]() { runBody(self, ctx, event); }, &error);
    if (!task) {
        if (const std::error_code failed = runtime.workerFailure(); failed && ctx) {
            ctx->setError(WdoCode::InternalError, std::make_shared<std::string>(coro_io::thread_start_failure(
                                                      "the task runtime's workers", failed)));
        } else {
            setErrno(ctx, "start errno ", error);
        }
        event->signal(1);
        return error;
    }
    self->task_ = task;
    self->taskId = task->id();
    return 0;
}
