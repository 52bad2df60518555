#pragma once

#include <memory>

#include "wirax-store/core/WdoGetAclStatusCall.h"

class WdoStoreHandleCtx;

// The ACL status of a path (getAclStatus): the record the service's answer decodes to,
// handed on as it is.
class WfsGetAclStatusCall : public WdoGetAclStatusCall {
public:
    using WdoGetAclStatusCall::WdoGetAclStatusCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
