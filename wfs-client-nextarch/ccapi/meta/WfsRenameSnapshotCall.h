#pragma once

#include <memory>

#include "wirax-store/core/WdoRenameSnapshotCall.h"

class WdoStoreHandleCtx;

// Renames a snapshot of a directory (renameSnapshot).
class WfsRenameSnapshotCall : public WdoRenameSnapshotCall {
public:
    using WdoRenameSnapshotCall::WdoRenameSnapshotCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
