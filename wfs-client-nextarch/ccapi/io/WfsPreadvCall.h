#pragma once

#include <memory>

#include "wirax-store/core/WdoPreadvCall.h"

// Reads the caller's ranges without moving the stream; result is the reader's total.
class WfsPreadvCall : public WdoPreadvCall {
public:
    using WdoPreadvCall::WdoPreadvCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
