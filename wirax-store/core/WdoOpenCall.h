#pragma once

#include <memory>

#include "wirax-store/core/WdoAsyncCall.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoIOOperationCall.h"
#include "wirax-store/core/WdoIOOptionRecords.h"

// Opens a file as a stream. Result: the stream's new IO context, empty when the open
// failed. In the background the call itself runs (no stream, so no queue yet), so the
// caller finds the context in result after wait or timeWait; cancel is the background one.
class WdoOpenCall
    : public WdoAsyncCall<WdoOpenCall, WdoOpenOptions, std::shared_ptr<WdoIOContext>, WdoIOOperationCall> {
public:
    using WdoAsyncCall::WdoAsyncCall;

    void cancel(std::shared_ptr<WdoStoreHandleCtx> ctx) override { cancelBackground(std::move(ctx)); }
};
