#pragma once

#include <memory>

#include "wirax-store/core/WdoTellCall.h"

// The stream's position: the writer's count of bytes taken, else the reader's position;
// -1 when the stream has neither.
class WdcTellCall : public WdoTellCall {
public:
    using WdoTellCall::WdoTellCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
