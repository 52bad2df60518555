#include "wirax-cloud/ccapi/io/WdcIOOperation.h"

#define WDC_IO_DEFINE_CALL(op, Op, ...)                                                             \
    std::shared_ptr<Wdo##Op##Call> WdcIOOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                            std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                           \
        return nullptr;                                                                             \
    }

#define WDC_IO_SKIP_CALL(op, Op, words)

WDO_IO_OPERATIONS(WDC_IO_DEFINE_CALL, WDC_IO_SKIP_CALL)
