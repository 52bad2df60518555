#pragma once

#include "wirax-store/core/WdoIOOperation.h"

#define WDC_IO_DECLARE_CALL(op, Op, ...)                                            \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;
#define WDC_IO_INHERIT_CALL(op, Op, words)

// The object store's IO table (type 2): every call is made (open, the stream calls, the path
// copy and the writer's finalize reply); a slot whose stream call were not part of the object
// store would answer 4001.
class WdcIOOperation : public WdoIOOperation {
public:
    WdcIOOperation() = default;

    WDO_IO_OPERATIONS(WDC_IO_DECLARE_CALL, WDC_IO_INHERIT_CALL)

    std::shared_ptr<WdoGetFinalizeReplyCall> getFinalizeReplyCall(
        std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoGetFinalizeReplyOptions> options) override;
};
