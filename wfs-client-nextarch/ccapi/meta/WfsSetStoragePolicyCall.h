#pragma once

#include <memory>

#include "wirax-store/core/WdoSetStoragePolicyCall.h"

class WdoStoreHandleCtx;

// Gives a path a storage policy (setStoragePolicy), with the days a restored copy stays.
class WfsSetStoragePolicyCall : public WdoSetStoragePolicyCall {
public:
    using WdoSetStoragePolicyCall::WdoSetStoragePolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
