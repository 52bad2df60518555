#pragma once

#include "wirax-store/core/WdoIOOperation.h"

#define WDC_IO_DECLARE_CALL(op, Op, ...)                                            \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;
#define WDC_IO_INHERIT_CALL(op, Op, words)

// The object store's IO table (type 2): open, read, pread, preadv, write, seek, tell and the
// path copy are made; each other call factory answers 4001 until the stream call it makes is part
// of the object store.
class WdcIOOperation : public WdoIOOperation {
public:
    WdcIOOperation() = default;

    WDO_IO_OPERATIONS(WDC_IO_DECLARE_CALL, WDC_IO_INHERIT_CALL)
};
