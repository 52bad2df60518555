#pragma once

#include "wirax-store/core/WdoMetaOperation.h"

#define WDC_META_DECLARE_CALL(op, Op, ...)                                          \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;
#define WDC_META_INHERIT_CALL(op, Op, words)

// The object store's meta table (type 1). The calls the store layer refuses stay refused;
// getFileStatus is made; each other call factory answers 4001 until the path operation it
// makes is part of the object store.
class WdcMetaOperation : public WdoMetaOperation {
public:
    WdcMetaOperation() = default;

    WDO_META_OPERATIONS(WDC_META_DECLARE_CALL, WDC_META_INHERIT_CALL)
};
