#pragma once

#include <memory>

#include "wirax-store/core/WdoOperationCall.h"

class WdoStoreHandleCtx;

// The shape every store-layer operation call shares (WdoMkdirCall, WdoGetObjectCall ...):
// the operation's options record and its result, and asyncExecute, which starts execute()
// of the backend class on the task runtime. Self is the operation's own class; Base is
// WdoOperationCall, or WdoIOOperationCall for the IO calls that start this way (pread,
// preadv). The background run uses handleCtx, which perform sets before asyncExecute.
template <class Self, class Options, class Result, class Base = WdoOperationCall>
class WdoAsyncCall : public Base, public std::enable_shared_from_this<Self> {
public:
    explicit WdoAsyncCall(std::shared_ptr<Options> options) : options(std::move(options)) {}

    // Throws std::bad_weak_ptr, before anything starts, for a call not owned by a shared
    // pointer.
    void asyncExecute(std::shared_ptr<WdoStoreHandleCtx>) override {
        std::shared_ptr<WdoOperationCall> self = std::enable_shared_from_this<Self>::shared_from_this();
        WdoOperationCall::doTask(std::move(self));
    }

    std::shared_ptr<Options> options;
    Result result{};
};
