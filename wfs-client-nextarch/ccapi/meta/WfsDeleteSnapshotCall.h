#pragma once

#include <memory>

#include "wirax-store/core/WdoDeleteSnapshotCall.h"

class WdoStoreHandleCtx;

// Deletes the named snapshot of a directory (deleteSnapshot); the name goes to the service as given.
class WfsDeleteSnapshotCall : public WdoDeleteSnapshotCall {
public:
    using WdoDeleteSnapshotCall::WdoDeleteSnapshotCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
