#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveCall.h"

class WdoStoreHandleCtx;

// Removes a file or a directory (remove); a symbolic link named by the path is removed itself, not its target.
class WfsRemoveCall : public WdoRemoveCall {
public:
    using WdoRemoveCall::WdoRemoveCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
