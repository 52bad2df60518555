#pragma once

#include <memory>

#include "wirax-store/core/WdoTellCall.h"

// The writer's position when there is a writer, else the reader's, else -1.
class WfsTellCall : public WdoTellCall {
public:
    using WdoTellCall::WdoTellCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
