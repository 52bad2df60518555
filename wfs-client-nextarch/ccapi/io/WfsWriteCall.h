#pragma once

#include <memory>

#include "wirax-store/core/WdoWriteCall.h"

// Appends the caller's data to the stream; result = the length once the handle is OK.
class WfsWriteCall : public WdoWriteCall {
public:
    using WdoWriteCall::WdoWriteCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
