#pragma once

#include <memory>

#include "wirax-store/core/WdoPutObjectCall.h"

// One PutObject in either dialect: the body is the caller's memory (not copied; it must
// stay unchanged until the run ends) or a range of a local regular file, which the
// transport reads. A local path that is a symbolic link, a FIFO or any other non-regular
// file is refused before anything is sent. The run is a coroutine; execute waits for it on
// the calling thread. A failure clears the result.
class WdcPutObjectCall : public WdoPutObjectCall {
public:
    using WdoPutObjectCall::WdoPutObjectCall;
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;
};
