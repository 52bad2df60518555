#pragma once

#include <memory>

#include "wirax-store/core/WdoTruncateCall.h"

class WdoStoreHandleCtx;

// Cuts a file to a length (truncate); the result says whether the cut is already done.
class WfsTruncateCall : public WdoTruncateCall {
public:
    using WdoTruncateCall::WdoTruncateCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
