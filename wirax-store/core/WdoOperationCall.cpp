#include "wirax-store/core/WdoOperationCall.h"

#include <chrono>

#include "wirax-store/core/WdoStoreHandleCtx.h"

WdoOperationCall::~WdoOperationCall() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void WdoOperationCall::asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (started_) {
        return;
    }
    started_ = true;
    ctx_ = ctx;
    worker_ = std::thread([this, ctx = std::move(ctx)]() mutable {
        execute(ctx);
        if (callback_) {
            callback_(ctx);
        }
        std::lock_guard<std::mutex> done(mutex_);
        finished_ = true;
        done_.notify_all();
    });
}

void WdoOperationCall::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !started_ || finished_; });
}

bool WdoOperationCall::timeWait(int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return !started_ || finished_; });
}
