#pragma once

#include <memory>

#include "wirax-store/core/WdoGetXAttrsCall.h"

class WdoStoreHandleCtx;

// Reads the named extended attributes of a path, or all of them when none are named (getXAttrs).
class WfsGetXAttrsCall : public WdoGetXAttrsCall {
public:
    using WdoGetXAttrsCall::WdoGetXAttrsCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
