#pragma once

#include <memory>

#include "wirax-store/core/WdoUnsetRootPolicyCall.h"

class WdoStoreHandleCtx;

// Removes the root policy of a file-system root URL (unsetRootPolicy); the URL is sent as given.
class WfsUnsetRootPolicyCall : public WdoUnsetRootPolicyCall {
public:
    using WdoUnsetRootPolicyCall::WdoUnsetRootPolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
