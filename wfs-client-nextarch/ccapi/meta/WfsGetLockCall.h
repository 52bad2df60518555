#pragma once

#include <memory>

#include "wirax-store/core/WdoGetLockCall.h"

class WdoStoreHandleCtx;

// Queries the byte-range lock that would stand in the way of a lock on a file (getLock).
class WfsGetLockCall : public WdoGetLockCall {
public:
    using WdoGetLockCall::WdoGetLockCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
