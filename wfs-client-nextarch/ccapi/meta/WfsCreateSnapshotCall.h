#pragma once

#include <memory>

#include "wirax-store/core/WdoCreateSnapshotCall.h"

class WdoStoreHandleCtx;

// Creates the named snapshot of a directory (createSnapshot); the name goes to the service as given.
class WfsCreateSnapshotCall : public WdoCreateSnapshotCall {
public:
    using WdoCreateSnapshotCall::WdoCreateSnapshotCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
