#pragma once

#include <memory>

#include "wirax-store/core/WdoSetOwnerCall.h"

class WdoStoreHandleCtx;

// Changes the owner user and group of a path (setOwner).
class WfsSetOwnerCall : public WdoSetOwnerCall {
public:
    using WdoSetOwnerCall::WdoSetOwnerCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
