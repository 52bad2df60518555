#pragma once

#include <memory>

#include "wirax-store/core/WdoUnarchiveCall.h"

class WdoStoreHandleCtx;

// Moves the data of a path out of archive into a storage class (unarchive).
class WfsUnarchiveCall : public WdoUnarchiveCall {
public:
    using WdoUnarchiveCall::WdoUnarchiveCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
