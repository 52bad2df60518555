#pragma once

#include <memory>

#include "wirax-store/core/WdoFallocateCall.h"

class WdoStoreHandleCtx;

// Allocates or punches space in a file (fallocate, the Linux mode bits: 1 keep size,
// 2 punch hole, only together); the result says whether the service did it.
class WfsFallocateCall : public WdoFallocateCall {
public:
    using WdoFallocateCall::WdoFallocateCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
