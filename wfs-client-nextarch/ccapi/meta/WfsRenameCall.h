#pragma once

#include <memory>

#include "wirax-store/core/WdoRenameCall.h"

class WdoStoreHandleCtx;

// Moves a path to another path of the same bucket (rename).
class WfsRenameCall : public WdoRenameCall {
public:
    using WdoRenameCall::WdoRenameCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
