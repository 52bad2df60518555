#pragma once

#include <memory>

#include "wirax-store/core/WdoIsFileClosedCall.h"

class WdoStoreHandleCtx;

// Whether the service reports a file as closed (isFileClosed); false also for a failed query, which the handle's status
// tells.
class WfsIsFileClosedCall : public WdoIsFileClosedCall {
public:
    using WdoIsFileClosedCall::WdoIsFileClosedCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
