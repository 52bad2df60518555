#pragma once

#include <memory>

#include "wirax-store/core/WdoDeleteObjectCall.h"

// One DeleteObject in either dialect. A failure clears the result.
class WdcDeleteObjectCall : public WdoDeleteObjectCall {
public:
    using WdoDeleteObjectCall::WdoDeleteObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
