#pragma once

#include <memory>

#include "wirax-store/core/WdoSeekCall.h"

// Moves the writer, then the reader, to the position: result is the position, -1 when a
// side failed. With neither side there is nothing to move and result is the position.
class WfsSeekCall : public WdoSeekCall {
public:
    using WdoSeekCall::WdoSeekCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
