#pragma once

#include <memory>

#include "wirax-store/core/WdoPreadCall.h"

// Reads at an offset without moving the stream's position; result = the reader's count. A
// stream opened for writing is refused (4120) and the result kept.
class WdcPreadCall : public WdoPreadCall {
public:
    using WdoPreadCall::WdoPreadCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
