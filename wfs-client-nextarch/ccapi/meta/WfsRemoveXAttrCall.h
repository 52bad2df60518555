#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveXAttrCall.h"

class WdoStoreHandleCtx;

// Removes one extended attribute of a path (removeXAttr).
class WfsRemoveXAttrCall : public WdoRemoveXAttrCall {
public:
    using WdoRemoveXAttrCall::WdoRemoveXAttrCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
