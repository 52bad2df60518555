#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileStatusCall.h"

class WdoStoreHandleCtx;

// The status of a path (getFileStatus), as a store-layer status whose path is a full URL in the root of the request.
class WfsGetFileStatusCall : public WdoGetFileStatusCall {
public:
    using WdoGetFileStatusCall::WdoGetFileStatusCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
