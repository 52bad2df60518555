#pragma once

#include <memory>

#include "wirax-store/core/WdoAllowSnapshotCall.h"

class WdoStoreHandleCtx;

// Allows snapshots of a directory (allowSnapshot); the result says whether the service agreed.
class WfsAllowSnapshotCall : public WdoAllowSnapshotCall {
public:
    using WdoAllowSnapshotCall::WdoAllowSnapshotCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
