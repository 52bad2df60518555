#include "wfs-client-nextarch/ccapi/meta/WfsMetaOperation.h"

#define WFS_META_DEFINE_CALL(op, Op, ...)                                                             \
    std::shared_ptr<Wdo##Op##Call> WfsMetaOperation::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                              std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, #op);                                                                             \
        return nullptr;                                                                               \
    }

WDO_META_OPERATIONS(WFS_META_DEFINE_CALL, WFS_META_DEFINE_CALL)
