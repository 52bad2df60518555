#pragma once

#include <memory>

#include "wirax-store/core/WdoGetLinkTargetCall.h"

class WdoStoreHandleCtx;

// The target of a symbolic link (getLinkTarget), as a full URL text in the root of the request.
class WfsGetLinkTargetCall : public WdoGetLinkTargetCall {
public:
    using WdoGetLinkTargetCall::WdoGetLinkTargetCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
