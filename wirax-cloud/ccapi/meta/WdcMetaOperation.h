#pragma once

#include "wirax-store/core/WdoMetaOperation.h"

#define WDC_META_DECLARE_CALL(op, Op, ...)                                          \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                            std::shared_ptr<Wdo##Op##Options> options) override;
#define WDC_META_INHERIT_CALL(op, Op, words)

// The object store's meta table (type 1). Three kinds of slot: an operation the object
// store emulates on objects makes its call (the handle is not touched); a namespace-only
// operation is refused with 4001 "cloud store not support <words> yet"; the slots the
// store layer refuses stay refused with its own words. An emulated operation whose call
// is not part of the object store yet is refused the store layer's way. Stateless.
class WdcMetaOperation : public WdoMetaOperation {
public:
    WdcMetaOperation() = default;

    WDO_META_OPERATIONS(WDC_META_DECLARE_CALL, WDC_META_INHERIT_CALL)

    // A slot the store layer refuses that the object store serves.
    std::shared_ptr<WdoPutTaggingCall> putTaggingCall(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                      std::shared_ptr<WdoPutTaggingOptions> options) override;
};
