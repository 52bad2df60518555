#pragma once

#include <memory>

#include "wirax-store/core/WdoGetLocalStoragePolicyCall.h"

class WdoStoreHandleCtx;

// The storage policy set on a path itself (getLocalStoragePolicy), as a store-layer id.
class WfsGetLocalStoragePolicyCall : public WdoGetLocalStoragePolicyCall {
public:
    using WdoGetLocalStoragePolicyCall::WdoGetLocalStoragePolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
