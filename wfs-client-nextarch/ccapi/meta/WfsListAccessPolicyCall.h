/*
 * Declares the store-layer call that lists access policies, with inherited constructors and
 * execute as its one override.
 */
#pragma once

#include <memory>

#include "wirax-store/core/WdoListAccessPolicyCall.h"

class WdoStoreHandleCtx;

// The namespace's access policies (listAccessPolicy).
class WfsListAccessPolicyCall : public WdoListAccessPolicyCall {
public:
    using WdoListAccessPolicyCall::WdoListAccessPolicyCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
