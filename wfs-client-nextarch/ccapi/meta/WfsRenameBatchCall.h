#pragma once

#include <memory>

#include "wirax-store/core/WdoRenameBatchCall.h"

class WdoStoreHandleCtx;

// Submits a batch job renaming many paths within one bucket (renameBatch); sources and
// destinations alike must lie in that bucket. The result is the job's first page.
class WfsRenameBatchCall : public WdoRenameBatchCall {
public:
    using WdoRenameBatchCall::WdoRenameBatchCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
