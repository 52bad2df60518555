#pragma once

#include <memory>

#include "wirax-store/core/WdoUnsetStoragePolicyCall.h"

class WdoStoreHandleCtx;

// Removes the storage policy set on a path (unsetStoragePolicy).
class WfsUnsetStoragePolicyCall : public WdoUnsetStoragePolicyCall {
public:
    using WdoUnsetStoragePolicyCall::WdoUnsetStoragePolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
