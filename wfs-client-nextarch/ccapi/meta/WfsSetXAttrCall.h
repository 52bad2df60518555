#pragma once

#include <memory>

#include "wirax-store/core/WdoSetXAttrCall.h"

class WdoStoreHandleCtx;

// Sets one extended attribute of a path (setXAttr).
class WfsSetXAttrCall : public WdoSetXAttrCall {
public:
    using WdoSetXAttrCall::WdoSetXAttrCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
