#pragma once

#include <memory>

#include "wirax-store/core/WdoCheckStoragePolicyCall.h"

class WdoStoreHandleCtx;

// Asks the service to check a path's storage policy (checkStoragePolicy); the result is
// the service's message, empty when it gave none.
class WfsCheckStoragePolicyCall : public WdoCheckStoragePolicyCall {
public:
    using WdoCheckStoragePolicyCall::WdoCheckStoragePolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
