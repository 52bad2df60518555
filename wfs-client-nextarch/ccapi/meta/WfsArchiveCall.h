#pragma once

#include <memory>

#include "wirax-store/core/WdoArchiveCall.h"

class WdoStoreHandleCtx;

// Moves a path to a storage class (archive); the namespace service archives the path as a
// whole, so the result only says that it did.
class WfsArchiveCall : public WdoArchiveCall {
public:
    using WdoArchiveCall::WdoArchiveCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
