#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveAclCall.h"

class WdoStoreHandleCtx;

// Removes the ACL of a path, or only its default ACL (removeAcl).
class WfsRemoveAclCall : public WdoRemoveAclCall {
public:
    using WdoRemoveAclCall::WdoRemoveAclCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
