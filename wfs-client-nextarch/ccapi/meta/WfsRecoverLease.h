#pragma once

#include <memory>

#include "wirax-store/core/WdoRecoverLeaseCall.h"

class WdoStoreHandleCtx;

// Recovers the lease held on a file (recoverLease); the result is the service's answer.
class WfsRecoverLeaseCall : public WdoRecoverLeaseCall {
public:
    using WdoRecoverLeaseCall::WdoRecoverLeaseCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
