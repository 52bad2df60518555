#pragma once

#include <memory>

#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Closes a stream and ends its queue. In the background the close is queued behind the
// stream's earlier calls and the queue is stopped at once, so nothing is queued after it;
// waiting on it waits for the queue to end as well. Result: whether the stream closed.
class WdoCloseCall : public WdoQueuedCall<WdoCloseCall, WdoCloseOptions, bool> {
public:
    using WdoQueuedCall::WdoQueuedCall;

    void asyncExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    void wait(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
