#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"

#define WDC_META_DEFINE_CALL(op, Op, ...)                                                             \
    std::shared_ptr<Wdo##Op##Call> WdcMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                              std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                             \
        return nullptr;                                                                               \
    }

#define WDC_META_SKIP_CALL(op, Op, words)

WDO_META_OPERATIONS(WDC_META_DEFINE_CALL, WDC_META_SKIP_CALL)
