#pragma once

#include <memory>

#include "wirax-store/core/WdoListObjectVersionsCall.h"

// One page of the versions and delete markers under a prefix, either dialect.
class WdcListObjectVersionsCall : public WdoListObjectVersionsCall {
public:
    using WdoListObjectVersionsCall::WdoListObjectVersionsCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
