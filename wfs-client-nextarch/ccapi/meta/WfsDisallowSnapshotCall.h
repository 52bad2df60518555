#pragma once

#include <memory>

#include "wirax-store/core/WdoDisallowSnapshotCall.h"

class WdoStoreHandleCtx;

// Disallows snapshots of a directory (disallowSnapshot); the result says whether the service agreed.
class WfsDisallowSnapshotCall : public WdoDisallowSnapshotCall {
public:
    using WdoDisallowSnapshotCall::WdoDisallowSnapshotCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
