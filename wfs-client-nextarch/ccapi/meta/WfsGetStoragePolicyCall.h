#pragma once

#include <memory>

#include "wirax-store/core/WdoGetStoragePolicyCall.h"

class WdoStoreHandleCtx;

// The storage policy in effect for a path (getStoragePolicy), as a store-layer id; 0 for an id outside the eight known
// ones.
class WfsGetStoragePolicyCall : public WdoGetStoragePolicyCall {
public:
    using WdoGetStoragePolicyCall::WdoGetStoragePolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
