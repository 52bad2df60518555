#pragma once

#include <memory>

#include "wirax-store/core/WdoPreadvCall.h"

// Reads every range of the options at its offset; result = the total the reader gives. A
// stream opened for writing is refused (4120) and the result kept.
class WdcPreadvCall : public WdoPreadvCall {
public:
    using WdoPreadvCall::WdoPreadvCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
