#pragma once

#include <memory>

#include "wirax-store/core/WdoMkdirCall.h"

class WdoStoreHandleCtx;

// Makes a directory (mkdir), its parents too when asked; the result is the service's answer.
class WfsMkdirCall : public WdoMkdirCall {
public:
    using WdoMkdirCall::WdoMkdirCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
