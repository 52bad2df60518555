#pragma once

#include <memory>

#include "wirax-store/core/WdoSetAclCall.h"

class WdoStoreHandleCtx;

// Replaces the whole ACL of a path (setAcl).
class WfsSetAclCall : public WdoSetAclCall {
public:
    using WdoSetAclCall::WdoSetAclCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
