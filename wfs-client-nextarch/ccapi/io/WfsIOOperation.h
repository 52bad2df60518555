#pragma once

#include "wirax-store/core/WdoIOOperation.h"

#define WFS_IO_DECLARE_CALL(op, Op)                                                 \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;
#define WFS_IO_INHERIT_CALL(op, Op, words)

// The file-system store's IO table (type 2): the open call and the stream IO calls of the
// file-system store. Copy is refused ("wfs store not support copy yet.").
class WfsIOOperation : public WdoIOOperation {
public:
    WfsIOOperation() = default;

    WDO_IO_OPERATIONS(WFS_IO_DECLARE_CALL, WFS_IO_INHERIT_CALL)
};
