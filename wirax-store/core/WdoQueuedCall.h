#pragma once

#include <memory>

#include "wirax-store/core/WdoIOOperationCall.h"

class WdoStoreHandleCtx;

// The shape of the stream IO calls that run in the background on their stream's queue
// (read, write, flush, seek, tell, file length, close): the operation's options record and
// its result, and asyncExecute, which queues the call itself on the stream of ctx. The
// queued object is the caller's, so the result a queued run writes is what the caller
// reads after waiting.
template <class Self, class Options, class Result>
class WdoQueuedCall : public WdoIOOperationCall, public std::enable_shared_from_this<Self> {
public:
    explicit WdoQueuedCall(std::shared_ptr<Options> options) : options(std::move(options)) {}

    // Throws std::bad_weak_ptr, before anything is queued, for a call not owned by a shared
    // pointer.
    void asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override {
        std::shared_ptr<WdoIOOperationCall> self = std::enable_shared_from_this<Self>::shared_from_this();
        submitToQueue(std::move(self), std::move(ctx));
    }

    std::shared_ptr<Options> options;
    Result result{};
};
