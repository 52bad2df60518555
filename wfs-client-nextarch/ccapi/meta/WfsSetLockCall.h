#pragma once

#include <memory>

#include "wirax-store/core/WdoSetLockCall.h"

class WdoStoreHandleCtx;

// Sets or releases a byte-range lock on a file (setLock).
class WfsSetLockCall : public WdoSetLockCall {
public:
    using WdoSetLockCall::WdoSetLockCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
