#pragma once

#include <memory>

#include "wirax-store/core/WdoWriteCall.h"

// Writes the buffer at the stream's end; result = the length once the handle is OK. A
// stream opened for reading is refused (4120) and the result kept.
class WdcWriteCall : public WdoWriteCall {
public:
    using WdoWriteCall::WdoWriteCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
