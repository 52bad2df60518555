#pragma once

#include <memory>

#include "wirax-store/core/WdoListXAttrsCall.h"

class WdoStoreHandleCtx;

// Reads every extended attribute of a path (listXAttrs).
class WfsListXAttrsCall : public WdoListXAttrsCall {
public:
    using WdoListXAttrsCall::WdoListXAttrsCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
