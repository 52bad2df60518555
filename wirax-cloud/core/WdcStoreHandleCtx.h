#pragma once

#include "wirax-store/core/WdoStoreHandleCtx.h"

// The handle context of one object-store request: a store handle context that the object
// layer's helpers report into. One request at a time.
class WdcStoreHandleCtx : public WdoStoreHandleCtx {
public:
    using WdoStoreHandleCtx::WdoStoreHandleCtx;
};
