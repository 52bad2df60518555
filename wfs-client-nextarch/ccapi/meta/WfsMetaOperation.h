#pragma once

#include "wirax-store/core/WdoMetaOperation.h"

#define WFS_META_DECLARE_CALL(op, Op, ...)                                          \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;

// The file-system store's meta table (type 1): every slot makes the file-system call of its
// operation, the caller's options moved in; the store has no tagging, so putTagging keeps the
// table's refusal.
class WfsMetaOperation : public WdoMetaOperation {
public:
    WfsMetaOperation() = default;

    WDO_META_OPERATIONS(WFS_META_DECLARE_CALL, WFS_META_DECLARE_CALL)
};
