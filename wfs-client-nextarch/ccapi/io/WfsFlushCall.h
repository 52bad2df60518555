#pragma once

#include <memory>

#include "wirax-store/core/WdoFlushCall.h"

// Flushes the stream's writer; result = whether the handle is OK afterwards.
class WfsFlushCall : public WdoFlushCall {
public:
    using WdoFlushCall::WdoFlushCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
