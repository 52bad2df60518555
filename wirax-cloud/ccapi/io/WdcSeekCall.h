#pragma once

#include <memory>

#include "wirax-store/core/WdoSeekCall.h"

// Moves a reading stream's position; result = the position once the handle is OK, else -1.
// An object is written in order only, so on a writing stream the result is -1 and the
// handle is left alone.
class WdcSeekCall : public WdoSeekCall {
public:
    using WdoSeekCall::WdoSeekCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
