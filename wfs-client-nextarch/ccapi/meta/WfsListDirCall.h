#pragma once

#include <memory>

#include "wirax-store/core/WdoListDirCall.h"

class WdoStoreHandleCtx;

// Lists a directory (listDir): one page after a marker, the whole directory, or the whole tree below it; entries as
// store-layer statuses with full-URL paths.
class WfsListDirCall : public WdoListDirCall {
public:
    using WdoListDirCall::WdoListDirCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
