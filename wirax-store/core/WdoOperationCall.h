#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WdoStoreHandleCtx;

// One operation handed to a store: execute() runs it on the calling thread and leaves its
// outcome in the handle context; asyncExecute() starts it on a thread of its own and returns
// at once, and wait()/timeWait() collect it. A call that was started is joined by wait()
// or, at the latest, by its destructor, so no call outlives its owner.
class WdoOperationCall {
public:
    using Callback = std::function<void(std::shared_ptr<WdoStoreHandleCtx>)>;

    WdoOperationCall() = default;
    virtual ~WdoOperationCall();

    WdoOperationCall(const WdoOperationCall&) = delete;
    WdoOperationCall& operator=(const WdoOperationCall&) = delete;

    virtual void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) = 0;
    // Runs execute(ctx) on a new thread, then the completion callback. A call already
    // started is not started again.
    virtual void asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx);
    // Returns once an asynchronously started call has finished (at once when none was).
    virtual void wait();
    // Like wait(), at most ms milliseconds; true when the call has finished.
    virtual bool timeWait(int64_t ms);

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(callback_); }
    void setHandleCtx(std::shared_ptr<WdoStoreHandleCtx> ctx) { ctx_ = std::move(ctx); }
    const std::shared_ptr<WdoStoreHandleCtx>& getHandleCtx() const { return ctx_; }

private:
    std::shared_ptr<WdoStoreHandleCtx> ctx_;
    Callback callback_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool started_ = false;
    bool finished_ = false;
    std::thread worker_;
};
