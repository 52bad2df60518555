#pragma once

#include <memory>

#include "wirax-store/core/WdoSetPermissionCall.h"

class WdoStoreHandleCtx;

// Changes the permission bits of a path (setPermission).
class WfsSetPermissionCall : public WdoSetPermissionCall {
public:
    using WdoSetPermissionCall::WdoSetPermissionCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
