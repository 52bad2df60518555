#pragma once

#include <memory>

#include "wirax-store/core/WdoRenameCall.h"

// rename of the object store: the path copy of the source to the destination of the same
// bucket (4131 for two buckets, nothing sent), with the copied sources deleted afterwards.
// The flags come from the record and its option map; an atomic rename takes the rename
// settings of the store (their failure is the outcome, nothing sent) and moves one file
// under the lock of its destination. The result is true only after success.
class WdcRenameCall : public WdoRenameCall {
public:
    using WdoRenameCall::WdoRenameCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
