#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoQueuedCall.h"

// Result: what the stream's writer reports once its file is finalised; empty until then.
class WdoGetFinalizeReplyCall : public WdoQueuedCall<WdoGetFinalizeReplyCall, WdoGetFinalizeReplyOptions,
                                                     std::shared_ptr<WdoGetFinalizeReplyResult>> {
public:
    using WdoQueuedCall::WdoQueuedCall;
};
