#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOOperationCall.h"
#include "wirax-store/core/WdoIOOptionRecords.h"

// A positional read leaves the stream position alone, so it needs no place in the stream's
// queue: in the background it runs as a task of its own, beside the queued calls, and is
// waited for and cancelled as one. Result: the bytes read.
class WdoPreadCall : public WdoAsyncCall<WdoPreadCall, WdoPreadOptions, int64_t, WdoIOOperationCall> {
public:
    using WdoAsyncCall::WdoAsyncCall;

    void cancel(std::shared_ptr<WdoStoreHandleCtx> ctx) override { cancelBackground(std::move(ctx)); }
};
