#pragma once

#include <memory>

#include "wirax-store/core/WdoRestoreCall.h"

class WdoStoreHandleCtx;

// Restores the archived data of a path for a number of days (restore).
class WfsRestoreCall : public WdoRestoreCall {
public:
    using WdoRestoreCall::WdoRestoreCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
