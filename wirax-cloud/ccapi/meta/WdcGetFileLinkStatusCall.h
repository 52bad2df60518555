#pragma once

#include <memory>

#include "wirax-store/core/WdoGetFileLinkStatusCall.h"

// getFileLinkStatus of the object store (Kvy dialect only; S3 is refused with 4001): the
// path's own status, always probed with the extended status so that a link is known. A
// link reports type 3, its own size and times, and its target's path as `symlink`; the
// target's status is never asked.
class WdcGetFileLinkStatusCall : public WdoGetFileLinkStatusCall {
public:
    using WdoGetFileLinkStatusCall::WdoGetFileLinkStatusCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
