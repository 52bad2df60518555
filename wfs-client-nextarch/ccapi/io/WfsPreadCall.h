#pragma once

#include <memory>

#include "wirax-store/core/WdoPreadCall.h"

// Reads at a position without moving the stream; result is the reader's count.
class WfsPreadCall : public WdoPreadCall {
public:
    using WdoPreadCall::WdoPreadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
