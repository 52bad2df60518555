#pragma once

#include <memory>

#include "wirax-store/core/WdoSnapshotDiffCall.h"

class WdoStoreHandleCtx;

// The differences between two snapshots of a directory (snapshotDiff), as the service reported them.
class WfsSnapshotDiffCall : public WdoSnapshotDiffCall {
public:
    using WdoSnapshotDiffCall::WdoSnapshotDiffCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
