#pragma once

#include <memory>

#include "wirax-store/core/WdoMkdirCall.h"

// mkdir of the object store: the directory's marker object "<key>/" carrying the record's
// meta info, and with createParent the markers of the missing parents, top-most first. A
// file at the path is refused with 4111, a file at a parent with 4110; nothing is written
// then. The result is true after success.
class WdcMkdirCall : public WdoMkdirCall {
public:
    using WdoMkdirCall::WdoMkdirCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
