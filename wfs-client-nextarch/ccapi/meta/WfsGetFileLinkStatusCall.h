#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileLinkStatusCall.h"

class WdoStoreHandleCtx;

// The status of a path without following a link in its last component
// (getFileLinkStatus): a link comes back as itself, type 3.
class WfsGetFileLinkStatusCall : public WdoGetFileLinkStatusCall {
public:
    using WdoGetFileLinkStatusCall::WdoGetFileLinkStatusCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
