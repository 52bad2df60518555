#pragma once

#include <memory>

#include "wirax-store/core/WdoSetRootPolicyCall.h"

class WdoStoreHandleCtx;

// Sets the root policy of a file-system root URL (setRootPolicy); the URL is sent as given.
class WfsSetRootPolicyCall : public WdoSetRootPolicyCall {
public:
    using WdoSetRootPolicyCall::WdoSetRootPolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
