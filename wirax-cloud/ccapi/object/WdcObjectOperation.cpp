#include "wirax-cloud/ccapi/object/WdcObjectOperation.h"

#define WDC_OBJECT_DEFINE_CALL(op, Op, ...)                                                             \
    std::shared_ptr<Wdo##Op##Call> WdcObjectOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                                std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                               \
        return nullptr;                                                                                 \
    }

WDO_OBJECT_OPERATIONS(WDC_OBJECT_DEFINE_CALL, WDC_OBJECT_DEFINE_CALL)
