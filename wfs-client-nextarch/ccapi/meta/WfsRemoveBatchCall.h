#pragma once

#include <memory>

#include "wirax-store/core/WdoRemoveBatchCall.h"

class WdoStoreHandleCtx;

// Submits a batch job removing many paths of one bucket (removeBatch); the result is the
// job's first page. A path's failure is a detail of the page, not a failure of the call.
class WfsRemoveBatchCall : public WdoRemoveBatchCall {
public:
    using WdoRemoveBatchCall::WdoRemoveBatchCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
