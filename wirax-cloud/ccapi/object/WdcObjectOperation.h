#pragma once

#include "wirax-store/core/WdoObjectOperation.h"

#define WDC_OBJECT_DECLARE_CALL(op, Op, ...)                                        \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;

// The object store's object table (type 3): the raw object operations, one call each.
// Stateless; any thread.
class WdcObjectOperation : public WdoObjectOperation {
public:
    WdcObjectOperation() = default;

    WDO_OBJECT_OPERATIONS(WDC_OBJECT_DECLARE_CALL, WDC_OBJECT_DECLARE_CALL)
};
